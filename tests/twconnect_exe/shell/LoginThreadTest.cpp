// The login thread on its own platform thread, against the simulator's
// login host services over loopback.
#include "twconnect_exe/shell/LoginThread.h"

#include "platform/NamedEvent.h"
#include "common/PasswordProtection.h"
#include "vendor_sim/AddressListServer.h"
#include "vendor_sim/LoginServer.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

using namespace tw;
using namespace std::chrono_literals;

// Runs the whole login with the real thread handling its own messages, so the test waits for
// effects instead of driving the client itself.
TEST(LoginThread, StartsSignalsReadyAndLogsIn)
{
    vsim::sLoginServerOptions options;
    options.accounts.push_back({"demo", "pass word", 300, "MRKTSCANS", "5150"});
    options.quotePort = 5999;
    vsim::CLoginServer loginServer(options);
    ASSERT_TRUE(loginServer.Start("127.0.0.1", 0));
    std::array<vsim::sSimServerAddress, vsim::CAddressListServer::kKinds> servers;
    servers[0] = {"127.0.0.1", loginServer.Port()};
    vsim::CAddressListServer addressList(servers);
    ASSERT_TRUE(addressList.Start("127.0.0.1", 0));

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<sLoginPost> posts;
    // Takes no lock itself, so callers must hold the mutex; wait_for holds it whenever it
    // evaluates its condition. Returns the first completion's code, or -1 while there is none.
    auto completion = [&] {
        for (const auto& p : posts) {
            if (p.message == WM_AUTH_COMPLETE) {
                return static_cast<int>(p.wParam);
            }
        }
        return -1;
    };

    // Created before the thread, so that the ready signal has an event to arrive at.
    CNamedEvent ready;
    ASSERT_TRUE(ready.Create("TidewellAuthEvent"));
    // Posts are stored under the mutex because the test reads them from its own thread.
    CLoginThread thread([&](const sLoginPost& post) {
        std::lock_guard lock(mutex);
        posts.push_back(post);
        changed.notify_all();
    });
    ASSERT_TRUE(thread.CreateThread(true));
    ASSERT_TRUE(thread.ResumeThread());
    // The store is asked for after this signal, not straight after ResumeThread, when the thread
    // may not have set it up yet.
    ASSERT_EQ(ready.Wait(10000ms), CNamedEvent::WaitResult::Signalled);
    CTWLAuthServerThread* store = thread.Logic().Store();
    ASSERT_NE(store, nullptr);

    CAuthRequestAsync request;
    request.m_replyWindow = 9;
    request.m_loginType = 0;
    thread.Logic().SetLoginRequest(request);
    thread.Logic().SetLoginHost("127.0.0.1");
    thread.Logic().SetLoginPort(addressList.Port());

    // The address list arrives by itself: the login server's entry appears.
    auto loginServerKnown = [&] {
        sServerEntry q;
        q.kind = 0;
        auto a = AnswerAs<CAuthRequestServerInfo>(store->ServerInfo(&q), kAuthServerInfo);
        return a && a->m_entry.port == loginServer.Port();
    };
    // The result is dropped because the next line asks the store again and fails the test if the
    // entry is missing. The product is added after this, since a listed product would keep the
    // fetch from starting by itself.
    twtest::WaitUntil([&] { return loginServerKnown(); }, std::chrono::seconds(10));
    ASSERT_TRUE(loginServerKnown());

    store->SetUserLogin("demo");
    std::vector<uint8_t> block;
    ASSERT_TRUE(ProtectPassword("pass word", block));
    store->SetUserPassword(block);
    CAuthRequestSetAtGrowProductList product;
    product.m_product = sProductEntry::Make("TIDEWELL_CHARTS", "6.2");
    store->SetAtGrowProductList(&product);
    ASSERT_TRUE(thread.PostThreadMessage(WM_AUTH_LOGIN, 1));

    {
        // The block releases the mutex before the steps below. Held until Join, it could block the
        // thread inside the post callback.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return completion() != -1; }));
        EXPECT_EQ(completion(), kLoginAccepted);
        EXPECT_EQ(posts.front().message, sLoginPost::StatusUpdateMessage());
        EXPECT_EQ(posts.front().window, 9u);
    }
    auto limit = AnswerAs<CAuthRequestGetSymbolLimit>(store->GetSymbolLimit(), kAuthGetSymbolLimit);
    ASSERT_NE(limit, nullptr);
    EXPECT_EQ(limit->m_limit, 300);
    EXPECT_EQ(thread.Logic().GetAuthenticationResult().code, kLoginAccepted);

    // The thread must end before the test returns, because its callback refers to the local mutex,
    // condition variable and posts.
    ASSERT_TRUE(thread.PostThreadMessage(WM_QUIT, 0));
    EXPECT_TRUE(thread.Join(5s));
}

} // namespace
