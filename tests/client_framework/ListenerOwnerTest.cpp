// A program's connection to one of twconnect's ports believes only a
// listener of its own user: another user's listener on the port is refused
// with nothing sent to it (not the protocol, the client name, the fields or
// the pending watch list), the reason is kept for the user, and the next
// connection to a listener of the user's own is served as usual. And a
// connection that closed says so at once (IsConnected, its statistics).
#include "client_framework/KorvexMainFrame.h"
#include "client_framework/TidewellClientAppSocket.h"
#include "common/SocketStats.h"

#include "tests/support/ForeignPeer.h"
#include "tests/support/LoopbackPeer.h"
#include "tests/support/Pump.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace tw;
using namespace std::chrono_literals;

// A Level1 connection with every handshake text set, no retry, recording
// its give-up.
std::unique_ptr<CTidewellClientAppSocket> Level1Socket(int& gaveUp)
{
    auto socket = std::make_unique<CTidewellClientAppSocket>(CTidewellClientAppSocket::kDefaultBufferSize, 0);
    socket->SetSlot(kLevel1Connection);
    socket->SetProtocol("6.2");
    socket->SetClientName("TWTest");
    socket->SetUpdateFields("Symbol,Last");
    socket->SetPendingCommand("wIBM\nwMSFT\n");
    socket->SetGiveUpHandler([&gaveUp](int error) {
        gaveUp = error;
        return true;
    });
    return socket;
}

std::string OwnExeName()
{
    char link[4096];
    const ssize_t n = ::readlink("/proc/self/exe", link, sizeof link - 1);
    const std::string path(link, n > 0 ? static_cast<size_t>(n) : 0);
    return path.substr(path.rfind('/') + 1);
}

} // namespace

TEST(ListenerOwner, AnotherUsersListenerGetsNothingAndTheOwnOneIsServedAfterIt)
{
    if (!twtest::ForeignPeer::Available()) {
        GTEST_SKIP() << "needs root to run a process as another user";
    }
    CEventLoop loop;
    twtest::ForeignPeer impostor = twtest::ForeignPeer::Listener();
    ASSERT_TRUE(impostor.Ready());
    const int port = impostor.Port();

    int gaveUp = 0;
    auto socket = Level1Socket(gaveUp);
    socket->Connect("127.0.0.1", static_cast<unsigned>(port));
    ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return gaveUp != 0; }));
    EXPECT_EQ(gaveUp, WSAEACCES);
    EXPECT_FALSE(socket->IsConnected());
    // The forked listener runs the same program as this test.
    EXPECT_EQ(socket->BlockedReason(),
              fmt::format("Tidewell's Level1 port {} is held by another user's process {} (uid {})", port,
                          OwnExeName(), twtest::ForeignPeer::kUid));
    // Nothing at all reached it, and nothing can be sent afterwards.
    const std::optional<uint32_t> received = impostor.NextConnectionBytes();
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(*received, 0u);
    EXPECT_EQ(socket->Send("wAAPL\n", 6), SOCKET_ERROR);
    EXPECT_EQ(socket->GetStats()->BytesSent.Value, 0);
    EXPECT_NE(socket->GetStats()->Status.Value, CSocketStats::kConnected);

    // The impostor goes and the user's own listener takes the port: the
    // next connection introduces itself as always, and nothing is blocked.
    impostor.Stop();
    twtest::LoopbackPeer own;
    ASSERT_GT(own.Port(), 0);
    gaveUp = 0;
    socket = Level1Socket(gaveUp);
    socket->Connect("127.0.0.1", static_cast<unsigned>(own.Port()));
    ASSERT_TRUE(own.Accept());
    ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return socket->IsConnected(); }));
    const std::string expected =
        "S,SET PROTOCOL,6.2\nS,SET CLIENT NAME,TWTest\nS,SELECT UPDATE FIELDS,Symbol,Last\nwIBM\nwMSFT\n";
    std::string got;
    ASSERT_TRUE(twtest::PumpUntil(loop, [&] {
        got += own.ReadAvailable();
        return got.size() >= expected.size();
    }));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(gaveUp, 0);
    EXPECT_EQ(socket->BlockedReason(), "");
}

TEST(ListenerOwner, ASlotThatIsNotTwconnectsIsNotChecked)
{
    // The scans server's connection goes to the vendor, not to a local port
    // of twconnect: it is not asked about, whoever listens.
    EXPECT_EQ(CTidewellClientAppSocket::TwconnectPortName(kScansConnection), nullptr);
    EXPECT_STREQ(CTidewellClientAppSocket::TwconnectPortName(kAdminConnection), "Admin");
    EXPECT_STREQ(CTidewellClientAppSocket::TwconnectPortName(kMarketDepthConnection), "Level2");
    EXPECT_EQ(CTidewellClientAppSocket::BlockedText("Admin", 9300, 1001, "", true),
              "Tidewell's Admin port 9300 is held by another user's process (uid 1001)");
}

TEST(ListenerOwner, AClosedConnectionIsNotConnectedAtOnce)
{
    CEventLoop loop;
    struct Case {
        const char* name;
        bool byPeer; // the peer closes; otherwise the program does
    };
    for (const Case c : {Case{"closed by the peer", true}, Case{"closed by the program", false}}) {
        SCOPED_TRACE(c.name);
        twtest::LoopbackPeer peer;
        int gaveUp = 0;
        auto socket = Level1Socket(gaveUp);
        int closedNotices = 0;
        bool connectedAtNotice = true;
        std::string statusAtNotice;
        socket->SetClosedNotice([&] {
            ++closedNotices;
            connectedAtNotice = socket->IsConnected();
            statusAtNotice = socket->GetStats()->Status.Value;
        });
        socket->Connect("127.0.0.1", static_cast<unsigned>(peer.Port()));
        ASSERT_TRUE(peer.Accept());
        ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return socket->IsConnected(); }));
        EXPECT_EQ(socket->GetStats()->Status.Value, CSocketStats::kConnected);
        if (c.byPeer) {
            peer.CloseConnection();
            ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return closedNotices > 0; }));
        } else {
            socket->Close();
        }
        EXPECT_EQ(closedNotices, 1);
        // Already so when the frame hears of it.
        EXPECT_FALSE(connectedAtNotice);
        EXPECT_EQ(statusAtNotice, CSocketStats::kNotConnected);
        EXPECT_FALSE(socket->IsConnected());
        EXPECT_EQ(socket->Send("wIBM\n", 5), SOCKET_ERROR);
    }
}
