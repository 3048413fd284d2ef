// Malformed vendor lines: every one is dropped whole, leaves every record as
// it was and never reads or writes out of bounds (the suite runs under the
// address and undefined-behaviour sanitizers).
#include "FeedHarness.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace tw;
using twtest::Feed;

namespace {

// Structural checks that must hold between any two lines.
void CheckRecord(const sSymbolData& r)
{
    // These collections describe what one line touched, so they have to be empty again once the
    // line has been handled; leftovers would be reported with the next line.
    EXPECT_TRUE(r.MarketData.UpdatedFields.empty());
    EXPECT_TRUE(r.MarketData.ChangedFields.empty());
    EXPECT_TRUE(r.FundamentalData.UpdatedFields.empty());
    EXPECT_TRUE(r.TouchedOrders.empty());
    EXPECT_TRUE(r.TouchedLevels.empty());
    EXPECT_TRUE(r.MarketData.TouchedRegionals.empty());
    EXPECT_EQ(r.LevelTwoMarkers.ClearCode, 255);
    for (const PriceLevelList* side : {&r.BidLevels, &r.AskLevels}) {
        for (const auto& [price, level] : *side) {
            for (const auto& [key, order] : level->GetOrders()) {
                // The count is asserted first because at() throws on a missing key. The second
                // check compares addresses: a level must point to the very object that Orders
                // holds, not to an equal or outdated one.
                ASSERT_EQ(r.Orders.count(key), 1u);
                ASSERT_EQ(r.Orders.at(key).get(), order);
            }
        }
    }
    // The same link seen from the other end: each level an order lists must hold that order's key.
    // An order removed on one side alone fails one of the two loops.
    for (const auto& [key, order] : r.Orders) {
        for (const CDepthMBPriceQuoteInformation* level : order->GetLevels()) {
            ASSERT_EQ(level->GetOrders().count(key), 1u);
        }
    }
}

} // namespace

TEST(BadInput, MalformedLinesAreDroppedWhole)
{
    const std::string longSymbol(65, 'A');
    std::string longLine = "U,1|ABC";
    // Adds a field that is valid by itself until the line has 1469 characters, so the length is
    // what must get it refused.
    while (longLine.size() < 1468) {
        longLine += "b1";
    }
    // Several lines start with good fields and fail at the last, which shows that nothing is
    // applied before the whole line is decoded. Others go just past a range, such as 4294967296,
    // one more than 32 bits hold. The literal with \x01 is split because the C and b after it
    // would be read as hex digits, and the length of 10 keeps the embedded NUL.
    const std::string lines[] = {
        "U", "U,", "U,1", "U,1|", "Ux1|ABCb1", "U,ZZ|ABCb1", "U,1FF|ABCb1", "U,1|AB Cb1", "U,1|AB,Cb1",
        "U,1|" + longSymbol + "b1", longLine, "U,1|ABCb12.5", "U,1|ABCb-", "U,1|ABCb1234567890123456789",
        "U,1|ABCj+99999999", "U,1|ABCj12X", "U,1|ABCg42,0930", "U,1|ABCg42,256000", "U,1|ABCg12,09X000",
        "U,1|ABCm256", "U,1|ABCg40,M300", "U,1|ABCg41,12A", "U,1|ABCd4294967296", "U,1|ABCf73,300",
        std::string("U,1|AB\x01" "Cb1"), std::string("U,1|ABC\0b1", 10),
        "P,1|ABCb1b2b3k++1",
        "C,1|ABCg44,1.5", "X,1|ABCi-x", "I,|",
        "F", "F,5|XX", "F,5|XXXXXXXXABC{9x}", "F,5|XXXXXXXXABC r07", "F,5|XXXXXXXXABC r{!12x}",
        "F,9999|XXXXXXXXABC r{9x}", "F,5|XXXXXXXXABC rZZ {9x}", "F,5|XXXXXXXX r{9x}", "F,5|XXXXXXXXABC r{)99}",
        "F,5|XXXXXXXXABC r{'13/01/2024}", "F,5|XXXXXXXXABC r{ nan}", "F,5|XXXXXXXXABC r{ 1e999}",
        "3,1|ABCg48,-1", "2,1|ABCm", "2,1|ABCmTOOLONGMMID12", "2,1|ABCmNS.Q", "3,1|ABCg21,2024",
        "3,1|ABCg48,99999999999999999999999", "7,1|ABCg49,-", "6,1", "Z,1|",
    };
    Feed feed;
    // Creates the one record that must come through all the bad lines unchanged. With two decimals
    // set by f2, b100 is a bid of 1.00.
    ASSERT_TRUE(feed.Run("U,1|OKf2,m3b100a101q100"));
    for (const std::string& line : lines) {
        bool observed = false;
        // The observer runs for dropped lines too, with a null Record, so any observer has to test
        // the pointer before using it.
        EXPECT_FALSE(feed.Run(line, [&](const sQuoteServerMessage& m) {
            EXPECT_EQ(m.Record, nullptr);
            observed = true;
        })) << line;
        EXPECT_TRUE(observed);
        // A refused line must not leave an empty record behind for the symbol it names.
        EXPECT_EQ(feed.symbols.GetSymbolCount(), 1u) << line;
    }
    const sSymbolData& ok = *feed.Record("OK");
    EXPECT_DOUBLE_EQ(ok.MarketData.Bid.Price.GetValue(), 1.0);
    EXPECT_EQ(ok.MarketData.Regionals.size(), 1u);
    CheckRecord(ok);
}

TEST(BadInput, UnknownTagsAreSkipped)
{
    Feed feed;
    // Skipping has to end exactly where the unknown tag's value ends. Only then is b100 found and
    // scaled by f2 to 1.00.
    EXPECT_TRUE(feed.Run("U,1|ABCf2,zzzg999,1f50,9b100iis"));
    EXPECT_DOUBLE_EQ(feed.Record("ABC")->MarketData.Bid.Price.GetValue(), 1.0);
    EXPECT_TRUE(feed.Run("3,1|ABCg99,1k5g37,Bf2,g48,1g44,100g45,1"));
    EXPECT_EQ(feed.Record("ABC")->Orders.size(), 1u);
}

// Mutations of well-formed lines: whatever is decoded or dropped, records
// stay sound and other symbols' records are never touched.
TEST(BadInput, MutatedLinesKeepRecordsSound)
{
    const std::string seeds[] = {
        "U,1A|ABCf2,m11b1234a1236j5k+2q1230p3x-7r1240",
        "U,1|ABCf2,m7d55g41,250000g37,Cg42,093015g43,20240415g44,1234g45,-57",
        "U,1|ABCg40,ABM0PG37C",
        "P,1|ABCf4,y10000h10100l9900o10000v123e5g11,7g14,10000",
        "C,1|ABCf2,m7d99g37,Tg42,093015g43,20240415g44,1234g45,3g23,@F",
        "X,1|ABCf2,g37,Pt1234i2",
        "F,5|XXXXXXXXABC r07 {'01/02/2024|9Acme,Inc|)2|R12345|!1500|L20991231|O42.50|ZO9}",
        "3,1|ABCg37,Bf2,g48,1g44,1001g45,1g52,7",
        "4,1|ABCg37,Af2,g48,2g44,1002g45,1g21,20240415",
        "5,1|ABCg37,Bg48,1",
        "6,1|ABCg50,3",
        "6,1|ABCg50,0",
        "7,1|ABCg37,Bf2,g44,1000g51,5g49,3",
        "2,1|ABCf2,mNSDQq1000p5r1001x7",
        "Z,1|ABCg37,Bf2,g48,3g44,999",
    };
    const std::string alphabet = "0123456789abcdefgmpqrxyzABCPSZ,|{}+- .\x01";
    // The seed is fixed so that a failure can be repeated. The values are taken with % because the
    // standard fixes mt19937's output but not that of its distributions.
    std::mt19937 rng(20240415);
    Feed feed;
    ASSERT_TRUE(feed.Run("U,1|KEEPf2,m3b100a101q100"));
    ASSERT_TRUE(feed.Run("3,1|KEEPg37,Bf2,g48,9g44,1001g45,1"));
    for (int i = 0; i < 20000; ++i) {
        std::string line = seeds[rng() % std::size(seeds)];
        const int edits = 1 + static_cast<int>(rng() % 4);
        // An edit can leave the line empty, and rng() % 0 would be undefined, so the loop tests
        // for that before each edit.
        for (int e = 0; e < edits && !line.empty(); ++e) {
            const size_t pos = rng() % line.size();
            switch (rng() % 4) {
            case 0: line[pos] = alphabet[rng() % alphabet.size()]; break;
            case 1: line.erase(pos, 1 + rng() % 3); break;
            case 2: line.insert(pos, 1, alphabet[rng() % alphabet.size()]); break;
            default: line.resize(pos); break;
            }
        }
        // A line that names KEEP could change it quite rightly, and the exact values checked at
        // the end would then prove nothing.
        if (line.find("KEEP") != std::string::npos) {
            continue;
        }
        // The result is ignored, since a mutated line may still be valid; what counts is the state
        // of the records afterwards.
        feed.Run(line);
    }
    const sSymbolData& keep = *feed.Record("KEEP");
    EXPECT_DOUBLE_EQ(keep.MarketData.Bid.Price.GetValue(), 1.0);
    EXPECT_EQ(keep.Orders.size(), 1u);
    EXPECT_EQ(keep.GetDepthLevel('B', 1)->Size.GetValue(), 100u);
    // Mutations also change symbols, so this visits whatever records the run has created besides
    // KEEP.
    for (const auto& [symbol, record] : feed.symbols) {
        CheckRecord(*record);
    }
}
