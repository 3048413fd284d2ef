/*
 * Tests how lookup search lines are reshaped and how table answers become cached lines. The cache
 * tests gather lines in a separate answer object, where AddLine accepts or refuses them one by
 * one, and then hand it to Publish; until then the cache shows nothing of that table. CachedLines
 * gives a published table in key order, in the current or the old form.
 */
#include "twconnect_exe/lookup/SymbolLookupLines.h"
#include "twconnect_exe/lookup/SymbolReferenceCache.h"

#include <gtest/gtest.h>

#include <thread>

namespace tw {
namespace {

using Cache = SymbolReferenceCache;

TEST(SymbolLookupLines, SearchLinesAreReformed)
{
    // A field among the first three counts only when a comma ends it, and the fourth is the rest
    // of the line: "A,B" keeps A and loses B, while "A,B,C,D,E" has D,E as its fourth. The old
    // form joins the first and fourth fields with a space, which stays even when both are empty.
    struct Case {
        const char* in;
        const char* four;
        const char* old;
    } cases[] = {
        {"IBM,7,1,INTL BUSINESS MACHINES", "IBM,7,1,INTL BUSINESS MACHINES", "IBM INTL BUSINESS MACHINES"},
        {"A,B,C,D,E", "A,B,C,D,E", "A D,E"},
        {"A,B", "A,,,", "A "},
        {"A,B,C", "A,B,,", "A "},
        {"ABC", ",,,", " "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FourFieldSearchLine(c.in), c.four) << c.in;
        EXPECT_EQ(OldFormSearchLine(c.in), c.old) << c.in;
    }
    EXPECT_EQ(TableAnswerText("g,1,NYSE"), "1,NYSE");
    EXPECT_EQ(TableAnswerText("g,"), "");
}

class SymbolReferenceCacheTest : public ::testing::Test {
protected:
    Cache cache;
};

TEST_F(SymbolReferenceCacheTest, ListedMarketsNeedFourCommasAndIndexInRange)
{
    Cache::CTableAnswer answer(Cache::kListedMarkets);
    EXPECT_TRUE(answer.AddLine("7,NYSE,New York,EQ,x,y"));
    EXPECT_TRUE(answer.AddLine("2,NAS,Nasdaq,EQ,"));
    // This line has its four commas, so the index 300 alone gets it refused. The next one has an
    // index between two accepted ones but just two commas.
    EXPECT_FALSE(answer.AddLine("300,BAD,Too big,a,b"));
    EXPECT_FALSE(answer.AddLine("3,SHORT,line"));
    EXPECT_FALSE(cache.IsFilled(Cache::kListedMarkets));
    cache.Publish(answer);
    std::vector<std::string> lines;
    ASSERT_TRUE(cache.CachedLines(Cache::kListedMarkets, Cache::eLineForm::Current, lines));
    // Index 2 was added after 7 and comes out first; the old form below stops after the third
    // field.
    EXPECT_EQ(lines, (std::vector<std::string>{"2,NAS,Nasdaq,EQ,", "7,NYSE,New York,EQ,x,y"}));
    ASSERT_TRUE(cache.CachedLines(Cache::kListedMarkets, Cache::eLineForm::Old, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"2,NAS,Nasdaq", "7,NYSE,New York"}));
}

TEST_F(SymbolReferenceCacheTest, TradeConditionWithoutDescriptionTakesItsName)
{
    Cache::CTableAnswer answer(Cache::kTradeConditions);
    EXPECT_TRUE(answer.AddLine("5,ABC,"));
    cache.Publish(answer);
    std::vector<std::string> lines;
    ASSERT_TRUE(cache.CachedLines(Cache::kTradeConditions, Cache::eLineForm::Current, lines));
    EXPECT_EQ(lines, std::vector<std::string>{"5,ABC,ABC"});
}

TEST_F(SymbolReferenceCacheTest, CodesKeepTheirFirstDescriptionInKeyOrder)
{
    Cache::CTableAnswer answer(Cache::kSicCodes);
    EXPECT_TRUE(answer.AddLine("7372,Prepackaged Software"));
    // The first comma alone splits code from description, so the one inside the text stays part of
    // it.
    EXPECT_TRUE(answer.AddLine("1040,Gold, Silver Ores"));
    EXPECT_TRUE(answer.AddLine("7372,Other"));
    EXPECT_FALSE(answer.AddLine("nocomma"));
    cache.Publish(answer);
    std::vector<std::string> lines;
    ASSERT_TRUE(cache.CachedLines(Cache::kSicCodes, Cache::eLineForm::Current, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"1040,Gold, Silver Ores", "7372,Prepackaged Software"}));
}

TEST_F(SymbolReferenceCacheTest, MarketCodesAreKeyedByTheirCharacter)
{
    Cache::CTableAnswer answer(Cache::kMarketCodes);
    EXPECT_TRUE(answer.AddLine("N,NYSE,New York Stock Exchange"));
    EXPECT_FALSE(answer.AddLine("X,"));
    // The comma ends the hex escape, so the key is the single byte 0x80, which lies outside ASCII.
    EXPECT_FALSE(answer.AddLine("\x80,A,B"));
    cache.Publish(answer);
    std::vector<std::string> lines;
    ASSERT_TRUE(cache.CachedLines(Cache::kMarketCodes, Cache::eLineForm::Old, lines));
    EXPECT_EQ(lines, std::vector<std::string>{"N,NYSE,New York Stock Exchange"});
}

TEST_F(SymbolReferenceCacheTest, EmptyAnswerLeavesTableEmptyAndFirstAnswerWins)
{
    Cache::CTableAnswer empty(Cache::kSecurityTypes);
    EXPECT_FALSE(empty.AddLine("bad"));
    cache.Publish(empty);
    EXPECT_FALSE(cache.IsFilled(Cache::kSecurityTypes));

    // Publishing the empty answer did not use up the table's one filling, so this answer can still
    // fill it.
    Cache::CTableAnswer first(Cache::kSecurityTypes);
    first.AddLine("1,EQUITY,Equity");
    Cache::CTableAnswer second(Cache::kSecurityTypes);
    second.AddLine("2,OPTION,Option");
    cache.Publish(first);
    cache.Publish(second);
    std::vector<std::string> lines;
    ASSERT_TRUE(cache.CachedLines(Cache::kSecurityTypes, Cache::eLineForm::Current, lines));
    EXPECT_EQ(lines, std::vector<std::string>{"1,EQUITY,Equity"});
}

TEST_F(SymbolReferenceCacheTest, ReadersSeeATableEmptyOrWhole)
{
    Cache::CTableAnswer answer(Cache::kSecurityTypes);
    for (int i = 0; i < 200; ++i) {
        answer.AddLine(std::to_string(i) + ",T" + std::to_string(i) + ",Type");
    }
    // The reader starts before Publish, so its reads may fall before, during or after it. A false
    // result means the table is still empty; a true one must bring all 200 lines, since the
    // indexes 0 to 199 are distinct.
    std::thread reader([&] {
        std::vector<std::string> lines;
        for (int i = 0; i < 2000; ++i) {
            if (cache.CachedLines(Cache::kSecurityTypes, Cache::eLineForm::Current, lines)) {
                ASSERT_EQ(lines.size(), 200u);
            }
        }
    });
    cache.Publish(answer);
    reader.join();
}

} // namespace
} // namespace tw
