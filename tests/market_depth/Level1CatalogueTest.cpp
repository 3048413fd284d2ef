// The level 1 pane's cells and the time and sales pane's rows as texts.
#include "tests/market_depth/DepthFakes.h"

#include "market_depth/engine/L2Settings.h"
#include "market_depth/engine/Level1Catalogue.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

using namespace tw::market_depth;
using namespace tw::marketdata;

int Column(const std::string& caption)
{
    const auto& columns = Level1Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        if (caption == columns[i].caption) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A data store of its own for each test.
class Level1Catalogue : public ::testing::Test {
protected:
    test::RecordingPoster poster;
    NoReferenceNames names;
    CL1DataStore store{poster, names};
};

TEST_F(Level1Catalogue, QuoteCellsByKindPrecisionAndMove)
{
    ASSERT_TRUE(store.Watch("KRNX", 1));
    sQuoteData quote;
    quote.Symbol = {"KRNX", kSame};
    quote.Ask = {187.4, kHigher};
    quote.Bid = {187.3, kLower};
    quote.PercentChange = {1.5, kSame};
    quote.DecimalPrecision = {2, kSame};
    quote.MessageContents = {"Cbav", kSame};
    quote.Tick = {"+-.", kSame};
    store.SetQuoteData(quote);
    const std::vector<sLevel1Cell> cells = Level1Row(*store.FindSymbol("KRNX"), "KRNX");
    ASSERT_EQ(cells.size(), static_cast<size_t>(kLevel1Columns));
    const auto cell = [&](const char* caption) { return cells[static_cast<size_t>(Column(caption))]; };
    EXPECT_EQ(cell("Ask").text, "187.40");
    EXPECT_EQ(cell("Ask").code, kTierUpTick);
    EXPECT_EQ(cell("Bid").code, kTierDownTick);
    EXPECT_EQ(cell("% Chg").text, "+1.5000%");
    EXPECT_EQ(cell("Type").text, "VOLUME/ASK/BID/TRADE");
    EXPECT_EQ(cell("Tick Trend").text, "\xAD\xAF\xB7");
    EXPECT_EQ(cell("Trade Date").text, "N/A");
    EXPECT_EQ(cell("Name").text, "");
    EXPECT_EQ(Level1Columns()[kQuoteColumns].caption, std::string("Exchange"));
}

// The pane reads each refresh's sources into the room of older ones: what
// it reads there is what a fresh read gives, whatever the room held (a
// quote of every kind of field, one of none, a row of another size).
TEST_F(Level1Catalogue, SourcesReadIntoUsedRoomAreThoseReadAfresh)
{
    ASSERT_TRUE(store.Watch("KRNX", 1));
    ASSERT_TRUE(store.Watch("QZX", 1));
    sQuoteData full;
    full.Symbol = {"KRNX", kSame};
    full.Ask = {187.4, kHigher};
    full.Bid = {-0.0, kLower};
    full.AskSize = {300, kHigher};
    full.TotalVolume = {4000000000u, kSame};
    full.DecimalPrecision = {3, kSame};
    full.MessageContents = {"Cbav", kSame};
    full.Tick = {"+-.", kSame};
    full.LastDate = {OleDate::FromParts(2024, 4, 15), kSame};
    store.SetQuoteData(full);
    sQuoteData blank;
    blank.Symbol = {"QZX", kSame};
    store.SetQuoteData(blank);
    const CL1SymbolRec& krnx = *store.FindSymbol("KRNX");
    const CL1SymbolRec& qzx = *store.FindSymbol("QZX");
    for (const auto& [before, now, symbol] : {std::tuple{&krnx, &qzx, "QZX"}, std::tuple{&qzx, &krnx, "KRNX"},
                                              std::tuple{&krnx, &krnx, "KRNX"}}) {
        std::vector<sLevel1Source> room = Level1Sources(*before, before == &krnx ? "KRNX" : "QZX");
        Level1Sources(*now, symbol, room);
        EXPECT_TRUE(room == Level1Sources(*now, symbol)) << symbol;
    }
    std::vector<sLevel1Source> small(3);
    small[1].text = "left over";
    Level1Sources(krnx, "KRNX", small);
    EXPECT_TRUE(small == Level1Sources(krnx, "KRNX"));
}

// A row is read from the record as it stands at each read: after the quote,
// the fundamentals or a regional row change, the next read shows them, for
// the plain symbol and for its regional row symbol alike.
TEST_F(Level1Catalogue, RowsReadAfterEachKindOfChangeShowIt)
{
    ASSERT_TRUE(store.Watch("ABC", 1));
    ASSERT_TRUE(store.Watch("ABC--NYSE", 1));
    const CL1SymbolRec& record = *store.FindSymbol("ABC");
    const auto text = [&](const char* symbol, const char* caption) {
        return Level1Row(record, symbol)[static_cast<size_t>(Column(caption))].text;
    };
    const auto regional = [&](double ask) {
        sRegQuoteData row;
        row.rowSymbol = {"ABC--NYSE", kSame};
        row.Ask = {ask, kHigher};
        row.DecimalPrecision = {2, kSame};
        store.SetRegionalData(row);
    };
    // A regional row symbol whose row has no values yet reads a blank quote.
    EXPECT_EQ(text("ABC--NYSE", "Ask"), "0.0000");
    sQuoteData quote;
    quote.Symbol = {"ABC", kSame};
    quote.Ask = {10.25, kHigher};
    quote.DecimalPrecision = {2, kSame};
    store.SetQuoteData(quote);
    EXPECT_EQ(text("ABC", "Ask"), "10.25");
    EXPECT_EQ(text("ABC", "Symbol"), "ABC");
    EXPECT_EQ(text("ABC--NYSE", "Ask"), "0.0000");
    quote.Ask = {10.5, kLower};
    store.SetQuoteData(quote);
    EXPECT_EQ(text("ABC", "Ask"), "10.50");
    regional(10.2);
    EXPECT_EQ(text("ABC--NYSE", "Ask"), "10.20");
    EXPECT_EQ(text("ABC--NYSE", "Symbol"), "ABC--NYSE");
    EXPECT_EQ(text("ABC", "Ask"), "10.50");
    regional(10.3);
    EXPECT_EQ(text("ABC--NYSE", "Ask"), "10.30");
    EXPECT_EQ(text("ABC", "Name"), "");
    store.OnFundamental("F,ABC," + std::string(16, ',') + "Abc Holdings,");
    EXPECT_EQ(text("ABC", "Name"), "Abc Holdings");
    EXPECT_EQ(text("ABC--NYSE", "Name"), "Abc Holdings");
    store.OnFundamental("F,ABC," + std::string(16, ',') + "Abc Group,");
    EXPECT_EQ(text("ABC", "Name"), "Abc Group");
    EXPECT_EQ(text("ABC", "Ask"), "10.50");
}

TEST_F(Level1Catalogue, TradeRowsMarkTheSideTradedAndTheMove)
{
    const sTimeAndSalesRec older{1, "09:30:00.000000", 10.0, 100, 9.99, 10.01};
    const sTimeAndSalesRec atBid{2, "09:30:01.000000", 9.99, 200, 9.99, 10.01};
    const sTimeAndSalesRec same{3, "09:30:02.000000", 9.99, 300, 9.98, 10.00};
    const sTradeRow first = TradeRow(atBid, &older);
    EXPECT_EQ(first.texts[3], "9.9900<<");
    EXPECT_EQ(first.texts[4], "10.0100");
    EXPECT_EQ(first.texts[5], "-0.0100");
    EXPECT_EQ(first.code, kTierDownTick);
    const sTradeRow unchanged = TradeRow(same, &atBid);
    EXPECT_EQ(unchanged.texts[5], "");
    EXPECT_EQ(unchanged.code, kTierDefault);
    EXPECT_EQ(TradeRow(older, nullptr).texts[5], "");
}

} // namespace
