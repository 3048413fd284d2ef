// Alerts and regional rows of the watchlist engine against the real
// programs: trades and headlines asked of twvendorsim reach the engine
// through the real twconnect, and the document fires its alerts on them;
// regional rows get their quotes once the engine asks for them.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "tests/support/ProgramHarness.h"
#include "tests/watchlist/EngineSockets.h"
#include "tests/watchlist/RouterFrame.h"
#include "client_framework/marketdata/FieldDecoder.h"
#include "watchlist/engine/WatchlistLineRouter.h"

namespace tw::watchlist::test {

using namespace tw::marketdata;
namespace {

using namespace std::chrono_literals;

class RecordingAlertsWindow : public IAlertsWindow {
public:
    std::vector<sFiredAlert> posted;
    std::vector<sFiredAlert> notices;
    void PostAlertFired(const sFiredAlert& alert) override { posted.push_back(alert); }
    void ShowAlertNotice(const sFiredAlert& alert) override { notices.push_back(alert); }
    bool RunAlertsDialog(CAlertsMap&, const sAlertChoices&) override { return false; }
};

class NoView : public IWatchlistDocView {
public:
    void OnRowsChanged(const std::vector<int>&) override {}
    void SetStatusText(int, const std::string&) override {}
    void SetTitleSuffix(const std::string&) override {}
};

// Every listed market is named "M" and its id.
class NumberedMarkets : public IReferenceNames {
public:
    std::string ListedMarketShortName(int id) const override { return "M" + std::to_string(id); }
    std::string SecurityTypeDescription(int) const override { return {}; }
};

// The engine (store, document, router) on a Level1 connection of a real
// twconnect logged in to a simulator whose clock stands still.
class EngineFeaturesEndToEnd : public twtest::ProgramHarness {
protected:
    SocketConnection level1;
    MarkingPoster poster;
    NumberedMarkets names;
    CL1DataStore store{poster, names};
    MemoryWatchlistSettings settings;
    CWatchlistDoc doc{store, 1, settings, [](double v, int) { return fmt::format("{:g}", v); }};
    NoView view;
    CWatchlistLineRouter router{doc};
    RouterFrame frame{store, router, &level1};

    void Start(const std::string& file)
    {
        StartSim({"--speed", "0", "--date", "20240415", "--time", "10:00:00", "--news-interval", "3600"});
        StartTwconnect(level1Port);
        poster.doc = &doc;
        doc.SetView(&view);
        ASSERT_TRUE(doc.LoadText(file));
        router.SetConnections(&level1, nullptr);
        ASSERT_TRUE(level1.client.Connect(level1Port));
        level1.Send("S,SET PROTOCOL,6.2\n");
        level1.Send(std::string("S,SELECT UPDATE FIELDS,") + kWatchlistUpdateFields + "\n");
    }

    // Feeds Level1 lines to the engine, repainting as the tick would.
    bool Pump(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        std::string line;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            while (level1.client.ReadLine(line, 20ms)) {
                frame.Feed(line);
            }
            doc.Live().RepaintPendingSymbols();
        }
        return done();
    }
};

TEST_F(EngineFeaturesEndToEnd, SimulatorTradesAndHeadlinesFireAlertsOnce)
{
    ASSERT_NO_FATAL_FAILURE(Start("Columns=Symbol:1000;Last:1000;\r\nSymbols=HBRL:1,;\r\n"));
    RecordingAlertsWindow window;
    doc.GetAlerts().SetWindow(&window);
    const auto pump = [&](const std::function<bool()>& done) { return Pump(done); };
    const auto lastIs = [&](double value) {
        return [&, value] {
            const CL1SymbolRec* record = store.FindSymbol("HBRL");
            return record != nullptr && record->QuoteReceived() && record->GetQuote().Last.value == value
                   && doc.Live().GetUpdateMap().GetCount() == 0;
        };
    };
    ASSERT_TRUE(pump([&] { return store.FindSymbol("HBRL") != nullptr && store.FindSymbol("HBRL")->QuoteReceived(); }))
        << twconnect.Output();
    ASSERT_EQ(sim.Control("TRADE LEVEL1 HBRL 0")[0], "OK sent=1");
    ASSERT_TRUE(pump(lastIs(0.0)));

    doc.GetAlerts().LoadAlertsText("HBRL:Last,>,10.000000,TRUE,TRUE,1,FALSE,;HBRL:Zuvu,=,1.000000,TRUE,FALSE,2,TRUE,"
                                   "/tmp/ring, loud.wav;");
    ASSERT_EQ(sim.Control("TRADE LEVEL1 HBRL 10")[0], "OK sent=1");
    ASSERT_TRUE(pump(lastIs(10.0)));
    EXPECT_TRUE(window.posted.empty());
    ASSERT_EQ(sim.Control("TRADE LEVEL1 HBRL 10.01 200")[0], "OK sent=1");
    ASSERT_TRUE(pump(lastIs(10.01)));
    ASSERT_EQ(window.posted.size(), 1u);
    EXPECT_DOUBLE_EQ(window.posted[0].value, 10.01);
    EXPECT_EQ(window.posted[0].fieldName, "Last");
    ASSERT_EQ(sim.Control("TRADE LEVEL1 HBRL 11")[0], "OK sent=1");
    ASSERT_TRUE(pump(lastIs(11.0)));
    EXPECT_EQ(window.posted.size(), 1u); // once, until it is reset
    const std::string saved = doc.FormatWatchlist(WindowPlacement{});
    EXPECT_NE(saved.find("Alerts=HBRL:Last,>,10.000000,FALSE,TRUE,1,FALSE,;"), std::string::npos) << saved;

    // A headline naming the symbol fires its news alert, with its sound.
    ASSERT_EQ(sim.Control("NEWS LEVEL1 HBRL")[0], "OK sent=1");
    ASSERT_TRUE(pump([&] { return !window.notices.empty(); }));
    EXPECT_EQ(window.notices[0].fieldName, "Zuvu");
    EXPECT_EQ(window.notices[0].soundFile, "/tmp/ring, loud.wav");
    EXPECT_TRUE(window.notices[0].repeatSound);
    EXPECT_EQ(doc.GetAlerts().GetAlert("HBRL", 1, CAlertsMap::kLive)->Enabled, 0);
}

TEST_F(EngineFeaturesEndToEnd, RegionalRowShowsItsMarketsQuoteOnly)
{
    ASSERT_NO_FATAL_FAILURE(Start("Columns=Symbol:1000;Last:1000;Bid:1000;Ask:1000;\r\nSymbols=HBRL:1,;\r\n"));
    ASSERT_TRUE(Pump([&] { return store.FindSymbol("HBRL") != nullptr && store.FindSymbol("HBRL")->QuoteReceived(); }));
    // The first regional row asks for the symbol's regional quotes.
    doc.GetSymbolMap().AddRow("HBRL--M0", 2);
    doc.Live().WatchSymbol("HBRL--M0");
    EXPECT_EQ(level1.sent.back(), "S,REGON,HBRL\n");
    const auto regionalRows = [&] {
        const CL1SymbolRec* record = store.FindSymbol("HBRL");
        std::vector<std::string> rows;
        for (const sRegQuoteData& row : record->GetRegionalRows()) {
            if (row.Bid.code != kNoValue) {
                rows.push_back(row.rowSymbol.value);
            }
        }
        return rows;
    };
    ASSERT_TRUE(Pump([&] { return !regionalRows().empty(); })) << twconnect.Output();

    // A row on one of the markets that quoted shows that market's bid and
    // ask and nothing of the consolidated quote.
    const std::string market = regionalRows().front();
    doc.GetSymbolMap().AddRow(market, 3);
    doc.Live().WatchSymbol(market);
    const CColumnMap& columns = doc.GetColumnMap();
    const auto cell = [&](int row, const char* name) {
        return doc.Live().GetCellText(row, columns.ByCatalogue(columns.FindColumnByName(name))->displayPosition);
    };
    ASSERT_TRUE(Pump([&] { return !cell(3, "Bid").empty() && !cell(1, "Last").empty(); }));
    sQuoteData merged;
    ASSERT_TRUE(store.GetQuoteData(market, merged));
    EXPECT_GT(merged.Bid.value, 0.0);
    EXPECT_GT(merged.Ask.value, merged.Bid.value);
    EXPECT_EQ(cell(3, "Last"), "");
    EXPECT_EQ(cell(3, "Symbol"), market);
}

} // namespace
} // namespace tw::watchlist::test

