#include <gtest/gtest.h>

#include <fmt/format.h>

#include "watchlist/engine/CellText.h"

namespace tw::watchlist::test {
namespace {

// Decimal codes only: enough to see which code a cell asked for.
std::string TestPrice(double value, int code)
{
    if (code >= 11 && code <= 19) {
        return fmt::format("{:.{}f}", value, code - 10);
    }
    if (code == 0) {
        return std::to_string(static_cast<long long>(value));
    }
    return fmt::format("code{}:{:g}", code, value);
}

int Entry(const char* name)
{
    for (int i = 0; i < kQuoteColumnCount; ++i) {
        if (std::string_view(QuoteColumnTable[i].name) == name) {
            return i;
        }
    }
    return -1;
}

std::string Quote(const sQuoteData& q, const char* column, int precision = 2, int* stateOut = nullptr,
                  bool exchange = false, bool trend = false)
{
    int state = 2;
    const std::string text = GetQuoteCellText(q, Entry(column), CellFormat{precision, exchange, trend}, state,
                                              TestPrice);
    if (stateOut != nullptr) {
        *stateOut = state;
    }
    return text;
}

TEST(CellTextTest, QuoteCellCases)
{
    struct Case {
        const char* column;
        sQuoteData (*make)();
        const char* text;
        int state;
    };
    const Case cases[] = {
        {"Change", [] { sQuoteData q; q.Change = {1.25, 3}; return q; }, "+1.25", 3},
        {"Change", [] { sQuoteData q; q.Change = {-1.25, 1}; return q; }, "-1.25", 1},
        {"Change", [] { sQuoteData q; q.Change = {0.0, 2}; return q; }, "0.00", 2},
        {"% Chg", [] { sQuoteData q; q.PercentChange = {0.0, 2}; return q; }, "0.00%", 2},
        {"% Chg", [] { sQuoteData q; q.PercentChange = {-1.5, 1}; return q; }, "-1.50%", 1},
        {"% OffAvgVol", [] { sQuoteData q; q.PercentOffAverageVolume = {12.5, 3}; return q; }, "+12.50%", 3},
        {"Delay", [] { sQuoteData q; q.Delay = {15, 2}; return q; }, "15 min", 2},
        {"Volume", [] { sQuoteData q; q.TotalVolume = {4000000000u, 2}; return q; }, "4000000000", 2},
        {"Type", [] { sQuoteData q; q.MessageContents = {"Cb", 2}; return q; }, "BID/TRADE", 2},
        {"Type", [] { sQuoteData q; q.MessageContents = {"SUMMARY", 2}; return q; }, "SUMMARY", 2},
        {"Trade Aggressor", [] { sQuoteData q; q.MostRecentTradeAggressor = {1, 2}; return q; }, "BUY", 2},
        {"Trade Aggressor", [] { sQuoteData q; q.MostRecentTradeAggressor = {2, 2}; return q; }, "SELL", 2},
        {"Trade Aggressor", [] { sQuoteData q; q.MostRecentTradeAggressor = {0, 2}; return q; }, "", 2},
        {"Bid", [] { return sQuoteData{}; }, "", 0},
        {"Bid", [] { sQuoteData q; q.Bid = {10.5, 2}; return q; }, "10.50", 2},
        {"Trade Date", [] { sQuoteData q; q.LastDate = {OleDate::FromParts(2024, 3, 15), 2}; return q; }, "03/15/24", 2},
        {"Trade Date", [] { sQuoteData q; q.LastDate = {OleDate::FromParts(2024, 2, 30), 2}; return q; },
         "Invalid DateTime", 2},
        {"Symbol", [] { sQuoteData q; q.Symbol = {"ZZZ", 2}; q.notFound = {"Not Found", 2}; return q; }, "Not Found", 2},
    };
    for (const Case& c : cases) {
        int state = -5;
        EXPECT_EQ(Quote(c.make(), c.column, 2, &state), c.text) << c.column << " " << c.text;
        if (std::string_view(c.column) != "Symbol") {
            EXPECT_EQ(state, c.state) << c.column << " " << c.text;
        }
    }
}

TEST(CellTextTest, ExchangeFormattingAndTrendArrows)
{
    sQuoteData q;
    q.Last = {10.5, 2};
    q.FractionDisplayCode = {14, 2};
    EXPECT_EQ(Quote(q, "Last", 2, nullptr, true), "10.5000");
    EXPECT_EQ(Quote(q, "Last", 0, nullptr, false), "10");
    q.Tick = {"+-.", 2};
    EXPECT_EQ(Quote(q, "Tick Trend", 2, nullptr, false, true), "\xE2\x86\x91\xE2\x86\x93\xE2\x80\xA2");
    EXPECT_EQ(Quote(q, "Tick Trend", 2, nullptr, false, false), "+-.");
    const std::string longText(400, 'x');
    q.LastMarketCenter = {longText, 2};
    EXPECT_EQ(Quote(q, "Trade Market Center").size(), 400u); // no cut at 254
}

TEST(CellTextTest, FundamentalCells)
{
    sFundamentalData f;
    f.DividendAmount = {0.125, 2};
    f.Beta = {0.0, 2};
    f.ExDividendDate = {OleDate::FromParts(1980, 2, 29), 2};
    f.SplitFactor1 = {0.5, OleDate::FromParts(2020, 1, 15), 2};
    auto text = [&](const char* name) {
        for (int i = 0; i < kFundamentalColumnCount; ++i) {
            if (std::string_view(FundamentalColumnTable[i].name) == name) {
                int state = 2;
                return GetFundamentalCellText(f, i, CellFormat{2, false, true}, state, TestPrice);
            }
        }
        return std::string("?");
    };
    EXPECT_EQ(text("Div Amt"), "0.1250");
    EXPECT_EQ(text("Beta"), "0.00");
    EXPECT_EQ(text("Ex Div Date"), "02/29");
    EXPECT_EQ(text("Split1 Ratio"), "0.50");
    EXPECT_EQ(text("Split1 Date"), "01/15/20");
    EXPECT_EQ(text("P/E"), "");
}

} // namespace
} // namespace tw::watchlist::test
