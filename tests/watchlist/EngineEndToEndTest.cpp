// The watchlist engine against the real programs: twvendorsim behind the
// real twconnect, the engine's store, document and line router on the Level1
// and Lookup ports, no window. Every port is a free one handed over by
// registry values and the simulator's options.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <thread>

#include <fmt/format.h>

#include "tests/support/Process.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/TwconnectProcess.h"
#include "tests/support/Startup.h"
#include "tests/watchlist/EngineSockets.h"
#include "tests/watchlist/RouterFrame.h"
#include "client_framework/marketdata/FieldDecoder.h"
#include "watchlist/engine/WatchlistDoc.h"
#include "watchlist/engine/WatchlistLineRouter.h"

namespace tw::watchlist::test {

using namespace tw::marketdata;
namespace {

using namespace std::chrono_literals;

constexpr const char* kPassword = "Watch-list 7";

class CellsView : public IWatchlistDocView {
public:
    std::map<int, std::string> panes;
    void OnRowsChanged(const std::vector<int>&) override {}
    void SetStatusText(int pane, const std::string& text) override { panes[pane] = text; }
    void SetTitleSuffix(const std::string&) override {}
};

std::string Decimals(double value, int code)
{
    return code >= 11 && code <= 19 ? fmt::format("{:.{}f}", value, code - 10) : fmt::format("{:g}", value);
}

TEST(WatchlistEngineEndToEnd, SavedSymbolsAreWatchedFilledCountedAndGetHeadlines)
{
    const std::string home = twtest::Home();
    twtest::SimulatorProcess sim;
    twtest::TwconnectProcess twconnect;
    const int level1Port = twconnect.level1Port;
    const int lookupPort = twconnect.lookupPort;
    std::vector<std::string> simArgs = twconnect.LoginHostArgs(twtest::WriteDemoAccount(kPassword));
    simArgs.insert(simArgs.end(), {"--rate", "20"});
    ASSERT_TRUE(sim.Start(simArgs)) << sim.Output();
    ASSERT_TRUE(twconnect.StartLoggedIn(kPassword, {}, level1Port, twtest::TwconnectProcess::kProduct, "1.8.3.0"))
        << twconnect.Output();
    ASSERT_TRUE(twtest::WaitForPort(lookupPort, 30s)) << twconnect.Output();

    const std::string file = home + "/three.wat";
    std::ofstream(file, std::ios::binary) << "Columns=Symbol:1000;Last:1000;Zuvu:1000;Latest Headline:1000;\r\n"
                                             "Symbols=KRNX:1,;HBRL:2,;VTRA:3,;\r\n";
    // The connections outlive the store and document that send on them.
    SocketConnection level1;
    SocketConnection lookup;
    MarkingPoster poster;
    NoReferenceNames names;
    CL1DataStore store(poster, names);
    MemoryWatchlistSettings settings;
    CWatchlistDoc doc(store, 1, settings, Decimals);
    poster.doc = &doc;
    CellsView view;
    doc.SetView(&view);
    std::string error;
    ASSERT_TRUE(doc.OpenFile(file, error)) << error;

    CWatchlistLineRouter router(doc);
    router.SetConnections(&level1, &lookup);
    RouterFrame frame(store, router, &level1);
    ASSERT_TRUE(lookup.client.Connect(lookupPort));
    ASSERT_TRUE(level1.client.Connect(level1Port));
    for (SocketConnection* c : {&level1, &lookup}) {
        c->Send("S,SET PROTOCOL,6.2\n");
        c->Send("S,SET CLIENT NAME,TWWatchlist\n");
    }
    level1.Send(std::string("S,SELECT UPDATE FIELDS,") + kWatchlistUpdateFields + "\n");

    std::vector<std::string> lookupLines;
    // Greetings that reach the program: on one connection, a greeting that
    // repeats the last one's text is not passed on.
    int greetings = 0;
    std::string lastGreeting;
    // Feed Level1 and Lookup lines to the engine until done() or the time is up.
    const auto pump = [&](const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::string line;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            while (level1.client.ReadLine(line, 20ms)) {
                if (line.find("S,IP,") != std::string::npos && line != lastGreeting) {
                    lastGreeting = line;
                    ++greetings;
                }
                frame.Feed(line);
            }
            while (lookup.client.ReadLine(line, 5ms)) {
                lookupLines.push_back(line);
                router.OnLookupLine(line);
            }
            doc.Live().RepaintPendingSymbols(); // the 250 ms tick, sooner
        }
        return done();
    };
    const int lastColumn = doc.GetColumnMap().ByCatalogue(doc.GetColumnMap().FindColumnByName("Last"))->displayPosition;
    ASSERT_TRUE(pump([&] {
        return !doc.Live().GetCellText(1, lastColumn).empty() && !doc.Live().GetCellText(2, lastColumn).empty()
               && !doc.Live().GetCellText(3, lastColumn).empty();
    }, 30s)) << "rows never filled";

    // One "w" per symbol, after "S,NEWSON", and one story-count request per
    // greeting (the connection manager greets again when its feed returns).
    std::vector<std::string> watches;
    for (const std::string& line : level1.sent) {
        if (line[0] == 'w') {
            watches.push_back(line);
        }
    }
    std::sort(watches.begin(), watches.end());
    EXPECT_EQ(watches, (std::vector<std::string>{"wHBRL\n", "wKRNX\n", "wVTRA\n"}));
    EXPECT_NE(std::find(level1.sent.begin(), level1.sent.end(), "S,NEWSON\r\n"), level1.sent.end());
    std::vector<std::string> requests;
    for (const std::string& line : lookup.sent) {
        if (line.rfind("NSC,", 0) == 0) {
            requests.push_back(line);
        }
    }
    ASSERT_GE(greetings, 1);
    ASSERT_EQ(requests.size(), static_cast<size_t>(greetings));
    EXPECT_NE(requests[0].find(",x,,"), std::string::npos);
    for (const char* symbol : {"KRNX", "HBRL", "VTRA"}) {
        EXPECT_NE(requests[0].find(symbol), std::string::npos) << requests[0];
    }
    EXPECT_EQ(requests[0].substr(requests[0].size() - 14), ",LZuvuCounts\r\n");
    EXPECT_EQ(view.panes[IWatchlistDocView::kSymbolsPane], "Symbols:  3");

    // A headline for a watched symbol raises its count and shows in the
    // downward colours.
    const int zuvuColumn = doc.GetColumnMap().ByCatalogue(doc.GetColumnMap().FindColumnByName("Zuvu"))->displayPosition;
    const int headlineColumn =
        doc.GetColumnMap().ByCatalogue(doc.GetColumnMap().FindColumnByName("Latest Headline"))->displayPosition;
    ASSERT_EQ(sim.Control("NEWS LEVEL1")[0], "OK sent=1");
    ASSERT_TRUE(pump([&] {
        for (int row = 1; row <= 3; ++row) {
            if (!doc.Live().GetCellText(row, headlineColumn).empty()) {
                return true;
            }
        }
        return false;
    }, 20s)) << "no headline";
    int touched = 0;
    for (int row = 1; row <= 3; ++row) {
        if (!doc.Live().GetCellText(row, headlineColumn).empty()) {
            ++touched;
            EXPECT_EQ(doc.Live().GetCellState(row, headlineColumn), kLower);
            EXPECT_EQ(doc.Live().GetCellState(row, zuvuColumn), kLower);
            EXPECT_GE(std::stoi(doc.Live().GetCellText(row, zuvuColumn)), 1);
        }
    }
    EXPECT_EQ(touched, 1);
    // The story-count reply came back whole and went to the news counts.
    ASSERT_TRUE(pump([&] {
        return std::any_of(lookupLines.begin(), lookupLines.end(),
                           [](const std::string& l) { return l.rfind("LZuvuCounts,!ENDMSG!", 0) == 0; });
    }, 20s));
    EXPECT_NE(std::find(lookupLines.begin(), lookupLines.end(), "LZuvuCounts,LN,<story_counts>"), lookupLines.end());
}

} // namespace
} // namespace tw::watchlist::test
