/*
 * Checks the text and state that a watchlist cell gets from quote and fundamental data, and the
 * pattern formatter that writes numbers and strings. Quote cells go through a helper that finds
 * the column by name, calls the cell function with a stand-alone price formatter and hands back
 * the text and, if asked, the state. Fundamental cells take the same route through a lambda. The
 * pattern tests call FormatPattern directly and compare it with what fmt gives for the same value.
 * Each test builds its own records, so no order between them matters.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <limits>

#include "watchlist/engine/CellText.h"

namespace tw::watchlist::test {
namespace {

// Decimal codes only: enough to see which code a cell asked for.
std::string TestPrice(double value, int code)
{
    // Codes 11 to 19 stand for one to nine decimals: 14 writes 10.5 as "10.5000".
    if (code >= 11 && code <= 19) {
        return fmt::format("{:.{}f}", value, code - 10);
    }
    // The cast drops the fraction, so 10.5 becomes "10".
    if (code == 0) {
        return std::to_string(static_cast<long long>(value));
    }
    // Other codes are written into the text itself, so a cell that asks for an unexpected one
    // fails with that code in view.
    return fmt::format("code{}:{:g}", code, value);
}

// Gives the table index of the first exact name match. Quote passes the result on unchecked, so
// column names in these tests must be spelled as in the table.
int Entry(const char* name)
{
    for (int i = 0; i < kQuoteColumnCount; ++i) {
        if (std::string_view(QuoteColumnTable[i].name) == name) {
            return i;
        }
    }
    return -1;
}

// Formats one quote cell. The three switches fill CellFormat in the order precision, exchange,
// trend; the defaults give two decimals with both flags off.
std::string Quote(const sQuoteData& q, const char* column, int precision = 2, int* stateOut = nullptr,
                  bool exchange = false, bool trend = false)
{
    // Starts at 2, so a cell function that leaves the state alone reports 2.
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
    // make is a plain function pointer, which a lambda without captures converts to. Each case
    // gets a fresh record in which only the named fields differ from the defaults.
    struct Case {
        const char* column;
        sQuoteData (*make)();
        const char* text;
        int state;
    };
    // Zero gets no plus sign, while 1.25 becomes "+1.25". The volume 4000000000 is above the
    // signed 32-bit maximum of 2147483647, so it shows that the value stays unsigned. A default
    // record gives an empty Bid with state 0, 30 February gives an error text instead of a date,
    // and a filled notFound replaces the symbol.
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
        // Quote overwrites this on every call, so -5 can never be mistaken for a reported state.
        int state = -5;
        EXPECT_EQ(Quote(c.make(), c.column, 2, &state), c.text) << c.column << " " << c.text;
        // The state in the Symbol row of the table is not compared; only its text is.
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
    // With the exchange flag on, the record's own code 14 wins over the requested precision of 2
    // and gives four decimals.
    EXPECT_EQ(Quote(q, "Last", 2, nullptr, true), "10.5000");
    EXPECT_EQ(Quote(q, "Last", 0, nullptr, false), "10");
    q.Tick = {"+-.", 2};
    // Each tick character becomes one three-byte UTF-8 character: up arrow for "+", down arrow for
    // "-", bullet for ".". With the trend flag off the raw characters stay.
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
    // Same lookup as Entry, but over the fundamental table and with the trend flag on.
    auto text = [&](const char* name) {
        for (int i = 0; i < kFundamentalColumnCount; ++i) {
            if (std::string_view(FundamentalColumnTable[i].name) == name) {
                int state = 2;
                return GetFundamentalCellText(f, i, CellFormat{2, false, true}, state, TestPrice);
            }
        }
        // An unknown name must not give an empty string, or a misspelt "P/E" would pass the last
        // check below.
        return std::string("?");
    };
    // Four decimals although the format asks for two: this column does not follow the requested
    // precision. Beta does, and its zero is shown as a value because its state is set.
    EXPECT_EQ(text("Div Amt"), "0.1250");
    EXPECT_EQ(text("Beta"), "0.00");
    EXPECT_EQ(text("Ex Div Date"), "02/29");
    // One split field feeds two columns, the factor and its date.
    EXPECT_EQ(text("Split1 Ratio"), "0.50");
    EXPECT_EQ(text("Split1 Date"), "01/15/20");
    EXPECT_EQ(text("P/E"), "");
}

// The patterns are written straight into the text: every form must read as
// the same pattern through fmt did, edge values included.
TEST(CellTextTest, PatternsWriteWhatFmtWrites)
{
    // Negative zero must keep its sign, 0.125 lies halfway between two texts at two decimals, and
    // 1e300 needs over 300 digits, which a small fixed buffer would not hold.
    const double reals[] = {0.0, -0.0, 1.5, -1.5, 0.125, -0.0001, 123456789.987654321, 1e300, -1e-300,
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    for (const double d : reals) {
        for (const int precision : {0, 2, 4, 9}) {
            ColumnValue v;
            v.d = d;
            // The "*" takes its decimals from the precision argument. The patterns with a written
            // precision, ".4" and "8.2", must ignore that argument, so their expected text is the
            // same on each pass.
            EXPECT_EQ(FormatPattern("%0.*lf", v, kKindPrice, precision), fmt::format("{:.{}f}", d, precision)) << d;
            EXPECT_EQ(FormatPattern("%+0.*lf%%", v, kKindPrice, precision), fmt::format("{:+.{}f}%", d, precision))
                << d;
            EXPECT_EQ(FormatPattern("%0.4lf", v, kKindFixed4, precision), fmt::format("{:.4f}", d)) << d;
            EXPECT_EQ(FormatPattern("x%8.2fy", v, kKindPrice, precision), fmt::format("x{:>8.2f}y", d)) << d;
        }
    }
    const std::int32_t ints[] = {0, 7, -7, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()};
    for (const std::int32_t i : ints) {
        ColumnValue v;
        v.i = i;
        EXPECT_EQ(FormatPattern("%d min", v, kKindInt, 2), fmt::format("{} min", i));
        EXPECT_EQ(FormatPattern("%+d", v, kKindInt, 2), fmt::format("{:+}", i));
        // For a signed value "%u" shows the same 32 bits as unsigned: -7 becomes 4294967289.
        EXPECT_EQ(FormatPattern("%u", v, kKindInt, 2), fmt::format("{}", static_cast<std::uint32_t>(i)));
        EXPECT_EQ(FormatPattern("%-5d|", v, kKindInt, 2), fmt::format("{:<5}|", i));
    }
    ColumnValue big;
    big.u = 4000000000u;
    EXPECT_EQ(FormatPattern("%u", big, kKindUnsigned, 2), "4000000000");
    // The unsigned kind decides here, not the letter: read as signed, this value would come out as
    // -294967296.
    EXPECT_EQ(FormatPattern("%d", big, kKindUnsigned, 2), "4000000000");
    // Literal text, "%%", unknown conversions and a conversion cut off by the end.
    EXPECT_EQ(FormatPattern("a%%b%qc", big, kKindUnsigned, 2), "a%bc");
    EXPECT_EQ(FormatPattern("ab%0.", big, kKindUnsigned, 2), "ab");
    const std::string text = "KRNX";
    ColumnValue named;
    // Only the address is stored, so the string must outlive the value that points to it.
    named.text = &text;
    EXPECT_EQ(FormatPattern("[%s]", named, kKindText, 2), "[KRNX]");
}

// A price cell takes its sign and "%" from its pattern without writing the
// pattern out: the same texts as before for the signs a value can have.
TEST(CellTextTest, PriceCellsTakeSignAndPercentFromThePattern)
{
    struct Case {
        const char* column;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {"Change", 0.5, "+0.50"},   {"Change", -0.5, "-0.50"}, {"Change", 0.0, "0.00"},
        {"Change", -0.0, "-0.00"},  {"Last", 2.5, "2.50"},      {"Last", -2.5, "-2.50"},
        {"% OffAvgVol", 3.0, "+3.00%"}, {"% OffAvgVol", -3.0, "-3.00%"}, {"% OffAvgVol", 0.0, "0.00%"},
    };
    for (const Case& c : cases) {
        // The value goes into all three fields and the case's column picks one. The state is 3
        // even for negative values, so the sign in the text has to come from the number.
        sQuoteData q;
        q.Change = {c.value, 3};
        q.Last = {c.value, 3};
        q.PercentOffAverageVolume = {c.value, 3};
        EXPECT_EQ(Quote(q, c.column), c.text) << c.column << " " << c.value;
    }
}

} // namespace
} // namespace tw::watchlist::test
