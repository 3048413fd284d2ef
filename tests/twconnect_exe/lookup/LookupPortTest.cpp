// The Lookup port over real loopback sockets: request framing, the two
// system commands, the reply to requests no service takes, and the life of
// the connection threads.
#include <gtest/gtest.h>

#include <thread>

#include "tests/twconnect_exe/lookup/LookupTestSupport.h"

namespace {

using namespace std::chrono_literals;
using twtest::LookupPortHarness;
using twtest::RawClient;

TEST(LookupPort, RequestsEndAtNewlineOrSemicolonAndUnknownOnesGetTheSyntaxError)
{
    LookupPortHarness port;
    ASSERT_NE(port.Port(), 0);
    RawClient client;
    ASSERT_TRUE(client.Connect(port.Port()));

    // The ";" request is answered without a line end, the "\n" one with
    // the error line; a CR left behind a ";" is skipped.
    ASSERT_TRUE(client.Send("XYZ,1;QQQ,2\n"));
    EXPECT_EQ(client.ReadUntil("E,!SYNTAX_ERROR!,\r\n"), "!SYNTAX_ERROR!E,!SYNTAX_ERROR!,\r\n");
    ASSERT_TRUE(client.Send("XYZ;\r\nAB\n"));
    EXPECT_EQ(client.ReadUntil("E,!SYNTAX_ERROR!,\r\n"), "!SYNTAX_ERROR!E,!SYNTAX_ERROR!,\r\n");

    // A request that arrives in pieces is handled once it ends; 1-character
    // "\n" lines are not requests.
    ASSERT_TRUE(client.Send("A\nQQ"));
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(client.Send("Q\n"));
    EXPECT_EQ(client.ReadUntil("\r\n"), "E,!SYNTAX_ERROR!,\r\n");
    // Nothing else came: the next reply is that of the next request.
    ASSERT_TRUE(client.Send("S,SET PROTOCOL,6.2\r\n"));
    EXPECT_EQ(client.ReadUntil("\r\n"), "S,CURRENT PROTOCOL,6.2\r\n");
}

TEST(LookupPort, SetProtocolAcceptsFiveToSixTwoOnce)
{
    LookupPortHarness port;
    RawClient client;
    ASSERT_TRUE(client.Connect(port.Port()));

    struct sCase {
        const char* version;
        const char* reply;
    };
    const sCase refused[] = {
        {"4.9", "E,4.9 is not a valid protocol.,\r\n"},
        {"6.3", "E,6.3 is not a valid protocol.,\r\n"},
        {"7", "E,7 is not a valid protocol.,\r\n"},
        {"5.-1", "E,5.-1 is not a valid protocol.,\r\n"},
        {"abc", "E,abc is not a valid protocol.,\r\n"},
    };
    for (const auto& c : refused) {
        ASSERT_TRUE(client.Send(std::string("S,SET PROTOCOL,") + c.version + "\r\n"));
        EXPECT_EQ(client.ReadUntil("\r\n"), c.reply) << c.version;
    }
    // A refusal does not block a later valid version.
    ASSERT_TRUE(client.Send("S,SET PROTOCOL,5.9\r\n"));
    EXPECT_EQ(client.ReadUntil("\r\n"), "S,CURRENT PROTOCOL,5.9\r\n");
    ASSERT_TRUE(client.Send("S,SET PROTOCOL,5.9\r\n"));
    EXPECT_EQ(client.ReadUntil("\r\n"), "E,A valid protocol has already been set for this connection.,\r\n");

    RawClient second;
    ASSERT_TRUE(second.Connect(port.Port()));
    ASSERT_TRUE(second.Send("S,SET PROTOCOL,6\n"));
    EXPECT_EQ(second.ReadUntil("\r\n"), "S,CURRENT PROTOCOL,6.0\r\n");
}

TEST(LookupPort, StatisticsFollowTheConnections)
{
    LookupPortHarness port;
    RawClient a;
    RawClient b;
    ASSERT_TRUE(a.Connect(port.Port()));
    ASSERT_TRUE(b.Connect(port.Port()));
    ASSERT_TRUE(port.WaitForConnections(2));

    ASSERT_TRUE(a.Send("S,SET CLIENT NAME,Chart Window\r\nS,SET PROTOCOL,6.2\r\n"));
    EXPECT_EQ(a.ReadUntil("\r\n"), "S,CURRENT PROTOCOL,6.2\r\n");
    // The reply can reach the client a moment before its thread counts it.
    std::vector<tw::CClientStats> live;
    for (int i = 0; i < 200; ++i) {
        live.clear();
        port.Run([&](tw::CLookupServerListenSocket& l) { EXPECT_TRUE(l.CollectClientStats(&live, false)); });
        if (live.size() == 2 && live[0].BytesSent.Value != 0) {
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].ClientName, "Chart Window");
    EXPECT_EQ(live[0].ProtocolText, "6.2");
    EXPECT_EQ(live[0].ClientType, tw::CLIENT_TYPE_LOOKUP);
    EXPECT_EQ(live[1].ClientId, live[0].ClientId + 1);
    EXPECT_EQ(live[0].BytesSent.Value, static_cast<int32_t>(std::string("S,CURRENT PROTOCOL,6.2\r\n").size()));

    // The thread of a client that leaves ends, and its record is kept.
    a.Close();
    ASSERT_TRUE(port.WaitForConnections(1));
    std::vector<tw::CClientStats> closed;
    double closedKB = 0;
    port.Run([&](tw::CLookupServerListenSocket& l) {
        l.CollectClientStats(&closed, true);
        closedKB = l.GetClosedKBSent();
        EXPECT_FALSE(l.CollectClientStats(nullptr, true));
    });
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].ClientName, "Chart Window");
    EXPECT_GT(closedKB, 0.0);
}

TEST(LookupPort, OverlongRequestIsDroppedWithoutHoldingTheText)
{
    LookupPortHarness port;
    RawClient client;
    ASSERT_TRUE(client.Connect(port.Port()));
    ASSERT_TRUE(client.Send(std::string(tw::CLookupClientThread::kMaxPendingText + 10, 'A')));
    EXPECT_EQ(client.ReadUntil("\r\n"), "E,!SYNTAX_ERROR!,\r\n");
    // The rest of that line is skipped; the next request is served.
    ASSERT_TRUE(client.Send("AAAA\nQQQ\n"));
    EXPECT_EQ(client.ReadUntil("\r\n"), "E,!SYNTAX_ERROR!,\r\n");
    ASSERT_TRUE(client.Send("S,SET PROTOCOL,6.2\r\n"));
    EXPECT_EQ(client.ReadUntil("\r\n"), "S,CURRENT PROTOCOL,6.2\r\n");
}

TEST(LookupPort, ShutDownEndsEveryConnectionPromptly)
{
    auto port = std::make_unique<LookupPortHarness>();
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<RawClient>());
        ASSERT_TRUE(clients.back()->Connect(port->Port()));
    }
    ASSERT_TRUE(port->WaitForConnections(5));
    const auto start = std::chrono::steady_clock::now();
    port->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    for (auto& client : clients) {
        EXPECT_TRUE(client->WaitClosed(2s));
    }
}

} // namespace
