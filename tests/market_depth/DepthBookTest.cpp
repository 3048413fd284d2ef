// The depth book fed by recorded Level2 lines: its six orders, removal and
// purge, the depth limit, order-fed levels, keys and time texts.
#include "tests/market_depth/DepthFakes.h"

#include "client_framework/marketdata/SymbolHash.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace tw::market_depth;
using tw::market_depth::test::DepthFixture;
using Texts = std::vector<std::string>;

TEST(DepthBook, MarketMakerRowsInSixOrdersWithTies)
{
    DepthFixture f;
    // The watch must come before the lines, because a book exists only for a watched symbol and a
    // line for any other symbol changes nothing.
    ASSERT_TRUE(f.intake.Watch("KRNX", DepthFixture::kWindow, kMarketMakerKind, "40"));
    // Three of the bids share price 10.00 and size 100, and BATS and CDRG share their time as
    // well, so size, time and id each have to settle a tie below. The empty field after the symbol
    // is the order id; without one, the market maker id tells the rows apart.
    f.Feed({
        "6,KRNX,,NITE,B,10.00,300,0,2,09:30:01.000000,2024-04-15,",
        "6,KRNX,,ARCA,B,10.00,100,0,2,09:30:02.000000,2024-04-15,",
        "6,KRNX,,BATS,B,10.00,100,0,2,09:30:03.000000,2024-04-15,",
        "6,KRNX,,CDRG,B,10.00,100,0,2,09:30:03.000000,2024-04-15,",
        "6,KRNX,,EDGX,B,10.05,50,0,2,09:30:00.000000,2024-04-15,",
        "6,KRNX,,NITE,A,10.10,200,0,2,09:30:00.000000,2024-04-15,",
        "6,KRNX,,ARCA,A,10.20,100,0,2,09:30:00.000000,2024-04-15,",
    });
    // This order looks at the id alone: EDGX has the best price and still comes fourth.
    EXPECT_EQ(f.Rows("KRNX", 'B', kSortMarketMaker),
              (Texts{"10.00/100/ARCA", "10.00/100/BATS", "10.00/100/CDRG", "10.05/50/EDGX", "10.00/300/NITE"}));
    // Best price first; equal prices: size up (equal sizes newest first,
    // then the id), size down, oldest first, newest first.
    EXPECT_EQ(f.Rows("KRNX", 'B', kSortPriceSizeUp),
              (Texts{"10.05/50/EDGX", "10.00/100/BATS", "10.00/100/CDRG", "10.00/100/ARCA", "10.00/300/NITE"}));
    // Turning the size round moves only NITE with its 300. The three rows of 100 stay newest
    // first, then by id.
    EXPECT_EQ(f.Rows("KRNX", 'B', kSortPriceSizeDown),
              (Texts{"10.05/50/EDGX", "10.00/300/NITE", "10.00/100/BATS", "10.00/100/CDRG", "10.00/100/ARCA"}));
    // Size plays no part here: behind the best price come the times :01, :02 and twice :03, where
    // the id puts BATS before CDRG.
    EXPECT_EQ(f.Rows("KRNX", 'B', kSortPriceTimeUp),
              (Texts{"10.05/50/EDGX", "10.00/300/NITE", "10.00/100/ARCA", "10.00/100/BATS", "10.00/100/CDRG"}));
    // BATS stays ahead of CDRG although the times now run backwards, because the id tie-break is
    // ascending in both time orders.
    EXPECT_EQ(f.Rows("KRNX", 'B', kSortPriceTimeDown),
              (Texts{"10.05/50/EDGX", "10.00/100/BATS", "10.00/100/CDRG", "10.00/100/ARCA", "10.00/300/NITE"}));
    // On the ask side the best price is the lowest one.
    EXPECT_EQ(f.Rows("KRNX", 'A', kSortPriceSizeUp), (Texts{"10.10/200/NITE", "10.20/100/ARCA"}));
    // A market maker book leaves the plain price order empty; only books of price levels are read
    // through it in these tests.
    EXPECT_TRUE(f.intake.FindSymbol("KRNX")->Record().BidRows[kSortPrice].empty());

    // A market maker moving its quote carries the change, re-sorted.
    f.Feed({"6,KRNX,,NITE,B,10.07,300,0,2,09:30:05.000000,2024-04-15,"});
    // The line updates NITE's existing bid instead of adding a second one, and 10.07 now beats
    // EDGX's 10.05, so the row goes from last to rank 0.
    const CDepthRecord* best = f.intake.FindSymbol("KRNX")->GetRow('B', kSortPriceSizeUp, 0);
    ASSERT_NE(best, nullptr);
    EXPECT_STREQ(best->MarketMaker, "NITE");
    // The change is the new price less the row's former one, 10.07 - 10.00. The tolerance takes up
    // binary rounding.
    EXPECT_NEAR(best->PriceChange, 0.07, 1e-9);
    // Each new market maker id asked its description once, cut to four.
    f.Feed({"6,KRNX,,ABCDE,A,10.30,100,0,2,09:30:00.000000,2024-04-15,"});
    // The watch request ends in CR LF but the description request in LF alone, so both are
    // compared with their line ends.
    EXPECT_EQ(f.connection.lines.front(), "WOR,KRNX\r\n");
    EXPECT_EQ(f.connection.lines.back(), "L2M,ABCD\n");
}

TEST(DepthBook, RemovedRowsHideAtOnceAndGoAtTheNextTimeLine)
{
    DepthFixture f;
    ASSERT_TRUE(f.intake.Watch("GLDM", DepthFixture::kWindow, 2, "40"));
    f.Feed({
        "7,GLDM,B,18.60,500,3,2,09:30:00.000000,2024-04-15,",
        "7,GLDM,B,18.59,400,2,2,09:30:00.000000,2024-04-15,",
        "7,GLDM,B,18.58,0,2,2,09:30:00.000000,2024-04-15,", // size 0: nothing
        "9,GLDM,B,18.60,09:30:01.000000,2024-04-15,",
        "7,GLDM,B,18.60,100,1,2,09:30:02.000000,2024-04-15,", // back before the purge: a new row
    });
    CDepthBook& book = *f.intake.FindSymbol("GLDM");
    EXPECT_EQ(f.Rows("GLDM", 'B', kSortPriceSizeUp), (Texts{"18.60/100/", "18.59/400/"}));
    // The stored list still holds three rows: the deleted 18.60/500, the new 18.60/100 and
    // 18.59/400. The row count below skips the deleted one, so code that walks the stored lists
    // must expect hidden rows.
    EXPECT_EQ(book.Record().BidRows[kSortPrice].size(), 3u);
    EXPECT_EQ(book.GetRowCount('B', kSortPrice), 2);
    // An unknown side answers -1, which keeps it apart from a side that is merely empty and
    // answers 0.
    EXPECT_EQ(book.GetRowCount('X', kSortPrice), -1);
    // The time line is what frees hidden rows, and it brings the count of removed rows back to
    // zero with them.
    f.Feed({"T,20240415 09:30:03"});
    EXPECT_EQ(book.Record().BidRows[kSortPrice].size(), 2u);
    EXPECT_EQ(book.Record().BidRemoved, 0);
    EXPECT_EQ(f.Rows("GLDM", 'B', kSortPriceSizeUp), (Texts{"18.60/100/", "18.59/400/"}));
}

TEST(DepthBook, DepthLimitsTheRowsShown)
{
    DepthFixture f;
    ASSERT_TRUE(f.intake.Watch("GLDM", DepthFixture::kWindow, 2, "40"));
    // This makes 55 ask levels from 20.00 to 20.54, 15 more than the depth of 40 asked for.
    for (int i = 0; i < 55; ++i) {
        f.intake.OnLevelMessage(fmt::format("7,GLDM,A,{:.2f},100,1,2,09:30:00.000000,2024-04-15,", 20.0 + i / 100.0));
    }
    CDepthBook& book = *f.intake.FindSymbol("GLDM");
    EXPECT_EQ(book.GetRowCount('A', kSortPriceSizeUp), 40);
    // Rows count from 0, so 39 is the last one shown; index 40 gives null although the book was
    // fed more levels.
    EXPECT_EQ(book.GetRow('A', kSortPriceSizeUp, 40), nullptr);
    f.intake.OnClearDepth("S,CLEAR DEPTH,GLDM,A,");
    for (int i = 0; i < 5; ++i) {
        f.intake.OnLevelMessage(fmt::format("7,GLDM,A,{:.2f},100,1,2,09:30:00.000000,2024-04-15,", 21.0 + i / 100.0));
    }
    // Five new levels, 21.00 to 21.04, less these two leave three. Neither the cleared levels nor
    // the deleted ones may use up the depth.
    f.Feed({"9,GLDM,A,21.00,09:30:01.000000,2024-04-15,", "9,GLDM,A,21.01,09:30:01.000000,2024-04-15,"});
    EXPECT_EQ(book.GetRowCount('A', kSortPriceSizeUp), 3);
    // A market maker book shows 100 rows whatever the depth asked.
    ASSERT_TRUE(f.intake.Watch("KRNX", DepthFixture::kWindow, kMarketMakerKind, "40"));
    EXPECT_EQ(f.intake.FindSymbol("KRNX")->Depth, 100);
}

// A feed that clears a side between every line and sends no time line:
// each clear destroys what the side holds, so the book never fills with
// cleared rows and the latest line is always shown.
TEST(DepthBook, ClearsBetweenLinesLeaveOnlyTheLatestLine)
{
    struct Case {
        const char* name;
        std::uint8_t kind;
        std::string (*line)(int i);
    };
    const Case cases[] = {
        {"levels", 2,
         [](int i) { return fmt::format("7,GLDM,B,{:.2f},100,1,2,09:30:00.000000,2024-04-15,", 20.0 + i % 500 / 100.0); }},
        {"orders", 2,
         [](int i) { return fmt::format("3,GLDM,{},,B,{:.2f},100,{},2,09:30:00.000000,2024-04-15,", i + 1, 20.0 + i % 500 / 100.0, i); }},
        {"market makers", kMarketMakerKind,
         [](int i) { return fmt::format("6,GLDM,,M{:03},B,{:.2f},100,0,2,09:30:00.000000,2024-04-15,", i % 1000, 20.0 + i % 500 / 100.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DepthFixture f;
        ASSERT_TRUE(f.intake.Watch("GLDM", DepthFixture::kWindow, c.kind, "40"));
        CDepthBook& book = *f.intake.FindSymbol("GLDM");
        // This is more than twice what a side can hold, so if cleared rows kept their places the
        // side would refuse new ones long before the last line.
        const int lines = static_cast<int>(2 * kMaxSideRows + 7);
        for (int i = 0; i < lines; ++i) {
            f.Feed({"S,CLEAR DEPTH,GLDM,B,", c.line(i)});
        }
        EXPECT_EQ(book.GetRowCount('B', kSortPriceSizeUp), 1);
        const CDepthRecord* row = book.GetRow('B', kSortPriceSizeUp, 0);
        ASSERT_NE(row, nullptr);
        // The price is worked out from the last index by the same formula as the line itself,
        // which proves that the surviving row is the latest and not an early one.
        EXPECT_DOUBLE_EQ(row->Price, 20.0 + (lines - 1) % 500 / 100.0);
        EXPECT_EQ(book.Record().GetRowCount(), 1);
        // The clear has to empty each sort order, not just the one shown. The check is "at most
        // one" because a kind of book may leave an order unused.
        for (int order = 0; order < tw::marketdata::CL2SymbolRec::kOrderCount; ++order) {
            EXPECT_LE(book.Record().BidRows[static_cast<size_t>(order)].size(), 1u) << order;
        }
        EXPECT_LE(book.Orders('B').size(), 1u);
        // A clear of the other side leaves this one as it is.
        f.Feed({"S,CLEAR DEPTH,GLDM,A,"});
        EXPECT_EQ(book.GetRowCount('B', kSortPriceSizeUp), 1);
        // With no line after the clear nothing is shown, and after the time line the record holds
        // no rows either.
        f.Feed({"S,CLEAR DEPTH,GLDM,B,", "T,20240415 09:30:03"});
        EXPECT_EQ(book.GetRowCount('B', kSortPriceSizeUp), 0);
        EXPECT_EQ(book.Record().GetRowCount(), 0);
    }
}

TEST(DepthBook, OrdersAreSummedPerPriceAndMoveBetweenLevels)
{
    DepthFixture f;
    ASSERT_TRUE(f.intake.Watch("HBRL", DepthFixture::kWindow, 2, "40"));
    // Levels are keyed by price times 10^8: 42.1500000001 gives 4215000000.01, which falls on the
    // key of 42.15. That level therefore sums 100 + 200 + 50 = 350.
    f.Feed({
        "6,HBRL,1001,,B,42.15,100,7,2,09:30:00.000000,2024-04-15,",
        "6,HBRL,1002,,B,42.15,200,8,2,09:30:02.000000,2024-04-15,",
        "6,HBRL,1003,,B,42.14,300,9,2,09:30:01.000000,2024-04-15,",
        "6,HBRL,1004,,B,42.1500000001,50,9,2,09:30:01.000000,2024-04-15,", // below 10^-8: same level
    });
    CDepthBook& book = *f.intake.FindSymbol("HBRL");
    EXPECT_EQ(f.Rows("HBRL", 'B', kSortPriceSizeUp), (Texts{"42.15/350/", "42.14/300/"}));
    const CDepthRecord* level = book.FindLevel('B', 42.15);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->OrderCount, 3);
    // A level carries the time of its newest order, here 1002 at 09:30:02, although 1004 arrived
    // later with an earlier time.
    EXPECT_EQ(level->Time, 93002000000);
    EXPECT_EQ(level->Orders.size(), 3u);
    // 1003 moves up: its old level is left without orders and goes.
    f.Feed({"4,HBRL,1003,,B,42.16,300,9,2,09:30:04.000000,2024-04-15,"});
    EXPECT_EQ(f.Rows("HBRL", 'B', kSortPriceSizeUp), (Texts{"42.16/300/", "42.15/350/"}));
    EXPECT_EQ(book.FindLevel('B', 42.14), nullptr);
    // The emptied level is only hidden so far; it counts as removed until a time line frees it.
    EXPECT_EQ(book.Record().BidRemoved, 1);
    // Deleting 1001 takes its 100 off the level, 350 to 250. The unknown id 9999 must change
    // nothing.
    f.Feed({"5,HBRL,1001,,B,09:30:05.000000,2024-04-15,", "5,HBRL,9999,,B,09:30:05.000000,2024-04-15,"});
    EXPECT_EQ(f.Rows("HBRL", 'B', kSortPriceSizeUp), (Texts{"42.16/300/", "42.15/250/"}));
    // An order without an id is keyed by its market maker's first four
    // characters, packed first character highest.
    sDepthOrder quote;
    std::memcpy(quote.MarketMaker, "ABCD", 4);
    EXPECT_EQ(OrderKey(quote), 0x41424344u);
    // Both ids cut to ABCD and so share one key. The second line moves the first one's order from
    // 42.20 to 42.21 instead of adding another.
    f.Feed({"6,HBRL,,ABCDE,A,42.20,100,0,2,09:30:00.000000,2024-04-15,",
            "6,HBRL,,ABCDX,A,42.21,100,0,2,09:30:00.000000,2024-04-15,"});
    EXPECT_EQ(book.Orders('A').count(0x41424344u), 1u);
    EXPECT_EQ(f.Rows("HBRL", 'A', kSortPriceSizeUp), (Texts{"42.21/100/"}));
    EXPECT_EQ(f.connection.lines.back(), "L2M,ABCD\n");
}

TEST(DepthBook, KeysHashesAndTimeTexts)
{
    EXPECT_EQ(tw::marketdata::SymbolHash("AB"), 2243u);
    EXPECT_EQ(PriceKey(10.25), 1025000000);
    EXPECT_EQ(PackMarketMaker("ABCDE"), 0x41424344u);
    // Times are packed as decimal digits, HHMMSS and then six for microseconds, so the leading
    // zero of 09 is lost in the number and has to be put back in the text.
    EXPECT_EQ(FormatDepthTime(93015123456), "09:30:15.123456");
    EXPECT_EQ(FormatDepthTime(0), "00:00:00.000000");
    // The two times are 44.5 seconds apart and the text shows 45. With the arguments the other way
    // round the result stops at zero instead of going negative.
    EXPECT_EQ(FormatElapsed(93100000000, 93015500000), "00:00:45");
    EXPECT_EQ(FormatElapsed(93015500000, 93100000000), "00:00:00");
    EXPECT_EQ(ParseDepthDate("2024-04-15"), 45397u);
    EXPECT_EQ(FormatDepthDate(45397), "04/15/24");
    EXPECT_EQ(FormatDepthDate(0), "");
    // Month 13 is refused with 0, the same value that formats as an empty text, so a bad date
    // shows as none.
    EXPECT_EQ(ParseDepthDate("2024-13-15"), 0u);
}

} // namespace
