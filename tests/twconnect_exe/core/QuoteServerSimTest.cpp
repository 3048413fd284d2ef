// End to end: the quote links connect to the real twvendorsim over loopback
// and are read by polling in the test's event loop, as the main dialog does.
#include "tests/twconnect_exe/core/QuoteLinkTestSupport.h"

#include "tests/support/Process.h"
#include "tests/support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <thread>

namespace {

using namespace qltest;
using tw::CQuoteServer;

const std::string kLogin = "LACC1,,TESTTOKEN,TW6.2.4.2,";

using Simulator = twtest::SimulatorProcess;

// One link to the simulator with an observer that opens it as its client
// manager would and records what the link hands on.
struct SimLink {
    explicit SimLink(bool level2) : observer(link, level2)
    {
        tw::sQuoteServerHooks hooks;
        hooks.GetServerLoginString = [](int) { return kLogin; };
        hooks.OnServerToken = [this](const std::string& token) { tokens.push_back(token); };
        hooks.StoreServerAddress = [this](const std::string& host, int port, int kind) {
            addresses[kind] = host + ":" + std::to_string(port);
        };
        hooks.PostToMainWindow = [this](uint32_t message, uintptr_t wParam) { posts.emplace_back(message, wParam); };
        link.SetHooks(hooks);
        link.AddObserver(&observer);
    }

    CQuoteServer link;
    RecordingObserver observer;
    std::vector<std::string> tokens;
    std::map<int, std::string> addresses;
    std::vector<std::pair<uint32_t, uintptr_t>> posts;
};

class QuoteLinkSimTest : public ::testing::Test {
protected:
    // Starts the simulator and streams one link; watches go out at the
    // stream start, as the client managers send them.
    void Stream(SimLink& s, unsigned port, std::vector<std::string> watches = {})
    {
        s.observer.onStreamStart = [&s, watches] {
            for (const auto& symbol : watches) {
                s.link.SendWatch(symbol);
            }
        };
        ASSERT_TRUE(s.link.Connect("127.0.0.1", port) || s.link.GetLastSocketError() == tw::WSAEWOULDBLOCK);
        ASSERT_TRUE(PumpUntil(loop, s.link, [&] { return s.observer.streamStarts == 1; }));
        EXPECT_EQ(s.link.GetMode(), CQuoteServer::kModeBinary);
    }

    // The commands the simulator has read on a server's port, once it has
    // read at least count of them (what it has at the time limit otherwise):
    // the watches sent at the stream start may still be on their way.
    std::vector<std::string> CommandsRead(SimLink& s, const std::string& server, size_t count)
    {
        std::vector<std::string> commands;
        PumpUntil(loop, s.link, [&] {
            commands = sim.Commands(server);
            return commands.size() >= count;
        });
        return commands;
    }

    bool HasLine(SimLink& s, std::string_view prefix, std::chrono::milliseconds limit = 5s)
    {
        return PumpUntil(loop, s.link, [&] { return !s.observer.LinesStartingWith(prefix).empty(); }, limit);
    }

    LogCapture logs;
    tw::CEventLoop loop;
    Simulator sim;
};

TEST_F(QuoteLinkSimTest, Level1LinkOpensStreamsAndFillsWatchedRecords)
{
    ASSERT_TRUE(sim.Start({"--rate", "20"}));
    SimLink s(false);
    Stream(s, sim.Port("LEVEL1"), {"KRNX", "HBRL", "NOSUCH"});
    s.link.SendRegionalWatch("VTRA");

    EXPECT_EQ(CommandsRead(s, "LEVEL1", 9),
              (std::vector<std::string>{"LACC1,,****,TW6.2.4.2,", "N", "aALL", "eLZ4", "son", "wKRNX", "wHBRL",
                                        "wNOSUCH", "gVTRA"}));
    ASSERT_EQ(s.tokens.size(), 1u);
    EXPECT_TRUE(s.tokens[0].starts_with("SIM"));
    EXPECT_EQ(s.addresses[tw::kServerLevel2], "127.0.0.1:" + std::to_string(sim.Port("LEVEL2")));

    // Fundamentals and the summary fill the records; updates keep coming.
    ASSERT_TRUE(PumpUntil(loop, s.link, [&] {
        const tw::sSymbolData* krnx = s.link.FindSymbolNoCreate("KRNX");
        const tw::sSymbolData* vtra = s.link.FindSymbolNoCreate("VTRA");
        return krnx && vtra && krnx->MarketData.Bid.Price.HasValue() && krnx->MarketData.Ask.Price.HasValue() &&
               krnx->MarketData.LastTrade.Price.HasValue() && vtra->MarketData.Bid.Price.HasValue() &&
               s.link.FindSymbolNoCreate("HBRL") != nullptr;
    }));
    const tw::sSymbolData* krnx = s.link.FindSymbolNoCreate("KRNX");
    EXPECT_GT(krnx->MarketData.Bid.Price.GetValue(), 100.0);
    EXPECT_LT(krnx->MarketData.Bid.Price.GetValue(), 300.0);
    EXPECT_LE(krnx->MarketData.Bid.Price.GetValue(), krnx->MarketData.Ask.Price.GetValue());
    EXPECT_FALSE(krnx->FundamentalData.ValueFields.empty());
    EXPECT_TRUE(HasLine(s, "n,NOSUCH"));
    EXPECT_EQ(s.link.FindSymbolNoCreate("NOSUCH"), nullptr);

    // Every data line came with the record of its symbol.
    for (const auto& seen : s.observer.seen) {
        if (seen.letter == 'U' || seen.letter == 'P' || seen.letter == 'F') {
            EXPECT_FALSE(seen.symbol.empty()) << seen.line;
        }
    }
    EXPECT_FALSE(logs.Has("Expected sequence number"));
    EXPECT_FALSE(logs.Has("decoding error"));
    EXPECT_FALSE(logs.Has("Uncompress ERROR"));

    s.link.Disconnect();
    EXPECT_EQ(s.observer.disconnected, 1);
    ASSERT_TRUE(PumpUntil(loop, s.link, [&] {
        const auto commands = sim.Commands("LEVEL1");
        return !commands.empty() && commands.back() == "x";
    }));
}

TEST_F(QuoteLinkSimTest, EveryCompressionKindDecodesToTheSameLines)
{
    // The market clock stands still: the snapshot lines of a watch depend
    // on the seed and the time only, whatever the frames' compression.
    std::map<std::string, std::vector<std::string>> snapshots;
    for (const char* kind : {"none", "zlib", "lz4"}) {
        SCOPED_TRACE(kind);
        Simulator one;
        ASSERT_TRUE(one.Start({"--speed", "0", "--compression", kind}));
        SimLink s(false);
        Stream(s, one.Port("LEVEL1"), {"KRNX", "GLDM"});
        ASSERT_TRUE(PumpUntil(loop, s.link, [&] {
            return s.observer.LinesStartingWith("P,").size() == 2;
        }));
        std::vector<std::string> lines = s.observer.LinesStartingWith("F,");
        for (const auto& p : s.observer.LinesStartingWith("P,")) {
            lines.push_back(p);
        }
        ASSERT_EQ(lines.size(), 4u);
        snapshots[kind] = lines;
        EXPECT_FALSE(logs.Has("Uncompress ERROR"));
        EXPECT_EQ(s.link.GetStatus(), "Connected");
    }
    EXPECT_EQ(snapshots["none"], snapshots["zlib"]);
    EXPECT_EQ(snapshots["none"], snapshots["lz4"]);
}

TEST_F(QuoteLinkSimTest, SequenceGapIsLoggedAndTheStreamGoesOn)
{
    ASSERT_TRUE(sim.Start({}));
    SimLink s(false);
    Stream(s, sim.Port("LEVEL1"));
    EXPECT_EQ(sim.Control("SEQSKIP LEVEL1 5"), std::vector<std::string>{"OK sent=1"});
    ASSERT_TRUE(PumpUntil(loop, s.link, [&] { return logs.Has("Expected sequence number"); }));
    EXPECT_EQ(logs.Count("Possible loss of data from server to local machine."), 1u);
    const uint64_t after = s.link.GetLastSequenceNumber();
    ASSERT_TRUE(PumpUntil(loop, s.link, [&] { return s.link.GetLastSequenceNumber() > after; }));
    EXPECT_EQ(logs.Count("Possible loss of data from server to local machine."), 1u);
    EXPECT_EQ(s.link.GetStatus(), "Connected");
}

TEST_F(QuoteLinkSimTest, ControlLineClosesTheLink)
{
    ASSERT_TRUE(sim.Start({}));
    SimLink s(false);
    Stream(s, sim.Port("LEVEL1"));
    EXPECT_EQ(sim.Control("K LEVEL1 relogin"), std::vector<std::string>{"OK sent=1"});
    ASSERT_TRUE(PumpUntil(loop, s.link, [&] { return s.observer.disconnected == 1; }));
    EXPECT_EQ(s.link.GetStatus(), "Not Connected");
    EXPECT_EQ(s.observer.LinesStartingWith("K,"), std::vector<std::string>{"K,relogin"});
    EXPECT_EQ(s.posts, (std::vector<std::pair<uint32_t, uintptr_t>>{{tw::WM_STOP_FEED, 0},
                                                                     {tw::WM_START_FEED, 0}}));
    EXPECT_TRUE(logs.Has("Received relogin request from the server."));

    // The owner's reconnection starts again from the text phase.
    s.observer.streamStarts = 0;
    Stream(s, sim.Port("LEVEL1"));
    EXPECT_EQ(s.link.GetStatus(), "Connected");
}

TEST_F(QuoteLinkSimTest, ConnectionDroppedMidFrameIsReportedOnce)
{
    ASSERT_TRUE(sim.Start({}));
    SimLink s(false);
    Stream(s, sim.Port("LEVEL1"));
    EXPECT_EQ(sim.Control("DROP LEVEL1 MIDFRAME"), std::vector<std::string>{"OK sent=1"});
    ASSERT_TRUE(PumpUntil(loop, s.link, [&] { return s.observer.disconnected == 1; }));
    PumpFor(loop, s.link, 50ms);
    EXPECT_EQ(s.observer.disconnected, 1);
    EXPECT_EQ(s.link.GetStatus(), "Not Connected");
    EXPECT_TRUE(logs.Has("Level 1 socket closed"));
}

TEST_F(QuoteLinkSimTest, Level2LinkOpensAndFillsDepthRecords)
{
    ASSERT_TRUE(sim.Start({}));
    SimLink s(true);
    Stream(s, sim.Port("LEVEL2"), {"HBRL", "GLDM", "KRNX"});
    EXPECT_EQ(CommandsRead(s, "LEVEL2", 8),
              (std::vector<std::string>{"LACC1,,****,TW6.2.4.2,", "cL2", "N", "eLZ4", "son", "wHBRL", "wGLDM",
                                        "wKRNX"}));
    EXPECT_TRUE(s.link.IsLevel2());
    // HBRL has an order book, GLDM a price-level book, KRNX market makers.
    ASSERT_TRUE(PumpUntil(loop, s.link, [&] {
        const tw::sSymbolData* hbrl = s.link.FindSymbolNoCreate("HBRL");
        const tw::sSymbolData* gldm = s.link.FindSymbolNoCreate("GLDM");
        const tw::sSymbolData* krnx = s.link.FindSymbolNoCreate("KRNX");
        return hbrl && gldm && krnx && !hbrl->Orders.empty() && !krnx->Orders.empty() &&
               (!gldm->BidLevels.empty() || !gldm->AskLevels.empty());
    }));
    const tw::PriceLevelList* bids = nullptr;
    const tw::PriceLevelList* asks = nullptr;
    ASSERT_TRUE(s.link.GetDepthLists("GLDM", bids, asks));
    EXPECT_FALSE(bids->empty() && asks->empty());
    EXPECT_FALSE(logs.Has("L2Error"));
}

} // namespace
