// The frame's connections to twconnect without a window: lines routed by
// their first byte, the status line and its two hooks, the handshake and
// the retries against a closed port, and the watch-limit queue, each over
// real loopback sockets against a peer the test plays.
#include "client_framework/InFlightWatches.h"
#include "client_framework/KorvexMainFrame.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/marketdata/L1DataStore.h"
#include "common/KorvexPorts.h"
#include "tests/client_framework/marketdata/L1Fakes.h"
#include "tests/support/LoopbackPeer.h"
#include "tests/support/Pump.h"
#include "tests/support/Startup.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <thread>

namespace {

using namespace tw;
using namespace std::chrono_literals;

// A frame that writes down every hook it receives.
class RecordingFrame : public CKorvexMainFrame {
public:
    RecordingFrame() : CKorvexMainFrame(nullptr) {}

    std::vector<std::string> calls;
    std::vector<std::string> boxes;

    void OnQuoteMessage(std::string_view) override { calls.push_back("Quote"); }
    void OnSummaryMessage(std::string_view) override { calls.push_back("Summary"); }
    void OnFundamentalMessage(std::string_view) override { calls.push_back("Fundamental"); }
    void OnMessageZ(std::string_view) override { calls.push_back("Z"); }
    void OnMessage0(std::string_view) override { calls.push_back("0"); }
    void OnMessage2(std::string_view) override { calls.push_back("2"); }
    void OnMessage3(std::string_view) override { calls.push_back("3"); }
    void OnMessage4(std::string_view) override { calls.push_back("4"); }
    void OnMessage5(std::string_view) override { calls.push_back("5"); }
    void OnMessage6(std::string_view) override { calls.push_back("6"); }
    void OnMessage7(std::string_view) override { calls.push_back("7"); }
    void OnMessage8(std::string_view) override { calls.push_back("8"); }
    void OnMessage9(std::string_view) override { calls.push_back("9"); }
    void OnRegionalMessage(std::string_view) override { calls.push_back("Regional"); }
    void OnMessageM(std::string_view) override { calls.push_back("M"); }
    void OnZuvuMessage(std::string_view) override { calls.push_back("Zuvu"); }
    void OnSystemMessage(std::string_view) override { calls.push_back("System"); }
    void OnTimeMessage(std::string_view) override { calls.push_back("Time"); }
    void OnNotFoundMessage(std::string_view) override { calls.push_back("NotFound"); }
    void OnMessageLowerQ(std::string_view) override { calls.push_back("q"); }
    void OnOtherMessage(std::string_view) override { calls.push_back("Other"); }
    void OnLookupMessage(std::string_view) override { calls.push_back("Lookup"); }
    void OnMessageA(std::string_view) override { calls.push_back("A"); }
    void OnFeedConnected() override { calls.push_back("FeedConnected"); }
    void OnFeedDisconnected() override { calls.push_back("FeedDisconnected"); }
    void OnConnectionClosed(int index) override { calls.push_back("Closed" + std::to_string(index)); }
    int MessageBox(const std::string& text, const std::string&, unsigned) override
    {
        boxes.push_back(text);
        return 1;
    }
};

// A connection to the test's port (read from the startup file) with no
// retry, made at the time given.
sConnectionPlan TestPort(int index, const char* portName, std::string fields = {},
                         eConnectAt when = eConnectAt::FeedConnected)
{
    return {.index = static_cast<ConnectionIndex>(index),
            .when = when,
            .portName = portName,
            .defaultPortText = "1",
            .defaultPort = 1,
            .updateFields = std::move(fields),
            .protocol = std::string(kProtocolVersion)};
}

// An "S,STATS," line with 21 fields: limit, watched and status as given.
std::string StatsLine(const std::string& status, unsigned limit = 500, unsigned watched = 0)
{
    return fmt::format("S,STATS,10.0.0.1,5009,{},{},2,0,0,0,Dec 14 9:30AM,Dec 14 10:05AM,{},6.2.4.2,demo,"
                       "1.5,2.5,3.5,4.5,5.5,6.5,",
                       limit, watched, status);
}

TEST(FrameDispatch, EveryFirstByteReachesItsHookAndTheFrameLinesComeFirst)
{
    CEventLoop loop;
    RecordingFrame frame;
    ASSERT_EQ(frame.Links().CreateSocket(kLevel1Connection, 0), 1);
    CTidewellClientAppSocket* socket = frame.Links().GetSocket(kLevel1Connection);
    socket->SetOwner(&frame.Links());
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Q,IBM,1", "Quote"},   {"P,IBM", "Summary"},  {"F,IBM,x", "Fundamental"}, {"Z,x", "Z"},
        {"0", "0"},             {"2", "2"},            {"3", "3"},                 {"4", "4"},
        {"5", "5"},             {"6", "6"},            {"7", "7"},                 {"8", "8"},
        {"9", "9"},             {"R,IBM", "Regional"}, {"M", "M"},                 {"N,IBM", "Zuvu"},
        {"S,KEY", "System"},    {"T,20261214", "Time"}, {"n,XYZ", "NotFound"},     {"q", "q"},
        {"L,x", "Lookup"},      {"A", "A"},            {"1", "Other"},             {"E,x", "Other"},
        {"\x80\x01", "Other"},  {"\xff", "Other"},     {"r", "Other"},
    };
    for (const auto& [line, hook] : cases) {
        frame.calls.clear();
        socket->OnLine(line);
        EXPECT_EQ(frame.calls, std::vector<std::string>{hook}) << line;
    }
    // The Admin port's status lines reach the frame; anything else sent
    // there (garbage, lines of the data ports) reaches no hook at all.
    ASSERT_EQ(frame.Links().CreateSocket(kAdminConnection, 0), 1);
    CTidewellClientAppSocket* admin = frame.Links().GetSocket(kAdminConnection);
    admin->SetOwner(&frame.Links());
    for (const auto& [line, hook] : cases) {
        frame.calls.clear();
        admin->OnLine(line);
        EXPECT_EQ(frame.calls, hook == "System" ? std::vector<std::string>{hook} : std::vector<std::string>{}) << line;
    }
    frame.calls.clear();
    admin->OnLine(StatsLine("Connected"));
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"FeedConnected", "System"}));
}

TEST(FrameFeedStats, StatusLinesParsedAndHooksCalledOncePerChange)
{
    RecordingFrame frame;
    // The initial status is "Not Connected": a first such line calls nothing.
    frame.Links().OnSystemLine(StatsLine("Not Connected"));
    EXPECT_EQ(frame.calls, std::vector<std::string>{"System"});
    const FeedStats& stats = frame.Links().GetFeedStats();
    EXPECT_TRUE(stats.valid);
    EXPECT_EQ(stats.serverIp, "10.0.0.1");
    EXPECT_EQ(stats.serverPort, 5009u);
    EXPECT_EQ(stats.symbolLimit, 500u);
    EXPECT_EQ(stats.version, "6.2.4.2");
    EXPECT_EQ(stats.loginId, "demo");
    EXPECT_DOUBLE_EQ(stats.traffic[5], 6.5);
    EXPECT_EQ(stats.marketTime.Format("%b %d %H:%M"), "Dec 14 10:05");

    frame.calls.clear();
    for (const char* status : {"Connected", "Connected", "Not Connected", "Connected", "Reconnecting"}) {
        frame.Links().OnSystemLine(StatsLine(status));
    }
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"FeedConnected", "System", "System", "FeedDisconnected", "System",
                                                     "FeedConnected", "System", "System"}));

    // Lines that are not taken leave everything as it was.
    frame.calls.clear();
    const std::string twenty = "S,STATS,x,1,2,3,4,5,6,7,Dec 14 9:30AM,Dec 14 10:05AM,Connected,v,l,1,2,3,4,5";
    for (const std::string& line : {twenty, std::string("S,STATSX,x,1,2,3,4,5,6,7,a,b,Connected,v,l,1,2,3,4,5,6,"),
                                    std::string("S,STATS")}) {
        frame.Links().OnSystemLine(line);
    }
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"System", "System", "System"}));
    EXPECT_EQ(frame.Links().GetFeedStats().status, "Reconnecting");
    EXPECT_EQ(frame.Links().GetFeedStats().serverIp, "10.0.0.1");
    // Numbers that do not convert read 0, dates that do not parse are invalid.
    frame.Links().OnSystemLine("S,STATS,h,x,y,z,4,5,6,7,not a date,Dec 14 9:30AM,Reconnecting,v,l,a,2,3,4,5,6,");
    EXPECT_EQ(frame.Links().GetFeedStats().serverPort, 0u);
    EXPECT_FALSE(frame.Links().GetFeedStats().startTime.IsValid());
    EXPECT_DOUBLE_EQ(frame.Links().GetFeedStats().traffic[0], 0);
}

// A port of the program's table that twconnect says it cannot listen on
// keeps the feed down (never connected) while the connections of a
// connected feed are still made; a port the program does not use changes
// nothing; the port is believed free once a status line and what followed
// it no longer name it.
TEST(FrameFeedStats, APortTwconnectCannotListenOnKeepsTheFeedDownUntilItIsNamedNoMore)
{
    class TableFrame : public RecordingFrame {
    public:
        const ConnectionTable& Connections() const override
        {
            static const ConnectionTable table = {AdminPort(), Level1Port()};
            return table;
        }
    };
    CEventLoop loop;
    twtest::LoopbackPeer level1;
    twtest::SetStartup("Level1Port", std::to_string(level1.Port()));
    TableFrame frame;
    const std::string held = "S,PORT UNAVAILABLE,Level1 port 5009 is held by holder (pid 7, uid 0)\r\n";
    struct sStep {
        std::string lines;
        bool down;
        std::vector<std::string> calls;
    };
    const std::vector<sStep> steps = {
        {StatsLine("Connected"), false, {"FeedConnected", "System"}},
        {"S,PORT UNAVAILABLE,Derivative port 9201 is held by holder (pid 7, uid 0)", false, {"System"}},
        {held, true, {"FeedDisconnected", "System"}},
        // Named again after each status line: down, and no connected hook.
        {StatsLine("Connected") + "\n" + held, true, {"System", "System"}},
        {StatsLine("Connected") + "\n" + held, true, {"System", "System"}},
        // The lines after the previous status line still named it.
        {StatsLine("Connected"), true, {"System"}},
        {StatsLine("Connected"), false, {"FeedConnected", "System"}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        frame.calls.clear();
        std::string_view rest = steps[i].lines;
        while (!rest.empty()) {
            const size_t end = rest.find('\n');
            frame.Links().OnSystemLine(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
        EXPECT_EQ(frame.Links().IsFeedDown(), steps[i].down) << "step " << i;
        EXPECT_EQ(frame.calls, steps[i].calls) << "step " << i;
        EXPECT_EQ(frame.Links().GetFeedStats().status,
                  steps[i].down ? FeedStats::kNotConnected : FeedStats::kConnected)
            << "step " << i;
        if (i == 3) {
            // The Level1 connection is made all the same, to be served as
            // soon as the port is twconnect's.
            EXPECT_NE(frame.Links().GetSocket(kLevel1Connection), nullptr);
        }
    }
}

class FrameSocketTest : public ::testing::Test {
protected:
    // Opens the connection of index to the peer and waits for the connect.
    void Open(int index, const char* portName, const std::string& fields = {})
    {
        twtest::SetStartup(portName, std::to_string(peer.Port()));
        ASSERT_TRUE(frame.Links().OpenConnection(TestPort(index, portName, fields)));
        ASSERT_TRUE(peer.Accept());
        ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return frame.Links().GetSocket(index)->IsConnected(); }));
    }
    // Everything the peer has received once at least text arrived.
    std::string Received(size_t atLeast)
    {
        std::string got;
        twtest::PumpUntil(loop, [&] {
            got += peer.ReadAvailable();
            return got.size() >= atLeast;
        });
        return got;
    }

    CEventLoop loop;
    RecordingFrame frame;
    twtest::LoopbackPeer peer;
};

TEST_F(FrameSocketTest, HandshakeCountsAndAnOccupiedSlotStaysAsItIs)
{
    Open(kLookupConnection, "LookupPort");
    // Without an application the client name is empty: that line is skipped.
    EXPECT_EQ(Received(19), "S,SET PROTOCOL,6.2\n");
    CTidewellClientAppSocket* socket = frame.Links().GetSocket(kLookupConnection);
    EXPECT_EQ(socket->GetStats()->MessagesSent.Value, 1);
    EXPECT_EQ(frame.Links().CreateSocket(kLookupConnection, 240), 0);
    EXPECT_EQ(frame.Links().GetSocket(kLookupConnection), socket);
    EXPECT_EQ(socket->RetriesLeft(), 0);

    EXPECT_EQ(frame.Links().SendToSocket(kLookupConnection, "HIX,IBM\r\n"), 9);
    EXPECT_EQ(frame.Links().SendToSocket(kScansConnection, "x"), -1);
    EXPECT_EQ(socket->GetStats()->MessagesSent.Value, 2);

    // Lines arriving are routed.
    peer.Write("Q,IBM,1\r\nS,KEY,1\r\n");
    ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return frame.calls.size() == 2; }));
    const std::string info = frame.Links().GetConnectionInfoText();
    EXPECT_EQ(info, fmt::format("Lookup: 127.0.0.1:{}\r\n\tMessages Sent:2\tReceived:2\r\n\r\n", peer.Port()));
}

TEST_F(FrameSocketTest, FullHandshakeWithFieldsAndAPendingCommandOfTwoLines)
{
    twtest::SetStartup("Level1Port", std::to_string(peer.Port()));
    ASSERT_EQ(frame.Links().CreateSocket(kLevel1Connection, 0), 1);
    CTidewellClientAppSocket* socket = frame.Links().GetSocket(kLevel1Connection);
    socket->SetOwner(&frame.Links());
    socket->SetProtocol("6.2");
    socket->SetClientName("TWTest");
    socket->SetUpdateFields("Symbol,Last");
    socket->SetPendingCommand("wIBM\nwMSFT\n");
    socket->Connect("127.0.0.1", static_cast<unsigned>(peer.Port()));
    ASSERT_TRUE(peer.Accept());
    const std::string expected =
        "S,SET PROTOCOL,6.2\nS,SET CLIENT NAME,TWTest\nS,SELECT UPDATE FIELDS,Symbol,Last\nwIBM\nwMSFT\n";
    EXPECT_EQ(Received(expected.size()), expected);
    EXPECT_EQ(socket->GetStats()->MessagesSent.Value, 5);
}

TEST_F(FrameSocketTest, AConnectionWithEveryTextEmptySendsNothing)
{
    ASSERT_EQ(frame.Links().CreateSocket(kAdminConnection, 0), 1);
    CTidewellClientAppSocket* socket = frame.Links().GetSocket(kAdminConnection);
    socket->Connect("127.0.0.1", static_cast<unsigned>(peer.Port()));
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return socket->IsConnected(); }));
    // A line written after the connect is the first thing the peer sees.
    frame.Links().SendToSocket(kAdminConnection, "S,END\n");
    EXPECT_EQ(Received(6), "S,END\n");
}

TEST(FrameRetries, ClosedPortElevenAttemptsAQuarterSecondApartThenOneBox)
{
    CEventLoop loop;
    RecordingFrame frame;
    // Nothing listens there, and below the range the system hands out no
    // other process takes it meanwhile (nor does a connect's own end).
    const int closedPort = twtest::FreePort();
    ASSERT_EQ(frame.Links().CreateSocket(kAdminConnection, kAdminRetries), 1);
    CTidewellClientAppSocket* socket = frame.Links().GetSocket(kAdminConnection);
    socket->SetClientName("TWWatchlist");
    const auto start = std::chrono::steady_clock::now();
    socket->Connect("127.0.0.1", static_cast<unsigned>(closedPort));
    // The thread stays free between attempts: the loop runs other work.
    int ticks = 0;
    loop.SetTimer(99, 20ms, [&](uintptr_t) { ++ticks; });
    ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return !frame.boxes.empty(); }, 10s));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(socket->Attempts(), 11);
    EXPECT_EQ(socket->RetriesLeft(), 0);
    EXPECT_GE(took, 10 * CTidewellClientAppSocket::kRetryDelay);
    EXPECT_GT(ticks, 20);
    loop.RunFor(300ms);
    ASSERT_EQ(frame.boxes.size(), 1u);
    EXPECT_EQ(frame.boxes[0], "TWWatchlist is unable to connect to Tidewell.\nPlease restart the application.\nIf the "
                              "error persists, please contact customer service.\nError Code: 10061");
    EXPECT_EQ(socket->Attempts(), 11);
}

// The links' owner as the links see it: what they tell it, in order.
class RecordingLinkEvents final : public IFrameLinkEvents {
public:
    explicit RecordingLinkEvents(ConnectionTable table) : m_table(std::move(table)) {}

    const ConnectionTable& LinkTable() const override { return m_table; }
    void OnLinkOpened(int) override {}
    void OnLinkClosed(int) override {}
    void OnLinkLine(char, std::string_view) override {}
    void OnFeedUp(bool) override {}
    void OnFeedDown(const std::string&) override {}
    void OnDownReasonChanged(const std::string&) override {}
    void OnLinksReconnected() override {}
    bool WantsSymbol(const std::string&) const override { return false; }
    void ShowLinkBox(const std::string& text) override { told.push_back("box: " + text); }
    void ShowLinkStatus(const std::string& text) override { told.push_back("status: " + text); }
    void ShowValuesStale(bool stale, const std::string& words) override { marks.push_back(stale ? words : "live"); }
    void OnStatusText(const std::string&) override {}

    std::vector<std::string> told;
    std::vector<std::string> marks; // the stale mark's words as told, "live" when it went

private:
    ConnectionTable m_table;
};

TEST(FrameRetries, AConnectionThatGivesUpSaysItInTheStatusTextOnlyWhenItsPlanAsks)
{
    const std::string box = CTidewellClientAppSocket::FailureText("", 10061);
    const std::string firstLine = box.substr(0, box.find('\n'));
    struct sCase {
        bool inStatus;
        std::vector<std::string> told;
    };
    for (const sCase& c : {sCase{false, {"box: " + box}}, sCase{true, {"status: " + firstLine, "box: " + box}}}) {
        SCOPED_TRACE(c.inStatus);
        CEventLoop loop;
        const int closedPort = twtest::FreePort();
        twtest::SetStartup("AdminPort", std::to_string(closedPort));
        sConnectionPlan plan = TestPort(kAdminConnection, "AdminPort", {}, eConnectAt::Start);
        if (c.inStatus) {
            plan = plan.WithFailureInStatus();
        }
        RecordingLinkEvents events({plan});
        CFrameLinks links(events, nullptr, {});
        ASSERT_EQ(links.OpenConnections(eConnectAt::Start), 1);
        ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return !events.told.empty(); }, 10s));
        loop.RunFor(100ms);
        EXPECT_EQ(events.told, c.told);
    }
}

TEST_F(FrameSocketTest, WatchLimitQueue)
{
    // Before the first status line every watch is queued.
    EXPECT_EQ(frame.Links().WatchSymbol("AAA"), 0);
    Open(kLevel1Connection, "Level1Port");
    Received(19);
    EXPECT_EQ(frame.Links().WatchSymbol("BBB"), 0);
    EXPECT_EQ(frame.Links().PendingWatches(), (std::deque<std::string>{"AAA", "BBB"}));

    // Limit 10, 8 watched: one in flight leaves room for one more only.
    frame.Links().OnSystemLine(StatsLine("Connected", 10, 8));
    EXPECT_EQ(frame.Links().WatchSymbol("CCC"), 5);
    EXPECT_EQ(frame.Links().WatchSymbol("DDD"), 5);
    EXPECT_EQ(frame.Links().WatchSymbol("EEE"), 0);
    EXPECT_EQ(frame.Links().InFlightWatches(), (std::vector<std::string>{"CCC", "DDD"}));
    EXPECT_EQ(Received(10), "wCCC\nwDDD\n");
    frame.Links().OnTimeLine("T,20261214 10:00:00");
    EXPECT_EQ(peer.ReadAvailable(), "");
    EXPECT_EQ(frame.Links().PendingWatches(), (std::deque<std::string>{"AAA", "BBB", "EEE"}));

    // The limit line for a symbol just watched queues it again at the end;
    // a fundamental line confirms the other.
    frame.Links().OnSystemLine("S,SYMBOL LIMIT REACHED,DDD");
    frame.Links().OnFundamentalLine("F,CCC,x,y");
    EXPECT_TRUE(frame.Links().InFlightWatches().empty());
    EXPECT_EQ(frame.Links().PendingWatches(), (std::deque<std::string>{"AAA", "BBB", "EEE", "DDD"}));
    // An 'F' line without a comma after the symbol removes nothing.
    frame.Links().WatchSymbol("FFF");
    frame.Links().OnFundamentalLine("F,FFF");
    EXPECT_EQ(frame.Links().InFlightWatches(), std::vector<std::string>{"FFF"});
    frame.Links().OnFundamentalLine("F,FFF,");
    Received(5);

    // Unwatching a queued symbol drops every queued copy.
    frame.Links().OnTimeLine("T,x"); // room for 2 (10 - 8 watched): AAA and BBB go
    EXPECT_EQ(Received(10), "wAAA\nwBBB\n");
    EXPECT_EQ(frame.Links().PendingWatches(), (std::deque<std::string>{"EEE", "DDD"}));
    frame.Links().OnSystemLine("S,SYMBOL LIMIT REACHED,EEE");
    EXPECT_EQ(frame.Links().UnwatchSymbol("EEE"), 5);
    EXPECT_EQ(frame.Links().PendingWatches(), std::deque<std::string>{"DDD"});
    EXPECT_EQ(Received(5), "rEEE\n");
    // Unwatching one still in flight leaves it in flight.
    frame.Links().UnwatchSymbol("AAA");
    EXPECT_EQ(frame.Links().InFlightWatches(), (std::vector<std::string>{"AAA", "BBB"}));

    // While the feed is not connected a 'T' line sends nothing.
    frame.Links().OnFundamentalLine("F,AAA,");
    frame.Links().OnFundamentalLine("F,BBB,");
    frame.Links().OnSystemLine(StatsLine("Not Connected", 10, 0));
    frame.Links().OnTimeLine("T,x");
    EXPECT_EQ(frame.Links().PendingWatches(), std::deque<std::string>{"DDD"});
    // A limit of 0 queues everything and the re-watch never sends.
    frame.Links().OnSystemLine(StatsLine("Connected", 0, 0));
    EXPECT_EQ(frame.Links().WatchSymbol("GGG"), 0);
    frame.Links().OnTimeLine("T,x");
    EXPECT_EQ(frame.Links().PendingWatches(), (std::deque<std::string>{"DDD", "GGG"}));
    EXPECT_EQ(Received(5), "rAAA\n");
}

// Floods of lines twconnect (or something in its place) may send grow
// nothing and repeat no work: limit lines queue each asked-for symbol once,
// a repeated greeting reaches the program once per connection, and search
// lines nobody asked for are not kept.
TEST_F(FrameSocketTest, FloodsOfRepeatedOrUnaskedLinesAreNotKept)
{
    // A program with the shared level 1 store gets its greetings through
    // the same filter.
    marketdata::test::FakePoster poster;
    marketdata::test::FakeNames names;
    marketdata::CL1DataStore store(poster, names);
    frame.Links().RegisterMarketData(&store, nullptr);
    frame.Links().WatchSymbol("AAA"); // no status line yet: queued
    for (int i = 0; i < 20000; ++i) {
        frame.Links().OnSystemLine("S,SYMBOL LIMIT REACHED,AAA");
        frame.Links().OnSystemLine("S,SYMBOL LIMIT REACHED,X" + std::to_string(i));
    }
    EXPECT_EQ(frame.Links().PendingWatches(), std::deque<std::string>{"AAA"});

    Open(kLevel1Connection, "Level1Port");
    frame.calls.clear();
    for (int i = 0; i < 1000; ++i) {
        frame.Links().OnSystemLine("S,IP,10.0.0.1 5009,10.0.0.2 9200");
    }
    frame.Links().OnSystemLine("S,IP,10.0.0.3 5009,10.0.0.2 9200");
    frame.Links().OnSystemLine("S,IP,10.0.0.3 5009,10.0.0.2 9200");
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"System", "System"}));
    // A new connection holds no watches: its greeting counts again.
    peer.CloseConnection();
    ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return frame.calls.size() == 4; }));
    frame.Links().OnSystemLine("S,IP,10.0.0.3 5009,10.0.0.2 9200");
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"System", "System", "Closed0", "FeedDisconnected", "System"}));
    frame.Links().RegisterMarketData(nullptr, nullptr);

    // Search lines before a search, and after its end line, are dropped.
    for (int i = 0; i < 1000; ++i) {
        frame.AddSymbolSearchResult("LSearch,S,IBM" + std::to_string(i) + ",7,1,INTERNATIONAL BUSINESS MACHINES");
    }
    EXPECT_TRUE(frame.SymbolSearchResults.empty());
    twtest::LoopbackPeer lookup;
    twtest::SetStartup("LookupPort", std::to_string(lookup.Port()));
    ASSERT_TRUE(frame.Links().OpenConnection(TestPort(kLookupConnection, "LookupPort")));
    ASSERT_TRUE(lookup.Accept());
    ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return frame.Links().GetSocket(kLookupConnection)->IsConnected(); }));
    frame.SendSymbolSearchRequest("IBM", "", "");
    frame.AddSymbolSearchResult("LSearch,S,IBM,7,1,INTERNATIONAL BUSINESS MACHINES");
    frame.AddSymbolSearchResult("LSearch,!ENDMSG!,");
    frame.AddSymbolSearchResult("LSearch,S,IBMX,7,1,LATE");
    ASSERT_EQ(frame.SymbolSearchResults.size(), 1u);
    EXPECT_EQ(frame.SymbolSearchResults[0].symbol, "IBM");
}

// The in-flight list keeps send order and every copy of a symbol sent twice
// (each counts against the limit); an answer removes all of a symbol's
// copies and nothing else, wherever they stand.
TEST(InFlightWatches, KeepsOrderAndCopiesUntilAnswered)
{
    struct Case {
        const char* name;
        std::vector<std::string> ops; // "+X" sends X, "-X" answers X
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"send order", {"+AAA", "+BBB", "+CCC"}, {"AAA", "BBB", "CCC"}},
        {"twice held twice", {"+AAA", "+BBB", "+AAA"}, {"AAA", "BBB", "AAA"}},
        {"answer removes every copy", {"+AAA", "+BBB", "+AAA", "+CCC", "-AAA"}, {"BBB", "CCC"}},
        {"answer in the middle", {"+AAA", "+BBB", "+CCC", "-BBB"}, {"AAA", "CCC"}},
        {"answer for nothing sent", {"+AAA", "-ZZZ", "-ZZZ"}, {"AAA"}},
        {"sent again after its answer", {"+AAA", "+BBB", "-AAA", "+AAA", "-BBB"}, {"AAA"}},
        {"all answered", {"+AAA", "+BBB", "-BBB", "-AAA", "-AAA"}, {}},
    };
    for (const Case& c : cases) {
        CInFlightWatches watches;
        for (const std::string& op : c.ops) {
            if (op[0] == '+') {
                watches.Add(op.substr(1));
            } else {
                watches.EraseAll(op.substr(1));
            }
        }
        EXPECT_EQ(watches.InOrder(), c.expected) << c.name;
        EXPECT_EQ(watches.Size(), c.expected.size()) << c.name;
        EXPECT_EQ(watches.Empty(), c.expected.empty()) << c.name;
    }
}

// A symbol watched twice before its answer takes two places of the limit
// until its fundamental line comes.
TEST_F(FrameSocketTest, WatchSentTwiceCountsTwiceUntilAnswered)
{
    Open(kLevel1Connection, "Level1Port");
    Received(19);
    frame.Links().OnSystemLine(StatsLine("Connected", 3, 0));
    EXPECT_EQ(frame.Links().WatchSymbol("AAA"), 5);
    EXPECT_EQ(frame.Links().WatchSymbol("AAA"), 5);
    EXPECT_EQ(frame.Links().WatchSymbol("BBB"), 5);
    EXPECT_EQ(frame.Links().WatchSymbol("CCC"), 0);
    EXPECT_EQ(frame.Links().InFlightWatchCount(), 3u);
    EXPECT_EQ(Received(15), "wAAA\nwAAA\nwBBB\n");
    frame.Links().OnFundamentalLine("F,AAA,x");
    EXPECT_EQ(frame.Links().InFlightWatches(), std::vector<std::string>{"BBB"});
    frame.Links().OnTimeLine("T,20261214 10:00:00");
    EXPECT_EQ(Received(5), "wCCC\n");
    EXPECT_EQ(frame.Links().InFlightWatches(), (std::vector<std::string>{"BBB", "CCC"}));
}

// ---- losing twconnect ----

// A frame that opens its connections as the display programs do, from its
// table: Admin first, the data connections once the feed is connected.
class ProgramFrame : public RecordingFrame {
public:
    const ConnectionTable& Connections() const override
    {
        // The Admin connection speaks an older protocol, as the market
        // depth program's does.
        static const ConnectionTable table = {
            TestPort(kAdminConnection, "AdminPort", {}, eConnectAt::Start).WithProtocol("6.0"),
            TestPort(kLookupConnection, "LookupPort"), TestPort(kMarketDepthConnection, "Level2Port"),
            TestPort(kLevel1Connection, "Level1Port", "Symbol,Last")};
        return table;
    }
    void OnFeedConnected() override
    {
        RecordingFrame::OnFeedConnected();
        CKorvexMainFrame::OnFeedConnected();
    }
    void OnReconnected() override { calls.push_back("Reconnected"); }
    void OnSystemMessage(std::string_view line) override
    {
        RecordingFrame::OnSystemMessage(line);
        greetings += line.starts_with("S,IP,") ? 1 : 0;
    }
    // Its values are marked stale as a display program's are: at a drop
    // (by the links), until a quote line it shows.
    void OnQuoteMessage(std::string_view line) override
    {
        RecordingFrame::OnQuoteMessage(line);
        Links().DataShown();
    }
    int greetings = 0;
};

// twconnect played by the test on four ports, with the frame brought up to
// a live Level1 stream.
class FrameLossTest : public ::testing::Test {
public:
    enum class Fault { Close, Reset, HalfClose, CloseMidLine };

    void SetUp() override
    {
        for (auto& [name, peer] : Peers()) {
            twtest::SetStartup(name, std::to_string(peer->Port()));
        }
        frame.Links().RegisterMarketData(&store, nullptr);
        ASSERT_EQ(frame.Links().OpenConnections(eConnectAt::Start), 1);
        ASSERT_NO_FATAL_FAILURE(BringUp());
    }
    void TearDown() override { frame.Links().RegisterMarketData(nullptr, nullptr); }

    std::vector<std::pair<const char*, twtest::LoopbackPeer*>> Peers()
    {
        return {{"AdminPort", &admin}, {"Level1Port", &level1}, {"LookupPort", &lookup}, {"Level2Port", &depth}};
    }
    twtest::LoopbackPeer& PeerOf(int index)
    {
        switch (index) {
        case kAdminConnection: return admin;
        case kLevel1Connection: return level1;
        case kLookupConnection: return lookup;
        default: return depth;
        }
    }
    // Everything peer has received once text arrived.
    std::string ReceivedUntil(twtest::LoopbackPeer& peer, const std::string& text)
    {
        std::string got;
        twtest::PumpUntil(loop, [&] {
            got += peer.ReadAvailable();
            return got.find(text) != std::string::npos;
        });
        return got;
    }
    // Admin connected and saying "Connected", the data connections made, the
    // Level1 greeting handled.
    void BringUp()
    {
        ASSERT_NO_FATAL_FAILURE(BringUpAdmin());
        ASSERT_NO_FATAL_FAILURE(BringUpData());
    }
    // Admin connected and saying "Connected".
    void BringUpAdmin()
    {
        ASSERT_TRUE(AcceptWhilePumping(admin));
        admin.Write(StatsLine("Connected") + "\r\n");
    }
    // Then the data connections made and the Level1 greeting handled.
    void BringUpData()
    {
        for (twtest::LoopbackPeer* peer : {&lookup, &depth, &level1}) {
            ASSERT_TRUE(AcceptWhilePumping(*peer));
        }
        ASSERT_TRUE(twtest::PumpUntil(loop, [&] {
            return frame.Links().GetSocket(kLevel1Connection) != nullptr && frame.Links().GetSocket(kLevel1Connection)->IsConnected();
        }));
        const int before = frame.greetings;
        level1.Write("S,IP,127.0.0.1,5009\r\n");
        ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return frame.greetings > before; }));
    }
    bool AcceptWhilePumping(twtest::LoopbackPeer& peer)
    {
        // The frame connects from its own loop: pump it while waiting.
        bool accepted = false;
        twtest::PumpUntil(loop, [&] { return accepted = peer.Accept(1ms); }, 5s);
        return accepted;
    }
    size_t Count(const std::string& call) const
    {
        return static_cast<size_t>(std::count(frame.calls.begin(), frame.calls.end(), call));
    }
    void Inflict(twtest::LoopbackPeer& peer, Fault fault)
    {
        switch (fault) {
        case Fault::Close:
            peer.CloseConnection();
            break;
        case Fault::Reset: {
            const linger hard{1, 0};
            ::setsockopt(peer.Fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            peer.CloseConnection();
            break;
        }
        case Fault::HalfClose:
            ::shutdown(peer.Fd(), SHUT_WR);
            break;
        case Fault::CloseMidLine:
            peer.Write("Q,IBM,12");
            peer.CloseConnection();
            break;
        }
    }

    CEventLoop loop;
    ProgramFrame frame;
    marketdata::test::FakePoster poster;
    marketdata::test::FakeNames names;
    marketdata::CL1DataStore store{poster, names};
    twtest::LoopbackPeer admin;
    twtest::LoopbackPeer level1;
    twtest::LoopbackPeer lookup;
    twtest::LoopbackPeer depth;
};

// The fixture as a value, for tests that set up a fresh twconnect and frame
// for each case of a table.
struct FrameLossRun : FrameLossTest {
    void TestBody() override {}
};

// Each way a connection can end, on each of the frame's connections: the
// drop shows at once, every connection is told it closed, and the frame
// comes back by itself (Admin, then the data connections once the feed is
// connected) and watches again what it watched, with no box.
TEST(FrameLoss, EveryConnectionEveryWayOfEndingIsNoticedAndRecovered)
{
    using Fault = FrameLossTest::Fault;
    struct Case {
        int index;
        Fault fault;
        const char* name;
    };
    std::vector<Case> cases;
    for (int index : {kAdminConnection, kLevel1Connection, kLookupConnection, kMarketDepthConnection}) {
        for (auto [fault, name] : std::vector<std::pair<Fault, const char*>>{{Fault::Close, "close"},
                                                                              {Fault::Reset, "reset"},
                                                                              {Fault::HalfClose, "half-close"},
                                                                              {Fault::CloseMidLine, "close mid-line"}}) {
            cases.push_back({index, fault, name});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("connection {}, {}", c.index, c.name));
        // A fresh twconnect and frame for every case.
        FrameLossRun t;
        t.SetUp();
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        ProgramFrame& frame = t.frame;
        // One symbol through the frame, one through the level 1 store.
        ASSERT_EQ(frame.Links().WatchSymbol("IBM"), 5);
        ASSERT_TRUE(t.store.Watch("MSFT", 1));
        const std::string first = t.ReceivedUntil(t.level1, "wMSFT\n");
        EXPECT_NE(first.find("wIBM\n"), std::string::npos) << first;
        frame.calls.clear();

        t.Inflict(t.PeerOf(c.index), c.fault);
        ASSERT_TRUE(twtest::PumpUntil(t.loop, [&] { return frame.Links().IsFeedDown(); }));
        EXPECT_TRUE(frame.Links().IsReconnecting());
        EXPECT_EQ(t.Count("FeedDisconnected"), 1u);
        // Every connection made is told, once, that nothing more comes on it.
        ASSERT_TRUE(twtest::PumpUntil(t.loop, [&] { return t.Count("Closed0") + t.Count("Closed1") +
                                                               t.Count("Closed2") + t.Count("Closed3") == 4; }));
        for (int index = 0; index < 4; ++index) {
            EXPECT_EQ(t.Count("Closed" + std::to_string(index)), 1u) << index;
        }

        ASSERT_NO_FATAL_FAILURE(t.BringUp());
        EXPECT_FALSE(frame.Links().IsReconnecting());
        EXPECT_EQ(t.Count("FeedConnected"), 1u);
        EXPECT_EQ(t.Count("Reconnected"), 1u);
        std::string again;
        twtest::PumpUntil(t.loop, [&] {
            again += t.level1.ReadAvailable();
            return again.find("wIBM\n") != std::string::npos && again.find("wMSFT\n") != std::string::npos;
        });
        EXPECT_NE(again.find("S,SELECT UPDATE FIELDS,Symbol,Last\n"), std::string::npos) << again;
        EXPECT_NE(again.find("wIBM\n"), std::string::npos) << again;
        EXPECT_NE(again.find("wMSFT\n"), std::string::npos) << again;
        EXPECT_TRUE(frame.boxes.empty());
        EXPECT_EQ(frame.Links().ReconnectRounds(), 0);
        t.TearDown();
    }
}

// While twconnect does not come back a round that gives up begins the next
// one, with no box; when it is there again the frame connects.
TEST_F(FrameLossTest, RoundsGoOnWithoutABoxUntilTwconnectIsBack)
{
    // Below the range the system hands out, so no other process takes it meanwhile.
    const int closedPort = twtest::FreePort();
    twtest::SetStartup("AdminPort", std::to_string(closedPort));
    admin.CloseConnection();
    ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return frame.Links().ReconnectRounds() >= 3; }, 10s));
    EXPECT_TRUE(frame.Links().IsFeedDown());
    EXPECT_TRUE(frame.boxes.empty());
    EXPECT_EQ(Count("FeedDisconnected"), 1u);

    twtest::SetStartup("AdminPort", std::to_string(admin.Port()));
    ASSERT_NO_FATAL_FAILURE(BringUp());
    EXPECT_FALSE(frame.Links().IsReconnecting());
    EXPECT_TRUE(frame.boxes.empty());
}

// A reconnection round makes every connection again from the program's
// table, handshake included: the Admin connection keeps its own protocol.
TEST_F(FrameLossTest, ConnectionsMadeAgainIntroduceThemselvesAsTheirTableSays)
{
    EXPECT_EQ(ReceivedUntil(admin, "\n"), "S,SET PROTOCOL,6.0\n");
    EXPECT_EQ(ReceivedUntil(lookup, "\n"), "S,SET PROTOCOL,6.2\n");
    lookup.CloseConnection();
    ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return frame.Links().IsReconnecting(); }));
    ASSERT_NO_FATAL_FAILURE(BringUp());
    EXPECT_EQ(ReceivedUntil(admin, "\n"), "S,SET PROTOCOL,6.0\n");
    EXPECT_EQ(ReceivedUntil(lookup, "\n"), "S,SET PROTOCOL,6.2\n");
    EXPECT_NE(ReceivedUntil(level1, "Symbol,Last\n").find("S,SET PROTOCOL,6.2\nS,SELECT UPDATE FIELDS,Symbol,Last\n"),
              std::string::npos);
}

// The feed stopping with twconnect still there keeps the connections: the
// drop shows, nothing is reconnected, and "Connected" brings the feed back.
TEST_F(FrameLossTest, AFeedDropKeepsTheConnections)
{
    CTidewellClientAppSocket* level1Socket = frame.Links().GetSocket(kLevel1Connection);
    admin.Write(StatsLine("Not Connected") + "\r\n");
    ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return frame.Links().IsFeedDown(); }));
    EXPECT_FALSE(frame.Links().IsReconnecting());
    admin.Write(StatsLine("Connected") + "\r\n");
    ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return !frame.Links().IsFeedDown(); }));
    EXPECT_EQ(frame.Links().GetSocket(kLevel1Connection), level1Socket);
    EXPECT_EQ(Count("Closed1"), 0u);
}

// ---- the stale mark ----

// A quote line twconnect sent before a drop can be read after the drop was
// told (the drop comes on the Admin connection or as a closed connection;
// the Level1 connection is read on its own, and until the reconnection
// round closes it it still hands over what it holds). Such lines leave the
// values marked stale; so does a line read once the feed says connected
// again while the reconnection is still under way. The first quote line
// read with twconnect connected and the feed up takes the mark away.
TEST(FrameStaleMark, LinesReadBetweenADropAndTheFeedsReturnLeaveTheValuesStale)
{
    struct Case {
        const char* name;
        std::function<void(FrameLossTest&)> drop;
        // Brings the feed back up to the point where it says connected.
        std::function<void(FrameLossTest&)> feedBack;
        // Then what is left of twconnect's return (nothing for a feed drop).
        std::function<void(FrameLossTest&)> rest;
    };
    const std::vector<Case> cases = {
        {"the vendor's feed drops",
         [](FrameLossTest& t) { t.admin.Write(StatsLine("Not Connected") + "\r\n"); },
         [](FrameLossTest& t) { t.admin.Write(StatsLine("Connected") + "\r\n"); },
         {}},
        {"twconnect goes (its Admin connection closes)",
         [](FrameLossTest& t) { t.admin.CloseConnection(); },
         [](FrameLossTest& t) { ASSERT_NO_FATAL_FAILURE(t.BringUpAdmin()); },
         [](FrameLossTest& t) { ASSERT_NO_FATAL_FAILURE(t.BringUpData()); }},
        {"twconnect goes (a reset on its Level2 connection)",
         [](FrameLossTest& t) { t.Inflict(t.depth, FrameLossTest::Fault::Reset); },
         [](FrameLossTest& t) { ASSERT_NO_FATAL_FAILURE(t.BringUpAdmin()); },
         [](FrameLossTest& t) { ASSERT_NO_FATAL_FAILURE(t.BringUpData()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameLossRun t;
        t.SetUp();
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        ProgramFrame& frame = t.frame;
        // A quote line read on the Level1 connection, as its socket hands
        // it over.
        const auto inFlight = [&] { frame.Links().Route(kLevel1Connection, "Q,IBM,101.25\r\n"); };
        // A quote line twconnect sends now, once the frame has read it.
        const auto sent = [&] {
            const size_t before = t.Count("Quote");
            t.level1.Write("Q,IBM,101.50\r\n");
            return twtest::PumpUntil(t.loop, [&] { return t.Count("Quote") > before; });
        };
        ASSERT_TRUE(sent());
        EXPECT_FALSE(frame.ValuesStale());

        c.drop(t);
        ASSERT_TRUE(twtest::PumpUntil(t.loop, [&] { return frame.Links().IsFeedDown(); }));
        EXPECT_TRUE(frame.ValuesStale());
        EXPECT_EQ(frame.Links().ShownFeedStatus(), FeedStats::kNotConnected);
        inFlight();
        inFlight();
        EXPECT_TRUE(frame.ValuesStale()) << "a line sent before the drop showed the values live";

        ASSERT_NO_FATAL_FAILURE(c.feedBack(t));
        ASSERT_TRUE(twtest::PumpUntil(t.loop, [&] { return !frame.Links().IsFeedDown(); }));
        if (c.rest) {
            ASSERT_TRUE(frame.Links().IsReconnecting());
            inFlight();
            EXPECT_TRUE(frame.ValuesStale()) << "a line read while reconnecting showed the values live";
            ASSERT_NO_FATAL_FAILURE(c.rest(t));
            ASSERT_FALSE(frame.Links().IsReconnecting());
        }
        // Back, but nothing read yet: still the last values seen.
        EXPECT_TRUE(frame.ValuesStale());
        ASSERT_TRUE(sent());
        EXPECT_FALSE(frame.ValuesStale());
        t.TearDown();
    }
}

// The stale mark's words say which link is down. A connection to a server
// other than twconnect (a scans server's) that closes is a loss as any is
// (the feed shown down, a reconnection round), but twconnect, whose status
// lines came, is not gone: the words say that its feed is down, whether
// twconnect told of the vendor's drop before that connection closed or
// after, and they stay so through the round. One of twconnect's own
// connections that closes, or the round's Admin connection that finds
// nothing listening, says twconnect is gone, until its status line comes
// again on a connection made since: a status line an Admin connection of
// before still held, read after the loss, does not.
TEST(FrameStaleMark, OnlyALostConnectionOfTwconnectsSaysTwconnectIsGone)
{
    const std::string kept = " The values shown are the last ones received.";
    const std::string feedDown = "Not live: Tidewell runs, but its market data feed is down." + kept;
    const std::string gone = "Not live: disconnected from Tidewell." + kept;
    // When twconnect's Level1 line of the vendor's drop comes.
    enum class Told { Never, BeforeTheClose, AfterTheClose };
    // What closes, and what the round finds at twconnect's Admin port.
    enum class Loss { OtherServer, Admin, Level1ThenAdminsLastLine, OtherServerThenTwconnect };
    struct Case {
        const char* name;
        Told told;
        Loss loss;
        std::vector<std::string> marks;
    };
    const std::vector<Case> cases = {
        {"the other server's connection closes", Told::Never, Loss::OtherServer, {feedDown}},
        {"twconnect tells of the drop, then the other server's connection closes", Told::BeforeTheClose,
         Loss::OtherServer, {feedDown}},
        {"the other server's connection closes, then twconnect tells", Told::AfterTheClose, Loss::OtherServer,
         {feedDown}},
        {"twconnect's Admin connection closes", Told::Never, Loss::Admin, {gone, feedDown}},
        {"twconnect's Level1 connection closes, then its Admin connection's last status line is read", Told::Never,
         Loss::Level1ThenAdminsLastLine, {gone, feedDown}},
        {"the other server's connection closes and twconnect goes before the round", Told::Never,
         Loss::OtherServerThenTwconnect, {feedDown, gone}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEventLoop loop;
        twtest::LoopbackPeer admin;
        twtest::LoopbackPeer level1;
        twtest::LoopbackPeer other;
        twtest::SetStartup("AdminPort", std::to_string(admin.Port()));
        twtest::SetStartup("Level1Port", std::to_string(level1.Port()));
        const sConnectionPlan otherPlan = sConnectionPlan{.index = kScansConnection, .when = eConnectAt::Asked}.WithAddress(
            "127.0.0.1", static_cast<uint16_t>(other.Port()));
        RecordingLinkEvents events(
            {TestPort(kAdminConnection, "AdminPort", {}, eConnectAt::Start), TestPort(kLevel1Connection, "Level1Port"),
             otherPlan});
        CFrameLinks links(events, nullptr, {});
        ASSERT_EQ(links.OpenConnections(eConnectAt::Start), 1);
        ASSERT_TRUE(admin.Accept());
        admin.Write(StatsLine("Connected") + "\r\n");
        ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return links.GetFeedStats().valid; }));
        ASSERT_EQ(links.OpenConnections(eConnectAt::FeedConnected), 1);
        ASSERT_TRUE(level1.Accept());
        ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return links.GetSocket(kLevel1Connection)->IsConnected(); }));
        ASSERT_TRUE(links.OpenConnection(otherPlan));
        ASSERT_TRUE(other.Accept());
        ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return links.GetSocket(kScansConnection)->IsConnected(); }));
        ASSERT_TRUE(events.marks.empty());

        if (c.told == Told::BeforeTheClose) {
            links.Route(kLevel1Connection, "S,SERVER DISCONNECTED\r\n");
        }
        if (c.loss == Loss::OtherServerThenTwconnect) {
            // Nothing listens where the round looks for twconnect.
            twtest::SetStartup("AdminPort", std::to_string(twtest::FreePort()));
        }
        if (c.loss == Loss::Level1ThenAdminsLastLine) {
            // Both come in one turn of the loop, the close first: twconnect
            // wrote the line just before it was killed.
            level1.CloseConnection();
            std::this_thread::sleep_for(20ms);
            admin.Write(StatsLine("Connected") + "\r\n");
            std::this_thread::sleep_for(20ms);
            ASSERT_TRUE(loop.PumpOnce(0ms));
            ASSERT_TRUE(links.IsReconnecting());
            ASSERT_EQ(events.marks, std::vector<std::string>{gone});
        } else {
            (c.loss == Loss::Admin ? admin : other).CloseConnection();
        }
        ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return links.ReconnectRounds() == 1; }));
        EXPECT_TRUE(links.IsFeedDown());
        if (c.loss == Loss::OtherServerThenTwconnect) {
            // The round's Admin connection gives up; the next round begins.
            ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return links.ReconnectRounds() == 2; }));
        } else {
            // The round's Admin connection is taken; twconnect has said
            // nothing on it yet.
            ASSERT_TRUE(admin.Accept());
            loop.RunFor(100ms);
            if (c.told == Told::AfterTheClose) {
                links.Route(kLevel1Connection, "S,SERVER DISCONNECTED\r\n");
            }
            admin.Write(StatsLine("Not Connected") + "\r\n");
            ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return links.GetFeedStats().valid; }));
        }
        EXPECT_TRUE(links.ValuesStale());
        EXPECT_EQ(events.marks, c.marks);
    }
}

} // namespace
