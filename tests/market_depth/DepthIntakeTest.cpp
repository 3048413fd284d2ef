// Depth watches and the reading of Level2 lines: the requests sent, the
// fallback to price levels, market maker descriptions, one-sided clears,
// and bad lines that must leave a book as it was.
#include "tests/market_depth/DepthFakes.h"

#include "market_depth/engine/TierWalk.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

namespace {

using namespace tw::market_depth;
using tw::market_depth::test::DepthFixture;
using Texts = std::vector<std::string>;

TEST(DepthIntake, WatchesStartOnceAndEndWithTheLastWindow)
{
    DepthFixture f;
    EXPECT_TRUE(f.intake.Watch("HBRL", 1, 2, "40"));
    EXPECT_TRUE(f.intake.Watch("HBRL", 2, 2, "60")); // no request, the new depth taken
    EXPECT_EQ(f.intake.FindSymbol("HBRL")->Depth, 60);
    // A comma separates fields and a line feed ends a request, so such a symbol would change the
    // meaning of the line sent. The watch is refused before anything goes out.
    EXPECT_FALSE(f.intake.Watch("BAD,SYM", 1, 2, "40"));
    EXPECT_FALSE(f.intake.Watch("BAD\nSYM", 1, 2, "40"));
    // Window 2 still watches the symbol, so no release is sent yet.
    f.intake.Unwatch("HBRL", 1);
    EXPECT_EQ(f.connection.lines, (Texts{"WOR,HBRL\r\n"}));
    f.intake.Unwatch("HBRL", 2);
    EXPECT_EQ(f.connection.lines, (Texts{"WOR,HBRL\r\n", "ROR,HBRL\r\n"}));
    // Book and record go together with the last watch, so a pointer taken from either lookup must
    // not be used after that.
    EXPECT_EQ(f.intake.FindSymbol("HBRL"), nullptr);
    EXPECT_EQ(f.store.FindSymbol("HBRL"), nullptr);
    // The same window listed twice goes with one unwatch: a symbol change
    // always ends the old watch.
    f.connection.lines.clear();
    f.intake.Watch("HBRL", 1, 2, "40");
    f.intake.Watch("HBRL", 1, 2, "40");
    f.intake.Unwatch("HBRL", 1);
    EXPECT_EQ(f.connection.lines, (Texts{"WOR,HBRL\r\n", "ROR,HBRL\r\n"}));
}

TEST(DepthIntake, NotFoundFallsBackToPriceLevelsOncePerWatch)
{
    DepthFixture f;
    // GLDM is a kind-1 (equity) symbol whose depth the port serves by level.
    ASSERT_TRUE(f.intake.Watch("GLDM", DepthFixture::kWindow, kMarketMakerKind, "40"));
    // The answer is accepted with or without its trailing comma. The first one switches the
    // request to price levels with the depth asked for, 40; the repeats find the switch already
    // made and send nothing.
    f.Feed({"q,GLDM,", "q,GLDM", "q,GLDM"});
    EXPECT_EQ(f.connection.lines, (Texts{"WOR,GLDM\r\n", "WPL,GLDM,40\r\n"}));
    f.Feed({"7,GLDM,B,18.60,500,3,2,09:30:00.000000,2024-04-15,",
            "7,GLDM,B,18.61,500,3,2,09:30:00.000000,2024-04-15,"});
    EXPECT_EQ(f.Rows("GLDM", 'B', kSortPriceSizeUp), (Texts{"18.61/500/", "18.60/500/"}));
    f.intake.Unwatch("GLDM", DepthFixture::kWindow);
    // The release has to match the request now in force, so it is RPL and no longer ROR.
    EXPECT_EQ(f.connection.lines.back(), "RPL,GLDM\r\n");
    // No "m" request ever goes out.
    for (const std::string& line : f.connection.lines) {
        EXPECT_NE(line.front(), 'm') << line;
    }
}

TEST(DepthIntake, OrdersWithIdsTurnAMarketMakerKindBookIntoPriceLevels)
{
    DepthFixture f;
    ASSERT_TRUE(f.intake.Watch("HBRL", DepthFixture::kWindow, kMarketMakerKind, "40"));
    // These orders carry ids and no market maker, which is what shows that a symbol watched as a
    // market maker book is really fed by orders.
    f.Feed({"6,HBRL,11,,B,42.15,100,1,2,09:30:00.000000,2024-04-15,",
            "6,HBRL,12,,B,42.15,200,2,2,09:30:00.000000,2024-04-15,",
            "6,HBRL,13,,A,42.17,300,3,2,09:30:00.000000,2024-04-15,"});
    const CDepthBook& book = *f.intake.FindSymbol("HBRL");
    EXPECT_FALSE(book.IsMarketMakerBook());
    // A market maker book shows 100 rows whatever was asked, so turning into price levels must
    // bring back the requested 40.
    EXPECT_EQ(book.Depth, 40);
    EXPECT_EQ(f.Rows("HBRL", 'B', kSortPriceSizeUp), (Texts{"42.15/300/"}));
    EXPECT_EQ(book.FindLevel('B', 42.15)->OrderCount, 2);
    // A book that already has market maker rows stays one.
    ASSERT_TRUE(f.intake.Watch("KRNX", DepthFixture::kWindow, kMarketMakerKind, "40"));
    // The NITE row comes first and settles the kind; the later order with id 77 no longer converts
    // the book.
    f.Feed({"6,KRNX,,NITE,B,10.00,100,0,2,09:30:00.000000,2024-04-15,",
            "6,KRNX,77,,B,10.01,100,0,2,09:30:00.000000,2024-04-15,"});
    EXPECT_TRUE(f.intake.FindSymbol("KRNX")->IsMarketMakerBook());
}

TEST(DepthIntake, MarketMakerDescriptionsReachTheirRows)
{
    DepthFixture f;
    ASSERT_TRUE(f.intake.Watch("KRNX", DepthFixture::kWindow, kMarketMakerKind, "40"));
    // The descriptions arrive after the rows and have to be carried into rows that already exist.
    // LONG has no row at all, yet its text is kept for later and cut to the maximum length.
    f.Feed({"6,KRNX,,NITE,B,10.00,100,0,2,09:30:00.000000,2024-04-15,",
            "6,KRNX,,ARCA,A,10.02,100,0,2,09:30:00.000000,2024-04-15,",
            "M,NITE,Nite Securities,",
            "M,ARCA,",
            "M,LONG," + std::string(120, 'x') + ","});
    const CDepthBook& book = *f.intake.FindSymbol("KRNX");
    EXPECT_STREQ(book.GetRow('B', kSortPriceSizeUp, 0)->Description, "Nite Securities");
    // A market maker line without a text stores a single blank, not an empty string.
    EXPECT_STREQ(book.GetRow('A', kSortPriceSizeUp, 0)->Description, " ");
    EXPECT_EQ(f.store.GetDescriptions().at("LONG").size(), kMaxDescription);
    // Known now: a new row takes it at once and asks nothing.
    const size_t sent = f.connection.lines.size();
    // NITE's ask at 10.03 ranks behind ARCA's 10.02, hence row 1 below.
    f.Feed({"6,KRNX,,NITE,A,10.03,100,0,2,09:30:00.000000,2024-04-15,"});
    EXPECT_EQ(f.connection.lines.size(), sent);
    EXPECT_STREQ(book.GetRow('A', kSortPriceSizeUp, 1)->Description, "Nite Securities");
}

TEST(DepthIntake, ClearDepthEmptiesOneSide)
{
    DepthFixture f;
    ASSERT_TRUE(f.intake.Watch("HBRL", DepthFixture::kWindow, 2, "40"));
    const Texts book = {"6,HBRL,1,,B,42.15,100,1,2,09:30:00.000000,2024-04-15,",
                        "6,HBRL,2,,A,42.17,100,1,2,09:30:00.000000,2024-04-15,"};
    f.Feed(book);
    // A clear that names no side is ignored, not taken as both sides, and one for an unknown
    // symbol has no effect. The ask row must survive all three.
    f.Feed({"S,CLEAR DEPTH,HBRL", "S,CLEAR DEPTH,HBRL,", "S,CLEAR DEPTH,NONE,A,"});
    EXPECT_EQ(f.Rows("HBRL", 'A', kSortPriceSizeUp).size(), 1u);
    f.Feed({"S,CLEAR DEPTH,HBRL,A,"});
    EXPECT_TRUE(f.Rows("HBRL", 'A', kSortPriceSizeUp).empty());
    EXPECT_EQ(f.Rows("HBRL", 'B', kSortPriceSizeUp), (Texts{"42.15/100/"}));
    // The orders have to go along with the rows; a leftover order 2 would make the line fed next
    // look like a change to an order that is no longer shown.
    EXPECT_TRUE(f.intake.FindSymbol("HBRL")->Orders('A').empty());
    // The cleared order comes back as a new one; the next time line frees the old rows.
    f.Feed({book[1], "T,20240415 09:30:01"});
    EXPECT_EQ(f.Rows("HBRL", 'A', kSortPriceSizeUp), (Texts{"42.17/100/"}));
    // After the time line one stored row is left, the new one; the cleared row at the same price
    // is gone.
    EXPECT_EQ(f.intake.FindSymbol("HBRL")->Record().AskRows[kSortPrice].size(), 1u);
}

// An order book (HBRL) and a price-level book (GLDM), one row each.
void WatchTwoBooks(DepthFixture& f)
{
    // A failed ASSERT here returns from this helper alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(f.intake.Watch("HBRL", DepthFixture::kWindow, 2, "40"));
    ASSERT_TRUE(f.intake.Watch("GLDM", DepthFixture::kWindow, 2, "40"));
    f.Feed({"6,HBRL,1,,B,42.15,100,1,2,09:30:00.000000,2024-04-15,",
            "7,GLDM,A,18.62,100,1,2,09:30:00.000000,2024-04-15,"});
}

TEST(DepthIntake, BadLinesLeaveTheBookAsItWas)
{
    DepthFixture f;
    ASSERT_NO_FATAL_FAILURE(WatchTwoBooks(f));
    const Texts hbrl = f.Rows("HBRL", 'B', kSortPriceSizeUp);
    const Texts gldm = f.Rows("GLDM", 'A', kSortPriceSizeUp);
    const size_t sent = f.connection.lines.size();
    // The cases are lines with too few fields, prices that are not finite (1e999 is beyond a
    // double), symbols nobody watches, fields of 70000 characters and a time of unreadable bytes.
    // The last two GLDM lines repeat the price and size already held, so the row reads the same
    // whether they are taken or dropped.
    std::vector<std::string> bad = {
        "6", "6,", "6,HBRL", "6,HBRL,1,,B,42.15", "5,HBRL,1", "7,GLDM,A,18.62,100", "9,GLDM", "7,", "9,",
        "6,HBRL,2,,B,nan,100,1,2,09:30:00.000000,2024-04-15,",
        "6,HBRL,3,,B,inf,100,1,2,09:30:00.000000,2024-04-15,",
        "7,GLDM,A,1e999,100,1,2,09:30:00.000000,2024-04-15,",
        "6,NOSUCH,1,,B,1.00,100,1,2,09:30:00.000000,2024-04-15,",
        "7,NOSUCH,A,1.00,100,1,2,09:30:00.000000,2024-04-15,",
        "9,NOSUCH,A,1.00,09:30:00.000000,2024-04-15,",
        "5,NOSUCH,1,,B,09:30:00.000000,2024-04-15,",
        "q,NOSUCH", "q", "q,", "M", "S,CLEAR DEPTH,", "S,CLEAR DEPTH,,,",
        "6,HBRL," + std::string(70000, '9') + ",,B,42.15,100,1,2,09:30:00.000000,2024-04-15,",
        "7,GLDM," + std::string(70000, 'A') + ",18.62,100,1,2,09:30:00.000000,2024-04-15,",
        std::string("7,GLDM,A,18.62,100,1,2,\x01\xff,2024-04-15,"),
    };
    f.Feed(bad);
    EXPECT_EQ(f.Rows("HBRL", 'B', kSortPriceSizeUp), hbrl);
    EXPECT_EQ(f.Rows("GLDM", 'A', kSortPriceSizeUp).front(), gldm.front());
    // Bad lines must not cause requests either, such as a fallback for the unwatched NOSUCH.
    EXPECT_EQ(f.connection.lines.size(), sent);
    // A storm of 'q' lines for a watched symbol asks for levels once.
    f.Feed(Texts(500, "q,HBRL"));
    EXPECT_EQ(f.connection.lines.size(), sent + 1);
    EXPECT_EQ(f.Rows("HBRL", 'B', kSortPriceSizeUp), hbrl);
}

// The default logger into a ring buffer for one test, put back after.
class DefaultLogCapture {
public:
    // The sink keeps the newest 4096 lines and drops older ones, so counts are exact only below
    // that. The old logger is fetched before the body replaces it, and the shared pointer keeps it
    // alive meanwhile.
    DefaultLogCapture() : m_sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096)), m_old(spdlog::default_logger())
    {
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", m_sink));
    }
    // Restoring in the destructor also covers a test that returns early on a failed ASSERT.
    ~DefaultLogCapture() { spdlog::set_default_logger(m_old); }
    // Counts the lines that contain the text, so a line holding it twice counts once.
    size_t Count(std::string_view text) const
    {
        size_t n = 0;
        for (const auto& line : m_sink->last_formatted()) {
            n += line.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> m_sink;
    std::shared_ptr<spdlog::logger> m_old;
};

TEST(DepthIntake, PricesBeyondAKeyAndNegativeSizesAreRefusedWithAFewLogLines)
{
    // The capture is declared before the fixture, so it is in place when the engine is built and
    // is taken down after it.
    DefaultLogCapture log;
    DepthFixture f;
    ASSERT_NO_FATAL_FAILURE(WatchTwoBooks(f));
    const Texts hbrl = f.Rows("HBRL", 'B', kSortPriceSizeUp);
    const Texts gldm = f.Rows("GLDM", 'A', kSortPrice);
    // Scaled by 10^8, 93000000000 becomes 9.3e18, past the signed 64-bit limit of about 9.22e18,
    // and the negative price passes the lower limit. Deletes need the same check because they look
    // a level up by its key.
    const Texts hostile = {
        "6,HBRL,2,,B,93000000000,100,1,2,09:30:00.000000,2024-04-15,",
        "6,HBRL,3,,A,-93000000000,100,1,2,09:30:00.000000,2024-04-15,",
        "6,HBRL,4,,B,1e300,100,1,2,09:30:00.000000,2024-04-15,",
        "6,HBRL,5,,B,42.15,-100,1,2,09:30:00.000000,2024-04-15,",
        "7,GLDM,A,93000000000,100,1,2,09:30:00.000000,2024-04-15,",
        "7,GLDM,B,-1e200,100,1,2,09:30:00.000000,2024-04-15,",
        "7,GLDM,A,18.62,-5,1,2,09:30:00.000000,2024-04-15,",
        "9,GLDM,A,93000000000,09:30:00.000000,2024-04-15,",
        "9,GLDM,B,-93000000000,09:30:00.000000,2024-04-15,",
    };
    f.Feed(hostile);
    EXPECT_EQ(f.Rows("HBRL", 'B', kSortPriceSizeUp), hbrl);
    EXPECT_TRUE(f.Rows("HBRL", 'A', kSortPriceSizeUp).empty());
    EXPECT_EQ(f.Rows("GLDM", 'A', kSortPrice), gldm);
    EXPECT_TRUE(f.Rows("GLDM", 'B', kSortPrice).empty());
    // In the first round each of the nine lines leaves its own message, so the limit on logging
    // must let at least that many through.
    EXPECT_EQ(log.Count("line dropped"), hostile.size());
    // A flood of them logs a few lines, not one per line.
    for (int i = 0; i < 20; ++i) {
        f.Feed(hostile);
    }
    // By now 21 rounds of nine, 189 lines, have been dropped with fewer than 20 messages.
    EXPECT_LT(log.Count("line dropped"), 20u);
    EXPECT_EQ(f.Rows("HBRL", 'B', kSortPriceSizeUp), hbrl);
}

TEST(DepthIntake, SizesSummedPastThirtyTwoBitsStayExact)
{
    DepthFixture f;
    // Orders summed into one level of an order-fed book.
    ASSERT_TRUE(f.intake.Watch("HBRL", DepthFixture::kWindow, 2, "40"));
    f.Feed({"6,HBRL,1,,B,42.15,2000000000,1,2,09:30:00.000000,2024-04-15,",
            "6,HBRL,2,,B,42.15,2000000000,1,2,09:30:00.000000,2024-04-15,",
            "6,HBRL,3,,B,42.15,2147483647,1,2,09:30:00.000000,2024-04-15,"});
    // 2000000000 + 2000000000 + 2147483647 = 6147483647, beyond even an unsigned 32-bit number.
    // Taking order 2 away must leave exactly 4147483647, so the total may not have wrapped or been
    // clamped on the way.
    EXPECT_EQ(f.Rows("HBRL", 'B', kSortPriceSizeUp), (Texts{"42.15/6147483647/"}));
    f.Feed({"5,HBRL,2,,B,09:30:00.000000,2024-04-15,"});
    EXPECT_EQ(f.Rows("HBRL", 'B', kSortPriceSizeUp), (Texts{"42.15/4147483647/"}));
    // Two market makers at one price, summed by the panes' tier walk.
    ASSERT_TRUE(f.intake.Watch("KRNX", DepthFixture::kWindow, kMarketMakerKind, "40"));
    f.Feed({"6,KRNX,,NITE,B,10.00,2000000000,0,2,09:30:00.000000,2024-04-15,",
            "6,KRNX,,ARCA,B,10.00,2000000000,0,2,09:30:00.000000,2024-04-15,"});
    const sTierWalk walk = ComputeTiers(*f.intake.FindSymbol("KRNX"), sTierOptions{});
    EXPECT_EQ(walk.sizes[0], 4000000000LL);
    EXPECT_EQ(walk.totalSize, 4000000000LL);
    // There is one tier, so it fills the whole width of 400. Size times width is 1.6e12 here,
    // which also needs more than 32 bits.
    EXPECT_EQ(BarSegments(walk.sizes, walk.totalSize, 400)[0], 400);
}

TEST(DepthIntake, LevelTotalsFollowEachOrderChange)
{
    DepthFixture f;
    ASSERT_TRUE(f.intake.Watch("HBRL", DepthFixture::kWindow, 2, "40"));
    // The level is looked up afresh on each call, because a change can remove it and an older
    // pointer would not show that.
    const auto level = [&] { return f.intake.FindSymbol("HBRL")->FindLevel('B', 42.15); };
    struct sStep {
        const char* line;
        std::int64_t size;
        int count;
        const char* time;
    };
    // The size runs 100, +200 = 300, +400 = 700, then 200 becoming 50 gives 550, -400 = 150 and
    // -100 = 50. The level's time is the newest among the orders still in it; the time on a delete
    // line (09:30:04) is not taken over.
    const sStep steps[] = {
        {"6,HBRL,1,,B,42.15,100,1,2,09:30:01.000000,2024-04-15,", 100, 1, "09:30:01.000000"},
        {"6,HBRL,2,,B,42.15,200,1,2,09:30:03.000000,2024-04-15,", 300, 2, "09:30:03.000000"},
        {"6,HBRL,3,,B,42.15,400,1,2,09:30:02.000000,2024-04-15,", 700, 3, "09:30:03.000000"},
        // The newest order changes size and goes back in time.
        {"6,HBRL,2,,B,42.15,50,1,2,09:30:00.500000,2024-04-15,", 550, 3, "09:30:02.000000"},
        // The newest order leaves: the next newest gives the time.
        {"5,HBRL,3,,B,09:30:04.000000,2024-04-15,", 150, 2, "09:30:01.000000"},
        // An order moves to another price.
        {"6,HBRL,1,,B,42.16,100,1,2,09:30:05.000000,2024-04-15,", 50, 1, "09:30:00.500000"},
    };
    for (const sStep& step : steps) {
        f.Feed({step.line});
        ASSERT_NE(level(), nullptr) << step.line;
        EXPECT_EQ(level()->Size, step.size) << step.line;
        EXPECT_EQ(level()->OrderCount, step.count) << step.line;
        EXPECT_EQ(FormatDepthTime(level()->Time), step.time) << step.line;
    }
    f.Feed({"5,HBRL,2,,B,09:30:06.000000,2024-04-15,"});
    // The last order leaving takes the level with it; order 1 lives on at 42.16.
    EXPECT_EQ(level(), nullptr);
    EXPECT_EQ(f.Rows("HBRL", 'B', kSortPriceSizeUp), (Texts{"42.16/100/"}));
}

TEST(DepthIntake, AFullSideRefusesNewRowsAndKeepsTakingChanges)
{
    DefaultLogCapture log;
    DepthFixture f;
    ASSERT_TRUE(f.intake.Watch("GLDM", DepthFixture::kWindow, 2, "40"));
    ASSERT_TRUE(f.intake.Watch("HBRL", DepthFixture::kWindow, 2, "40"));
    // Ever better bids, one level each, past what a side holds.
    const auto level = [](int i) { return fmt::format("7,GLDM,B,{}.{:04d},100,1,2,09:30:00.000000,2024-04-15,", 1 + i / 10000, i % 10000); };
    const auto order = [](int i) { return fmt::format("6,HBRL,{},,B,{}.{:04d},100,1,2,09:30:00.000000,2024-04-15,", i + 1, 1 + i / 10000, i % 10000); };
    for (int i = 0; i < kMaxSideRows + 50; ++i) {
        f.intake.OnLevelMessage(level(i));
        f.intake.OnOrderMessage(order(i));
    }
    const CDepthBook& levels = *f.intake.FindSymbol("GLDM");
    const CDepthBook& orders = *f.intake.FindSymbol("HBRL");
    // A full side turns away the newcomer even when its price is better; it does not push out the
    // worst row. That is why 1.0000, the first and lowest bid, can still be changed below.
    EXPECT_EQ(levels.Record().BidRows[kSortPrice].size(), static_cast<size_t>(kMaxSideRows));
    EXPECT_EQ(orders.Record().BidRows[kSortPrice].size(), static_cast<size_t>(kMaxSideRows));
    // An order refused a level is not kept in the order map either, so the two stay in step.
    EXPECT_EQ(orders.Orders('B').size(), static_cast<size_t>(kMaxSideRows));
    // Each book refused 50 rows, 100 in all, and the messages about it are limited.
    EXPECT_LE(log.Count("side full"), 20u);
    // Known rows still change; an order joins a known level.
    f.intake.OnLevelMessage("7,GLDM,B,1.0000,700,1,2,09:30:01.000000,2024-04-15,");
    EXPECT_EQ(levels.FindLevel('B', 1.0), nullptr); // a level-fed book keeps no order levels
    // Row 0 is the 1.0000 bid, the lowest price, so the plain price order runs upwards even for
    // bids, unlike the orders that put the best price first.
    EXPECT_EQ(levels.GetRow('B', kSortPrice, 0)->Size, 700);
    f.intake.OnOrderMessage("6,HBRL,999999,,B,1.0000,5,1,2,09:30:00.000000,2024-04-15,");
    // The limit refuses new levels, not orders: this new id joins an existing price and brings it
    // to 100 + 5 = 105 on a full side.
    EXPECT_EQ(orders.FindLevel('B', 1.0)->Size, 105);
}

} // namespace
