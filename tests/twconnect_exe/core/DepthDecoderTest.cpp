/*
 * Runs hand-written level 2 lines through the depth decoder and checks the symbol record they
 * leave behind. A Feed keeps its records from one Run to the next, so the lines within a test
 * build on each other and their order matters. The callback passed to Run sees the record while
 * the line is being handled, when deleted orders and one-message markers are still there; checks
 * after Run see it once these have been dropped or reset.
 */
#include "FeedHarness.h"

#include <gtest/gtest.h>

using namespace tw;
using twtest::Feed;

namespace {

// Keeps the list's own order, so a comparison checks the sorting as well as the contents: bids
// must come out highest price first.
std::vector<double> Prices(const PriceLevelList& levels)
{
    std::vector<double> prices;
    for (const auto& [price, level] : levels) {
        prices.push_back(level->Price.GetValue());
    }
    return prices;
}

} // namespace

TEST(DepthDecoder, OrderBookBuildsPriceLevels)
{
    Feed feed;
    feed.Run("3,1|ABCg37,Bf2,g48,1g44,1001g45,1g52,77");
    // The subsecond (g41) arrives before the time (g42), and both must end up in one value: 5 and
    // 093000 give 09:30:00 with subsecond 5.
    feed.Run("3,1|ABCg37,Bf2,g48,2g44,1001g45,2g41,5g42,093000g21,20240415");
    sSymbolData& r = *feed.Record("ABC");
    ASSERT_EQ(r.Orders.size(), 2u);
    EXPECT_EQ(r.Orders.at(1)->Priority.GetValue(), 77u);
    EXPECT_EQ(r.Orders.at(2)->Time.GetValue(), CTWTimeSubsecond(9, 30, 0, 5));
    EXPECT_EQ(r.Orders.at(2)->Date.GetValue().Number, 20240415u);
    ASSERT_EQ(r.BidLevels.size(), 1u);
    // This pointer is read again after the delete below, so a level that survives must be updated
    // in place, not rebuilt. Sizes arrive in hundreds: 1 and 2 add up to 300 over two orders.
    const CDepthMBPriceQuoteInformation* level = r.GetDepthLevel('B', 1);
    EXPECT_DOUBLE_EQ(level->Price.GetValue(), 10.01);
    EXPECT_EQ(level->Size.GetValue(), 300u);
    EXPECT_EQ(level->OrderCount.GetValue(), 2u);
    EXPECT_EQ(level->Precision.GetValue(), 2);

    feed.Run("5,1|ABCg37,Bg48,1", [](const sQuoteServerMessage& m) {
        ASSERT_NE(m.Record, nullptr);
        EXPECT_TRUE(m.Record->TouchedOrders.at(1)->Deleted);
    });
    EXPECT_EQ(r.Orders.size(), 1u);
    EXPECT_EQ(level->Size.GetValue(), 200u);
    EXPECT_EQ(level->OrderCount.GetValue(), 1u);

    // The line carries no size, so order 2 keeps its 200 while moving to 10.02; level 10.01 goes
    // with its last order.
    feed.Run("4,1|ABCg37,Bf2,g48,2g44,1002");
    EXPECT_EQ(Prices(r.BidLevels), (std::vector<double>{10.02}));
    EXPECT_EQ(r.GetDepthLevel('B', 1)->Size.GetValue(), 200u);
}

TEST(DepthDecoder, DeletingAnUnknownOrderIsSeenOnceThenGone)
{
    Feed feed;
    bool seen = false;
    // The unknown order is created just to report the deletion, hence both New and Deleted, and it
    // must not leave an ask level behind.
    feed.Run("5,1|ABCg37,Af2,g48,77g44,1000", [&](const sQuoteServerMessage& m) {
        ASSERT_NE(m.Record, nullptr);
        const auto* order = m.Record->TouchedOrders.at(77);
        EXPECT_TRUE(order->Deleted);
        EXPECT_TRUE(order->New);
        EXPECT_FALSE(order->IsRemovable());
        seen = true;
    });
    EXPECT_TRUE(seen);
    const sSymbolData& r = *feed.Record("ABC");
    EXPECT_TRUE(r.Orders.empty());
    EXPECT_TRUE(r.AskLevels.empty());
}

TEST(DepthDecoder, ClearCodeRemovesOneSide)
{
    Feed feed;
    feed.Run("3,1|ABCg37,Bf2,g48,1g44,1000g45,1");
    feed.Run("3,1|ABCg37,Af2,g48,2g44,1010g45,1");
    feed.Run("6,1|ABCg50,1", [](const sQuoteServerMessage& m) {
        ASSERT_NE(m.Record, nullptr);
        EXPECT_EQ(m.Record->LevelTwoMarkers.ClearCode, '1');
        EXPECT_TRUE(m.Record->BidLevels.empty());
    });
    const sSymbolData& r = *feed.Record("ABC");
    EXPECT_EQ(r.Orders.size(), 1u);
    EXPECT_EQ(r.AskLevels.size(), 1u);
    // The marker lasts for one message: '1' inside the callback, back to 255 afterwards.
    EXPECT_EQ(r.LevelTwoMarkers.ClearCode, 255);
}

TEST(DepthDecoder, ClearWhileALevelIsCurrentForgetsIt)
{
    Feed feed;
    feed.Run("6,1|ABCg50,0"); // empty order book: the price-level book takes over
    // g44 makes a bid level current; the clear destroys it; g51 must not reach it.
    feed.Run("6,1|ABCg37,Bf2,g44,1000g50,1g51,5");
    EXPECT_TRUE(feed.Record("ABC")->BidLevels.empty());
    // Only '6' lines remove entries; elsewhere the code is just reported.
    feed.Run("7,1|ABCg37,Bf2,g44,1000g50,3g51,5");
    // The current level survives here, so the g51 behind the code still reaches it: 5 becomes 500.
    ASSERT_EQ(feed.Record("ABC")->BidLevels.size(), 1u);
    EXPECT_EQ(feed.Record("ABC")->GetDepthLevel('B', 1)->Size.GetValue(), 500u);
}

TEST(DepthDecoder, PriceLevelBook)
{
    Feed feed;
    feed.Run("6,1|XYZg50,0", [](const sQuoteServerMessage& m) {
        ASSERT_NE(m.Record, nullptr);
        EXPECT_EQ(m.Record->LevelTwoMarkers.Snapshot, 1);
        EXPECT_EQ(m.Record->LevelTwoMarkers.OrderBookComplete, 1);
    });
    sSymbolData& r = *feed.Record("XYZ");
    EXPECT_EQ(r.LevelTwoMarkers.PriceLevelBookActive, 1);
    // Snapshot ends with its message, while the active flag stays and lets the level lines below
    // take effect.
    EXPECT_EQ(r.LevelTwoMarkers.Snapshot, 0);

    // Levels arrive as 10.00, 10.02, 10.01 and must be sorted on insertion; depth counts from 1,
    // so level 3 is 10.00.
    feed.Run("7,1|XYZg37,Bf2,g44,1000g51,5g49,3");
    feed.Run("7,1|XYZg37,Bf2,g44,1002g51,1g49,1");
    feed.Run("7,1|XYZg37,Bf2,g44,1001g51,2g49,1");
    EXPECT_EQ(Prices(r.BidLevels), (std::vector<double>{10.02, 10.01, 10.00}));
    EXPECT_EQ(r.GetDepthLevel('B', 3)->Size.GetValue(), 500u);
    EXPECT_EQ(r.GetDepthLevel('B', 3)->OrderCount.GetValue(), 3u);

    // With no order id, the price alone picks the level to remove.
    feed.Run("5,1|XYZg37,Bf2,g44,1000");
    EXPECT_EQ(Prices(r.BidLevels), (std::vector<double>{10.02, 10.01}));
}

TEST(DepthDecoder, InactivePriceLevelBookIgnoresLevelLines)
{
    Feed feed;
    feed.Run("3,1|ABCg37,Bf2,g48,1g44,1000g45,1");
    bool observed = false;
    feed.Run("7,1|ABCg37,Bf2,g44,990g51,5", [&](const sQuoteServerMessage& m) {
        // An ignored line still reaches the callback, but without a record; the flag proves that
        // the callback ran.
        EXPECT_EQ(m.Record, nullptr);
        observed = true;
    });
    EXPECT_TRUE(observed);
    EXPECT_EQ(feed.Record("ABC")->BidLevels.size(), 1u);
}

TEST(DepthDecoder, MarketMakerQuotes)
{
    Feed feed;
    feed.Run("2,1|MMSf2,mNSDQq1000p5r1001x7g20,093000");
    sSymbolData& r = *feed.Record("MMS");
    uint64_t bidKey = 0, askKey = 0;
    ASSERT_TRUE(CDepthDecoder::MarketMakerKey("NSDQ", 'B', bidKey));
    ASSERT_TRUE(CDepthDecoder::MarketMakerKey("NSDQ", 'A', askKey));
    // The key is a base-36 number with letters counting from A = 10: N, S, D, Q are 23, 28, 13,
    // 26, and the side is the last digit, B = 11. One maker's bid and ask are therefore separate
    // orders.
    EXPECT_EQ(bidKey, ((((23ull * 36 + 28) * 36 + 13) * 36 + 26) * 36) + 11);
    ASSERT_EQ(r.Orders.size(), 2u);
    const auto& bid = *r.Orders.at(bidKey);
    const auto& ask = *r.Orders.at(askKey);
    EXPECT_DOUBLE_EQ(bid.Price.GetValue(), 10.00);
    EXPECT_EQ(bid.Size.GetValue(), 500u);
    EXPECT_EQ(bid.Side.GetValue(), 'B');
    EXPECT_EQ(bid.Time.GetValue(), CTWTimeSubsecond(9, 30, 0, 0));
    EXPECT_EQ(bid.MarketMakerId.GetValue(), "NSDQ");
    EXPECT_TRUE(bid.IsMarketMakerQuote());
    EXPECT_DOUBLE_EQ(ask.Price.GetValue(), 10.01);
    EXPECT_EQ(ask.Size.GetValue(), 700u);
    EXPECT_EQ(r.LevelTwoMarkers.MarketMaker, 1);

    // A zero bid size removes just the bid; the ask, not mentioned in the line, stays.
    feed.Run("2,1|MMSf2,mNSDQp0");
    EXPECT_EQ(r.Orders.count(bidKey), 0u);
    EXPECT_EQ(r.Orders.count(askKey), 1u);
}
