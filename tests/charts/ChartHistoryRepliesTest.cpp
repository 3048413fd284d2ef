// The chart's history requests and replies: the ten request lines byte for
// byte, reply rows into records, the end of a reply and the replay of the
// Level1 lines that waited for it, and replies of an earlier request kept
// out of the new symbol's chart.
#include "tests/charts/ChartTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace charttest;

// Drives the history engine by text: a request line is built from the store's fields, reply rows
// are fed in, and the records, the queue of Level1 lines and the counters are read back. A loaded
// chart starts with one request outstanding, so live lines queue until the end line closes the
// reply. The sequence tests depend on that order of rows, live lines and end line, and on the rule
// that a second request waits for the first one's end.
TEST(ChartRequests, EveryKindGivesItsLineByteForByte)
{
    struct Case {
        int kind;
        std::vector<std::string> filterOn;
        bool labelAtBeginning;
        // An empty string and no value are different results: an unknown kind such as 10 or -1
        // gives "", a filter list that is too short gives nullopt.
        std::optional<std::string> line;
    };
    const std::vector<std::string> off = {"false", "false", "false", "false", "false"};
    const std::vector<std::string> on = {"true", "true", "false", "false", "false"};
    // A filter that is off leaves its two fields empty but keeps their commas, so later fields
    // hold their places. Kind 4 takes the second entry of the list: {"false", "true"} switches its
    // filter on, and {"true"} is too short. Times are padded to six digits, 93000 going out as
    // 093000. The label side appears as the closing 1 or 0 of kinds 3 to 5.
    const Case cases[] = {
        {0, off, true, "HTX,KRNX,10000,1,Lookup0\n"},
        {1, off, true, "HTD,KRNX,5,5000000,,,1,Lookup1\n"},
        {1, on, true, "HTD,KRNX,5,5000000,093000,160000,1,Lookup1\n"},
        {2, on, true, "HTT,KRNX,20240102 093000,20240105 160000,5000000,093000,160000,1,Lookup2\n"},
        {3, off, true, "HIX,KRNX,300,10000,1,Lookup3,,s,1\n"},
        {3, off, false, "HIX,KRNX,300,10000,1,Lookup3,,s,0\n"},
        {4, {"false", "true"}, false, "HID,KRNX,300,5,5000000,093000,160000,1,Lookup4,,s,0\n"},
        {5, off, true, "HIT,KRNX,300,20240102 093000,20240105 160000,5000000,,,1,Lookup5,,s,1\n"},
        {6, off, true, "HDX,KRNX,10000,1,Lookup6\n"},
        {7, {}, true, "HDT,KRNX,20240102,20240105,,1,Lookup7\n"},
        {8, {}, true, "HWX,KRNX,10000,1,Lookup8\n"},
        {9, {}, true, "HMX,KRNX,10000,1,Lookup9\n"},
        {10, off, true, ""},
        {-1, off, true, ""},
        // The filter list lacks the entry the kind needs: nothing to send.
        {1, {}, true, std::nullopt},
        {4, {"true"}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        CChartHistRequest store;
        // Every case fills the store alike, so the kind, the filter list and the label side alone
        // decide which fields reach the line.
        store.symbol = "KRNX";
        store.RequestKind = c.kind;
        store.datapoints = 10000;
        store.interval = 300;
        store.days = 5;
        store.direction = "1";
        store.beginDate = 20240102;
        store.beginTime = 93000;
        store.endDate = 20240105;
        store.endTime = 160000;
        store.beginFilterTime = 93000;
        store.endFilterTime = 160000;
        EXPECT_EQ(CChartHistoryEngine::BuildHistoryRequest(store, {c.filterOn, c.labelAtBeginning}), c.line)
            << "kind " << c.kind;
    }
}

TEST(ChartRequests, OnlyASentRequestOpensAReplyAndEveryRequestEmptiesTheQueue)
{
    sLoadedChart chart(3);
    ASSERT_EQ(chart.sent, std::vector<std::string>{"HIX,KRNX,60,10000,1,Lookup3,,s,1\n"});
    EXPECT_FALSE(chart.store.ReplyComplete);
    EXPECT_EQ(chart.engine.OutstandingReplies(), 1);
    // The reply is still open, so this line is queued instead of becoming part of a bar.
    chart.engine.OnLevel1Update(sLevel1{}.Line());
    EXPECT_EQ(chart.engine.PendingLineCount(), 1u);

    // While a reply is in flight a new request waits for its end line.
    EXPECT_TRUE(chart.engine.SendHistoryRequest([](const std::string&) { return false; }));
    // The call above returned true although its callback refuses: the request was accepted for
    // later, not sent.
    EXPECT_TRUE(chart.engine.RequestWaiting());
    EXPECT_EQ(chart.engine.OutstandingReplies(), 1);
    // The queued line was waiting for the earlier request's reply, so the new request discards it.
    EXPECT_EQ(chart.engine.PendingLineCount(), 0u);
    // Not sent (no connection): not waited for.
    chart.engine.OnLookupConnectionLost();
    EXPECT_FALSE(chart.engine.RequestWaiting());
    // With nothing in flight the callback's refusal comes straight back, and no reply is counted
    // as outstanding.
    EXPECT_FALSE(chart.engine.SendHistoryRequest([](const std::string&) { return false; }));
    EXPECT_EQ(chart.engine.OutstandingReplies(), 0);
    chart.store.RequestKind = 1;
    // Kind 1 needs a filter entry, so no line can be built. The callback would succeed, yet the
    // request still fails and opens no reply.
    chart.settings.requestFilterOn.clear();
    EXPECT_FALSE(chart.engine.SendHistoryRequest([](const std::string&) { return true; }));
    EXPECT_EQ(chart.engine.OutstandingReplies(), 0);
}

TEST(ChartReplies, RowsOfEachLayoutBecomeRecords)
{
    sLoadedChart bars(3);
    // The prices come in the order high, low, open, close. Four different values are used so that
    // a swapped pair would show.
    bars.Reply({"Lookup3,LH,2024-05-01 09:31:00,101.5,100.25,100.75,101.0,123456,789,12,"});
    ASSERT_EQ(bars.store.GetRecordCount(), 1);
    sTICK bar = bars.Last();
    EXPECT_EQ(Stamp(bar.time), "2024-05-01 09:31:00");
    EXPECT_EQ(bar.high, 101.5);
    EXPECT_EQ(bar.low, 100.25);
    EXPECT_EQ(bar.open, 100.75);
    EXPECT_EQ(bar.close, 101.0);
    EXPECT_EQ(bar.volume, 123456);
    EXPECT_EQ(bar.lastSize, 789u);

    sLoadedChart ticks(0);
    // The placeholder stands where the trade's basis goes, so the three rows differ in that field
    // alone.
    const std::string tick = "Lookup0,LH,2024-05-01 09:31:02.123456,100.5,200,5000000000,100.25,100.75,777,{},0,0,2,17,";
    // The pattern is an ordinary string, which fmt cannot check at compile time, hence the runtime
    // wrapper.
    ticks.Reply({fmt::format(fmt::runtime(tick), "C"), fmt::format(fmt::runtime(tick), "O"),
                 fmt::format(fmt::runtime(tick), "E")});
    ASSERT_EQ(ticks.store.GetRecordCount(), 1); // "O" and "E" only with extended trades
    sTICK t = ticks.Last();
    EXPECT_EQ(Stamp(t.time), "2024-05-01 09:31:02");
    EXPECT_EQ(t.microseconds, 123456);
    // A tick row has a single trade price, so the high and the close both take it.
    EXPECT_EQ(t.high, 100.5);
    EXPECT_EQ(t.close, 100.5);
    // Five billion does not fit in 32 bits, so this also holds the volume to a 64-bit path.
    EXPECT_EQ(t.volume, 5000000000LL);
    EXPECT_EQ(t.tickId, 777u);
    EXPECT_EQ(t.basis, "C");
    EXPECT_EQ(t.aggressor, 2);
    EXPECT_EQ(t.dayCode, 17);
    // The flag is looked at as rows arrive, so changing it on a loaded store affects the next
    // rows: one record plus "O" and "E" makes three.
    ticks.store.ExtendedTrades = true;
    ticks.Reply({fmt::format(fmt::runtime(tick), "O"), fmt::format(fmt::runtime(tick), "E")});
    EXPECT_EQ(ticks.store.GetRecordCount(), 3);

    sLoadedChart days(6);
    days.Reply({"Lookup6,LH,2024-05-03,101.5,100.25,100.75,101.0,9000000,4321,",
                "Lookup6,LH,2024-02-30,101.5,100.25,100.75,101.0,9000000,4321,", // no such day
                "Lookup6,LH,2024-05-06,101.5,100.25,100.75,101.0,9000000"}); // short
    ASSERT_EQ(days.store.GetRecordCount(), 1);
    EXPECT_EQ(Stamp(days.Last().time), "2024-05-03 00:00:00");
    EXPECT_EQ(days.Last().dayCode, 3);
    EXPECT_EQ(days.Last().openInterest, 4321u);

    sLoadedChart weeks(8);
    weeks.Reply({"Lookup8,LH,2024-05-03,101.5,100.25,100.75,101.0,9000000,4321,"});
    // The row has the same fields as the first daily one, yet the day code is 0, so it depends on
    // the kind of request and not on the row.
    EXPECT_EQ(weeks.Last().dayCode, 0);
}

TEST(ChartReplies, TheDisplayCodeComesFromTheFirstPriceWhenItIsUnset)
{
    struct Case {
        std::string price;
        int code;
    };
    // The codes fit 10 plus the number of decimals, held between 11 and 19: "101.5000" has four
    // and gives 14, "101" has none and still gives 11, and twelve decimals stop at 19.
    for (const Case& c : {Case{"101.5000", 14}, Case{"101.5", 11}, Case{"101", 11}, Case{"0.000000000001", 19}}) {
        sLoadedChart chart(3);
        // Zero stands for unset, which is what lets the first row's price choose the code.
        chart.store.DisplayCode = 0;
        chart.Reply({"Lookup3,LH,2024-05-01 09:31:00," + c.price + ",100.25,100.75,101.0,123456,789,"});
        EXPECT_EQ(chart.store.DisplayCode, c.code) << c.price;
    }
}

TEST(ChartReplies, TheEndLineClosesTheReplyAndReplaysOnlyNewerLevel1Lines)
{
    sLoadedChart chart(0);
    // The total volume of 1500 in this last row is the mark that replayed lines are measured
    // against: a line at 1500 is dropped, one at 1600 is added.
    chart.Reply({"Lookup0,LH,2024-05-01 09:31:02.000000,100.5,200,1500,100.25,100.75,777,C,0,0,1,17,"});
    sLevel1 older;
    older.totalVolume = 1500; // the history holds this trade already
    older.time = "09:31:02.000000";
    sLevel1 newer;
    newer.totalVolume = 1600;
    newer.price = 101.25;
    newer.time = "09:31:03.500000";
    chart.engine.OnLevel1Update(older.Line());
    chart.engine.OnLevel1Update(newer.Line());
    chart.engine.OnLevel1Update("Q,KRNX"); // too short to replay
    // Nothing live is stored while the reply is open. The short line is queued as well and is
    // skipped later, at the replay.
    EXPECT_EQ(chart.store.GetRecordCount(), 1);
    EXPECT_EQ(chart.engine.PendingLineCount(), 3u);

    chart.engine.OnHistoryReply("Lookup0,E,!NO_DATA!,,"); // an error line ends nothing
    EXPECT_FALSE(chart.store.ReplyComplete);
    chart.engine.OnHistoryReply("Lookup0,!ENDMSG!,\r\n"); // two fields: the trailing comma adds none
    EXPECT_TRUE(chart.store.ReplyComplete);
    EXPECT_EQ(chart.engine.PendingLineCount(), 0u);
    // One record from the history and one from the newer line; the older line and the short one
    // add nothing.
    ASSERT_EQ(chart.store.GetRecordCount(), 2);
    EXPECT_EQ(chart.Last().close, 101.25);
    EXPECT_EQ(chart.Last().microseconds, 500000);
}

TEST(ChartReplies, AfterTheViewIsGoneLinesAreIgnoredAndTheEndClearsTheStore)
{
    sLoadedChart chart(3);
    chart.Reply({"Lookup3,LH,2024-05-01 09:31:00,101.5,100.25,100.75,101.0,123456,789,"});
    // From here rows are dropped and live lines are not even queued, so the one record stays until
    // the end line empties the store.
    chart.store.ViewAlive = false;
    chart.Reply({"Lookup3,LH,2024-05-01 09:32:00,101.5,100.25,100.75,101.0,123456,789,"});
    EXPECT_EQ(chart.store.GetRecordCount(), 1);
    chart.engine.OnLevel1Update(sLevel1{}.Line());
    EXPECT_EQ(chart.engine.PendingLineCount(), 0u);
    chart.End();
    EXPECT_EQ(chart.store.GetRecordCount(), 0);
}

TEST(ChartReplies, AnEarlierRequestsLinesAndEndAreNotTheNewRequests)
{
    // KRNX's minute bars are asked for, then, before they end, VELD's days.
    sLoadedChart chart(3);
    chart.Reply({"Lookup3,LH,2024-05-01 09:31:00,101.5,100.25,100.75,101.0,123456,789,"});
    // The store is emptied and switched to the new symbol and kind before the request, because the
    // request line is built from these fields.
    chart.store.Clear();
    chart.store.symbol = "VELD";
    chart.store.RequestKind = 6;
    chart.Request();
    // One request in flight at a time: VELD's waits for KRNX's end line.
    ASSERT_EQ(chart.engine.OutstandingReplies(), 1);
    ASSERT_TRUE(chart.engine.RequestWaiting());
    ASSERT_EQ(chart.sent.size(), 1u);
    // Both lines carry the earlier request's Lookup3 label, so both count as stale and store
    // nothing. The end line still has an effect: it frees the connection, and the waiting request
    // is sent.
    chart.Reply({"Lookup3,LH,2024-05-01 09:32:00,101.5,100.25,100.75,101.0,123456,789,", "Lookup3,!ENDMSG!,"});
    EXPECT_EQ(chart.store.GetRecordCount(), 0);
    EXPECT_FALSE(chart.store.ReplyComplete);
    EXPECT_EQ(chart.engine.StaleLinesDropped(), 2u);
    ASSERT_EQ(chart.sent.size(), 2u);
    // The nine characters cover the command and the symbol, showing that the waiting request went
    // out as VELD's days and not as a repeat of KRNX's bars.
    EXPECT_EQ(chart.sent.back().substr(0, 9), "HDX,VELD,");
    EXPECT_FALSE(chart.engine.RequestWaiting());

    chart.Reply({"Lookup6,LH,2024-05-03,51.5,50.25,50.75,51.0,9000000,4321,"});
    chart.End();
    EXPECT_TRUE(chart.store.ReplyComplete);
    ASSERT_EQ(chart.store.GetRecordCount(), 1);
    EXPECT_EQ(chart.Last().high, 51.5);
    // Lines nobody asked for are not stored either.
    chart.Reply({"Lookup6,LH,2024-05-06,51.5,50.25,50.75,51.0,9000000,4321,"});
    EXPECT_EQ(chart.store.GetRecordCount(), 1);
    // A lost Lookup connection answers nothing more: the next reply counts.
    chart.Request();
    // The second request waits behind the first, and the lost connection drops both. If the
    // outstanding one were still counted, the third would wait for an end line that cannot come
    // and its row would be taken as stale.
    chart.Request();
    chart.engine.OnLookupConnectionLost();
    chart.Request();
    chart.Reply({"Lookup6,LH,2024-05-06,51.5,50.25,50.75,51.0,9000000,4321,"});
    EXPECT_EQ(chart.store.GetRecordCount(), 2);
}

} // namespace
