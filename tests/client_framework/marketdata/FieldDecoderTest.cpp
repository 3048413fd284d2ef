/*
 * Checks how comma-separated feed lines become quote, fundamental and regional records, and how
 * the number readers treat odd input. Most tests build a line from field positions and texts,
 * decode it through a descriptor table and compare values and change codes. The record passed to a
 * decode holds the previous values, so tests of several steps feed each result into the next call.
 * Two tests decode with a plan made from an altered table, in which fields of type 7 are passed
 * over. The last test calls the readers directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "tests/client_framework/marketdata/L1Fakes.h"
#include "client_framework/marketdata/FeedNumbers.h"

namespace tw::marketdata::test {
namespace {

// Shared by the decodes here to turn ids into names, such as listed market 12 into NYSE.
FakeNames g_names;

// The record is taken by value and returned, so a caller that passes the last result back gets
// change codes against it, while the default starts with no earlier values.
sQuoteData DecodeQuote(const std::map<int, std::string>& fields, sQuoteData quote = {})
{
    DecodeFields(QuoteLine('Q', fields), QuoteFieldDescriptors, kQuoteFieldCount, quote, g_names);
    return quote;
}

TEST(FieldDecoderTest, TablesMatchTheSelectedFieldList)
{
    std::string names = kWatchlistUpdateFields;
    // 69 names have 68 commas between them. The last character must be a letter, as a comma at the
    // end would count as one more field.
    EXPECT_EQ(std::count(names.begin(), names.end(), ',') + 1, 69);
    EXPECT_EQ(names.find(" ,"), std::string::npos);
    EXPECT_EQ(names.back(), 'r');
}

TEST(FieldDecoderTest, ExchangeIdIsHexadecimal)
{
    const sQuoteData q = DecodeQuote({{kSymbol, "ABC"}, {kExchangeID, "5A"}});
    // 5A is 5 * 16 + 10 = 90. A first value has nothing to be compared with and gets kSame.
    EXPECT_EQ(q.ExchangeID.value, 90);
    EXPECT_EQ(q.ExchangeID.code, kSame);
    EXPECT_EQ(q.Symbol.value, "ABC");
}

TEST(FieldDecoderTest, ChangeCodesFollowTheChangeRule)
{
    struct Step {
        const char* bid;
        double value;
        int code;
    };
    // Each row is compared with the one before: 10.4 after 10.5 is lower (1), 10.4 again is the
    // same (2). The empty field clears the value and its code, so 10.6 after it counts as a first
    // value (2) and not as a rise; 10.7 is then higher (3).
    const Step steps[] = {{"10.5", 10.5, 2}, {"10.4", 10.4, 1}, {"10.4", 10.4, 2}, {"", 0.0, 0}, {"10.6", 10.6, 2},
                          {"10.7", 10.7, 3}};
    sQuoteData q;
    for (const Step& step : steps) {
        q = DecodeQuote({{kBid, step.bid}}, q);
        EXPECT_DOUBLE_EQ(q.Bid.value, step.value) << step.bid;
        EXPECT_EQ(q.Bid.code, step.code) << step.bid;
    }
}

TEST(FieldDecoderTest, PercentsScaleAndUnsignedCompareUnsigned)
{
    sQuoteData q = DecodeQuote({{kPercentChange, "0.0123"}, {kTotalVolume, "1200"}});
    // The feed sends a fraction and the record keeps percent: 0.0123 * 100 = 1.23.
    EXPECT_DOUBLE_EQ(q.PercentChange.value, 1.23);
    q = DecodeQuote({{kTotalVolume, "1500"}}, q);
    EXPECT_EQ(q.TotalVolume.value, 1500u);
    EXPECT_EQ(q.TotalVolume.code, kHigher);
}

TEST(FieldDecoderTest, DatesCompleteTheYearAndRejectImpossibleDays)
{
    struct Case {
        const char* text;
        const char* shown;
    };
    // Two-digit years up to 49 belong to 2000 and those from 50 to 1900. A date without slashes, a
    // day the month lacks and a month too large for an int all become an invalid date.
    const Case cases[] = {
        {"3/15/24", "2024-03-15"}, {"3/15/99", "1999-03-15"},   {"3/15/2024", "2024-03-15"},
        {"3/15/49", "2049-03-15"}, {"3/15/50", "1950-03-15"},   {"20240315", "Invalid DateTime"},
        {"2/30/24", "Invalid DateTime"}, {"99999999999/1/1", "Invalid DateTime"},
    };
    for (const Case& c : cases) {
        const sQuoteData q = DecodeQuote({{kSettlementDate, c.text}});
        EXPECT_EQ(q.SettlementDate.value.Format("%Y-%m-%d"), c.shown) << c.text;
        // An invalid date still counts as a received value, so its code is kSame and not kNoValue.
        EXPECT_EQ(q.SettlementDate.code, kSame) << c.text;
    }
}

TEST(FieldDecoderTest, FundamentalFields)
{
    std::string line = "F,ABC,";
    // These texts follow the symbol, so fields[k] lands on entry k + 1 of the descriptor table.
    std::vector<std::string> fields(56);
    // This date has no year and gets 1980, a leap year, so 29 February is valid.
    fields[11] = "2/29";           // Ex-dividend Date
    fields[15] = "13";             // Fiscal Year End
    // Month 13 spoils only the date: the ratio 0.5 is kept, while the date stays empty and the
    // code is kNoValue.
    fields[26] = "0.5 13/1/2020";  // Split Factor 1
    fields[27] = "2 1/15/2020";    // Split Factor 2
    fields[32] = "1";              // Security Type
    fields[33] = "12";             // Listed Market
    fields[55] = "3";              // Security SubType
    for (const std::string& f : fields) {
        // The last field gets its comma too, because a field without a closing comma is not
        // decoded.
        line += f + ",";
    }
    sFundamentalData f;
    DecodeFields(line, FundamentalFieldDescriptors, kFundamentalFieldCount, f, g_names);
    EXPECT_EQ(f.Symbol.value, "ABC");
    EXPECT_EQ(f.ExDividendDate.value.Format("%Y-%m-%d"), "1980-02-29");
    EXPECT_EQ(f.FiscalYearEnd.value, "Invalid");
    EXPECT_DOUBLE_EQ(f.SplitFactor1.ratio, 0.5);
    EXPECT_EQ(f.SplitFactor1.date, OleDate::Empty());
    EXPECT_EQ(f.SplitFactor1.code, kNoValue);
    EXPECT_EQ(f.SplitFactor2.date.Format("%m/%d/%y"), "01/15/20");
    EXPECT_EQ(f.SplitFactor2.code, kSame);
    EXPECT_EQ(f.SecurityType.name.value, "Common Stock");
    EXPECT_EQ(f.ListedMarket.name.value, "NYSE");
    EXPECT_EQ(f.SecuritySubType.name.value, "Exchange Traded Fund");

    for (const auto& [text, month] : std::vector<std::pair<const char*, const char*>>{
             {"12", "December"}, {"0", "Invalid"}, {"1", "January"}}) {
        // Fifteen commas make fifteen empty fields after the symbol, which puts the text in the
        // place of fields[15] above. The record is reused, so each month must replace the last
        // one.
        std::string l = "F,ABC," + std::string(15, ',') + text + ",";
        DecodeFields(l, FundamentalFieldDescriptors, kFundamentalFieldCount, f, g_names);
        EXPECT_EQ(f.FiscalYearEnd.value, month) << text;
    }
}

TEST(FieldDecoderTest, RegionalTimesCarryTheirQualifier)
{
    struct Case {
        const char* text;
        char qualifier;
        const char* time;
    };
    // The qualifier letter may stand before or after the time and is t when there is none. Missing
    // seconds read as zero, and a fraction of a second is dropped.
    const Case cases[] = {{"09:30:05b", 'b', "09:30:05"}, {"09:30", 't', "09:30:00"}, {"a10:15:30", 'a', "10:15:30"},
                          {"09:30:05.123456", 't', "09:30:05"}};
    for (const Case& c : cases) {
        sRegQuoteData row;
        // The time is the fifth field, after the symbol, an empty field, 10.5 and 100.
        const std::string line = std::string("R,ABC,,10.5,100,") + c.text + ",";
        DecodeFields(line, RegionalFieldDescriptors, kRegionalFieldCount, row, g_names);
        EXPECT_EQ(row.BidTime.qualifier, c.qualifier) << c.text;
        EXPECT_EQ(row.BidTime.value.Format("%H:%M:%S"), c.time) << c.text;
        EXPECT_EQ(row.BidTime.value.Format("%Y-%m-%d"), "1980-01-01") << c.text;
    }
}

TEST(FieldDecoderTest, TickTrendKeepsTheTenNewestSigns)
{
    sQuoteData q;
    // The newest sign goes in at the left: 173 adds a plus, 175 a minus, and 183 further down a
    // dot.
    const std::pair<const char*, const char*> steps[] = {{"173", "+"}, {"175", "-+"}, {"175", "--+"}};
    for (const auto& [tick, text] : steps) {
        q = DecodeQuote({{kTick, tick}}, q);
        EXPECT_EQ(q.Tick.value, text);
    }
    EXPECT_EQ(q.Tick.code, kLower);
    // Eight dots before "--+" would make eleven signs, so the oldest, the plus, drops off the
    // right end.
    for (int i = 0; i < 8; ++i) {
        q = DecodeQuote({{kTick, "183"}}, q);
    }
    EXPECT_EQ(q.Tick.value, "........--");
    // An unknown tick number leaves the trend text as it is but sets the code to kNoValue.
    q = DecodeQuote({{kTick, "999"}}, q);
    EXPECT_EQ(q.Tick.value, "........--");
    EXPECT_EQ(q.Tick.code, kNoValue);
    q = DecodeQuote({{kTick, ""}}, q); // an empty tick leaves text and code alone
    EXPECT_EQ(q.Tick.value, "........--");
}

TEST(FieldDecoderTest, RegionNamesAndUnterminatedFields)
{
    sQuoteData q = DecodeQuote({{kAvailableRegions, "7-11"}});
    EXPECT_EQ(q.AvailableRegions.ids.value, "7-11");
    EXPECT_EQ(q.AvailableRegions.names.value, "A-B");

    sQuoteData r;
    // 5A has no comma after it and may be cut short, so it is not decoded, although the symbol
    // before it is. In the next line the symbol itself is the unfinished field.
    DecodeFields("Q,ABC,5A", QuoteFieldDescriptors, kQuoteFieldCount, r, g_names);
    EXPECT_EQ(r.Symbol.value, "ABC");
    EXPECT_EQ(r.ExchangeID.code, kNoValue);
    sQuoteData s;
    DecodeFields("Q,ABC", QuoteFieldDescriptors, kQuoteFieldCount, s, g_names);
    EXPECT_EQ(s.Symbol.code, kNoValue);
}

TEST(FieldDecoderTest, NotFoundTradeMarksTheRecord)
{
    // The text is recognised whatever its letter case, and the record stores it in one fixed
    // spelling. Last keeps 0.
    const sQuoteData q = DecodeQuote({{kSymbol, "ZZZ"}, {kLast, "not FOUND"}});
    EXPECT_EQ(q.notFound.value, "Not Found");
    EXPECT_DOUBLE_EQ(q.Last.value, 0.0);
}

// Numbers in the plain form [-]digits[.digits] are read straight in the
// decoding loop; these rows sit on both sides of where that reading hands
// over to the full readers, and must come out the same either way.
TEST(FieldDecoderTest, PlainNumbersReadAsTheFullReadersDo)
{
    struct Price {
        const char* text;
        double value;
    };
    const Price prices[] = {
        {"246.95", 246.95},
        {"-0.755468", -0.755468},
        {"0", 0.0},
        {"007.50", 7.5},
        {"9007199254740992", 9007199254740992.0},  // 2^53: the last whole number read directly
        {"9007199254740993", 9007199254740993.0},  // above: the full reader rounds it
        {"900719925474099.3", 900719925474099.3},
        {"1234567890123456789", 1234567890123456789.0},   // 19 digits
        {"12345678901234567890", 12345678901234567890.0}, // 20 digits
        {"0.0000000000000000001", 1e-19},
        {"0.00000000000000000001", 1e-20},
        {"1.", 1.0},
        {".5", 0.5},
        {"-.5", -0.5},
        {"+5", 5.0},
        {" 5 ", 5.0},
        {"5x", 5.0},
        {"1e3", 1000.0},
        {"--5", 0.0},
        {"-", 0.0},
        {"1e999", 0.0},
    };
    for (const Price& p : prices) {
        // The same text goes through a plain price and a percent field, so both are held against
        // the full reader.
        const sQuoteData q = DecodeQuote({{kBid, p.text}, {kPercentChange, p.text}});
        EXPECT_EQ(q.Bid.value, p.value) << p.text;
        // Compared exactly and not with a tolerance, so a difference in the last bit between the
        // two ways of reading fails the test.
        EXPECT_EQ(q.Bid.value, ReadDouble(TrimSpace(p.text))) << p.text;
        EXPECT_EQ(q.PercentChange.value, ReadDouble(TrimSpace(p.text)) * 100.0) << p.text;
        EXPECT_EQ(q.Bid.code, kSame) << p.text;
    }
    const sQuoteData negativeZero = DecodeQuote({{kBid, "-0.00"}});
    // -0.0 == 0.0 is true, so a comparison of values could not show a lost sign; the sign bit can.
    EXPECT_TRUE(std::signbit(negativeZero.Bid.value));

    struct Whole {
        const char* text;
        // Wide enough for both INT_MIN and UINT_MAX, so one struct serves the signed sizes and the
        // unsigned volumes.
        std::int64_t value;
    };
    // Nine and ten digits are both read exactly, while values beyond int stop at its limits. A
    // fraction is cut off, so 12.5 gives 12.
    const Whole sizes[] = {{"999999999", 999999999}, {"1000000000", 1000000000}, {"99999999999", INT_MAX},
                           {"-99999999999", INT_MIN}, {"-5", -5},                {"-0", 0},
                           {"12.5", 12},              {"+7", 7},                 {" 7", 7}};
    for (const Whole& w : sizes) {
        EXPECT_EQ(DecodeQuote({{kBidSize, w.text}}).BidSize.value, w.value) << w.text;
    }
    // 4294967296 is one more than UINT_MAX and stays at the limit, as does 2^64, which no 64-bit
    // integer holds. Negative volumes become 0.
    const Whole volumes[] = {{"4294967295", UINT_MAX}, {"4294967296", UINT_MAX},           {"-5", 0},
                             {"-0", 0},                {"1234567890123456789", UINT_MAX}, {"18446744073709551616", UINT_MAX},
                             {"1200", 1200}};
    for (const Whole& w : volumes) {
        EXPECT_EQ(DecodeQuote({{kTotalVolume, w.text}}).TotalVolume.value, w.value) << w.text;
    }
}

TEST(FieldDecoderTest, PlainDatesReadAsTheFullRulesDo)
{
    struct Case {
        const char* text;
        const char* shown;
    };
    // A missing or empty year reads as 2000, and 0003 is treated like 3, giving 2003. Text after
    // the year is ignored, but a month or day of three digits or a year of five makes the date
    // invalid.
    const Case cases[] = {
        {"12/15/2026", "2026-12-15"}, {"1/2/3", "2003-01-02"},           {"01/02/0003", "2003-01-02"},
        {"1/2/", "2000-01-02"},       {"1/2", "2000-01-02"},             {"1/ 2/3", "2003-01-02"},
        {"1/2/3x", "2003-01-02"},     {"123/1/1", "Invalid DateTime"},   {"1/123/1", "Invalid DateTime"},
        {"1/1/12345", "Invalid DateTime"}, {"2/29/2023", "Invalid DateTime"}, {"2/29/24", "2024-02-29"},
        {"-1/1/1", "Invalid DateTime"},
    };
    for (const Case& c : cases) {
        const sQuoteData q = DecodeQuote({{kSettlementDate, c.text}});
        EXPECT_EQ(q.SettlementDate.value.Format("%Y-%m-%d"), c.shown) << c.text;
        EXPECT_EQ(q.SettlementDate.code, kSame) << c.text;
    }
    // A line repeating a date, and a second date after it, gives each its own value.
    std::map<int, std::string> fields{{kSettlementDate, "3/15/24"}};
    fields[55] = "3/15/24"; // Most Recent Trade Date
    fields[60] = "3/16/24"; // Extended Trade Date
    // Repeats the date of field 55 after a different one in field 60, so a date remembered from an
    // earlier field must not be given to the wrong one.
    fields[67] = "3/15/24"; // Last Date
    const sQuoteData q = DecodeQuote(fields);
    EXPECT_EQ(q.MostRecentTradeDate.value.Format("%Y-%m-%d"), "2024-03-15");
    EXPECT_EQ(q.ExtendedTradeDate.value.Format("%Y-%m-%d"), "2024-03-16");
    EXPECT_EQ(q.LastDate.value.Format("%Y-%m-%d"), "2024-03-15");
}

TEST(FieldDecoderTest, APlanPassesOverUnreadFieldsAndStopsAfterTheLastRead)
{
    // Symbol, High and Bid read; every other field passed over (type 7):
    // those between them and everything after Bid.
    std::vector<QuoteFieldDescriptor> table(QuoteFieldDescriptors, QuoteFieldDescriptors + kQuoteFieldCount);
    // The types are changed in a copy, so the shared descriptor table stays as the other tests
    // need it.
    for (int k = 0; k < kQuoteFieldCount; ++k) {
        if (k != kSymbol && k != kBid && k != kHigh) {
            table[static_cast<size_t>(k)].type = 7;
        }
    }
    const CFieldPlan<sQuoteData> plan(table.data(), kQuoteFieldCount);
    struct Case {
        std::string line;
        int limit;
        int count;      // the entries the decode went through
        double high;    // High after the decode (12 before)
        double bid;     // Bid after it (9 before)
    };
    const std::string full = QuoteLine('Q', {{kSymbol, "ABC"}, {kHigh, "13"}, {kBid, "10.5"}, {kAsk, "11"},
                                             {kLast, "10.75"}});
    // The count is the number of table entries gone through, so stopping after Bid gives kBid + 1.
    // In the third line six fields have their closing comma and the sixth is High, so 13 is read
    // and the final 6 is not. The fourth line closes only two fields.
    const Case cases[] = {
        {full, INT32_MAX, kBid + 1, 13.0, 10.5},  // nothing after Bid is even split
        {full, kBid, kBid, 13.0, 9.0},             // the limit ends it before Bid
        {"Q,ABC,1,2,3,4,13,6", INT32_MAX, 6, 13.0, 9.0}, // the line ends among passed fields
        {"Q,ABC,1,2", INT32_MAX, 2, 12.0, 9.0},   // ... before High
    };
    for (const Case& c : cases) {
        sQuoteData quote;
        // The starting values differ from those in the full line, so a field that was wrongly
        // written, or wrongly left alone, shows up.
        quote.High.value = 12.0;
        quote.Bid.value = 9.0;
        quote.Ask.value = 1.0;
        quote.Last.value = 2.0;
        EXPECT_EQ(plan.Decode(c.line, quote, g_names, c.limit), c.count) << c.line;
        EXPECT_EQ(quote.Symbol.value, "ABC") << c.line;
        EXPECT_DOUBLE_EQ(quote.High.value, c.high) << c.line;
        EXPECT_DOUBLE_EQ(quote.Bid.value, c.bid) << c.line;
        EXPECT_DOUBLE_EQ(quote.Ask.value, 1.0) << c.line; // passed over: untouched
        EXPECT_DOUBLE_EQ(quote.Last.value, 2.0) << c.line;
    }
}

TEST(FieldDecoderTest, ALongRunOfPassedFieldsEndsWhereItsCommasDo)
{
    // Symbol and Last read, the 62 fields between them passed over in one
    // run; the passed fields' texts have every length from 0 to 20, so that
    // their commas fall on every place of the bytes looked at together. The
    // line is cut at every length: the decode goes through the fields whose
    // comma the cut line still has, and Last is read only when its own is there.
    std::vector<QuoteFieldDescriptor> table(QuoteFieldDescriptors, QuoteFieldDescriptors + kQuoteFieldCount);
    for (int k = 0; k < kQuoteFieldCount; ++k) {
        if (k != kSymbol && k != kLast) {
            table[static_cast<size_t>(k)].type = 7;
        }
    }
    const CFieldPlan<sQuoteData> plan(table.data(), kQuoteFieldCount);
    std::string line = "Q,ABC,";
    for (int k = kSymbol + 1; k < kLast; ++k) {
        // 5 and 21 share no factor, so any 21 fields in a row take each length from 0 to 20 once:
        // 5, 10, 15, 20, 4 and so on.
        line += std::string(static_cast<size_t>((k * 5) % 21), k % 2 == 0 ? 'x' : '9') + ",";
    }
    line += "10.75,";
    // The shortest cut keeps the two characters "Q,", which the count below skips, so the comma
    // after the message type is not taken for the end of a field.
    for (size_t cut = 2; cut <= line.size(); ++cut) {
        const std::string_view part(line.data(), cut);
        const int commas = static_cast<int>(std::count(part.begin() + 2, part.end(), ','));
        sQuoteData quote;
        quote.Last.value = 2.0;
        quote.Ask.value = 1.0;
        EXPECT_EQ(plan.Decode(part, quote, g_names), std::min(commas, kLast + 1)) << cut;
        // Last has its closing comma only in the uncut line, so every shorter cut must leave the
        // 2.0 set above.
        EXPECT_DOUBLE_EQ(quote.Last.value, commas > kLast ? 10.75 : 2.0) << cut;
        EXPECT_DOUBLE_EQ(quote.Ask.value, 1.0) << cut; // passed over: untouched
        // The symbol too waits for its comma: "Q,ABC" leaves it empty and "Q,ABC," sets it.
        EXPECT_EQ(quote.Symbol.value, commas > 0 ? "ABC" : "") << cut;
    }
}

TEST(FeedNumbersTest, ReadersSaturateInsteadOfOverflowing)
{
    // Whole numbers out of range stop at the nearest limit of their type, and a negative text read
    // as unsigned gives 0. Reading ends at the first character that does not fit, so "  42abc" is
    // 42.
    EXPECT_EQ(ReadInt("99999999999999999999"), INT_MAX);
    EXPECT_EQ(ReadInt("-99999999999999999999"), INT_MIN);
    EXPECT_EQ(ReadInt("  42abc"), 42);
    EXPECT_EQ(ReadHexInt("FFFFFFFFFFFF"), INT_MAX);
    EXPECT_EQ(ReadHexInt("0x1f"), 31);
    EXPECT_EQ(ReadUnsigned("99999999999"), UINT_MAX);
    EXPECT_EQ(ReadUnsigned("-5"), 0u);
    // A price has no such limit to stop at: a number too large for a double and the text nan both
    // read as 0, so neither infinity nor NaN gets into a record.
    EXPECT_DOUBLE_EQ(ReadDouble("1e999"), 0.0);
    EXPECT_DOUBLE_EQ(ReadDouble("nan"), 0.0);
    EXPECT_DOUBLE_EQ(ReadDouble(" -10.25x"), -10.25);
    EXPECT_DOUBLE_EQ(ReadDouble("+.5"), 0.5);
}

} // namespace
} // namespace tw::marketdata::test
