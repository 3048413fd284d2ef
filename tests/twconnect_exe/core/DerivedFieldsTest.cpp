/*
 * Feeds vendor lines through Feed and checks the fields a record computes from them, such as tick,
 * ratios, volume and spread. Run decodes a line, computes the derived fields, calls the observer
 * and then ends the line. Values can therefore be read after Run, while the updated and changed
 * sets are checked inside the observer. The lines of a test share one Feed and build on each
 * other, so their order is part of the test.
 */
#include "FeedHarness.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

using namespace tw;
using twtest::Feed;

namespace {

// YYYYMMDD of the local date days from today.
uint32_t LocalDate(int days)
{
    std::time_t t = std::time(nullptr) + days * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_year counts from 1900 and tm_mon from 0, so the values 124, 3 and 15 become 20240415.
    return static_cast<uint32_t>((tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday);
}

} // namespace

// The tick compares a trade with the one before it: 10.00 after 10.00 gives 183, then 9.90 gives
// 175 and 10.10 gives 173. The first line's trade supplies the price to compare with, and its own
// tick is not checked.
TEST(DerivedFields, TickFollowsTheLastTrade)
{
    Feed feed;
    feed.Run("U,1|ABCf2,g37,Cg44,1000");
    // Must follow a line that names the symbol, since Record does not create one. The reference is
    // read again after later lines, so it relies on the record staying in place.
    const auto& m = feed.Record("ABC")->MarketData;
    feed.Run("U,1|ABCg37,Cg44,1000");
    EXPECT_EQ(m.Tick.GetValue(), "183");
    feed.Run("U,1|ABCg37,Cg44,990");
    EXPECT_EQ(m.Tick.GetValue(), "175");
    feed.Run("U,1|ABCg37,Cg44,1010");
    EXPECT_EQ(m.Tick.GetValue(), "173");
    // A line with a bid but no trade takes the tick's value away. That counts as changed but not
    // as updated, which has to be checked before the line ends.
    feed.Run("U,1|ABCb1000", [](const sQuoteServerMessage& msg) {
        const auto& mk = msg.Record->MarketData;
        EXPECT_FALSE(mk.Tick.HasValue());
        EXPECT_FALSE(mk.UpdatedFields.contains(103));
        EXPECT_TRUE(mk.ChangedFields.contains(103));
    });
}

TEST(DerivedFields, ChangesAndRatios)
{
    Feed feed;
    feed.Run("F,5|XXXXXXXXABC r{!1|/2}"); // average volume 1000, EPS 2
    feed.Run("U,1|ABCf2,y0o900h1100l900g37,Cg44,1000v5");
    const auto& m = feed.Record("ABC")->MarketData;
    // The last price is 10.00, so the change is 10 - 0, the change from the open 10 - 9, the range
    // 11 - 9 = 2 and the volatility 2 / 10. Volume 5 counts hundreds, which gives (500 - 1000) /
    // 1000 = -0.5, and 10 over EPS 2 gives 5.
    EXPECT_DOUBLE_EQ(m.Change.GetValue(), 10.0);
    EXPECT_FALSE(m.PercentChange.HasValue()); // close of 0
    EXPECT_DOUBLE_EQ(m.ChangeFromOpen.GetValue(), 1.0);
    EXPECT_DOUBLE_EQ(m.Range.GetValue(), 2.0);
    EXPECT_DOUBLE_EQ(m.Volatility.GetValue(), 0.2);
    EXPECT_DOUBLE_EQ(m.PercentOffAverageVolume.GetValue(), -0.5);
    EXPECT_DOUBLE_EQ(m.PriceEarningsRatio.GetValue(), 5.0);
    feed.Run("U,1|ABCy800"); // no trade on the line: the trade-driven fields wait
    EXPECT_FALSE(m.PercentChange.HasValue());
    // The same close on a P line does trigger the computation: (10 - 8) / 8 = 0.25.
    feed.Run("P,1|ABCy800");
    EXPECT_DOUBLE_EQ(m.PercentChange.GetValue(), 0.25);
}

TEST(DerivedFields, MostRecentTradePrefersTheOldestKindOnATie)
{
    Feed feed;
    // The C, E and O trades carry the same date and time, so the tie rule alone decides, and O
    // wins with 10.02.
    feed.Run("U,1|ABCf2,g37,Cg42,100000g43,20240415g44,1000g37,Eg42,100000g43,20240415g44,1001"
             "g37,Og42,100000g43,20240415g44,1002");
    const auto& m = feed.Record("ABC")->MarketData;
    EXPECT_DOUBLE_EQ(m.MostRecentTrade.Price.GetValue(), 10.02);
    // C at 100001 is now later than E and O at 100000, so its 10.03 beats the 10.04 of E in both
    // fields, although E stands later on the line.
    feed.Run("U,1|ABCg37,Cg42,100001g43,20240415g44,1003g37,Eg42,100000g43,20240415g44,1004");
    EXPECT_DOUBLE_EQ(m.MostRecentTrade.Price.GetValue(), 10.03); // strictly newer wins
    EXPECT_DOUBLE_EQ(m.ExtendedTrade.Price.GetValue(), 10.03);
}

TEST(DerivedFields, VolumeTradeCountAndVwap)
{
    Feed feed;
    // Seeds the totals: volume 10 counts hundreds and means 1000, with 5 trades and a VWAP of
    // 10.00.
    feed.Run("U,1|ABCf2,v10g11,5g14,1000");
    const auto& m = feed.Record("ABC")->MarketData;
    // Without a volume on the line, the trade's size of 10 hundreds is added: 1000 + 1000 = 2000,
    // marked as derived. The count goes from 5 to 6 and the VWAP to 10.5.
    feed.Run("U,1|ABCg37,Cg44,1100g45,10");
    EXPECT_EQ(m.TotalVolume.GetValue(), 2000u);
    EXPECT_TRUE(m.TotalVolume.IsDerived());
    EXPECT_EQ(m.NumberOfTrades.GetValue(), 6u);
    EXPECT_DOUBLE_EQ(m.Vwap.GetValue(), (1000.0 * 10.0 + 1000.0 * 11.0) / 2000.0);
    // The received volume replaces the running sum and drops the derived mark. The VWAP continues
    // from the earlier average: (2000 * 10.5 + 1000 * 12) / 3000 = 11.
    feed.Run("U,1|ABCg37,Cg44,1200g45,10v30"); // received volume
    EXPECT_EQ(m.TotalVolume.GetValue(), 3000u);
    EXPECT_FALSE(m.TotalVolume.IsDerived());
    EXPECT_DOUBLE_EQ(m.Vwap.GetValue(), (2000.0 * 10.5 + 1000.0 * 12.0) / 3000.0);
}

TEST(DerivedFields, DaysToExpiration)
{
    Feed feed;
    // Sends a date the given number of days from today and reads the result back, with -1 standing
    // for no value. The calls share one record, so each overwrites the date of the one before.
    const auto days = [&](int offset) {
        feed.Run("F,5|XXXXXXXXOPT r{L" + std::to_string(LocalDate(offset)) + "}");
        const auto& f = feed.Record("OPT")->MarketData.DaysToExpiration;
        return f.HasValue() ? static_cast<int>(f.GetValue()) : -1;
    };
    // Today and past dates give no value at all, not 0 or a negative count.
    EXPECT_EQ(days(0), -1);
    EXPECT_EQ(days(-3), -1);
    EXPECT_EQ(days(1), 1);
    EXPECT_EQ(days(2), 2);
    // Month 13 and day 99 form no date. The call before left a value of 2, so this also shows that
    // a bad date clears an old result.
    feed.Run("F,5|XXXXXXXXOPT r{L20241399}");
    EXPECT_FALSE(feed.Record("OPT")->MarketData.DaysToExpiration.HasValue());
}

TEST(DerivedFields, SecurityTypeThreeTakesTheBid)
{
    Feed feed;
    // The type has to be in the record before the quote line arrives, because it decides how the
    // bid is used.
    feed.Run("F,5|XXXXXXXXFND r{+3}");
    feed.Run("U,1|FNDf2,e5b1050", [](const sQuoteServerMessage& msg) {
        const auto& m = msg.Record->MarketData;
        EXPECT_DOUBLE_EQ(m.NetAssetValue.GetValue(), 10.5);
        EXPECT_DOUBLE_EQ(m.LastTrade.Price.GetValue(), 10.5);
        EXPECT_FALSE(m.OpenInterest.HasValue());
    });
}

namespace {

// Every field's value and updated flags agree with its part's sets, and the
// sets hand out the part's own fields.
template <typename Part>
void ExpectSetsMirrorFlags(const Part& part, const std::string& line)
{
    // Walks the ids, not the set entries, so a flagged field that is missing from its set is
    // caught too.
    for (int id = 0; id < Part::kFieldCount; ++id) {
        const CBaseField* f = part.FieldById(id);
        if (f == nullptr) {
            continue;
        }
        EXPECT_EQ(f->HasValue(), part.ValueFields.contains(id)) << line << " id " << id;
        EXPECT_EQ(f->IsUpdated(), part.UpdatedFields.contains(id)) << line << " id " << id;
    }
    // IsChanged is not compared with ChangedFields: setting the same new value twice within a line
    // turns the flag off while the id stays in the set.
    for (const CFieldSet* set : {&part.ValueFields, &part.UpdatedFields, &part.ChangedFields}) {
        for (auto [id, field] : *set) {
            EXPECT_EQ(field, part.FieldById(id)) << line << " id " << id;
        }
    }
}

} // namespace

// The derived steps read presence and updates from the field sets.
TEST(DerivedFields, FieldSetsMirrorTheFieldFlagsAfterEveryLine)
{
    Feed feed;
    const std::string lines[] = {
        "P,1|ABCf2,m11b1000a1001j5k3y990o995h1010l980v+120g11,800g14,1000d1",
        "F,5|XXXXXXXXABC r{!1|/2|e3|N500|F1000|;X|AY|a1.5|b20240101}",
        "U,1|ABCm3b1001j7a1002k4g41,123456g12,100001g13,100001",
        "U,1|ABCm3b1001j7a1002k4g12,100001g13,100001", // same values again
        "U,1|ABCm5d7g41,10g37,Cg42,100002g43,20240415g44,1001g45,-5g23,@F",
        "U,1|ABCm4g37,Eg42,100003g43,20240415g44,1003g45,1h1050l950",
        "U,1|ABCm4g37,Og42,100003g43,20240415g44,1004g45,1",
        "U,1|ABCm4g37,Sg42,100004g43,20240416g44,999",
        "U,1|ABCm12q1000p2r1003x1f68,4",
        "U,1|ABCg40,m0",
        "U,1|ABCg40,bg37Cv",
        "U,1|ABCn-5y",
        "X,1|ABCd7f2,m3g37,Cg42,100000g43,20240415g44,1000g45,1",
        "F,5|XXXXXXXXABC r{Z!/|+3}",
        "U,1|ABCb1002",
        "U,1|ABC",
    };
    for (const std::string& line : lines) {
        // The check has to run in the observer. After the line's end, cleared flags would agree
        // with empty sets and prove nothing about updates.
        feed.Run(line, [&](const sQuoteServerMessage& msg) {
            // A failure here leaves only the lambda: the null record is not used, and the loop
            // goes on with the next line.
            ASSERT_NE(msg.Record, nullptr) << line;
            ExpectSetsMirrorFlags(msg.Record->MarketData, line);
            ExpectSetsMirrorFlags(msg.Record->FundamentalData, line);
        });
    }
}

// The spread is computed only on lines that update a quote: on every other
// line it must still hold the quotes' difference, reported neither updated
// nor changed, and a quote that changes (a clear included) must reach it.
TEST(DerivedFields, SpreadFollowsTheQuotesAcrossLinesWithoutThem)
{
    struct Case {
        const char* line;
        bool has;
        double spread;
        bool updated;
        bool changed;
    };
    // Each case starts from the quotes the earlier ones left, so none can be moved alone. Clearing
    // the bid keeps 0.05 while the ask stays at 10.05, and the next bid of 10.01 then gives 0.04.
    const Case cases[] = {
        {"U,1|ABCf2,b1000a1003", true, 0.03, true, true},
        {"U,1|ABCg37,Cg44,1001", true, 0.03, false, false}, // a trade: no quote
        {"U,1|ABCb1000", true, 0.03, false, false},         // the same bid again
        {"U,1|ABCa1005", true, 0.05, true, true},
        {"U,1|ABCg40,B", true, 0.05, false, false}, // an ask without a bid keeps the last spread
        {"U,1|ABCv100", true, 0.05, false, false},
        {"U,1|ABCb1001", true, 0.04, true, true},
        {"U,1|ABCg40,AB", false, 0.0, true, true}, // both cleared
        {"U,1|ABCg37,Cg44,1002", false, 0.0, false, false},
        {"P,1|ABCb1000a1002", true, 0.02, true, true},
        {"U,1|ABCg12,100001", true, 0.02, false, false}, // a bid time alone
        {"U,1|ABCf3,b10000", true, 0.02, false, false},  // the same bid in another precision
        {"U,1|ABCf2,a1001", true, 0.01, true, true},
    };
    Feed feed;
    for (const Case& c : cases) {
        feed.Run(c.line, [&](const sQuoteServerMessage& msg) {
            const auto& m = msg.Record->MarketData;
            EXPECT_EQ(m.Spread.HasValue(), c.has) << c.line;
            if (c.has) {
                // Prices are binary doubles, so 10.03 - 10.00 need not equal 0.03 exactly.
                EXPECT_NEAR(m.Spread.GetValue(), c.spread, 1e-9) << c.line;
            }
            EXPECT_EQ(m.UpdatedFields.contains(94), c.updated) << c.line;
            EXPECT_EQ(m.ChangedFields.contains(94), c.changed) << c.line;
        });
    }
}
