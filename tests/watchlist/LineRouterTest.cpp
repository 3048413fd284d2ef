/*
 * Feeds text lines to a watchlist document through its router and checks what they leave in the
 * document, the store and the fake connections. Level 1 lines enter at the frame, whose hooks hand
 * system lines and headlines to the router, while lookup answers go to the router directly.
 * Document, router and frame are declared in that order because each is built on the one before.
 */
#include <gtest/gtest.h>

#include "tests/watchlist/L1Fakes.h"
#include "tests/watchlist/RouterFrame.h"
#include "watchlist/engine/WatchlistDoc.h"
#include "watchlist/engine/WatchlistLineRouter.h"

namespace tw::watchlist::test {
namespace {

class LineRouterTest : public ::testing::Test, protected DocFakes {
protected:
    CWatchlistDoc doc{store, 3, settings, nullptr};
    CWatchlistLineRouter router{doc};
    RouterFrame frame{store, router, &level1};

    void SetUp() override
    {
        doc.NewDocument();
        router.SetConnections(&level1, &lookup);
    }
};

TEST_F(LineRouterTest, GreetingTurnsNewsOnAndPlacesCommandLineSymbolsOnce)
{
    router.SetCommandLineSymbols(" a,b ,, d");
    frame.Feed("S,KEYOK,\r\n");
    EXPECT_EQ(frame.placed, 0);
    EXPECT_TRUE(level1.lines.empty());
    frame.Feed("S,IP,127.0.0.1 5009,\r\n");
    // The empty item between the two commas takes a row too: A, B, nothing and D make four, so D
    // stands in row 4 while the symbol count is 3.
    EXPECT_EQ(frame.placed, 4);
    ASSERT_FALSE(level1.lines.empty());
    EXPECT_EQ(level1.lines[0], "S,NEWSON\r\n");
    EXPECT_TRUE(doc.Live().IsConnected());
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolAt(4), "D");
    EXPECT_EQ(lookup.lines.size(), 1u);
    // A later greeting (a changed one: the same text again never reaches
    // the program) adds nothing.
    frame.Feed("S,IP,127.0.0.1 5010,\r\n");
    EXPECT_EQ(frame.placed, 0);
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolCount(), 3);
    EXPECT_EQ(store.GetCount(), 3u);
}

TEST_F(LineRouterTest, LinesReachTheStoreAndTheNewsCounts)
{
    frame.Feed("S,IP,x,\n");
    doc.PlaceCommandLineSymbols("ABC");
    frame.Feed(QuoteLine('Q', {{kSymbol, "ABC"}, {kBid, "10.5"}}) + "\n");
    EXPECT_DOUBLE_EQ(store.FindSymbol("ABC")->GetQuote().Bid.value, 10.5);
    frame.Feed("F,ABC,5A,\r\n");
    EXPECT_TRUE(store.FindSymbol("ABC")->FundamentalsReceived());
    router.OnLookupLine("LZuvuCounts,LN,<story_counts>\r\n");
    router.OnLookupLine("LZuvuCounts,LN,<symbol Name=\"ABC\" StoryCount=\"4\"/>\r\n");
    router.OnLookupLine("LZuvuCounts,LN,</story_counts>\r\n");
    // Counts are held back until the end message; a headline then adds one, so 4 becomes 5.
    EXPECT_EQ(doc.GetZuvuMap().Find("ABC")->storyCount, 0);
    router.OnLookupLine("LZuvuCounts,!ENDMSG!,\r\n");
    EXPECT_EQ(doc.GetZuvuMap().Find("ABC")->storyCount, 4);
    frame.Feed("N,TWN,1,:ABC:,20240415100000,Kernex news\r\n");
    EXPECT_EQ(doc.GetZuvuMap().Find("ABC")->storyCount, 5);
    EXPECT_EQ(doc.GetZuvuMap().Find("ABC")->headline, "Kernex news");
}

} // namespace
} // namespace tw::watchlist::test
