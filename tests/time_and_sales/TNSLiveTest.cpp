// Live rows and live minute and daily bars from Level1 lines.
#include "tests/support/HistoryLines.h"
#include "tests/time_and_sales/TNSTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace tnstest;

// Builds a live line for one trade by setting the three fields the tests vary; the rest stay at
// sLevel1's defaults, such as the ask of 100.75 and the date 2024-05-01 that later checks rely on.
// The struct comes back by value, so a test can change more fields before Line() turns it into
// text.
sLevel1 Trade(const std::string& time, const std::string& price, const std::string& contents = "C")
{
    sLevel1 l;
    l.time = time;
    l.price = price;
    l.contents = contents;
    return l;
}

// One store collects rows through the whole test, so the expected counts build on each other: 0,
// 3, then 4 after the trade, 5 after the settle and 7 at the end. A line added in the middle
// shifts the later counts and record indexes.
TEST(TNSLiveRows, TradesQuotesSettlesAndExtendedTrades)
{
    sLoaded t(0);
    t.End();
    // An empty price with contents "ba" makes this a quote: its row has no last price, and its
    // market center joins the bid's and the ask's as "M12/M13".
    sLevel1 quote = Trade("09:31:00.000000", "", "ba");
    t.engine.OnLevel1Update(quote.Line());
    EXPECT_EQ(t.store.GetRecordCount(), 0); // quote rows off
    t.store.quoteRows = true;
    t.engine.OnLevel1Update(quote.Line());
    sLevel1 clearAsk = quote;
    // Contents "a" with an empty ask reports that the ask was cleared, which gives the condition
    // CLR_ASK; the bid works the same way below.
    clearAsk.contents = "a";
    clearAsk.ask = "";
    t.engine.OnLevel1Update(clearAsk.Line());
    sLevel1 clearBid = quote;
    clearBid.contents = "b";
    clearBid.bid = "";
    t.engine.OnLevel1Update(clearBid.Line());
    ASSERT_EQ(t.store.GetRecordCount(), 3);
    EXPECT_EQ(t.Record(0).marketCenter, "M12/M13");
    EXPECT_EQ(t.Record(0).tradeConditions, "BID/ASK");
    EXPECT_TRUE(std::isnan(t.Record(0).last));
    EXPECT_EQ(t.Record(1).tradeConditions, "CLR_ASK");
    EXPECT_EQ(t.Record(2).tradeConditions, "CLR_BID");

    sLevel1 trade = Trade("09:31:02.123456", "101.25", "C");
    trade.aggressor = "1";
    t.engine.OnLevel1Update(trade.Line());
    const sTICK r = t.Record(3);
    EXPECT_EQ(Stamp(r.time), "2024-05-01 09:31:02");
    // The six digits after the seconds are kept apart from the time, so 09:31:02.123456 gives
    // 09:31:02 and 123456.
    EXPECT_EQ(r.microseconds, 123456);
    EXPECT_EQ(r.last, 101.25);
    EXPECT_EQ(r.marketCenter, "M11");
    EXPECT_EQ(r.tradeConditions, "Regular");
    EXPECT_EQ(r.aggressor, 1);
    EXPECT_EQ(r.bidSize, 300u);
    EXPECT_EQ(r.basis, "C");

    // With extended trades off, "S" still adds a row while "E" and "O" do not: 4 rows become 5.
    // Once the switch is on, the same two lines bring the count to 7.
    t.engine.OnLevel1Update(Trade("09:31:03", "101", "S").Line());
    t.engine.OnLevel1Update(Trade("09:31:03", "101", "E").Line());
    t.engine.OnLevel1Update(Trade("09:31:03", "101", "O").Line());
    EXPECT_EQ(t.store.GetRecordCount(), 5); // the settle only
    t.store.extendedTrades = true;
    t.engine.OnLevel1Update(Trade("09:31:03", "101", "E").Line());
    t.engine.OnLevel1Update(Trade("09:31:03", "101", "O").Line());
    EXPECT_EQ(t.store.GetRecordCount(), 7);
    // Summaries, short lines and other symbols add nothing.
    sLevel1 summary = trade;
    summary.type = 'P';
    t.engine.OnLevel1Update(summary.Line());
    t.engine.OnLevel1Update("Q,KRNX,1000,100,0,0,1,2,3,4,09:31:00,,,,05/01/2024,101,14,7,11,12,13,C,,,");
    EXPECT_EQ(t.store.GetRecordCount(), 7);
    // A view that is gone stores nothing.
    t.store.viewAlive = false;
    t.engine.OnLevel1Update(trade.Line());
    EXPECT_EQ(t.store.GetRecordCount(), 7);
}

TEST(TNSLiveRows, APriceThatDoesNotReadShowsNoValueNotZero)
{
    sLoaded t(0);
    t.End();
    sLevel1 trade = Trade("09:31:02.000000", "abc");
    // 1e999 is too large for a double. It must end as NaN, as the unreadable "abc" does, while the
    // row itself and its readable ask are kept.
    trade.bid = "1e999";
    t.engine.OnLevel1Update(trade.Line());
    t.engine.OnLevel1Update(Trade("09:31:03.000000", "0").Line());
    ASSERT_EQ(t.store.GetRecordCount(), 2);
    EXPECT_TRUE(std::isnan(t.Record(0).last));
    EXPECT_TRUE(std::isnan(t.Record(0).bid));
    EXPECT_EQ(t.Record(0).ask, 100.75);
    EXPECT_EQ(t.Record(1).last, 0); // a zero is a price
}

TEST(TNSLiveRows, RequestRangesOfKindsOneAndTwo)
{
    // Filter times are whole numbers in hhmmss form, so 93000 is 09:30:00. The end is inclusive:
    // 16:00:00 gives a row, 16:00:01 does not, and neither does "9:30", which has no seconds.
    sLoaded one(1);
    one.store.beginFilterTime = 93000;
    one.store.endFilterTime = 160000;
    one.End();
    one.engine.OnLevel1Update(Trade("16:00:00.000000", "1").Line());
    one.engine.OnLevel1Update(Trade("16:00:01.000000", "1").Line());
    one.engine.OnLevel1Update(Trade("9:30", "1").Line());
    EXPECT_EQ(one.store.GetRecordCount(), 1);

    sLoaded two(2);
    two.store.beginDate = 20171115;
    two.store.beginTime = 93000;
    two.store.endDate = 20171115;
    two.store.endTime = 160000;
    two.End();
    sLevel1 in = Trade("16:00:00.000000", "1");
    // The range lies in 2017, so each line needs its own date; with the default one in 2024 it
    // would fall outside whatever its time.
    in.date = "11/15/2017";
    sLevel1 out = Trade("16:00:01.000000", "1");
    out.date = "11/15/2017";
    // Copied from the line that is accepted, so the two-digit year is the only reason for it to be
    // refused.
    sLevel1 shortDate = in;
    shortDate.date = "11/15/17";
    two.engine.OnLevel1Update(in.Line());
    two.engine.OnLevel1Update(out.Line());
    two.engine.OnLevel1Update(shortDate.Line());
    EXPECT_EQ(two.store.GetRecordCount(), 1);
}

TEST(TNSLiveRows, FundamentalLinesSetTheDisplayCode)
{
    using twtest::FundamentalLine;
    sLoaded t(0);
    t.store.exchangeFormat = false;
    t.engine.OnLevel1Update(FundamentalLine("KRNX", "14", "2", 31));
    EXPECT_EQ(t.store.displayCode, 14);
    // Only the last argument differs from the line before, yet the code goes from 14 to 12: with
    // exchangeFormat off, that value decides which code is used. With it on, the first code is
    // taken even at 32, as the 15 below shows.
    t.engine.OnLevel1Update(FundamentalLine("KRNX", "14", "2", 32));
    EXPECT_EQ(t.store.displayCode, 12);
    t.engine.OnLevel1Update(FundamentalLine("OTHR", "14", "3", 32));
    EXPECT_EQ(t.store.displayCode, 12);
    t.store.exchangeFormat = true;
    t.engine.OnLevel1Update(FundamentalLine("KRNX", "15", "2", 32));
    EXPECT_EQ(t.store.displayCode, 15);
}

// One live trade against one loaded 5-minute bar. A bar labelled 09:35:00 at its beginning and one
// labelled 09:40:00 at its end cover the same trades, from 09:35:00 up to but not including
// 09:40:00.
struct BarCase {
    bool labelAtBeginning;
    const char* newest;   // the newest bar's label
    const char* trade;    // trade time
    const char* expected; // the newest bar's label after the trade
    int count;            // bars after the trade
};

TEST(TNSLiveBars, MinuteBarsAtIntervalEdges)
{
    const BarCase cases[] = {
        {true, "09:35:00", "09:39:59.000000", "09:35:00", 1},
        {true, "09:35:00", "09:40:00.000000", "09:40:00", 2},
        {false, "09:40:00", "09:39:59.000000", "09:40:00", 1},
        {false, "09:40:00", "09:40:00.000000", "09:45:00", 2},
    };
    for (const BarCase& c : cases) {
        // Each case loads afresh, so no bar or label setting carries over from the case before.
        sLoaded t(3, 300);
        t.settings.labelAtBeginning = c.labelAtBeginning;
        t.engine.OnHistoryReply(std::string("Lookup3,HI,2024-05-01 ") + c.newest + ",101,99,100,100.5,5000,300,");
        t.End();
        sLevel1 trade = Trade(c.trade, "102");
        trade.totalVolume = "5100";
        t.engine.OnLevel1Update(trade.Line());
        ASSERT_EQ(t.store.GetRecordCount(), c.count) << c.trade;
        // Bars are stored oldest first, so the newest is at count - 1.
        const sTICK bar = t.Record(c.count - 1);
        EXPECT_EQ(bar.time.Format("%H:%M:%S"), c.expected) << c.trade;
        EXPECT_EQ(bar.high, 102);
        EXPECT_EQ(bar.close, 102);
        EXPECT_EQ(bar.volume, 5100u);
        // volume takes the line's running total, 5100, while lastSize adds up trade sizes within
        // the bar: 300 from history plus 100 is 400, and a new bar starts at 100.
        EXPECT_EQ(bar.lastSize, c.count == 1 ? 400u : 100u);
        if (c.count == 2) {
            EXPECT_EQ(bar.open, 102);
            EXPECT_EQ(bar.low, 102);
        }
    }
}

TEST(TNSLiveBars, TheMidnightBarEmptyPricesAndShortLines)
{
    sLoaded t(3, 3600);
    t.settings.labelAtBeginning = false;
    t.engine.OnHistoryReply("Lookup3,HI,2024-05-01 23:00:00,101,99,100,100.5,5000,300,");
    t.End();
    t.engine.OnLevel1Update(Trade("23:30:00.000000", "102").Line());
    ASSERT_EQ(t.store.GetRecordCount(), 2);
    // With labels at the end, a trade at 23:30 belongs to the hour ending at midnight, which is
    // written as 00:00:00 of the next day. The 23:45 trade, still dated May 1, must find that bar
    // and not open a third.
    EXPECT_EQ(Stamp(t.Record(1).time), "2024-05-02 00:00:00");
    t.engine.OnLevel1Update(Trade("23:45:00.000000", "103").Line());
    ASSERT_EQ(t.store.GetRecordCount(), 2);
    EXPECT_EQ(t.Record(1).high, 103);

    // A trade without a price opens a bar that keeps the last one's prices.
    sLoaded e(3, 60);
    e.engine.OnHistoryReply("Lookup3,HI,2024-05-01 09:31:00,101,99,100,100.5,5000,300,");
    e.End();
    e.engine.OnLevel1Update(Trade("09:35:10.000000", "").Line());
    // Minutes without trades are not filled in: going from 09:31 to 09:35 adds one bar, not four.
    ASSERT_EQ(e.store.GetRecordCount(), 2);
    EXPECT_EQ(e.Record(1).open, 100);
    EXPECT_EQ(e.Record(1).close, 100.5);
    // Nor does one whose price does not read pull the bar to 0.
    e.engine.OnLevel1Update(Trade("09:35:20.000000", "x1").Line());
    ASSERT_EQ(e.store.GetRecordCount(), 2);
    EXPECT_EQ(e.Record(1).low, 99);
    EXPECT_EQ(e.Record(1).close, 100.5);
    // Short date or time, quotes and other trades change nothing.
    sLevel1 shortTime = Trade("09:36", "1");
    // This line and the two after it name minutes later than the newest bar, so accepting one of
    // them would show as an extra record.
    e.engine.OnLevel1Update(shortTime.Line());
    e.engine.OnLevel1Update(Trade("09:37:00.000000", "1", "ba").Line());
    e.engine.OnLevel1Update(Trade("09:37:00.000000", "1", "O").Line());
    EXPECT_EQ(e.store.GetRecordCount(), 2);
    // A new day opens a bar on that day.
    sLevel1 nextDay = Trade("09:30:05.000000", "7");
    // 09:30:05 is earlier in the day than the newest bar's 09:35, so the bar opens only if the
    // date counts as well as the time.
    nextDay.date = "05/02/2024";
    e.engine.OnLevel1Update(nextDay.Line());
    ASSERT_EQ(e.store.GetRecordCount(), 3);
    EXPECT_EQ(Stamp(e.Record(2).time), "2024-05-02 09:30:00");
}

TEST(TNSLiveBars, DailyBarsByDayCode)
{
    sLoaded t(6);
    t.engine.OnHistoryReply("Lookup6,HD,2024-05-01,102,100,101,101.5,90000,77,");
    t.End();
    // The history line carries no day code; the bar gets 1 from its date, and live lines are
    // matched against that.
    ASSERT_EQ(t.Record(0).dayCode, 1);
    sLevel1 update = Trade("10:00:00.000000", "103");
    update.high = "103";
    update.low = "100";
    update.open = "101";
    // Code "0" differs from the bar's 1 but must update that bar, not open another.
    update.dayCode = "0";
    t.engine.OnLevel1Update(update.Line());
    ASSERT_EQ(t.store.GetRecordCount(), 1);
    EXPECT_EQ(t.Record(0).high, 103);
    // A settle extends high and low and keeps the open.
    sLevel1 settle = Trade("16:00:00.000000", "104", "S");
    settle.dayCode = "1";
    t.engine.OnLevel1Update(settle.Line());
    EXPECT_EQ(t.Record(0).high, 104);
    EXPECT_EQ(t.Record(0).open, 101);
    // A summary for a new day dated not after the newest bar is dropped.
    sLevel1 stale = Trade("10:00:00.000000", "99", "");
    stale.type = 'P';
    stale.dayCode = "2";
    stale.date = "05/01/2024";
    t.engine.OnLevel1Update(stale.Line());
    EXPECT_EQ(t.store.GetRecordCount(), 1);
    // The next day's code opens a bar dated by its trade date.
    sLevel1 next = update;
    next.dayCode = "2";
    next.date = "05/02/2024";
    t.engine.OnLevel1Update(next.Line());
    ASSERT_EQ(t.store.GetRecordCount(), 2);
    EXPECT_EQ(Stamp(t.Record(1).time), "2024-05-02 00:00:00");
    EXPECT_EQ(t.Record(1).dayCode, 2);

    // Date-range daily data with an end date, and weekly data: not live.
    for (int kind : {7, 8}) {
        sLoaded r(kind);
        r.store.endDate = 20240501;
        r.engine.OnHistoryReply("Lookup" + std::to_string(kind) + ",HD,2024-05-01,102,100,101,101.5,90000,77,");
        r.End();
        // This line opened a new bar in the daily load above, so an unchanged count and a close
        // still at 101.5 show that these loads ignore live data.
        r.engine.OnLevel1Update(next.Line());
        EXPECT_EQ(r.store.GetRecordCount(), 1) << kind;
        EXPECT_EQ(r.Record(0).close, 101.5) << kind;
    }
}

} // namespace
