/*
 * Checks how story counts per symbol are kept, asked for and read back. CZuvuMap holds the
 * symbols, turns a list of them into one request line for the Lookup connection, and takes its
 * counts from live headlines and from an XML reply. CZuvuCountsCollector stands in between on the
 * way back: it gathers the reply's lines until the end mark, and only then does the joined text go
 * to OnCountsReply. A symbol must be added before either source can change it.
 */
#include <gtest/gtest.h>

#include "tests/watchlist/L1Fakes.h"
#include "watchlist/engine/ZuvuMap.h"

namespace tw::watchlist::test {
namespace {

TEST(ZuvuMapTest, HeadlinesUpdateOnlyHeldSymbols)
{
    CZuvuMap map;
    map.AddOrReset("A");
    EXPECT_EQ(map.OnHeadline("N,DTN,20261214,:A:B:,093000,Big news, with commas, inside"), "A,");
    const CZuvuMap::ZUVU* a = map.Find("A");
    EXPECT_EQ(a->newStory, 1);
    EXPECT_EQ(a->storyCount, 1);
    EXPECT_EQ(a->headline, "Big news, with commas, inside");
    EXPECT_EQ(map.Find("B"), nullptr);
    EXPECT_EQ(map.OnHeadline("N,DTN,20261214,:A:,093000,"), "");
    EXPECT_EQ(map.OnHeadline("N,DTN"), "");
    EXPECT_EQ(map.OnHeadline("N,DTN,1,:A:B,0,x"), "A,"); // text after the last ":" is no symbol
    // Adding a held symbol again clears its new-story mark but keeps its count, which is 2 here
    // from the two headlines accepted above.
    map.AddOrReset("A");
    EXPECT_EQ(map.HasNewStory("A"), 0);
    EXPECT_EQ(map.Find("A")->storyCount, 2);
}

TEST(ZuvuMapTest, CountsOnlyGrowAndBadRepliesChangeNothing)
{
    CZuvuMap map;
    map.AddOrReset("A");
    map.Find("A")->storyCount = 7;
    map.OnCountsReply(R"(<r><symbol Name="A" StoryCount="5"/></r>)");
    EXPECT_EQ(map.Find("A")->storyCount, 7);
    map.OnCountsReply(R"(<r><symbol Name="A" StoryCount="9"/><symbol Name="Z" StoryCount="9"/></r>)");
    EXPECT_EQ(map.Find("A")->storyCount, 9);
    for (const char* bad : {"", "<r><sym", R"(<r><other Name="A" StoryCount="50"/></r>)",
                            R"(<r><symbol Name="A" StoryCount="x"/></r>)",
                            R"(<r><symbol Name="A" StoryCount="99999999999999999"/>)"}) {
        map.OnCountsReply(bad);
        EXPECT_EQ(map.Find("A")->storyCount, 9) << bad;
    }
}

TEST(ZuvuMapTest, RequestsCarryOnlySendableSymbols)
{
    EXPECT_EQ(CZuvuMap::BuildCountsRequest("A:B:C", 2026, 3, 5), "NSC,A:B:C,x,,20260305,LZuvuCounts\r\n");
    // A symbol with a separator or line break inside is dropped whole: split at the colons, the
    // list is "A", "B;X", "C,D", an empty one and "E\nF", so only A is left.
    EXPECT_EQ(CZuvuMap::BuildCountsRequest("A:B;X:C,D::E\nF", 2026, 3, 5), "NSC,A,x,,20260305,LZuvuCounts\r\n");
    EXPECT_EQ(CZuvuMap::BuildCountsRequest("", 2026, 3, 5), "");
    CZuvuMap map;
    FakeConnection lookup;
    map.RequestCounts("A;B", &lookup);
    EXPECT_TRUE(lookup.lines.empty());
    map.RequestCounts("A:B", &lookup);
    ASSERT_EQ(lookup.lines.size(), 1u);
    EXPECT_EQ(lookup.lines[0].substr(0, 12), "NSC,A:B,x,,2");
}

TEST(ZuvuMapTest, CollectorJoinsDataLinesAndBoundsTheReply)
{
    CZuvuCountsCollector collector;
    bool complete = false;
    std::string reply;
    EXPECT_FALSE(collector.OnLookupLine("LSe,1,LS,ABC", complete, reply));
    EXPECT_TRUE(collector.OnLookupLine("LZuvuCounts,LN,<r>", complete, reply));
    EXPECT_TRUE(collector.OnLookupLine("LZuvuCounts,LN,<symbol Name=\"A\"", complete, reply));
    EXPECT_TRUE(collector.OnLookupLine("LZuvuCounts,LN,StoryCount=\"3\"/></r>\r\n", complete, reply));
    EXPECT_FALSE(complete);
    EXPECT_TRUE(collector.OnLookupLine("LZuvuCounts,!ENDMSG!,", complete, reply));
    ASSERT_TRUE(complete);
    // Lines are joined with a newline, which is white space to XML, so a tag split between two
    // lines still parses.
    EXPECT_EQ(reply, "<r>\n<symbol Name=\"A\"\nStoryCount=\"3\"/></r>\n");
    CZuvuMap map;
    map.AddOrReset("A");
    map.OnCountsReply(reply);
    EXPECT_EQ(map.Find("A")->storyCount, 3);

    // Twenty lines of 64 KB make 1.25 MB, past the collector's bound. complete is still true from
    // the first reply, so the collector has to write false itself.
    const std::string big = "LZuvuCounts,LN," + std::string(64 * 1024, 'x');
    for (int i = 0; i < 20; ++i) {
        collector.OnLookupLine(big, complete, reply);
    }
    reply.clear();
    EXPECT_TRUE(collector.OnLookupLine("LZuvuCounts,!ENDMSG!,", complete, reply));
    EXPECT_FALSE(complete);
    EXPECT_TRUE(collector.OnLookupLine("LZuvuCounts,LN,<r/>", complete, reply));
    EXPECT_TRUE(collector.OnLookupLine("LZuvuCounts,!ENDMSG!,", complete, reply));
    EXPECT_TRUE(complete); // the next reply starts afresh
    EXPECT_EQ(reply, "<r/>\n");
}

} // namespace
} // namespace tw::watchlist::test
