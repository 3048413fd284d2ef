// What the protocol versions 4.9 to 6.1 change: value formats, default
// selections, refused requests and the older system lines.
#include "tests/twconnect_exe/client_services/Level1Harness.h"

#include "twconnect_exe/client_services/QuoteClient49.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

using namespace l1test;
using Lines = std::vector<std::string>;

namespace {

// The returned pointer has the type of the current client, so FormatMarketValue is reached through
// the same interface whichever protocol is asked for. A version string that matches none of the
// tests falls through to the 4.9 client, so a new version needs its own line here; without one its
// cases would be checked against 4.9 texts.
std::unique_ptr<tw::CQuoteClientCurrent> Make(const std::string& version)
{
    using namespace tw;
    if (version == "6.2") return std::make_unique<CQuoteClientCurrent>(nullptr);
    if (version == "6.1") return std::make_unique<CQuoteClient61>(nullptr);
    if (version == "6.0") return std::make_unique<CQuoteClient60>(nullptr);
    if (version == "5.2") return std::make_unique<CQuoteClient52>(nullptr);
    if (version == "5.1") return std::make_unique<CQuoteClient51>(nullptr);
    if (version == "5.0") return std::make_unique<CQuoteClient50>(nullptr);
    return std::make_unique<CQuoteClient49>(nullptr);
}

} // namespace

TEST(QuoteClientVersions, MarketValueFormats)
{
    // A setter writes one value into the record it is handed and returns the address of the field
    // it wrote. That pointer refers to memory inside the record, so it may be used only while that
    // record lives.
    struct Case {
        const char* name;
        std::function<const tw::CBaseField*(tw::sSymbolMarketData&)> set;
        std::vector<std::pair<std::string, std::string>> expected; // version -> text
    };
    // The list for a case names only the versions where the text is worth pinning down; a version
    // that is absent is simply not checked for that value. Each expected text includes the comma
    // that ends the column, so an empty column is a lone comma.
    const std::vector<Case> cases = {
        {"price with the symbol's precision",
         [](tw::sSymbolMarketData& m) { m.Bid.Price.Set(12.5); return &m.Bid.Price; },
         {{"6.2", "12.50,"}, {"5.1", "12.50,"}, {"4.9", "12.50,"}}},
        {"market capitalization below one",
         [](tw::sSymbolMarketData& m) { m.MarketCapitalization.Set(0.4); return &m.MarketCapitalization; },
         {{"6.2", "0,"}}},
        {"market capitalization rounded",
         [](tw::sSymbolMarketData& m) { m.MarketCapitalization.Set(1234.6); return &m.MarketCapitalization; },
         {{"6.2", "1235,"}}},
        {"market open", [](tw::sSymbolMarketData& m) { m.MarketOpen.Set('C'); return &m.MarketOpen; },
         {{"6.2", "0,"}}},
        {"time out of range",
         [](tw::sSymbolMarketData& m) {
             // Hour 25 is outside the day. The current version leaves the column empty, while the
             // older ones print nines in the width of their own time format: six fraction digits
             // in 6.1, three in 5.1 and none in 4.9.
             m.Bid.Time.Set(tw::CTWTimeSubsecond(25, 0, 0, 0));
             return &m.Bid.Time;
         },
         {{"6.2", ","}, {"6.1", "99:99:99.000000,"}, {"5.1", "99:99:99.000,"}, {"4.9", "99:99:99,"}}},
        {"time", [](tw::sSymbolMarketData& m) {
             // The same instant loses precision as the version goes down: 123456 microseconds
             // print as .123456 in 6.2 and 5.2, as .123 in 5.1, and not at all in 4.9.
             m.Bid.Time.Set(tw::CTWTimeSubsecond(9, 30, 1, 123456));
             return &m.Bid.Time;
         },
         {{"6.2", "09:30:01.123456,"}, {"5.2", "09:30:01.123456,"}, {"5.1", "09:30:01.123,"}, {"4.9", "09:30:01,"}}},
        {"derived change",
         [](tw::sSymbolMarketData& m) {
             // The derived mark matters to the older format. With a record precision of 2, the
             // current version prints 1.50 in full, whereas 5.1 drops the trailing zero and prints
             // 1.5.
             m.Change.Set(1.5);
             m.Change.SetDerived(true);
             return &m.Change;
         },
         {{"6.2", "1.50,"}, {"5.1", "1.5,"}}},
        {"message contents", [](tw::sSymbolMarketData& m) { m.MessageContents.Set("vCb"); return &m.MessageContents; },
         {{"6.2", "vCb,"}, {"5.1", "Cb,"}}},
        {"strike", [](tw::sSymbolMarketData& m) {
             // The strike has its own number of decimals, set here to 3 while the record's
             // precision is 2, so 42.5 must come out as 42.500 in 5.1. The current version leaves
             // the column empty although the field holds a value.
             m.StrikeDecimals.Set(3);
             m.Strike.Set(42.5);
             return &m.Strike;
         },
         {{"6.2", ","}, {"5.1", "42.500,"}}},
        {"no value", [](tw::sSymbolMarketData& m) { return &m.Ask.Price; }, {{"6.2", ","}}},
    };
    for (const Case& c : cases) {
        for (const auto& [version, text] : c.expected) {
            SCOPED_TRACE(std::string(c.name) + " in " + version);
            // Every version of every case gets a new record, so a value set for one case cannot
            // influence another. The precision is set before the setter runs, and the field
            // pointer stays valid until the record goes at the end of the round.
            auto record = std::make_unique<tw::sSymbolData>();
            record->MarketData.DecimalPrecision.Set(2);
            const tw::CBaseField* field = c.set(record->MarketData);
            auto client = Make(version);
            std::string out;
            char buffer[tw::level1_formats::kMarketBufferSize];
            client->FormatMarketValue(field, out, record->MarketData, buffer, sizeof buffer);
            EXPECT_EQ(out, text);
        }
    }
}

TEST(QuoteClientVersions, AValueTooLongForItsColumnLeavesItEmpty)
{
    // With 18 decimals, 1e300 needs 301 digits, a point and 18 more digits, 320 characters before
    // the comma. The column must then be empty; a number cut off at the buffer's end would look
    // like a valid but wrong price.
    auto record = std::make_unique<tw::sSymbolData>();
    record->MarketData.DecimalPrecision.Set(18);
    record->MarketData.Bid.Price.Set(1e300);
    auto client = Make("6.2");
    std::string out;
    char buffer[tw::level1_formats::kMarketBufferSize];
    client->FormatMarketValue(&record->MarketData.Bid.Price, out, record->MarketData, buffer, sizeof buffer);
    EXPECT_EQ(out, ",");
}

// The current version's column texts against the printf formats they stand
// for, over values where rounding, signs and widths go wrong most easily.
TEST(QuoteClientVersions, MarketValuesMatchTheirPrintfFormats)
{
    // The reference text is made by the C library. 400 characters hold the longest value used
    // below: the largest double has 309 digits before the point, which with the point and 18
    // decimals makes 328.
    auto printed = [](const char* format, auto... values) {
        char text[400];
        std::snprintf(text, sizeof text, format, values...);
        return std::string(text) + ",";
    };
    // A new client and an empty output string for every call keep these comparisons independent of
    // earlier texts. Writing over an existing text is covered by
    // ColumnsRewrittenInPlaceMatchFreshOnes.
    auto formatted = [](tw::sSymbolData& record, const tw::CBaseField& field) {
        tw::CQuoteClientCurrent client(nullptr);
        std::string out;
        char buffer[tw::level1_formats::kMarketBufferSize];
        client.FormatMarketValue(&field, out, record.MarketData, buffer, sizeof buffer);
        return out;
    };
    // 0.5, 1.5, 2.5, 0.125 and 0.375 are exact in binary, so at the right precision they are true
    // ties and go to the even digit: 2.5 prints as 2 and 0.125 as 0.12. 1.005 and 2.675 are stored
    // slightly below their decimal spelling and so print as 1.00 and 2.67. The rest cover negative
    // zero, very large values, infinity and NaN.
    const double doubles[] = {0.0, -0.0, 0.5, 1.5, 2.5, 0.125, 0.375, 1.005, 2.675, -1.005, 123456.789, -42.4242,
                              1e-7, 0.045, 99999999.995, 3.0e15, 1.0e20, 1.7976931348623157e308,
                              std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    for (double value : doubles) {
        SCOPED_TRACE(value);
        auto record = std::make_unique<tw::sSymbolData>();
        auto& m = record->MarketData;
        for (int digits : {0, 1, 2, 4, 6, 18}) {
            m.DecimalPrecision.Set(static_cast<uint8_t>(digits));
            m.LastTrade.Price.Set(value);
            const std::string expected = printed("%.*lf", digits, value);
            // The size counts the comma, so texts of up to 197 characters and their comma are
            // expected in full and longer ones give an empty column. 1e20 with 18 decimals takes
            // 40 characters and is shown, while the largest double, with its 309 digits, is not.
            EXPECT_EQ(formatted(*record, m.LastTrade.Price), expected.size() < 199 ? expected : ",") << digits;
        }
        m.PercentChange.Set(value);
        const std::string six = printed("%lf", value);
        EXPECT_EQ(formatted(*record, m.PercentChange), six.size() < 199 ? six : ",");
        m.PriceEarningsRatio.Set(value);
        const std::string two = printed("%.2lf", value);
        EXPECT_EQ(formatted(*record, m.PriceEarningsRatio), two.size() < 199 ? two : ",");
    }
    // Dates are numbers whose decimal digits read year, month, day, and the expected text only
    // splits them without checking the calendar. 65535 gives 55/35/0006, and 4294967295 gives
    // 72/95/429496, because the year's width of four is a minimum. The two identifiers are one
    // byte wide, so 65535 is narrowed to 255, shown as 255 for the market center and as FF for the
    // exchange.
    for (uint32_t value : {0u, 7u, 100u, 65535u, 4294967295u}) {
        auto record = std::make_unique<tw::sSymbolData>();
        auto& m = record->MarketData;
        m.LastTrade.Size.Set(value);
        EXPECT_EQ(formatted(*record, m.LastTrade.Size), printed("%lu", static_cast<unsigned long>(value)));
        m.LastTrade.Date.Set(value);
        EXPECT_EQ(formatted(*record, m.LastTrade.Date),
                  printed("%02d/%02d/%04d", static_cast<int>(value / 100 % 100), static_cast<int>(value % 100),
                          static_cast<int>(value / 10000)));
        m.LastTrade.MarketCenter.Set(static_cast<uint8_t>(value));
        EXPECT_EQ(formatted(*record, m.LastTrade.MarketCenter), printed("%u", static_cast<unsigned>(value & 0xFF)));
        m.ExchangeId.Set(static_cast<uint8_t>(value));
        EXPECT_EQ(formatted(*record, m.ExchangeId), printed("%X", static_cast<unsigned>(value & 0xFF)));
    }
    auto record = std::make_unique<tw::sSymbolData>();
    record->MarketData.LastTrade.Time.Set(tw::CTWTimeSubsecond(23, 59, 7, 999999));
    EXPECT_EQ(formatted(*record, record->MarketData.LastTrade.Time), "23:59:07.999999,");
    // Five microseconds must be padded on the left to .000005; without the leading zeros the
    // fraction would read as half a second.
    record->MarketData.LastTrade.Time.Set(tw::CTWTimeSubsecond(0, 0, 0, 5));
    EXPECT_EQ(formatted(*record, record->MarketData.LastTrade.Time), "00:00:00.000005,");
}

// The same for the fundamental texts: each format of the current version
// against the printf format it stands for (a text longer than the line
// buffer leaves the column empty).
TEST(QuoteClientVersions, FundamentalValuesMatchTheirPrintfFormats)
{
    // snprintf returns the length the whole text would need, without the terminating NUL, even
    // when it had to cut it. Testing that length is what separates a complete text from a
    // truncated one.
    auto printed = [](const char* format, auto... values) {
        char text[1024];
        const int n = std::snprintf(text, sizeof text, format, values...);
        return n >= 0 && static_cast<size_t>(n) + 1 < sizeof text ? std::string(text) + "," : std::string(",");
    };
    auto formatted = [](tw::sSymbolData& record, const tw::CBaseField& field) {
        tw::CQuoteClientCurrent client(nullptr);
        // The output starts with a long text, so a formatter that appended to it, or left part of
        // it standing behind a shorter value, would fail every comparison.
        std::string out = "a text longer than any short column,";
        client.FormatFundamentalValue(&field, out, record.FundamentalData);
        return out;
    };
    const double doubles[] = {0.0, -0.0, 0.05, 0.5, 1.5, 2.5, 0.125, 0.375, 1.005, 2.675, -1.005, 0.0005,
                              123456.789, -42.4242, 1e-7, 99999999.995, 3.0e15, 1.0e20, 1.7976931348623157e308,
                              std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    for (double value : doubles) {
        SCOPED_TRACE(value);
        auto record = std::make_unique<tw::sSymbolData>();
        auto& f = record->FundamentalData;
        // At most 18 decimals are shown: 10 stays 10 and 200 becomes 18. Where char is signed, 200
        // is stored in Precision as -56, and the expected result is still 18 decimals, not a
        // negative precision. The strike price follows its own StrikeDecimals, so both limits are
        // checked.
        for (int digits : {0, 2, 4, 9, 10, 18, 200}) {
            f.Precision.Set(static_cast<char>(digits));
            f.DividendYield.Set(value);
            const int shown = std::min(digits, 18);
            EXPECT_EQ(formatted(*record, f.DividendYield), printed("%.*lf", shown, value)) << digits;
            f.StrikeDecimals.Set(static_cast<uint8_t>(digits));
            f.StrikePrice.Set(value);
            EXPECT_EQ(formatted(*record, f.StrikePrice), printed("%.*lf", shown, value)) << digits;
        }
        // Precision still holds the last value of the loop above, so these comparisons also show
        // that the three fields ignore it: they have one, two and three decimals whatever the
        // record says.
        f.PE.Set(value);
        EXPECT_EQ(formatted(*record, f.PE), printed("%.1lf", value));
        f.CurrentYearEps.Set(value);
        EXPECT_EQ(formatted(*record, f.CurrentYearEps), printed("%.2lf", value));
        f.PercentHeldByInstitutions.Set(value);
        EXPECT_EQ(formatted(*record, f.PercentHeldByInstitutions), printed("%.3lf", value));
    }
    // The larger numbers also serve as bytes by keeping their low eight bits. 256 and 100000000
    // both end in a zero byte, so together with 0 they reach the empty MessageId column three
    // times, and 65535 becomes 255. As dates, 20261216 gives 12/16/2026 and 100000000 gives
    // 00/00/10000.
    for (uint32_t value : {0u, 7u, 12u, 100u, 255u, 256u, 65535u, 20261216u, 99999999u, 100000000u, 4294967295u}) {
        SCOPED_TRACE(value);
        auto record = std::make_unique<tw::sSymbolData>();
        auto& f = record->FundamentalData;
        const auto byte = static_cast<uint8_t>(value);
        f.AverageVolume.Set(value);
        EXPECT_EQ(formatted(*record, f.AverageVolume), printed("%lu", static_cast<unsigned long>(value)));
        f.FiscalYearEnd.Set(value);
        EXPECT_EQ(formatted(*record, f.FiscalYearEnd), printed("%02u", value));
        f.PayDate.Set(value);
        EXPECT_EQ(formatted(*record, f.PayDate),
                  printed("%02d/%02d/%04d", static_cast<int>(value / 100 % 100), static_cast<int>(value % 100),
                          static_cast<int>(value / 10000)));
        f.SecurityType.Set(byte);
        EXPECT_EQ(formatted(*record, f.SecurityType), printed("%u", static_cast<unsigned>(byte)));
        f.ExchangeId.Set(byte);
        EXPECT_EQ(formatted(*record, f.ExchangeId), printed("%X", static_cast<unsigned>(byte)));
        // A NUL character ends the text: the column is empty.
        f.MessageId.Set(byte);
        EXPECT_EQ(formatted(*record, f.MessageId), byte == 0 ? "," : printed("%c", static_cast<char>(byte)));
    }
    auto record = std::make_unique<tw::sSymbolData>();
    auto& f = record->FundamentalData;
    // The flag becomes 1 for Y and 0 for N; any other character, here X, gives an empty column and
    // is not taken for a no.
    for (char c : {'Y', 'N', 'X'}) {
        f.OptionMultipleDeliverable.Set(c);
        EXPECT_EQ(formatted(*record, f.OptionMultipleDeliverable), c == 'Y' ? "1," : c == 'N' ? "0," : ",") << c;
    }
    // Session times are shown to the second, so the 123456 microseconds are dropped.
    f.SessionOpenTime.Set(tw::CTWTimeSubsecond(9, 5, 7, 123456));
    EXPECT_EQ(formatted(*record, f.SessionOpenTime), "09:05:07,");
    // A cleared time prints 255 in each part here. That differs from the market columns, where the
    // current version leaves a time that is out of range empty.
    tw::CTWTimeSubsecond cleared;
    cleared.Clear();
    f.SessionCloseTime.Set(cleared);
    EXPECT_EQ(formatted(*record, f.SessionCloseTime), "255:255:255,");
    f.CompanyName.Set("ACME CORP");
    EXPECT_EQ(formatted(*record, f.CompanyName), "ACME CORP,");
    EXPECT_EQ(formatted(*record, f.BalanceSheetDate), ",") << "no value";
}

// Prices are formatted through integers where that is exact; the printf
// format stays the reference for values near a rounding point (x.xx5 and
// its neighbours one unit in the last place away), for large values and
// for every precision the record can carry.
TEST(QuoteClientVersions, PricesMatchPrintfNearRoundingPoints)
{
    auto record = std::make_unique<tw::sSymbolData>();
    auto& m = record->MarketData;
    tw::CQuoteClientCurrent client(nullptr);
    std::string out;
    char buffer[tw::level1_formats::kMarketBufferSize];
    // The fixed seed makes every run test the same values, so a failure can be repeated. The
    // unsigned arithmetic wraps by definition, and the shift discards the low bits, which are the
    // least random ones in a generator of this kind.
    uint64_t state = 12345;
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 11;
    };
    for (int digits = 0; digits <= 12; ++digits) {
        m.DecimalPrecision.Set(static_cast<uint8_t>(digits));
        for (int i = 0; i < 3000; ++i) {
            // A multiple of half a unit of the last shown digit, then nudged
            // by a few units in the last place of the double.
            const double unit = std::pow(10.0, -digits) / 2;
            // For two digits the unit is 0.005, so a draw of 201 gives 1.005, a rounding point,
            // and a draw of 200 gives 1.000. Odd multiples lie halfway between two printable
            // values; even ones are printable themselves.
            double value = static_cast<double>(next() % 400000000) * unit;
            // One value in three stays as computed, one moves to the next double above and one to
            // the next below. The steps of 3, 5 and 7 share no factor, so over 105 rounds each
            // nudge meets every combination of sign and size.
            if (i % 3 == 1) {
                value = std::nextafter(value, 1e300);
            } else if (i % 3 == 2) {
                value = std::nextafter(value, -1e300);
            }
            if (i % 5 == 0) {
                value = -value;
            }
            if (i % 7 == 0) {
                value *= 1e6; // past the integer path's range for the larger precisions
            }
            m.LastTrade.Price.Set(value);
            client.FormatMarketValue(&m.LastTrade.Price, out, m, buffer, sizeof buffer);
            char expected[400];
            std::snprintf(expected, sizeof expected, "%.*lf,", digits, value);
            // The assertion ends the test at the first difference, as a single mistake in rounding
            // could otherwise report thousands of the 39000 values. The digits and the value in
            // the message are enough to repeat the case alone.
            ASSERT_EQ(out, expected) << "digits " << digits << " value " << value;
        }
    }
}

// A column's text is rewritten in place over the one it held (mostly the
// same field's previous value): each value in turn, over texts shorter,
// as long and longer, gives what it gives in a fresh text, and a record's
// own field formats as the same value held in a field of no record.
TEST(QuoteClientVersions, ColumnsRewrittenInPlaceMatchFreshOnes)
{
    using Setter = std::function<const tw::CBaseField*(tw::sSymbolMarketData&)>;
    // The setter takes the record as an argument and does not hold on to one, so the same step can
    // fill two different records with equal values, which the last comparison of this test depends
    // on.
    struct Step {
        const char* name;
        Setter own;
    };
    // These helpers return a setter that runs later, after the helper's own parameters are gone,
    // so each value is captured by copy.
    auto price = [](double v) {
        return Setter([v](tw::sSymbolMarketData& m) { m.Bid.Price.Set(v); return &m.Bid.Price; });
    };
    auto time = [](uint8_t h, uint32_t micro) {
        return Setter([h, micro](tw::sSymbolMarketData& m) {
            m.Bid.Time.Set(tw::CTWTimeSubsecond(h, 30, 1, micro));
            return &m.Bid.Time;
        });
    };
    auto size = [](uint32_t v) {
        return Setter([v](tw::sSymbolMarketData& m) { m.Bid.Size.Set(v); return &m.Bid.Size; });
    };
    auto contents = [](std::string v) {
        return Setter([v](tw::sSymbolMarketData& m) { m.MessageContents.Set(v); return &m.MessageContents; });
    };
    auto center = [](uint8_t v) {
        return Setter([v](tw::sSymbolMarketData& m) { m.LastTrade.MarketCenter.Set(v); return &m.LastTrade.MarketCenter; });
    };
    // The order is part of the test, because each text is written over the one before it. Moving
    // or removing a step changes which lengths follow each other, such as an empty column before a
    // full time or 31 characters before 16.
    const std::vector<Step> steps = {
        {"time", time(9, 123456)},          // 16 characters with the comma
        {"another time", time(10, 5)},      // as long
        {"invalid time", time(25, 0)},      // empty
        {"time again", time(23, 999999)},   // longer than before
        {"short price", price(1.5)},
        {"long price", price(123456789.25)},
        {"price of 16", price(123456789012.5)}, // 15 characters and the comma
        {"shorter price", price(-0.01)},
        {"empty price", [](tw::sSymbolMarketData& m) { return &m.Bid.Price; }},
        {"large size", size(4294967295u)},
        {"small size", size(0)},
        {"centre", center(255)},
        {"small centre", center(7)},
        {"short text", contents("vCb")},
        {"long text", contents(std::string(30, 'b'))},
        {"text of 15", contents(std::string(15, 'a'))},
        {"empty text", contents("")},
        {"time last", time(0, 0)},
    };
    auto client = Make("6.2");
    char buffer[tw::level1_formats::kMarketBufferSize];
    // The whole sequence runs from an empty column, from a short price, and from 40 characters
    // with no comma, so the first step too is written over a shorter and a longer text.
    for (const std::string& start : {std::string(","), std::string("12.50,"), std::string(40, 'x')}) {
        std::string kept = start;
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.name) + " after " + kept);
            auto record = std::make_unique<tw::sSymbolData>();
            record->MarketData.DecimalPrecision.Set(2);
            const tw::CBaseField* field = step.own(record->MarketData);
            client->FormatMarketValue(field, kept, record->MarketData, buffer, sizeof buffer);
            std::string fresh;
            client->FormatMarketValue(field, fresh, record->MarketData, buffer, sizeof buffer);
            EXPECT_EQ(kept, fresh);
            // A NUL left inside the string by writing in place would make strlen stop early, even
            // though the string's own size looked right.
            EXPECT_EQ(std::strlen(kept.c_str()), kept.size());
            // The same value in a record part that is not the one formatted for.
            auto other = std::make_unique<tw::sSymbolData>();
            other->MarketData.DecimalPrecision.Set(2);
            std::string foreign;
            // Here the field lies in one record while the other is passed as the record being
            // formatted. The text must come from the field itself, so a shortcut based on a
            // field's place in the passed record has to notice that this one is outside it. Both
            // records have precision 2, so equal texts are expected.
            client->FormatMarketValue(step.own(other->MarketData), foreign, record->MarketData, buffer,
                                      sizeof buffer);
            EXPECT_EQ(foreign, fresh);
        }
    }
}

// The test framework makes a new fixture for each test, so every test starts with its own harness.
// The peers are locals of the test bodies and are therefore gone before the harness is.
class QuoteClientVersionLines : public ::testing::Test {
protected:
    Harness h;
};

TEST_F(QuoteClientVersionLines, Protocol49KeepsItsOldLines)
{
    Peer peer;
    h.Connect(peer); // never chooses a protocol
    h.Request(peer, "wABC\nwDEF\n");
    h.Vendor("F,5|XXXXXXXXABC r07 {9Acme Inc|)2}");
    h.Vendor("P,1|ABCf2,b1200");
    h.Vendor("U,1|ABCf2,b1234");
    const Lines lines = h.Read(peer);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Columns(lines[0]), 56u) << "the 4.9-5.1 fundamental table";
    EXPECT_TRUE(lines[1].starts_with("P,ABC,")) << lines[1];
    EXPECT_EQ(Columns(lines[2]), 67u) << "every field of the 4.9 update table";
    EXPECT_TRUE(lines[2].starts_with("Q,ABC,")) << lines[2];

    // The Not Found line is filled up to the table's width: three commas in its beginning and 64
    // after it make 67, the number of columns checked above. The limit message arrives with a
    // symbol behind it, and 4.9 passes it on without the symbol.
    h.Vendor("n,ABC");
    h.Vendor("S,SYMBOL LIMIT REACHED,DEF");
    EXPECT_EQ(h.Read(peer), (Lines{"Q,ABC,,Not Found" + std::string(64, ','), "S,SYMBOL LIMIT REACHED"}));
    h.Request(peer, "S,REQUEST WATCHES\ntABC\n");
    EXPECT_EQ(h.Read(peer), (Lines{"S,WATCHES", "E,Trades Only watches are not valid for protocol 4.9.,"}));
    EXPECT_TRUE(h.manager.Fanout().Texts().empty());

    // Its selection changes the update line only.
    h.Request(peer, "S,SELECT UPDATE FIELDS,Bid\n");
    h.Read(peer);
    // Selecting the one name Bid leaves three ids in the update line, while the summary line keeps
    // all of its 67 fields.
    EXPECT_EQ(h.ClientOf(peer)->Fields().UpdateIds(), (std::vector<uint16_t>{0, 2, 39}));
    EXPECT_EQ(h.ClientOf(peer)->Fields().SummaryIds().size(), 67u);
}

TEST_F(QuoteClientVersionLines, RequestsThatDependOnTheVersion)
{
    struct Case {
        const char* version;
        std::string request;
        Lines answer;
    };
    // Neighbouring entries show where behaviour changes: trades-only watches are refused in 5.0
    // and accepted in 5.1, and the error for an unknown logging level ends with a comma in 6.1 but
    // not in 5.1. The whole answer is compared, so an extra line fails as much as a missing one.
    const std::vector<Case> cases = {
        {"5.0", "tABC", {"E,Trades Only watches are not valid for protocol 5.0.,"}},
        {"5.1", "tABC\nS,REQUEST WATCHES", {"S,WATCHES,ABC"}},
        {"5.1", "S,SELECT UPDATE FIELDS,Bid TimeMS", {"S,CURRENT UPDATE FIELDNAMES,Symbol,Bid TimeMS"}},
        {"6.2", "S,SELECT UPDATE FIELDS,Bid Time", {"S,CURRENT UPDATE FIELDNAMES,Symbol,Bid Time"}},
        {"5.1", "S,SET LOG LEVELS,Nope", {"E,Nope is not a valid logging level.", "S,CURRENT LOG LEVELS"}},
        {"6.1", "S,SET LOG LEVELS,Nope", {"E,Nope is not a valid logging level.,", "S,CURRENT LOG LEVELS"}},
        {"6.0", "S,SELECT UPDATE FIELDS,Most Recent Trade Aggressor",
         {"E,Most Recent Trade Aggressor is not a valid fieldset field.,"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + ": " + c.request);
        Peer peer;
        h.Connect(peer);
        h.Request(peer, std::string("S,SET PROTOCOL,") + c.version + "\n");
        // The reply to the protocol change is read and dropped first, so that the next read holds
        // nothing but the answer to the request under test.
        h.Read(peer);
        h.Request(peer, c.request + "\n");
        EXPECT_EQ(h.Read(peer), c.answer);
    }
    // The mask belongs to the whole test program and not to the harness, so it is reset here to
    // keep the logging requests above from affecting tests that run later.
    tw::LogCategoryMask.reset();
}

TEST_F(QuoteClientVersionLines, FundamentalLinesFollowTheVersionsTables)
{
    for (const char* version : {"6.2", "6.0", "5.1"}) {
        SCOPED_TRACE(version);
        Peer peer;
        h.Connect(peer);
        // The protocol line stands before the watch in the same request, so the watch is made
        // under the chosen version. What both produce is dropped by the next read, which leaves
        // only the fundamental line to count.
        h.Request(peer, std::string("S,SET PROTOCOL,") + version + "\nwABC\n");
        h.Read(peer);
        h.Vendor("F,5|XXXXXXXXABC r07 {9Acme Inc|)2}");
        const Lines lines = h.Read(peer);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(Columns(lines[0]), std::string(version) == "5.1" ? 56u : 58u) << lines[0];
        EXPECT_NE(lines[0].find(",Acme Inc,"), std::string::npos);
        // The three rounds share one harness. Clearing the symbols lets the next version's watch
        // begin as the first one did, without data from this round.
        h.symbols.ClearSymbols();
    }
}
