// The login thread's exchanges over real loopback sockets against the
// simulator's address-list service and login server.
#include "twconnect_exe/shell/LoginClient.h"

#include "platform/NamedEvent.h"
#include "common/PasswordProtection.h"
#include "vendor_sim/AddressListServer.h"
#include "vendor_sim/LoginServer.h"

#include <gtest/gtest.h>

#include "tests/support/Process.h"

namespace {

using namespace tw;
using namespace std::chrono_literals;

// Each test gets its own login server, address list and client. The client finds the login server
// through entry 0 of the address list, so a test first sets the login port to the address list's
// port, never to the login server's own. Credentials and products go into the store before
// WM_AUTH_LOGIN is posted, and results are read back through the same store.
class LoginClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(event.Create("TidewellAuthEvent"));
        vsim::sLoginServerOptions options;
        options.accounts.push_back({"demo", "pass word", 500, "MRKTSCANS CUSTSCANS", "424242"});
        options.allowedProducts = {"TIDEWELL_CHARTS", "TIDEWELL_WATCHLIST"};
        options.quoteHost = "127.0.0.1";
        options.quotePort = 5999;
        options.currentVersion = "6.3.0.0";
        options.statsFlags = "1:ANON";
        loginServer = std::make_unique<vsim::CLoginServer>(options);
        ASSERT_TRUE(loginServer->Start("127.0.0.1", 0));

        std::array<vsim::sSimServerAddress, vsim::CAddressListServer::kKinds> servers;
        for (int kind = 0; kind < vsim::CAddressListServer::kKinds; ++kind) {
            servers[kind] = {"127.0.0." + std::to_string(kind + 1), 50000 + kind};
        }
        // Both servers start with port 0, which lets the system choose, so the login server must
        // be running before its Port() can go into this table.
        servers[0] = {"127.0.0.1", loginServer->Port()};
        addressList = std::make_unique<vsim::CAddressListServer>(servers);
        ASSERT_TRUE(addressList->Start("127.0.0.1", 0));

        ASSERT_TRUE(client.Start());
        CAuthRequestAsync request;
        // 77 is a marker rather than a real window: StatusSteps expects it on the status posts,
        // and CloseWithoutVerdict expects it, with login type 0, as "h77:t0" in the result text.
        request.m_replyWindow = 77;
        request.m_replyMessage = WM_AUTH_COMPLETE;
        request.m_loginType = 0;
        client.Thread().SetLoginRequest(request);
        client.Thread().SetLoginHost("127.0.0.1");
    }

    CTWLAuthServerThread& Store() { return *client.Thread().Store(); }

    // The store receives the protected block, not the plain password. A failed ASSERT here leaves
    // this helper but not the test that called it, so the test would go on without a password.
    void SetCredentials(const char* login, const char* password)
    {
        Store().SetUserLogin(login);
        std::vector<uint8_t> block;
        ASSERT_TRUE(ProtectPassword(password, block));
        Store().SetUserPassword(block);
    }

    // ProductState searches for this same "6.2", so the two must change together.
    void AddProduct(const char* id)
    {
        CAuthRequestSetAtGrowProductList r;
        r.m_product = sProductEntry::Make(id, "6.2");
        Store().SetAtGrowProductList(&r);
    }

    // Address list first (as at start-up), then one login.
    int Login(const char* product, const char* second = nullptr)
    {
        // The address list has to arrive before a product is added, because with products already
        // listed the thread does not fetch it by itself.
        client.Thread().SetLoginPort(addressList->Port());
        // EXPECT rather than ASSERT, since ASSERT needs a function that returns void.
        EXPECT_TRUE(client.RunUntil([&] { return client.Thread().AddressListReady(); }, 10s));
        if (second != nullptr) {
            AddProduct(second);
        }
        AddProduct(product);
        client.Post(WM_AUTH_LOGIN, 1);
        // Waiting for the code alone could return while the exchange is still winding down, so
        // State() must also be back at -1. The result is ignored: on a timeout without completion
        // the function returns -1, which the caller's comparison reports.
        client.RunUntil([&] { return client.CompletionCode() != -1 && client.Thread().State() == -1; }, 10s);
        return client.CompletionCode();
    }

    // Rebuilt from the posts on each call, so it can be polled while the client runs. Posts with
    // other messages, such as the completion, are left out.
    std::vector<int> StatusSteps()
    {
        std::vector<int> steps;
        for (const auto& p : client.Posted()) {
            if (p.message == sLoginPost::StatusUpdateMessage()) {
                EXPECT_EQ(p.window, 77u);
                steps.push_back(static_cast<int>(p.wParam));
            }
        }
        return steps;
    }

    // A null answer becomes an empty entry, so a test sees host "" instead of dereferencing null.
    // The entry can be moved out because the answer is local to this call.
    sServerEntry Server(int kind)
    {
        sServerEntry q;
        q.kind = kind;
        auto a = AnswerAs<CAuthRequestServerInfo>(Store().ServerInfo(&q), kAuthServerInfo);
        return a ? std::move(a->m_entry) : sServerEntry{};
    }

    // Finds the product's row in the tab-separated list text and turns the single digit after "id,
    // tab, 6.2, tab" into a number: '2' gives 2. The result is -1 when there is no list or no such
    // row.
    int ProductState(const char* id)
    {
        auto list = AnswerAs<CAuthRequestGetProductList>(Store().GetProductList(), kAuthGetProductList);
        std::string key = std::string(id) + "\t6.2\t";
        size_t at = list ? list->m_text.find(key) : std::string::npos;
        return at == std::string::npos ? -1 : list->m_text[at + key.size()] - '0';
    }

    // Members are destroyed in reverse order, so the client goes first, while the servers it talks
    // to and the event still exist.
    CNamedEvent event;
    std::unique_ptr<vsim::CLoginServer> loginServer;
    std::unique_ptr<vsim::CAddressListServer> addressList;
    CLoginClient client;
};

// With no product listed, setting the port is enough to start the fetch, and no login follows it.
// That is why a single status step is expected.
TEST_F(LoginClientTest, AddressListFillsKindsZeroToThirteen)
{
    client.Thread().SetLoginPort(addressList->Port());
    ASSERT_TRUE(client.RunUntil([&] { return client.Thread().AddressListReady(); }, 10s));
    EXPECT_EQ(Server(0).host, "127.0.0.1");
    EXPECT_EQ(Server(0).port, loginServer->Port());
    EXPECT_EQ(Server(9).host, "127.0.0.10");
    EXPECT_EQ(Server(9).port, 50009);
    EXPECT_EQ(Server(13).host, "127.0.0.14");
    EXPECT_EQ(Server(14).host, ""); // nothing beyond the fourteen lines
    EXPECT_EQ(StatusSteps(), std::vector<int>{kStatusRetrievingAddresses});
}

TEST_F(LoginClientTest, SuccessfulLoginStoresTheAccount)
{
    SetCredentials("demo", "pass word");
    ASSERT_EQ(Login("TIDEWELL_CHARTS"), kLoginAccepted);
    EXPECT_EQ(loginServer->Accepted(), 1);
    // The first step belongs to the address list fetch that Login waits for, the others to the
    // login itself.
    EXPECT_EQ(StatusSteps(), (std::vector<int>{1, 2, 5, 6, 7, 8}));
    EXPECT_EQ(client.Thread().GetAuthenticationResult().code, kLoginAccepted);
    EXPECT_EQ(ProductState("TIDEWELL_CHARTS"), kProductAuthenticated);

    auto limit = AnswerAs<CAuthRequestGetSymbolLimit>(Store().GetSymbolLimit(), kAuthGetSymbolLimit);
    EXPECT_EQ(limit->m_limit, 500);
    auto code = AnswerAs<CAuthRequestCheckAuthorizationCode>(Store().CheckAuthorizationCode("CUSTSCANS"),
                                                             kAuthCheckAuthorizationCode);
    EXPECT_TRUE(code->m_member);
    auto stats = AnswerAs<CAuthRequestGetClientStatsInfo>(Store().GetClientStatsInfo(), kAuthGetClientStatsInfo);
    // Both flags come from the "1:ANON" that SetUp gives the login server.
    EXPECT_EQ(stats->m_info.enabled, 1);
    EXPECT_EQ(stats->m_info.anonymous, 1);

    // Kind 15 lies beyond the address list's kinds 0 to 13; its host and port are the quoteHost
    // and quotePort from the server's options.
    sServerEntry quote = Server(15);
    EXPECT_EQ(quote.host, "127.0.0.1");
    EXPECT_EQ(quote.port, 5999);
    std::string greeting(quote.greeting.view());
    EXPECT_EQ(greeting.rfind("S,IP,127.0.0.2 50001,127.0.0.3 50002,", 0), 0u) << greeting;
    size_t cust = greeting.find("\nS,CUST,demo,127.0.0.1,5999,");
    ASSERT_NE(cust, std::string::npos) << greeting;
    // 32 is the length of the expected ending, which holds the account's codes and its symbol
    // limit of 500.
    EXPECT_EQ(greeting.substr(greeting.size() - 32), ",MRKTSCANS CUSTSCANS,RT,500,ALL,");
    // 424242 is the last field of the account in SetUp. Each kind places it in a different layout,
    // and rfind with position 0 tests for a prefix.
    EXPECT_EQ(std::string(quote.loginString.view()).rfind("L424242,,", 0), 0u);
    EXPECT_EQ(std::string(Server(11).loginString.view()).rfind("M,424242,", 0), 0u);
    EXPECT_EQ(std::string(Server(13).loginString.view()).rfind("-L 424242,", 0), 0u);
}

TEST_F(LoginClientTest, NewTokenRewritesGreetingAndLoginStrings)
{
    SetCredentials("demo", "pass word");
    ASSERT_EQ(Login("TIDEWELL_CHARTS"), kLoginAccepted);
    std::string before(Server(15).greeting.view());
    client.Thread().SetServerToken("NEWTOKEN42");
    // The token reaches the entries when the thread handles this message, not when SetServerToken
    // returns.
    client.Post(WM_AUTH_SERVER_TOKEN, 0);
    // No completion announces the rewrite, so a condition that is never true keeps the client
    // running for the full 100 ms.
    client.RunUntil([] { return false; }, 100ms);
    std::string after(Server(15).greeting.view());
    // The first greeting line lists addresses and must stay as it was; the token belongs to the
    // customer line after it.
    EXPECT_EQ(after.substr(0, after.find('\n')), before.substr(0, before.find('\n')));
    EXPECT_NE(after.find(",NEWTOKEN42,6.3.0.0,"), std::string::npos) << after;
    EXPECT_EQ(Server(15).loginString.view(), "L424242,,NEWTOKEN42,TW6.2.4.2,\n");
    EXPECT_EQ(Server(16).loginString.view(), "L424242,,NEWTOKEN42,TW6.2.4.2,\n");
    EXPECT_EQ(Server(9).loginString.view(), "L424242,demo,NEWTOKEN42,TW6.2.4.2,RT");
    EXPECT_EQ(Server(13).loginString.view(), "-L 424242,NEWTOKEN42|");
    EXPECT_EQ(Server(11).loginString.view(), "M,424242,NEWTOKEN42");

    // A token that would break the lines is refused; nothing changes.
    client.Thread().SetServerToken("bad,token");
    client.Post(WM_AUTH_SERVER_TOKEN, 0);
    client.RunUntil([] { return false; }, 100ms);
    EXPECT_EQ(Server(11).loginString.view(), "M,424242,NEWTOKEN42");
}

TEST_F(LoginClientTest, WrongPasswordIsRefused)
{
    SetCredentials("demo", "wrong");
    ASSERT_EQ(Login("TIDEWELL_CHARTS"), kLoginRefused);
    EXPECT_EQ(loginServer->Refused(), 1);
    sAuthenticationResult result = client.Thread().GetAuthenticationResult();
    EXPECT_EQ(result.code, kLoginRefused);
    EXPECT_NE(std::string(result.text).find("Invalid login id or password."), std::string::npos);
    // The server's message does not contain the word "wrong", so finding it here would mean the
    // typed password had reached the result text.
    EXPECT_EQ(std::string(result.text).find("wrong"), std::string::npos);
    // The only product stays listed, back to unauthenticated, and no new
    // attempt starts by itself.
    EXPECT_EQ(ProductState("TIDEWELL_CHARTS"), kProductUnauthenticated);
    // Gives an unwanted second attempt time to show: it would raise the refusal count to 2.
    client.RunUntil([] { return false; }, 300ms);
    EXPECT_EQ(loginServer->Refused(), 1);
}

TEST_F(LoginClientTest, CloseWithoutVerdict)
{
    SetCredentials("demo", "pass word");
    // This product is not among allowedProducts. The server counts neither an acceptance nor a
    // refusal, and the result text is the client's own.
    ASSERT_EQ(Login("UNKNOWN_PRODUCT"), kLoginIncomplete);
    sAuthenticationResult result = client.Thread().GetAuthenticationResult();
    EXPECT_EQ(std::string(result.text).rfind("Authentication did not complete:h77:t0", 0), 0u) << result.text;
    EXPECT_EQ(loginServer->Accepted() + loginServer->Refused(), 0);
}

TEST_F(LoginClientTest, NextUnauthenticatedProductFollowsOnANewConnection)
{
    SetCredentials("demo", "pass word");
    ASSERT_EQ(Login("TIDEWELL_CHARTS", "TIDEWELL_WATCHLIST"), kLoginAccepted);
    // Login returns after the first completion, and the second login starts without another
    // WM_AUTH_LOGIN. The server may count it before the client has finished, hence the added check
    // of State().
    ASSERT_TRUE(client.RunUntil([&] { return loginServer->Accepted() == 2 && client.Thread().State() == -1; }, 10s));
    EXPECT_EQ(ProductState("TIDEWELL_CHARTS"), kProductAuthenticated);
    EXPECT_EQ(ProductState("TIDEWELL_WATCHLIST"), kProductAuthenticated);
}

TEST_F(LoginClientTest, UnreachableAddressListIsRetried)
{
    int port = twtest::FreePort();
    client.Thread().SetLoginPort(static_cast<uint16_t>(port));
    // The outcome is not checked here because the ASSERT_GE below reports too few steps. Three or
    // more steps from one SetLoginPort show that the fetch is repeated.
    client.RunUntil([&] { return StatusSteps().size() >= 3; }, 5s);
    std::vector<int> steps = StatusSteps();
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps[0], kStatusAddressListFailed);
    EXPECT_FALSE(client.Thread().AddressListReady());
}

TEST_F(LoginClientTest, LoginWaitsForTheAddressList)
{
    SetCredentials("demo", "pass word");
    AddProduct("TIDEWELL_CHARTS");
    client.Post(WM_AUTH_LOGIN, 1); // before any address list: waits
    client.RunUntil([] { return false; }, 100ms);
    // -1 means that no completion has been posted yet.
    EXPECT_EQ(client.CompletionCode(), -1);
    client.Thread().SetLoginPort(addressList->Port()); // products listed: no fetch by itself
    client.Post(WM_AUTH_RESOLVE_HOST, 0);
    // No second WM_AUTH_LOGIN is posted: the one that was waiting goes ahead once the address list
    // is there.
    ASSERT_TRUE(client.RunUntil([&] { return client.CompletionCode() != -1; }, 10s));
    EXPECT_EQ(client.CompletionCode(), kLoginAccepted);
}

} // namespace
