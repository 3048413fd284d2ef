// Diagnostics' connections to twconnect's ports (the Admin client, the
// client statistics page's Admin connection and the end-to-end test's
// connections) send nothing, not even their client name, to a listener of
// another user, and introduce themselves as before to one of the user's own.
#include "diagnostics/engine/AdminClient.h"
#include "diagnostics/engine/ClientStats.h"
#include "diagnostics/engine/TWSocket.h"

#include "tests/support/ForeignPeer.h"
#include "tests/support/LoopbackPeer.h"
#include "tests/support/Pump.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using namespace tw;
using namespace tw::diagnostics;

class NoTextOwner : public ITWSocketOwner {
public:
    void OnSocketText(const std::string&, int) override {}
    void OnSocketConnected(CTWSocket&) override { ++connected; }
    int connected = 0;
};

// One kind of connection: made, started towards port; true once its
// attempt is over (made or refused).
struct Kind {
    const char* name;
    std::function<std::shared_ptr<void>(int port)> start;
    const char* introduction; // what it sends first to its own user's listener
};

} // namespace

TEST(ForeignListener, DiagnosticsSendsNothingToAnotherUsersListener)
{
    if (!twtest::ForeignPeer::Available()) {
        GTEST_SKIP() << "needs root to run a process as another user";
    }
    CEventLoop loop;
    NoTextOwner owner;
    const Kind kinds[] = {
        {"Admin client",
         [](int port) {
             auto socket = std::make_shared<CKorvexSocketBase>();
             socket->Connect("127.0.0.1", static_cast<unsigned>(port), "Diag");
             return std::shared_ptr<void>(socket);
         },
         "S,SET CLIENT NAME,Diag\n"},
        {"client statistics",
         [](int port) {
             auto socket = std::make_shared<CTWLAdminSocket>();
             socket->Create(0, SOCK_STREAM, FD_ALL_EVENTS);
             socket->Connect("127.0.0.1", static_cast<unsigned>(port));
             return std::shared_ptr<void>(socket);
         },
         "S,SET CLIENT NAME,Tidewell Diagnostics\r\nS,CLIENTSTATS ON\r\n"},
        {"end-to-end test connection",
         [&owner](int port) {
             auto socket = std::make_shared<CTWSocket>(&owner, kPortLevel1);
             socket->Create(0, SOCK_STREAM, FD_ALL_EVENTS);
             socket->Connect("127.0.0.1", static_cast<unsigned>(port));
             return std::shared_ptr<void>(socket);
         },
         "S,SET CLIENT NAME,Tidewell Diagnostics\r\n"},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        twtest::ForeignPeer impostor = twtest::ForeignPeer::Listener();
        ASSERT_TRUE(impostor.Ready());
        {
            std::shared_ptr<void> socket = kind.start(impostor.Port());
            // The connection ends at once with nothing sent.
            std::optional<uint32_t> received;
            ASSERT_TRUE(twtest::PumpUntil(loop, [&] {
                received = impostor.NextConnectionBytes(std::chrono::milliseconds(0));
                return received.has_value();
            }));
            EXPECT_EQ(*received, 0u);
        }

        twtest::LoopbackPeer own;
        std::shared_ptr<void> socket = kind.start(own.Port());
        ASSERT_TRUE(own.Accept());
        const std::string expected = kind.introduction;
        std::string got;
        ASSERT_TRUE(twtest::PumpUntil(loop, [&] {
            got += own.ReadAvailable();
            return got.size() >= expected.size();
        }));
        EXPECT_EQ(got.substr(0, expected.size()), expected);
    }
    EXPECT_EQ(owner.connected, 1);
}
