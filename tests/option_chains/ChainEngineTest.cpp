// The option chains logic fed by lines: request lines for each security
// type, the chain reply into rows and watches, rows filled from recorded
// level 1 lines (prices, tick colours, hidden zero-volume rows, days to
// expiration, greeks as the pricing engine gives them), the underlying's
// pane, sorting, and lines that are too short or say nothing.
#include "client_framework/ConfigWriter.h"
#include "client_framework/SettingsStore.h"
#include "option_chains/engine/ChainReply.h"
#include "option_chains/engine/ChainRequest.h"
#include "option_chains/engine/ChainSort.h"
#include "option_chains/engine/PricingEngine.h"
#include "tests/option_chains/ChainTestSupport.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <cmath>
#include <ctime>

namespace {

using namespace tw;
using twtest::FLine;
using twtest::PLine;
using twtest::QLine;

using twtest::Settings;

// Local time of a day and clock time.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

class ChainEngine : public ::testing::Test, protected twtest::ChainFixture {
protected:
    static void SetUpTestSuite() { twtest::RegisterChainSettingsFresh(); }
    void SetUp() override
    {
        twtest::RegisterChainSettingsFresh();
        engine.LoadViewLists();
        engine.LoadColumnWidths();
        engine.ApplyColumnsToGrids();
        engine.Greeks().Now = [] { return LocalTime(2024, 12, 13, 12, 0, 0); };
        Settings().SetString("CurrentSymbol", "KRNX");
    }
    void TearDown() override { Settings().Reset(); }

    // KRNX requested and its chain of two calls and two puts built.
    void LoadChain(const std::string& reply = "LookupChains,LC,KRNX1C100,KRNX1C105,:,KRNX1P100,KRNX1P105,")
    {
        engine.RequestChain();
        engine.OnChainReply(reply);
    }
    // The underlying traded at 100 with a historical volatility of 25 %.
    void UnderlyingAt100()
    {
        Feed(FLine("KRNX", {{33, "25.0"}}));
        Feed(PLine("KRNX", {{3, "100.00"}, {24, "C"}}));
    }
    // The pricing of the default settings (5 % interest, American style)
    // and a call of the chain seven days before its expiration, the
    // underlying at 100: what the engine prices a row with.
    static void DefaultPricing(PricingEngine& pricing)
    {
        pricing.interestRate = 0.05;
        pricing.americanStyle = true;
    }
    static OptionGreeks WeekCall(const std::string& symbol, double price, double strike)
    {
        OptionGreeks option(symbol);
        option.SetDaysToExpiration(7);
        option.isPut = false;
        option.underlyingPrice = 100.0;
        option.marketPrice = price;
        option.strikePrice = strike;
        return option;
    }
    // An option's fundamentals: expiration, strike, multiplier, deliverable.
    void Fundamentals(const std::string& symbol, const std::string& expiry, const std::string& strike,
                      const std::string& kind = "", const std::string& deliverable = "0")
    {
        Feed(FLine(symbol, {{43, expiry}, {44, strike}, {47, "100"}, {48, deliverable}, {57, kind}}));
    }
};

TEST_F(ChainEngine, RequestLinesBySecurityTypeAndCriteria)
{
    struct Case {
        const char* type;
        const char* symbol;
        std::map<std::string, std::string> settings;
        const char* line;
    } cases[] = {
        {"o", "KRNX", {}, "CEO,KRNX,pc,,2,2,5.000000,5.000000,LookupChains,0\r\n"},
        {"f", "ES", {}, "CFU,ES,,0,2,LookupChains\r\n"},
        {"fo", "ES", {}, "CFO,ES,pc,,0,2,LookupChains\r\n"},
        {"fs", "ES", {}, "CFS,ES,,0,2,LookupChains\r\n"},
        {"f", "ES", {{"StartExpirationYear", "2024"}, {"EndExpirationYear", "2026"}}, "CFU,ES,,456,2,LookupChains\r\n"},
        {"f", "ES", {{"StartExpirationYear", "2024"}, {"EndExpirationYear", "2024"}}, "CFU,ES,,4,2,LookupChains\r\n"},
        {"f", "ES", {{"StartExpirationYear", "2024"}, {"EndExpirationYear", "2021"}}, "CFU,ES,,4,2,LookupChains\r\n"},
        {"o", "KRNX", {{"DisplayCallsGrid", "0"}, {"DisplayPutsGrid", "0"}},
         "CEO,KRNX,,,2,2,5.000000,5.000000,LookupChains,0\r\n"},
        {"o", "KRNX", {{"DisplayPutsGrid", "0"}, {"Filter", "1"}, {"StartRange", "90"}, {"EndRange", "110.5"}},
         "CEO,KRNX,c,,2,1,90.000000,110.500000,LookupChains,0\r\n"},
        {"o", "KRNX", {{"NearMonths", "0"}, {"MonthString", "AB\r\nM;,N"}, {"Filter", "0"},
                       {"IncludeNonStandardOptions", "1"}},
         "CEO,KRNX,pc,ABMN,0,0,0.000000,0.000000,LookupChains,1\r\n"},
        {"x", "KRNX", {}, ""},
    };
    for (const Case& c : cases) {
        twtest::RegisterChainSettingsFresh();
        Settings().SetString("SecurityType", c.type);
        Settings().SetString("CurrentSymbol", c.symbol);
        for (const auto& [key, value] : c.settings) {
            Settings().SetString(key, value);
        }
        EXPECT_EQ(BuildChainRequest(Settings()).line, c.line) << c.type << " " << c.symbol;
    }
    EXPECT_EQ(GetExpirationYearDigits(Settings()), "0");
}

TEST_F(ChainEngine, RequestUnwatchesOnceEmptiesTheQueueAndForgetsTheUnderlying)
{
    engine.RequestChain(); // the underlying watched by a first request
    UnderlyingAt100();
    EXPECT_EQ(engine.Underlying().Last().value, 100.0);
    host.lookup.clear();
    host.level1.clear();
    host.statsValid = true;
    host.pending = {"OLDOPTION"};
    host.watched = 3;
    engine.RequestChain();
    EXPECT_EQ(host.lookup, std::vector<std::string>{"CEO,KRNX,pc,,2,2,5.000000,5.000000,LookupChains,0\r\n"});
    EXPECT_EQ(host.level1, std::vector<std::string>{"S,UNWATCH ALL\n"});
    EXPECT_EQ(host.pending, std::vector<std::string>{"KRNX"});
    EXPECT_EQ(host.status[ID_CHAIN_STATUS_PANE], "Requesting Index or Equity Option symbols...");
    EXPECT_EQ(engine.Underlying().Last().value, NO_PRICE);

    // A second request before the next "S,STATS": no second unwatch, and
    // the first chain's queued watches do not travel with the second's.
    host.pending.push_back("KRNX1C100");
    Settings().SetString("CurrentSymbol", "VTRA");
    engine.RequestChain();
    EXPECT_EQ(host.level1.size(), 1u);
    EXPECT_EQ(host.pending, std::vector<std::string>{"VTRA"});

    // A symbol that could add lines or fields to a request sends nothing.
    for (const char* bad : {"KR,NX", "KRNX\r\nw VTRA", "KR\tNX", "KR;NX", "KRNX\x01"}) {
        host.lookup.clear();
        Settings().SetString("CurrentSymbol", bad);
        engine.RequestChain();
        EXPECT_TRUE(host.lookup.empty()) << bad;
        EXPECT_EQ(host.status[ID_CHAIN_STATUS_PANE], "Ready...");
    }
}

TEST_F(ChainEngine, ReplyBuildsRowsAndWatchesEverySymbol)
{
    struct Case {
        const char* line;
        int callRows, putRows;
        std::vector<std::string> calls, puts;
        const char* type = "o";
    } cases[] = {
        {"LookupChains,LC,C1,C2,:,P1,P2,", 3, 3, {"C1", "C2"}, {"P1", "P2"}},
        {"LookupChains,LC,C1, ,C2,:,P1,P2,", 4, 3, {"C1", "C2"}, {"P1", "P2"}},
        {"LookupChains,LC,C1,C2,P1,", 6, 6, {"C1", "C2", "P1"}, {}},
        {"LookupChains,LC, , ,:, ,", 3, 2, {}, {}},
        // A second ":" field is no second separator: the puts after it stay
        // inside the puts grid.
        {"LookupChains,LC,C1,:,P1,P2,:,P3,", 2, 5, {"C1"}, {"P1", "P2", "P3"}},
        // Empty fields count as rows; the last field needs no comma after it;
        // a field holding ":" among other text divides too; the two leading
        // fields are never symbols.
        {"LookupChains,LC,C1,,C2,x:y,,P1,P2", 4, 4, {"C1", "C2"}, {"P1", "P2"}},
        {"C0,C00,C1,:,P1", 2, 2, {"C1"}, {"P1"}},
        {"LookupChains,LC,,,", 5, 5, {}, {}},
        {"LookupChains,LC,@ESH24,@ESM24,", 3, 3, {"@ESH24", "@ESM24"}, {}, "f"},
        // A futures line of one field keeps the heading row of both grids.
        {"LookupCha:4C4f,", 1, 1, {}, {}, "f"},
        {"LookupChains", 1, 1, {}, {}, "fs"},
    };
    for (const Case& c : cases) {
        Settings().SetString("SecurityType", c.type);
        host.watches.clear();
        LoadChain(c.line);
        EXPECT_EQ(calls.GetRowCount(), c.callRows) << c.line;
        EXPECT_EQ(puts.GetRowCount(), c.putRows) << c.line;
        // Equity options: the underlying by the request and again by the reply.
        std::vector<std::string> watched;
        if (std::string(c.type) == "o") {
            watched = {"KRNX", "KRNX"};
        }
        for (size_t i = 0; i < c.calls.size(); ++i) {
            EXPECT_EQ(Cell(calls, static_cast<int>(i) + 1, ChainColumn::Symbol), c.calls[i]);
            EXPECT_EQ(engine.CallsRows().at(c.calls[i]), static_cast<int>(i) + 1);
            watched.push_back(c.calls[i]);
        }
        for (size_t i = 0; i < c.puts.size(); ++i) {
            EXPECT_EQ(Cell(puts, static_cast<int>(i) + 1, ChainColumn::Symbol), c.puts[i]);
            watched.push_back(c.puts[i]);
        }
        EXPECT_EQ(host.watches, watched) << c.line;
        EXPECT_EQ(host.title, "KRNX");
    }
    Settings().SetString("SecurityType", "o");
    LoadChain();
    EXPECT_EQ(host.status[ID_CHAIN_STATUS_PANE], "2 Calls | 2 Puts ");
    EXPECT_EQ(host.status[ID_GREEKS_PARAMETERS_PANE],
              "Greek Calculation Parameters:  Volatility: 0.0000 Interest Rate: 5.0000 Amer. Style");
    const int writes = calls.writes;
    engine.OnChainReply("LookupChains,!ENDMSG!,");
    EXPECT_EQ(calls.writes, writes);
    EXPECT_EQ(calls.GetRowCount(), 3);

    engine.RequestChain();
    engine.OnChainReply("LookupChains,LC,!NO_DATA!,");
    EXPECT_EQ(host.status[ID_CHAIN_STATUS_PANE], "No symbols found in Index or Equity Options...");
    EXPECT_EQ(calls.GetRowCount(), 1);
    EXPECT_EQ(puts.GetRowCount(), 1);
}

TEST_F(ChainEngine, RowsFromUpdateLinesWithTickColoursHiddenRowsAndKeptCells)
{
    LoadChain();
    const uint32_t up = Settings().GetColor("UpTickColor");
    const uint32_t down = Settings().GetColor("DownTickColor");
    const int last = Col(ChainColumn::Last);
    Feed(QLine("KRNX1C100", {{3, "2.50"}, {4, "+0.1"}, {5, "12"}, {9, "2.4"}, {10, "2.6"}, {13, "10:31:02"}}));
    EXPECT_EQ(Cell(calls, 1, ChainColumn::Last), "2.50");
    EXPECT_EQ(Cell(calls, 1, ChainColumn::Change), "+0.10");
    EXPECT_EQ(Cell(calls, 1, ChainColumn::Bid), "2.40");
    EXPECT_EQ(Cell(calls, 1, ChainColumn::TTime), "10:31:02");
    EXPECT_EQ(Cell(calls, 1, ChainColumn::DaysToExp), "NA"); // no "Exp Date" yet
    Feed(QLine("KRNX1C100", {{3, "2.6"}, {4, "UNC"}, {5, "12"}}));
    EXPECT_EQ(calls.GetItemFgColour(1, last), up);
    EXPECT_EQ(Cell(calls, 1, ChainColumn::Change), "UNC");
    Feed(QLine("KRNX1C100", {{3, "2.55"}, {5, "12"}}));
    EXPECT_EQ(calls.GetItemFgColour(1, last), down);
    // An empty Last keeps the cell, its text and its colour.
    Feed(QLine("KRNX1C100", {{3, ""}, {5, "12"}}));
    EXPECT_EQ(Cell(calls, 1, ChainColumn::Last), "2.55");
    EXPECT_EQ(calls.GetItemFgColour(1, last), down);

    // Zero-volume rows hide while they are switched off and come back at "12".
    Settings().SetInt("DisplayZeroVolPuts", 0);
    Feed(QLine("KRNX1P100", {{3, "1.10"}, {5, "0"}}));
    EXPECT_TRUE(puts.IsRowHidden(1));
    Feed(QLine("KRNX1P100", {{3, "1.10"}, {5, "12"}}));
    EXPECT_FALSE(puts.IsRowHidden(1));

    // The same values again write nothing.
    const int writes = calls.writes;
    Feed(QLine("KRNX1C100", {{3, "2.55"}, {5, "12"}}));
    EXPECT_EQ(calls.writes, writes);
}

TEST_F(ChainEngine, SettingsChangedBetweenLinesApplyToTheNextLine)
{
    // The engine keeps the settings it reads for every line; each change
    // through the store reaches the very next line.
    LoadChain();
    const int last = Col(ChainColumn::Last);
    Feed(QLine("KRNX1C100", {{3, "2.5"}, {5, "12"}}));
    EXPECT_EQ(Cell(calls, 1, ChainColumn::Last), "2.50");
    Settings().SetInt("DisplayDecimal", 2); // cells as the feed sends them
    Feed(QLine("KRNX1C100", {{3, "2.7"}, {5, "12"}}));
    EXPECT_EQ(Cell(calls, 1, ChainColumn::Last), "2.7");
    Settings().SetColor("UpTickColor", 0x123456);
    Feed(QLine("KRNX1C100", {{3, "2.9"}, {5, "12"}}));
    EXPECT_EQ(calls.GetItemFgColour(1, last), 0x123456u);
    Settings().SetInt("DisplayDecimal", 1);
    Settings().SetInt("NumVisibleCallsPutsCols", last - 1); // Last no longer shown: not written
    Feed(QLine("KRNX1C100", {{3, "3.1"}, {5, "12"}}));
    EXPECT_EQ(Cell(calls, 1, ChainColumn::Last), "2.9");
    Settings().SetInt("NumVisibleCallsPutsCols", last);
    Feed(QLine("KRNX1C100", {{3, "3.1"}, {5, "12"}}));
    EXPECT_EQ(Cell(calls, 1, ChainColumn::Last), "3.10");
}

TEST_F(ChainEngine, DaysToExpirationByTheClock)
{
    struct Case {
        const char* expiry;
        int days;
    } cases[] = {
        {"12/13/2024", 1}, {"12/14/2024", 1}, {"12/15/2024", 2}, {"12/12/2024", 0}, {"12/11/2024", -1},
        {"12/20/24", 7},   {"02/30/2024", -1}, {"12/1x/2024", -1}, {"NA", -1},     {"", -1},
    };
    calls.SetRowCount(2);
    for (const auto& clock : {LocalTime(2024, 12, 13, 0, 0, 30), LocalTime(2024, 12, 13, 23, 59, 30)}) {
        engine.Greeks().Now = [clock] { return clock; };
        for (const Case& c : cases) {
            calls.SetItemText(1, Col(ChainColumn::ExpDate), c.expiry);
            EXPECT_EQ(engine.Greeks().GetDaysToExpiration(calls, 1), c.days) << c.expiry;
        }
    }
}

TEST_F(ChainEngine, GreeksAreThePricingEnginesAndEachRowKeepsItsOwnPrice)
{
    LoadChain();
    UnderlyingAt100();
    Fundamentals("KRNX1C100", "12/20/2024", "100.00");
    Fundamentals("KRNX1C105", "12/20/2024", "105.00");
    // Both calls trade at the same price: both get greeks.
    Feed(QLine("KRNX1C100", {{3, "2.50"}, {5, "12"}}));
    Feed(QLine("KRNX1C105", {{3, "2.50"}, {5, "12"}}));
    for (int row : {1, 2}) {
        const double strike = row == 1 ? 100.0 : 105.0;
        PricingEngine pricing;
        DefaultPricing(pricing);
        OptionGreeks option = WeekCall(Cell(calls, row, ChainColumn::Symbol), 2.5, strike);
        const double implied = pricing.ImpliedVolatility(option);
        const double fair = pricing.FairValue(option, 0.25);
        EXPECT_EQ(Cell(calls, row, ChainColumn::DaysToExp), "7");
        EXPECT_EQ(Cell(calls, row, ChainColumn::FairValue), fmt::format("{:.4f}", fair)) << row;
        EXPECT_EQ(Cell(calls, row, ChainColumn::Delta), fmt::format("{:.4f}", pricing.Delta(option, 0.25))) << row;
        EXPECT_EQ(Cell(calls, row, ChainColumn::Gamma), fmt::format("{:.4f}", pricing.Gamma(option, 0.25)));
        EXPECT_EQ(Cell(calls, row, ChainColumn::Theta), fmt::format("{:.4f}", pricing.Theta(option, 0.25, 7)));
        EXPECT_EQ(Cell(calls, row, ChainColumn::Vega), fmt::format("{:.4f}", pricing.Vega(option, 0.25)));
        EXPECT_EQ(Cell(calls, row, ChainColumn::Rho), fmt::format("{:.4f}", pricing.Rho(option, 0.25)));
        EXPECT_EQ(Cell(calls, row, ChainColumn::ImpliedVolatility), fmt::format("{:.4f}", implied * 100));
        EXPECT_EQ(Cell(calls, row, ChainColumn::Diff), fmt::format("{:.6f}", fair - 2.5));
    }
    EXPECT_EQ(host.status[ID_GREEKS_PARAMETERS_PANE],
              "Greek Calculation Parameters:  Volatility: 0.0000 Interest Rate: 5.0000 Amer. Style");
    engine.UpdateStatusPanes("");
    EXPECT_EQ(host.status[ID_GREEKS_PARAMETERS_PANE],
              "Greek Calculation Parameters:  Volatility: 25.0000 Interest Rate: 5.0000 Amer. Style");

    // An expiration that is no date: "NA" days and no greeks.
    Fundamentals("KRNX1P100", "13/45/2024", "100.00");
    Feed(QLine("KRNX1P100", {{3, "1.50"}, {5, "12"}}));
    EXPECT_EQ(Cell(puts, 1, ChainColumn::DaysToExp), "NA");
    EXPECT_EQ(Cell(puts, 1, ChainColumn::Delta), "");
}

TEST_F(ChainEngine, GreeksWaitForTheTimerAndArePricedOnceForTheLatestPrice)
{
    LoadChain();
    UnderlyingAt100();
    Fundamentals("KRNX1C100", "12/20/2024", "100.00");
    // Three prices between two ticks: cells follow each line, the greeks wait.
    for (const char* last : {"2.50", "2.70", "2.60"}) {
        level1.OnUpdate(QLine("KRNX1C100", {{3, last}, {5, "12"}}));
    }
    EXPECT_EQ(Cell(calls, 1, ChainColumn::Last), "2.60");
    EXPECT_EQ(Cell(calls, 1, ChainColumn::Delta), "");
    EXPECT_EQ(engine.Greeks().Pending(), 1u);
    engine.Greeks().RecalculatePending();
    EXPECT_EQ(engine.Greeks().Pending(), 0u);
    PricingEngine pricing;
    DefaultPricing(pricing);
    OptionGreeks option = WeekCall("KRNX1C100", 2.6, 100.0);
    EXPECT_EQ(Cell(calls, 1, ChainColumn::ImpliedVolatility),
              fmt::format("{:.4f}", pricing.ImpliedVolatility(option) * 100));
    EXPECT_EQ(Cell(calls, 1, ChainColumn::Diff), fmt::format("{:.6f}", pricing.FairValue(option, 0.25) - 2.6));
    // The same price again queues nothing; a new chain drops what waits.
    level1.OnUpdate(QLine("KRNX1C100", {{3, "2.60"}, {5, "12"}}));
    EXPECT_EQ(engine.Greeks().Pending(), 0u);
    level1.OnUpdate(QLine("KRNX1C100", {{3, "2.65"}, {5, "12"}}));
    EXPECT_EQ(engine.Greeks().Pending(), 1u);
    engine.ClearChain();
    EXPECT_EQ(engine.Greeks().Pending(), 0u);
}

TEST_F(ChainEngine, DifferenceColourAtZeroAndJustAbove)
{
    Settings().SetInt("DisplayDecimal", 2); // cells as the feed sends them
    Settings().SetString("UseBidAskMeanPrice", "Bid");
    LoadChain();
    UnderlyingAt100();
    Fundamentals("KRNX1C100", "12/20/2024", "100.00");
    PricingEngine pricing;
    DefaultPricing(pricing);
    OptionGreeks option = WeekCall("KRNX1C100", 2.4, 100.0);
    const double fair = pricing.FairValue(option, 0.25);
    const int diff = Col(ChainColumn::Diff);
    struct Case {
        double offset;
        const char* text;
        uint32_t colour;
    } cases[] = {{0.0, "0.000000", Settings().GetColor("GridForeColor")},
                 {-0.000001, "0.000001", Settings().GetColor("UpTickColor")}};
    std::string bid = "2.4";
    for (const Case& c : cases) {
        const std::string last = fmt::format("{:.6f}", std::round(fair * 1e6) / 1e6 + c.offset);
        Feed(QLine("KRNX1C100", {{3, last}, {5, "12"}, {9, bid}}));
        EXPECT_EQ(calls.GetItemText(1, diff), c.text);
        EXPECT_EQ(calls.GetItemFgColour(1, diff), c.colour) << c.text;
        // The same bid computes nothing again; the next case moves it.
        bid = "2.40";
        calls.SetItemText(1, diff, "");
        Feed(QLine("KRNX1C100", {{3, last}, {5, "12"}, {9, "1"}}));
    }
}

TEST_F(ChainEngine, MeanNeedsBothSidesAndUnknownChoiceGivesNoPrice)
{
    Settings().SetString("UseBidAskMeanPrice", "Mean");
    EXPECT_EQ(engine.GetGreeksPrice("", "2.6", "2.4").value, 2.5);
    EXPECT_EQ(engine.GetGreeksPrice("", "2.6", "").value, NO_PRICE);
    EXPECT_EQ(engine.GetGreeksPrice("", "", "2.4").value, NO_PRICE);
    Settings().SetString("UseBidAskMeanPrice", "Close");
    EXPECT_EQ(engine.GetGreeksPrice("2.5", "2.6", "2.4").value, NO_PRICE);
}

TEST_F(ChainEngine, FundamentalsColourNonStandardRowsAndSortOnceFilled)
{
    LoadChain("LookupChains,LC,KRNX1C105,KRNX2C100,KRNX1C100,:,KRNX1P100,");
    Fundamentals("KRNX1C105", "12/20/2024", "105.00");
    EXPECT_EQ(engine.Sorting().State(), CChainSorting::kSortRunning);
    EXPECT_EQ(host.sortTimerStarts, 1);
    Fundamentals("KRNX2C100", "01/17/2025", "100.00", "2", "Y");
    Fundamentals("KRNX1C100", "12/20/2024", "100.00");
    EXPECT_EQ(host.sortTimerStarts, 1); // running: not armed again
    EXPECT_EQ(calls.GetItemBkColour(2, 0), Settings().GetColor("GridNonStandardBackColor"));
    EXPECT_EQ(calls.GetItemBkColour(2, Col(ChainColumn::Last)), Settings().GetColor("GridNonStandardBackColor"));
    EXPECT_EQ(calls.GetItemBkColour(1, 0), CChainTable::kDefaultColour);
    EXPECT_EQ(Cell(calls, 2, ChainColumn::MultipleDeliverable), "Yes");
    EXPECT_EQ(Cell(calls, 1, ChainColumn::MultipleDeliverable), "No");
    EXPECT_EQ(Cell(calls, 2, ChainColumn::PremiumMultiplier), "100");

    engine.Sorting().OnTimer();
    EXPECT_EQ(engine.Sorting().State(), CChainSorting::kSortIdle);
    // Strike, then Exp Date, then Symbol.
    EXPECT_EQ(Cell(calls, 1, ChainColumn::Symbol), "KRNX1C100");
    EXPECT_EQ(Cell(calls, 2, ChainColumn::Symbol), "KRNX2C100");
    EXPECT_EQ(Cell(calls, 3, ChainColumn::Symbol), "KRNX1C105");
    EXPECT_EQ(calls.GetItemBkColour(2, 0), Settings().GetColor("GridNonStandardBackColor"));
    EXPECT_EQ(engine.CallsRows().at("KRNX1C105"), 3);
    // An update after the sort finds the option's new row.
    Feed(QLine("KRNX1C105", {{3, "0.75"}, {5, "3"}}));
    EXPECT_EQ(Cell(calls, 3, ChainColumn::Last), "0.75");
}

// What twconnect may send besides one data line per request: the chain
// named again, another chain without a request between, and data lines
// that come faster than the window places them.
TEST_F(ChainEngine, LaterDataLinesReplaceTheChainOrKeepItWhole)
{
    const std::string first = "LookupChains,LC,KRNX1C105,KRNX2C100,KRNX1C100,:,KRNX1P100,";
    LoadChain(first);
    Fundamentals("KRNX1C105", "12/20/2024", "105.00");
    Fundamentals("KRNX2C100", "01/17/2025", "100.00");
    Fundamentals("KRNX1C100", "12/20/2024", "100.00");
    Feed(QLine("KRNX1C105", {{3, "0.75"}, {5, "3"}}));
    engine.Sorting().OnTimer();
    ASSERT_EQ(Cell(calls, 3, ChainColumn::Symbol), "KRNX1C105");

    // The same chain again: the sorted rows keep their symbols and values
    // (no symbol is written over a row the sort moved), and every option
    // is watched again.
    host.watches.clear();
    engine.OnChainReply(first);
    EXPECT_EQ(host.watches, (std::vector<std::string>{"KRNX", "KRNX1C105", "KRNX2C100", "KRNX1C100", "KRNX1P100"}));
    for (int row = 1; row <= 3; ++row) {
        const std::string symbol = Cell(calls, row, ChainColumn::Symbol);
        EXPECT_EQ(engine.CallsRows().at(symbol), row);
        EXPECT_EQ(Cell(calls, row, ChainColumn::Strike), symbol.substr(symbol.size() - 3) + ".00") << row;
    }
    EXPECT_EQ(Cell(calls, 3, ChainColumn::Last), "0.75");
    Feed(QLine("KRNX1C105", {{3, "0.80"}, {5, "3"}}));
    EXPECT_EQ(Cell(calls, 3, ChainColumn::Last), "0.80");

    // Another chain: no row, value, record or entry of the first is left,
    // and lines of its options write nowhere.
    engine.OnChainReply("LookupChains,LC,KRNX3C110,:,KRNX3P110,");
    EXPECT_EQ(calls.GetRowCount(), 2);
    EXPECT_EQ(Cell(calls, 1, ChainColumn::Symbol), "KRNX3C110");
    EXPECT_EQ(Cell(calls, 1, ChainColumn::Strike), "");
    EXPECT_EQ(engine.CallsRows().size(), 1u);
    EXPECT_EQ(engine.PutsRows().size(), 1u);
    EXPECT_EQ(engine.CallsInfo().size(), 1u);
    Feed(QLine("KRNX1C100", {{3, "9.99"}, {5, "3"}}));
    EXPECT_EQ(Cell(calls, 1, ChainColumn::Last), "");
    Feed(QLine("KRNX3C110", {{3, "1.25"}, {5, "3"}}));
    EXPECT_EQ(Cell(calls, 1, ChainColumn::Last), "1.25");
    EXPECT_EQ(host.status[ID_CHAIN_STATUS_PANE], "1 Calls | 1 Puts ");

    // In the window a reply is placed a slice a turn; a data line that
    // comes before the last one is placed whole replaces it, so only the
    // latest chain is ever built.
    host.deferReplies = true;
    auto chainOf = [](int count, char side) {
        std::string line = "LookupChains,LC,";
        for (int i = 0; i < count; ++i) {
            line += fmt::format("KRNX{}{:05},", side, i);
        }
        return line + ":,";
    };
    const int big = static_cast<int>(kReplyOptionsPerTurn) * 2 + 10;
    engine.OnChainReply(chainOf(big, 'A'));
    EXPECT_TRUE(engine.ReplyPending());
    engine.PlaceReplyRows();
    EXPECT_EQ(engine.CallsRows().size(), kReplyOptionsPerTurn);
    engine.OnChainReply(chainOf(big, 'B'));
    int turns = 0;
    while (engine.ReplyPending()) {
        engine.PlaceReplyRows();
        ++turns;
    }
    EXPECT_EQ(turns, 3);
    EXPECT_EQ(engine.CallsRows().size(), static_cast<size_t>(big));
    EXPECT_EQ(engine.CallsRows().count("KRNXA00000"), 0u);
    EXPECT_EQ(Cell(calls, big, ChainColumn::Symbol), fmt::format("KRNXB{:05}", big - 1));
    EXPECT_EQ(host.status[ID_CHAIN_STATUS_PANE], fmt::format("{} Calls | 0 Puts ", big));
    EXPECT_FALSE(engine.Sorting().Suspended());
    // A request drops a reply still waiting.
    engine.OnChainReply(chainOf(3, 'C'));
    engine.RequestChain();
    EXPECT_FALSE(engine.ReplyPending());
    EXPECT_EQ(calls.GetRowCount(), 1);
}

TEST_F(ChainEngine, ShortLinesAndLinesOfNoRowChangeNothing)
{
    LoadChain();
    UnderlyingAt100();
    const int writes = calls.writes + puts.writes + pane.writes;
    const std::string paneLast = pane.GetItemText(0, 1);
    for (const std::string& line :
         {QLine("KRNX1C100", {{3, "9.99"}}, 10), QLine("KRNX", {{3, "77.00"}}, 10), FLine("KRNX1C100", {{43, "x"}}, 40),
          FLine("KRNX", {}, 20), std::string("Q"), std::string(""), std::string("Q,"), QLine("NOTINCHAIN", {{3, "1"}}),
          std::string("Z,KRNX1C100,1,2,3")}) {
        Feed(line);
    }
    EXPECT_EQ(calls.writes + puts.writes + pane.writes, writes);
    EXPECT_EQ(engine.Underlying().Last().value, 100.0);
    EXPECT_EQ(pane.GetItemText(0, 1), paneLast);
}

TEST_F(ChainEngine, UnderlyingPaneAndTickTrend)
{
    LoadChain();
    Feed(QLine("KRNX", {{3, "100.10"}, {4, "0.10"}, {5, "5000"}, {6, "100"}, {7, "101"}, {8, "99"},
                                       {15, "99.5"}, {16, "100"}, {23, "173"}, {24, "C"}}));
    EXPECT_EQ(pane.GetItemText(0, 1), "100.10");
    EXPECT_EQ(pane.GetItemFgColour(0, 1), 0u); // the first Last after a request: black
    EXPECT_EQ(pane.GetItemText(2, 3), "5000");
    EXPECT_EQ(pane.GetItemText(0, 3), "101");
    EXPECT_EQ(pane.GetItemText(2, 1), "99.5");
    EXPECT_EQ(pane.GetItemText(0, 5), "100");
    EXPECT_EQ(engine.Underlying().Last().value, 100.1);
    Feed(QLine("KRNX", {{3, "100.20"}, {23, "175"}, {24, "C"}}));
    EXPECT_EQ(pane.GetItemFgColour(0, 1), 32768u);
    EXPECT_EQ(pane.GetItemFgColour(2, 5), 255u);
    // No 'C' in Message Contents: neither trend nor last price move.
    Feed(QLine("KRNX", {{3, "100.30"}, {23, "173"}, {24, "b"}}));
    EXPECT_EQ(engine.Underlying().Last().value, 100.2);
    EXPECT_EQ(engine.Underlying().TickTrend(), "\u2193\u2191");
    for (int i = 0; i < 12; ++i) {
        Feed(QLine("KRNX", {{3, "100.20"}, {23, i % 2 == 0 ? "183" : "173"}, {24, "C"}}));
    }
    EXPECT_EQ(engine.Underlying().TickTrend(), "\u2191\u2022\u2191\u2022\u2191\u2022\u2191\u2022\u2191\u2022");
    Feed(QLine("KRNX", {{3, "100.20"}, {23, "999"}, {24, "C"}}));
    EXPECT_EQ(engine.Underlying().TickTrend(), "\u2191\u2022\u2191\u2022\u2191\u2022\u2191\u2022\u2191\u2022");
    EXPECT_EQ(pane.GetItemFgColour(2, 5), 32768u);
}

TEST(ChainSort, ComparatorsByType)
{
    const std::string empty;
    struct Case {
        const char* a;
        const char* b;
        SortType type;
        int ascending, descending;
    } cases[] = {
        {"", "2.5", SortType::Decimal, 1, -1},
        {"2.5", "", SortType::Decimal, -1, 1},
        {"", "", SortType::Decimal, 1, 1},
        {"1 3/8", "1", SortType::Decimal, 0, 0},
        {"1 3/8", "1.5", SortType::Decimal, -1, 1},
        {"+0.5", "0.25", SortType::Decimal, 1, -1},
        {"", "12/20/2024", SortType::Date, -1, 1},
        {"12/20/2024", "01/17/2025", SortType::Date, -1, 1},
        {"", "", SortType::Date, 1, 1},
        {"Yes", "No", SortType::Integer, 0, 0},
        {"", "", SortType::Integer, 0, 0},
        {"12", "9", SortType::Integer, 1, -1},
        {"B", "A", SortType::Text, 1, -1},
        {"", "A", SortType::Text, 1, -1},
        {"", "", SortType::Text, 1, 1},
    };
    for (const Case& c : cases) {
        const std::string a = c.a;
        const std::string b = c.b;
        EXPECT_EQ(CompareCellsAscending(&a, &b, c.type), c.ascending) << c.a << " | " << c.b;
        EXPECT_EQ(CompareCellsDescending(&a, &b, c.type), c.descending) << c.a << " | " << c.b;
    }
    EXPECT_EQ(CompareCellsAscending(nullptr, &empty, SortType::Text), 0);
    EXPECT_EQ(GetSortType("Multiple Deliverable"), SortType::Integer);
    EXPECT_EQ(GetSortType("Trade Date"), SortType::Date);
    EXPECT_EQ(GetSortType(""), SortType::Text);

    // Empty "Last" sorts last ascending and first descending.
    CChainTable grid(4, 2);
    grid.SetItemText(0, 0, "Symbol");
    grid.SetItemText(0, 1, "Last");
    const char* rows[][2] = {{"A", ""}, {"B", "2"}, {"C", "1"}};
    for (int r = 0; r < 3; ++r) {
        grid.SetItemText(r + 1, 0, rows[r][0]);
        grid.SetItemText(r + 1, 1, rows[r][1]);
    }
    CChainSortKeys keys;
    keys.Set(grid, {"Last", "Symbol", "Nothing", "Ignored"}, {"A"});
    keys.SortRows(grid, 1);
    EXPECT_EQ(grid.GetItemText(1, 0) + grid.GetItemText(2, 0) + grid.GetItemText(3, 0), "CBA");
    keys.Set(grid, {"Last"}, {"D"});
    keys.SortRows(grid, 1);
    EXPECT_EQ(grid.GetItemText(1, 0) + grid.GetItemText(2, 0) + grid.GetItemText(3, 0), "ABC");
}

TEST(ChainLayout, PlacesByDisplaySettings)
{
    sChainLayoutInput in;
    in.width = 801;
    in.height = 600;
    in.levelOneHeight = 60;
    in.labelWidth = 40;
    in.labelHeight = 20;
    sChainLayout out = ComputeChainLayout(in);
    EXPECT_EQ(out.callsGrid.y, 80);
    EXPECT_EQ(out.callsGrid.height, 520);
    EXPECT_EQ(out.callsGrid.width + out.putsGrid.width, 800); // one pixel column less than the view
    EXPECT_EQ(out.putsGrid.x, 400);
    EXPECT_EQ(out.putsLabel.x, 400);

    in.displayCalls = 0;
    out = ComputeChainLayout(in);
    EXPECT_EQ(out.callsLabel.x, -801);
    EXPECT_EQ(out.putsGrid.x, 0);
    EXPECT_EQ(out.putsGrid.width, 801);
    EXPECT_EQ(out.callsGrid.width, 0);

    // Futures: one grid, no headings, no level 1 pane.
    in = {};
    in.width = 800;
    in.height = 600;
    in.levelOne = false;
    in.headers = false;
    in.displayPuts = 0;
    out = ComputeChainLayout(in);
    EXPECT_EQ(out.callsGrid.y, 0);
    EXPECT_EQ(out.callsGrid.height, 600);
    EXPECT_EQ(out.callsGrid.width, 800);
    EXPECT_FALSE(out.callsLabel.moved);
}

TEST_F(ChainEngine, CycleOfShownGridsRequestsEachTime)
{
    std::vector<std::pair<int, int>> seen;
    for (int i = 0; i < 4; ++i) {
        engine.CycleCallsPuts();
        seen.emplace_back(Settings().GetInt("DisplayCallsGrid"), Settings().GetInt("DisplayPutsGrid"));
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 0}, {0, 1}, {1, 1}, {1, 0}}));
    EXPECT_EQ(host.lookup.size(), 4u);
    EXPECT_EQ(host.lookup[0], "CEO,KRNX,c,,2,2,5.000000,5.000000,LookupChains,0\r\n");

    Settings().SetString("SecurityType", "f");
    engine.ApplySecurityTypeRules();
    EXPECT_EQ(Settings().GetInt("DisplayPutsGrid"), 0);
    EXPECT_EQ(Settings().GetInt("DisplayCallsPutsHeader"), 0);
    EXPECT_EQ(Settings().GetInt("DisplayLevelOne"), 0);
}

TEST(ChainSettings, AFontSizeTooLargeForAPixelHeightIsReadAsTheLargestSize)
{
    // The store's own test checks the line it logs for a value out of range;
    // here only the value read matters, and this test program's leak check
    // (run under the suites' load record) fails at exit once that line has
    // gone through the default logger.
    const auto level = spdlog::get_level();
    spdlog::set_level(spdlog::level::err);
    tw::CConfigWriter writer("OptionChains", "ApplicationSettings");
    writer.WriteString("FontSize", "22369622");
    tw::SettingsStore store;
    store.SetWriter(&writer);
    tw::RegisterChainSettings(store, [&](const std::string& key, uint32_t colour) { store.RegisterColor(key, colour); });
    EXPECT_EQ(store.GetInt("FontSize"), tw::SettingsStore::kMaxFontPoints);
    spdlog::set_level(level);
}

} // namespace
