// Live Level1 lines extending a loaded chart: interval bars by label side,
// day changes, daily bars from trades and summaries, ticks, display codes
// from 'F' lines, filters, and lines of other symbols or too many of them.
#include "tests/charts/ChartTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace charttest;

// A minute chart whose history ended with one bar at the given stamp.
struct sBarChart : sLoadedChart {
    // The label side is set before the row and the end line are fed in. After End the reply is
    // closed, so trades act on the bar at once instead of queueing.
    sBarChart(bool labelAtBeginning, const std::string& lastBar, int interval = 60) : sLoadedChart(3, interval)
    {
        settings.labelAtBeginning = labelAtBeginning;
        Reply({"Lookup3,LH," + lastBar + ",101.5,100.25,100.75,101.0,123456,789,"});
        End();
    }
    // The defaults make a change visible against the loaded bar: 102 is above its high of 101.5,
    // 200000 is above its volume of 123456, and the size of 10 turns 789 into 799.
    void Trade(const std::string& date, const std::string& time, double price = 102, long long volume = 200000)
    {
        sLevel1 line;
        line.date = date;
        line.time = time;
        line.price = price;
        line.totalVolume = volume;
        line.size = 10;
        engine.OnLevel1Update(line.Line());
    }
};

TEST(ChartLiveBars, ATradeExtendsTheLastBarOrOpensTheBarItFallsIn)
{
    struct Case {
        bool labelAtBeginning;
        std::string lastBar;
        int interval;
        std::string date, time;
        bool extends;
        std::string newBar; // stamp of the bar opened
    };
    // A bar labelled at its beginning, 09:31, takes trades from 09:31:00 up to but not including
    // 09:32:00. Labelled at its end, the same minute is called 09:32, so a trade at exactly
    // 09:32:00 opens 09:33. With 300 seconds, 23:58 falls in the bar that ends at midnight, and
    // its label moves to the next day or even the next year.
    const Case cases[] = {
        {true, "2024-05-01 09:31:00", 60, "05/01/2024", "09:31:59.999999", true, ""},
        {true, "2024-05-01 09:31:00", 60, "05/01/2024", "09:32:00.000000", false, "2024-05-01 09:32:00"},
        {true, "2024-05-01 09:31:00", 60, "05/01/2024", "09:35:10.000000", false, "2024-05-01 09:35:00"}, // no gap fill
        {false, "2024-05-01 09:32:00", 60, "05/01/2024", "09:31:59.000000", true, ""},
        {false, "2024-05-01 09:32:00", 60, "05/01/2024", "09:32:00.000000", false, "2024-05-01 09:33:00"},
        {true, "2023-12-31 15:59:00", 60, "01/02/2024", "09:30:05.000000", false, "2024-01-02 09:30:00"},
        {false, "2024-05-01 23:55:00", 300, "05/01/2024", "23:58:00.000000", false, "2024-05-02 00:00:00"},
        {false, "2024-12-31 23:55:00", 300, "12/31/2024", "23:59:30.000000", false, "2025-01-01 00:00:00"},
        {true, "2024-05-01 09:31:00", 60, "04/30/2024", "16:00:00.000000", true, ""}, // an older day joins the last bar
    };
    for (const Case& c : cases) {
        sBarChart chart(c.labelAtBeginning, c.lastBar, c.interval);
        chart.Trade(c.date, c.time);
        const sTICK last = chart.Last();
        SCOPED_TRACE(c.date + " " + c.time);
        if (c.extends) {
            ASSERT_EQ(chart.store.GetRecordCount(), 1);
            EXPECT_EQ(last.high, 102);
            // The trade at 102 lies above the low, which therefore stays as loaded.
            EXPECT_EQ(last.low, 100.25);
            EXPECT_EQ(last.close, 102);
            // Sizes add up, 789 + 10, while the volume below is replaced by the line's running
            // total and not added to.
            EXPECT_EQ(last.lastSize, 799u);
            EXPECT_EQ(last.volume, 200000);
        } else {
            ASSERT_EQ(chart.store.GetRecordCount(), 2);
            EXPECT_EQ(Stamp(last.time), c.newBar);
            // A new bar takes its open and low from the trade and starts its size at 10, with
            // nothing carried over from the bar before.
            EXPECT_EQ(last.open, 102);
            EXPECT_EQ(last.low, 102);
            EXPECT_EQ(last.lastSize, 10u);
        }
    }
}

TEST(ChartLiveBars, OnlyTradesOfTheLoadedSymbolCountAndTheFirstOpensABarOfItsOwn)
{
    sLoadedChart chart(3);
    // Ending the reply without rows gives a loaded but empty chart, so the first trade has no bar
    // to extend.
    chart.End();
    sLevel1 trade;
    trade.time = "09:31:20.000000";
    trade.symbol = "VELD";
    chart.engine.OnLevel1Update(trade.Line());
    trade.contents = "Q"; // a quote, not a trade
    // The symbol is put back so that the contents alone are the reason this line is ignored.
    trade.symbol = "KRNX";
    chart.engine.OnLevel1Update(trade.Line());
    EXPECT_EQ(chart.store.GetRecordCount(), 0);
    trade.contents = "E";
    // Symbols are compared without regard to case, and an "E" trade counts for interval bars
    // although tick charts leave it out by default.
    trade.symbol = "krnx";
    chart.engine.OnLevel1Update(trade.Line());
    ASSERT_EQ(chart.store.GetRecordCount(), 1);
    // 09:31:20 is taken down to the start of its 60-second interval.
    EXPECT_EQ(Stamp(chart.Last().time), "2024-05-01 09:31:00");
}

TEST(ChartLiveDays, TradesUpdateTheDayAndSummariesOnlyOpenANewerOne)
{
    sLoadedChart chart(6);
    chart.Reply({"Lookup6,LH,2024-05-01,101.5,100.25,100.75,101.0,9000000,4321,"});
    chart.End();
    sLevel1 line;
    // The prices and totals below all differ from the loaded day, so a summary that wrongly
    // updated it would show.
    line.type = 'P';
    line.date = "05/01/2024";
    line.high = 103;
    line.low = 99;
    line.open = 100;
    line.price = 102;
    line.totalVolume = 9500000;
    line.openInterest = 5000;
    chart.engine.OnLevel1Update(line.Line());
    EXPECT_EQ(chart.Last().close, 101.0); // a summary of the same day changes nothing

    // The same values sent as a trade line now replace the day's high, low, open, volume and open
    // interest, with the price as the close.
    line.type = 'Q';
    chart.engine.OnLevel1Update(line.Line());
    ASSERT_EQ(chart.store.GetRecordCount(), 1);
    sTICK day = chart.Last();
    EXPECT_EQ(day.high, 103);
    EXPECT_EQ(day.low, 99);
    EXPECT_EQ(day.open, 100);
    EXPECT_EQ(day.close, 102);
    EXPECT_EQ(day.volume, 9500000);
    EXPECT_EQ(day.openInterest, 5000u);

    line.type = 'P';
    line.date = "05/02/2024";
    line.high = line.low = line.open = 0;
    chart.engine.OnLevel1Update(line.Line());
    ASSERT_EQ(chart.store.GetRecordCount(), 2);
    day = chart.Last();
    EXPECT_EQ(Stamp(day.time), "2024-05-02 00:00:00");
    EXPECT_EQ(day.open, 102); // no high, low or open yet: the trade's price
    EXPECT_EQ(day.high, 102);

    // Date-range days stay as loaded.
    sLoadedChart range(7);
    // The end date takes in the line's 2 May, so the line is ignored because of the request kind
    // and not for lying past the range.
    range.store.endDate = 20240502;
    range.Reply({"Lookup7,LH,2024-05-01,101.5,100.25,100.75,101.0,9000000,4321,"});
    range.End();
    line.type = 'Q';
    range.engine.OnLevel1Update(line.Line());
    EXPECT_EQ(range.store.GetRecordCount(), 1);
    EXPECT_EQ(range.Last().close, 101.0);
}

TEST(ChartLiveTicks, TradesBecomeTicksWithinTheFilterAndRange)
{
    sLoadedChart chart(0);
    chart.End();
    sLevel1 trade;
    // The fraction is read as a decimal part, so ".25" means 250000 microseconds and not 25.
    trade.time = "09:31:02.25";
    // A "C" followed by another letter still counts as a trade, and the basis keeps the whole
    // text.
    trade.contents = "Cb";
    chart.engine.OnLevel1Update(trade.Line());
    ASSERT_EQ(chart.store.GetRecordCount(), 1);
    sTICK tick = chart.Last();
    EXPECT_EQ(Stamp(tick.time), "2024-05-01 09:31:02");
    EXPECT_EQ(tick.microseconds, 250000);
    EXPECT_EQ(tick.basis, "Cb");
    EXPECT_EQ(tick.close, 100.5);
    EXPECT_EQ(tick.bidSize, 300u);
    EXPECT_EQ(tick.askSize, 400u);
    EXPECT_EQ(tick.tickId, 777u);
    // Extended trades are off by default, so neither line adds a tick.
    for (const char* extended : {"E", "O"}) {
        trade.contents = extended;
        chart.engine.OnLevel1Update(trade.Line());
    }
    // The contents are acceptable again, leaving the line type as the one reason for the refusal:
    // a summary makes no tick.
    trade.type = 'P';
    trade.contents = "C";
    chart.engine.OnLevel1Update(trade.Line());
    EXPECT_EQ(chart.store.GetRecordCount(), 1);

    // Days with a time-of-day filter, and a date-time range.
    sLoadedChart filtered(2);
    filtered.store.beginFilterTime = 100000;
    filtered.store.endFilterTime = 120000;
    filtered.store.beginDate = 20240501;
    filtered.store.beginTime = 93000;
    filtered.store.endDate = 20240501;
    filtered.store.endTime = 160000;
    filtered.End();
    trade.type = 'Q';
    // The two middle times sit exactly on the filter's ends and are stored; the outer two miss by
    // one second.
    for (const char* time : {"09:59:59.000000", "10:00:00.000000", "12:00:00.000000", "12:00:01.000000"}) {
        trade.time = time;
        filtered.engine.OnLevel1Update(trade.Line());
    }
    // 11:00 passes the time-of-day filter, but 2 May is after the range's end, so the count stays
    // at two.
    trade.time = "11:00:00.000000";
    trade.date = "05/02/2024";
    filtered.engine.OnLevel1Update(trade.Line());
    EXPECT_EQ(filtered.store.GetRecordCount(), 2);
}

TEST(ChartLiveUpdates, FundamentalLinesSetTheDisplayCodeOfTheLoadedSymbolOnly)
{
    struct Case {
        bool exchangeFormat;
        std::string formatCode, decimals;
        size_t fields;
        std::string symbol;
        int code;
    };
    // With the exchange format the code is taken as it stands, 7. Otherwise it comes from the
    // decimals: 4 gives 14, while 0 gives 0 and not the 11 that a history price without decimals
    // gives. Empty or unreadable decimals change nothing. The format code can be read from a line
    // of 31 fields but not 30, and the decimals need more than 31.
    const Case cases[] = {
        {false, "7", "4", 40, "KRNX", 14}, {true, "7", "4", 40, "KRNX", 7},   {true, "7", "4", 31, "KRNX", 7},
        {false, "7", "4", 31, "KRNX", 99}, {false, "7", "0", 40, "KRNX", 0},  {false, "7", "", 40, "KRNX", 99},
        {false, "7", "x", 40, "KRNX", 99}, {false, "7", "4", 40, "VELD", 99}, {true, "7", "4", 30, "KRNX", 99},
    };
    for (const Case& c : cases) {
        sLoadedChart chart(3);
        // No line in the table would set 99, so finding it afterwards means the code was left
        // alone.
        chart.store.DisplayCode = 99;
        chart.store.UseExchangeFormat = c.exchangeFormat;
        chart.engine.OnLevel1Update(FundamentalLine(c.symbol, c.formatCode, c.decimals, c.fields));
        EXPECT_EQ(chart.store.DisplayCode, c.code) << c.fields << " '" << c.decimals << "' " << c.symbol;
    }
}

TEST(ChartLiveUpdates, LinesWaitingForTheReplyAreBoundedAndOnlyTheLoadedSymbols)
{
    constexpr size_t kLimit = 40;
    // The third argument is the limit of the queue, kept small so that a few lines overflow it.
    sLoadedChart chart(0, 60, kLimit);
    sLevel1 trade;
    trade.symbol = "VELD";
    chart.engine.OnLevel1Update(trade.Line());
    EXPECT_EQ(chart.engine.PendingLineCount(), 0u);
    trade.symbol = "KRNX";
    for (size_t i = 0; i < kLimit + 5; ++i) {
        trade.totalVolume = static_cast<long long>(i);
        chart.engine.OnLevel1Update(trade.Line());
    }
    EXPECT_EQ(chart.engine.PendingLineCount(), kLimit);
    chart.End();
    // The oldest five went; every other one is newer than the (empty) history.
    EXPECT_EQ(chart.store.GetRecordCount(), static_cast<int>(kLimit));
    sTICK first;
    chart.store.GetRecord(0, first);
    // Volumes 0 to 4 went with the dropped lines. The first record being 5 also shows that the
    // replay keeps the order of arrival.
    EXPECT_EQ(first.volume, 5);
}

// The line with field k replaced by text.
std::string WithField(const std::string& line, size_t k, const std::string& text)
{
    // After k commas, begin is the start of field k, counted from 0: in "a,b,c,d" with k = 2 it is
    // 4, the "c". The line must hold at least k commas.
    size_t begin = 0;
    for (size_t i = 0; i < k; ++i) {
        begin = line.find(',', begin) + 1;
    }
    const size_t end = line.find(',', begin);
    // The last field has no comma after it, so nothing is appended behind the new text.
    return line.substr(0, begin) + text + (end == std::string::npos ? std::string() : line.substr(end));
}

TEST(ChartLiveUpdates, ATradeWithoutAReadablePriceIsNotDrawnAtZero)
{
    constexpr size_t kPriceField = 15;
    // "inf" is included because common number parsers accept it, so a successful parse alone is
    // not enough to take a price.
    for (const char* price : {"", "abc", "inf"}) {
        SCOPED_TRACE(price);
        sLoadedChart ticks(0);
        ticks.End();
        sLevel1 trade;
        ticks.engine.OnLevel1Update(WithField(trade.Line(), kPriceField, price));
        EXPECT_EQ(ticks.store.GetRecordCount(), 0);

        sBarChart bars(true, "2024-05-01 09:31:00");
        // The two times cover both paths: the first trade would extend the loaded bar, the second
        // would open a new one.
        for (const char* time : {"09:31:10.000000", "09:32:10.000000"}) { // the bar's own, the next
            trade.time = time;
            bars.engine.OnLevel1Update(WithField(trade.Line(), kPriceField, price));
        }
        ASSERT_EQ(bars.store.GetRecordCount(), 1);
        // An unreadable price taken as 0 would pull the low down to 0.
        EXPECT_EQ(bars.Last().low, 100.25);
        EXPECT_EQ(bars.Last().close, 101.0);

        sLoadedChart days(6);
        days.Reply({"Lookup6,LH,2024-05-01,101.5,100.25,100.75,101.0,9000000,4321,"});
        days.End();
        sLevel1 day;
        day.high = 103;
        day.low = 99;
        day.open = 100;
        // The high, low and open are readable and differ from the loaded day; the price alone is
        // spoiled, and the close must not follow it.
        days.engine.OnLevel1Update(WithField(day.Line(), kPriceField, price));
        EXPECT_EQ(days.Last().close, 101.0);
    }
}

TEST(ChartLiveUpdates, ANegativeVolumeOrAnUnknownAggressorReadsZero)
{
    sLoadedChart chart(0);
    chart.End();
    sLevel1 trade;
    trade.totalVolume = -5;
    // Field 23 holds the aggressor. The 7 is read as 0, and the trade is still stored, because
    // neither bad value is a reason to refuse it.
    chart.engine.OnLevel1Update(WithField(trade.Line(), 23, "7"));
    ASSERT_EQ(chart.store.GetRecordCount(), 1);
    EXPECT_EQ(chart.Last().volume, 0u);
    EXPECT_EQ(chart.Last().aggressor, 0);
    trade.totalVolume = 1200;
    // A second trade with a valid volume and aggressor shows that the zeros above came from the
    // bad input and are not fixed results.
    chart.engine.OnLevel1Update(WithField(trade.Line(), 23, "2"));
    EXPECT_EQ(chart.Last().volume, 1200u);
    EXPECT_EQ(chart.Last().aggressor, 2);
}

} // namespace
