// Request lines, reply rows, the end of a reply, stale replies and headlines.
#include "tests/time_and_sales/TNSTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace tnstest;

// Drives a CTNSHistoryEngine and its CTNSHistRequest store with hand-written text lines and checks
// the stored records and the lines sent out. Most tests start from an sLoaded fixture whose first
// request is already in flight, feed rows through OnHistoryReply and live lines through
// OnLevel1Update, then call End() to finish the reply. That order matters: live lines are held
// until the end of the reply, and a new request waits while an older one is unanswered. The
// request builder, the trade condition table and the name decoding are also checked directly,
// without the engine.
TEST(TNSRequests, TheTenRequestLinesAreByteExact)
{
    struct Case {
        int kind;
        bool filterChecked;
        bool label;
        const char* line;
    };
    const Case cases[] = {
        {0, false, true, "HTX,MSFT,10000,1,Lookup0\n"},
        {1, false, true, "HTD,MSFT,1,5000000,,,1,Lookup1\n"},
        {1, true, true, "HTD,MSFT,1,5000000,093000,160000,1,Lookup1\n"},
        {2, false, true, "HTT,MSFT,20171115 093000,20171115 160000,5000000,,,1,Lookup2\n"},
        {3, false, true, "HIX,MSFT,60,10000,1,Lookup3,,s,1\n"},
        {3, false, false, "HIX,MSFT,60,10000,1,Lookup3,,s,0\n"},
        {4, true, true, "HID,MSFT,60,1,5000000,093000,160000,1,Lookup4,,s,1\n"},
        {5, false, true, "HIT,MSFT,60,20171115 093000,20171115 160000,5000000,,,1,Lookup5,,s,1\n"},
        {6, false, true, "HDX,MSFT,10000,1,Lookup6\n"},
        {7, false, true, "HDT,MSFT,20171115,20171115,,1,Lookup7\n"},
        {8, false, true, "HWX,MSFT,10000,1,Lookup8\n"},
        {9, false, true, "HMX,MSFT,10000,1,Lookup9\n"},
        {10, false, true, ""},
    };
    // One store serves all kinds, so each line shows which of its values that kind uses: 10000
    // datapoints appear in the HTX line but not in the HTD line, which carries days instead.
    for (const Case& c : cases) {
        CTNSHistRequest store;
        store.symbol = "MSFT";
        store.requestKind = c.kind;
        store.datapoints = 10000;
        store.days = 1;
        store.interval = 60;
        store.direction = "1";
        store.beginDate = store.endDate = 20171115;
        // Times are plain integers without a leading zero; the builder pads them to six digits, so
        // 93000 is sent as 093000.
        store.beginTime = 93000;
        store.endTime = 160000;
        store.beginFilterTime = 93000;
        store.endFilterTime = 160000;
        const std::string checked = c.filterChecked ? "true" : "false";
        // The first two strings switch on the begin and end filter times. With "false" their
        // fields stay empty, but the commas remain so that later fields keep their place.
        sTNSRequestSettings settings{{checked, checked, "false", "false", "false"}, c.label};
        EXPECT_EQ(CTNSHistoryEngine::BuildHistoryRequest(store, settings), c.line) << c.kind;
    }
}

TEST(TNSReplies, TickRowsKeepEveryFieldAndTheirBasisRules)
{
    sLoaded t(0);
    // The hex pairs in "3D87" are condition codes, and each is turned into a name of its own.
    t.engine.OnHistoryReply(TickRow("2024-05-01 09:30:01.250000", "101.25", "5000", 'C', "3D87"));
    t.engine.OnHistoryReply(TickRow("2024-05-01 09:30:02.000000", "101.5", "5100", 'E'));
    t.engine.OnHistoryReply(TickRow("2024-05-01 09:30:03.000000", "101.5", "5200", 'S', "0"));
    t.engine.OnHistoryReply(TickRow("2024-05-01 09:30:04.000000", "101.5", "5300", 'X'));
    // Rows marked E and X are left out because extendedTrades is off, so record 1 is the S row,
    // the third one fed.
    ASSERT_EQ(t.store.GetRecordCount(), 2);
    const sTICK r = t.Record(0);
    EXPECT_EQ(Stamp(r.time), "2024-05-01 09:30:01");
    EXPECT_EQ(r.microseconds, 250000);
    EXPECT_EQ(r.last, 101.25);
    EXPECT_EQ(r.lastSize, 100u);
    EXPECT_EQ(r.volume, 5000u);
    EXPECT_EQ(r.bid, 100.25);
    EXPECT_EQ(r.ask, 100.75);
    EXPECT_EQ(r.tickId, 4242u);
    // A tick row brings a bid price but no bid size, so the field holds the no-value marker rather
    // than a zero that could pass for a real size.
    EXPECT_EQ(r.bidSize, CTNSHistRequest::kNoValue32);
    EXPECT_EQ(r.marketCenter, "M11");
    EXPECT_EQ(r.tradeConditions, "Regular/Odd Lot"); // 0x3D then 0x87
    EXPECT_EQ(r.aggressor, 0);
    EXPECT_EQ(r.dayCode, 1);
    EXPECT_EQ(r.basis, "C");
    EXPECT_EQ(t.Record(1).basis, "S");
    EXPECT_EQ(t.Record(1).tradeConditions, "");

    // Extended and other trades only while extended trades are on.
    sLoaded e(0);
    // Set after the fixture has sent its request, which works because the flag is consulted as
    // rows arrive.
    e.store.extendedTrades = true;
    e.engine.OnHistoryReply(TickRow("2024-05-01 09:30:02.000000", "101.5", "5100", 'E'));
    e.engine.OnHistoryReply(TickRow("2024-05-01 09:30:02.000000", "101.5", "5100", 'O'));
    // Both rows carry the same time and volume and both are kept; rows are not merged as
    // duplicates.
    EXPECT_EQ(e.store.GetRecordCount(), 2);
}

TEST(TNSReplies, NamesNotKnownYetAreLookedUpAgainOnLaterRowsAndTheFilterSeesThem)
{
    // The name tables answer nothing until they are loaded.
    bool loaded = false;
    // Built by hand instead of with sLoaded because the name sources must change their answers
    // midway. They capture loaded by reference, so flipping it later is seen by the engine.
    CTNSHistRequest store;
    store.symbol = "KRNX";
    store.requestKind = 0;
    store.direction = "1";
    CTNSHistoryEngine engine(
        store,
        sTNSNameSources{[&loaded](int id) { return loaded ? "M" + std::to_string(id) : std::string(); },
                        [&loaded](int code) { return loaded && code == 0x3D ? std::string("Regular") : std::string(); }},
        [] { return sTNSRequestSettings{{"false", "false", "false", "false", "false"}, true}; },
        [](TNSChannel, const std::string&) { return true; });
    // A request has to be outstanding before rows are fed, or the engine drops them.
    engine.SendHistoryRequest();
    engine.OnHistoryReply(TickRow("2024-05-01 09:30:01.000000", "101", "5000", 'C', "3D"));
    loaded = true;
    engine.OnHistoryReply(TickRow("2024-05-01 09:30:02.000000", "101", "5100", 'C', "3D"));
    engine.OnHistoryReply(TickRow("2024-05-01 09:30:03.000000", "101", "5200", 'C', "3D"));
    // A name one of whose codes is still unknown is not kept either.
    engine.OnHistoryReply(TickRow("2024-05-01 09:30:04.000000", "101", "5300", 'C', "3D87"));
    // With the filter on, rows are judged by their names ("equal" finds
    // the text within the conditions).
    {
        // The filter fields are shared with the engine and are changed under the store's lock; the
        // braces release it before the next row is fed.
        std::lock_guard lock(store.Lock());
        store.filterColumns = {"Trade Conditions"};
        store.filterOperators = {kOpEqual};
        store.filterValues = {"Regular/"};
        store.filterActive = true;
    }
    // "Regular" does not contain "Regular/", so this row is rejected, while the next one, named
    // "Regular/", passes. Six rows fed therefore give five records.
    engine.OnHistoryReply(TickRow("2024-05-01 09:30:05.000000", "101", "5400", 'C', "3D"));
    engine.OnHistoryReply(TickRow("2024-05-01 09:30:06.000000", "101", "5500", 'C', "3D87"));
    ASSERT_EQ(store.GetRecordCount(), 5);
    sTICK r;
    // The first record stays nameless: names found later are not written back into rows already
    // stored.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"", ""}, {"M11", "Regular"}, {"M11", "Regular"}, {"M11", "Regular/"}, {"M11", "Regular/"}};
    for (int i = 0; i < 5; ++i) {
        store.GetRecord(i, r);
        EXPECT_EQ(r.marketCenter, expected[size_t(i)].first) << i;
        EXPECT_EQ(r.tradeConditions, expected[size_t(i)].second) << i;
        EXPECT_EQ(r.basis, "C") << i;
    }
}

TEST(TNSReplies, BarDayWeekRowsAndTheirDayCodes)
{
    sLoaded bars(3);
    // The prices come in the order high, low, open, close; the two numbers after them are the
    // volume and the bar's own size.
    bars.engine.OnHistoryReply("Lookup3,HI,2024-05-01 09:35:00,102,100,101,101.5,90000,1200,");
    ASSERT_EQ(bars.store.GetRecordCount(), 1);
    sTICK b = bars.Record(0);
    EXPECT_EQ(Stamp(b.time), "2024-05-01 09:35:00");
    EXPECT_EQ(std::tie(b.high, b.low, b.open, b.close), std::make_tuple(102.0, 100.0, 101.0, 101.5));
    EXPECT_EQ(b.volume, 90000u);
    EXPECT_EQ(b.lastSize, 1200u);

    sLoaded days(6);
    days.engine.OnHistoryReply("Lookup6,HD,2024-05-17,102,100,101,101.5,90000,77,");
    // For a day row the code is the day of the month, 17 for 2024-05-17. The week row below has
    // the same date but gets 0.
    EXPECT_EQ(days.Record(0).dayCode, 17);
    EXPECT_EQ(days.Record(0).openInterest, 77u);
    sLoaded weeks(8);
    weeks.engine.OnHistoryReply("Lookup8,HW,2024-05-17,102,100,101,101.5,90000,77,");
    EXPECT_EQ(weeks.Record(0).dayCode, 0);
    EXPECT_EQ(weeks.Record(0).volume, 90000u);
}

TEST(TNSReplies, ShortGarbledAndErrorLinesStoreNothing)
{
    sLoaded t(0);
    const char* bad[] = {
        "Lookup0,HT,2024-05-01 09:30:01.000000,101,100,5000,100,101,1,C,11,3D,0",  // 13 fields
        "Lookup0,HT,2024-13-01 09:30:01.000000,101,100,5000,100,101,1,C,11,3D,0,1", // no such month
        "Lookup0,HT,2024-05-01 9:30:01.000000,101,100,5000,100,101,1,C,11,3D,0,1",  // digits out of place
        "Lookup0,E,Invalid symbol.,",
        "Lookup0,!NONE!,",
        "Lookup3,HI,2024-05-01 09:35:00,102,100,101,101.5,90000", // 8 fields of a bar
        "Lookup0",
        "",
        ",,,,,,,,,,,,,,,,",
    };
    // All lines go to one engine, so a single count of zero covers them all, and one bad line must
    // not upset the handling of the next.
    for (const char* line : bad) {
        t.engine.OnHistoryReply(line);
    }
    EXPECT_EQ(t.store.GetRecordCount(), 0);
    // Neither the error line nor the !NONE! line finishes the reply; that takes the end line.
    EXPECT_FALSE(t.store.replyComplete);
    t.End();
    EXPECT_TRUE(t.store.replyComplete);
}

TEST(TNSReplies, EndReplaysOnlyQueuedLinesAboveTheHistoryVolume)
{
    sLoaded t(0);
    t.engine.OnHistoryReply(TickRow("2024-05-01 09:30:01.000000", "101", "5000"));
    sLevel1 same;
    same.totalVolume = "5000";
    sLevel1 newer;
    newer.totalVolume = "5100";
    sLevel1 garbled;
    garbled.totalVolume = "";
    t.engine.OnLevel1Update(same.Line());
    t.engine.OnLevel1Update(newer.Line());
    t.engine.OnLevel1Update(garbled.Line());
    t.engine.OnLevel1Update("Q,KRNX");
    // Lines are queued without judging their content: the one with an empty volume and the bare
    // "Q,KRNX" count too. They are sorted out only on replay.
    EXPECT_EQ(t.engine.PendingLineCount(), 4u);
    EXPECT_EQ(t.store.GetRecordCount(), 1);
    t.End();
    EXPECT_EQ(t.engine.PendingLineCount(), 0u);
    // The history reached volume 5000, so the live line with 5000 is taken as already present and
    // only 5100 is added.
    ASSERT_EQ(t.store.GetRecordCount(), 2);
    EXPECT_EQ(t.Record(1).volume, 5100u);
    EXPECT_EQ(t.Sent(TNSChannel::kLevel1), std::vector<std::string>{"S,NEWSOFF\r\n"});
}

TEST(TNSReplies, NewsWantedRequestsHeadlinesOverTheRecordsDates)
{
    sLoaded t(0);
    t.store.newsColumn = true;
    t.engine.OnHistoryReply(TickRow("2024-04-30 15:59:00.000000", "101", "5000"));
    t.engine.OnHistoryReply(TickRow("2024-05-01 09:30:01.000000", "101", "5100"));
    t.End();
    // The range runs from the date of the first record to that of the last.
    EXPECT_EQ(t.Sent(TNSChannel::kLookup).back(), "NHL,,KRNX,t,,20240430-20240501\r\n");
    EXPECT_EQ(t.Sent(TNSChannel::kLevel1), std::vector<std::string>{"S,NEWSON\r\n"});

    // No rows: the default record's date for both ends.
    sLoaded empty(0);
    empty.store.newsColumn = true;
    // An X row is not stored while extended trades are off, which leaves the store empty.
    empty.engine.OnHistoryReply(TickRow("2024-04-30 15:59:00.000000", "101", "5000", 'X'));
    // With stored rows newsColumn alone was enough above; here none is stored, so the wish is set
    // directly.
    empty.store.news = true;
    empty.End();
    EXPECT_EQ(empty.Sent(TNSChannel::kLookup).back(), "NHL,,KRNX,t,,19801230-19801230\r\n");

    // Day rows clear the wish.
    sLoaded days(6);
    days.store.news = true;
    days.engine.OnHistoryReply("Lookup6,HD,2024-05-17,102,100,101,101.5,90000,77,");
    days.End();
    EXPECT_EQ(days.Sent(TNSChannel::kLevel1), std::vector<std::string>{"S,NEWSOFF\r\n"});
}

TEST(TNSReplies, LinesOfASupersededRequestNeitherEnterNorEndTheNewOne)
{
    sLoaded t(0);
    t.engine.OnHistoryReply(TickRow("2024-05-01 09:30:01.000000", "101", "5000"));
    // Two new loads before the first reply ended: the last request waits
    // for the end line of the one in flight, so the replies cannot mix.
    t.store.Clear();
    t.store.symbol = "WXYZ";
    ASSERT_TRUE(t.engine.SendHistoryRequest());
    t.store.symbol = "ABCD";
    ASSERT_TRUE(t.engine.SendHistoryRequest());
    // A waiting request is not counted as outstanding; only the fixture's own request has been
    // sent.
    EXPECT_EQ(t.engine.OutstandingReplies(), 1);
    EXPECT_TRUE(t.engine.RequestWaiting());
    EXPECT_EQ(t.Sent(TNSChannel::kLookup).size(), 1u);
    t.engine.OnHistoryReply(TickRow("2024-05-01 09:30:02.000000", "101", "5100"));
    t.engine.OnHistoryReply("Lookup0,!ENDMSG!,");
    EXPECT_EQ(t.store.GetRecordCount(), 0);
    EXPECT_FALSE(t.store.replyComplete);
    // The late row and the end line both count as stale, but that end line still releases the
    // waiting request.
    EXPECT_EQ(t.engine.StaleLinesDropped(), 2u);
    // Only the last waiting request is sent: ABCD took the place of WXYZ, which never went out.
    EXPECT_EQ(t.Sent(TNSChannel::kLookup).back(), "HTX,ABCD,0,1,Lookup0\n");
    EXPECT_FALSE(t.engine.RequestWaiting());
    // The new reply counts.
    t.engine.OnHistoryReply(TickRow("2024-05-01 09:30:03.000000", "55", "10"));
    t.End();
    // This request asked for 0 datapoints, and its row is kept all the same.
    EXPECT_EQ(t.store.GetRecordCount(), 1);
    EXPECT_TRUE(t.store.replyComplete);

    // A lost Lookup connection ends every wait; a new request works.
    sLoaded lost(0);
    lost.engine.OnLookupConnectionLost();
    // No reply is expected any more, so a late row is dropped.
    lost.engine.OnHistoryReply(TickRow("2024-05-01 09:30:03.000000", "55", "10"));
    EXPECT_EQ(lost.store.GetRecordCount(), 0);
    lost.engine.SendHistoryRequest();
    lost.engine.OnHistoryReply(TickRow("2024-05-01 09:30:03.000000", "55", "10"));
    EXPECT_EQ(lost.store.GetRecordCount(), 1);
}

TEST(TNSReplies, OtherSymbolsLevel1LinesAreDroppedAndTheQueueIsBounded)
{
    // The last argument limits the queue to three lines.
    sLoaded t(0, 60, 3);
    sLevel1 other;
    other.symbol = "OTHR";
    t.engine.OnLevel1Update(other.Line());
    t.engine.OnLevel1Update("F,OTHR" + std::string(40, ',') );
    EXPECT_EQ(t.engine.PendingLineCount(), 0u);
    for (int i = 0; i < 5; ++i) {
        sLevel1 l;
        l.totalVolume = std::to_string(2000 + i);
        t.engine.OnLevel1Update(l.Line());
    }
    EXPECT_EQ(t.engine.PendingLineCount(), 3u);
    t.End();
    ASSERT_EQ(t.store.GetRecordCount(), 3);
    // Volumes 2000 to 2004 were queued, and the newest three, 2002 to 2004, are left.
    EXPECT_EQ(t.Record(0).volume, 2002u); // the oldest two were dropped
    // Every request empties the queue.
    t.engine.SendHistoryRequest();
    t.engine.OnLevel1Update(sLevel1{}.Line());
    // The request before this one is unanswered, so this one can only wait, yet it empties the
    // queue at once.
    t.engine.SendHistoryRequest();
    EXPECT_EQ(t.engine.PendingLineCount(), 0u);
}

// Long live lines while a reply never ends (a Lookup port that does not
// answer): the queue keeps the newest of them within its byte limit, and
// they are applied at the end as any held lines.
TEST(TNSReplies, LongLevel1LinesHeldWithinTheByteLimitNewestKept)
{
    sLoaded t(0);
    const std::string tail(4000, ',');
    const int lines = 10000; // 40 MB
    for (int i = 0; i < lines; ++i) {
        sLevel1 l;
        l.totalVolume = std::to_string(2000 + i);
        t.engine.OnLevel1Update(l.Line() + tail);
    }
    // Read before End(), which empties the queue.
    const size_t held = t.engine.PendingLineCount();
    EXPECT_LE(held * tail.size(), CTNSHistoryEngine::kMaxPendingBytes);
    // The 200 bytes allow for the line's own text beside the tail. This lower bound shows that the
    // limit is really used and not undercut by dropping too much.
    EXPECT_GE(held * (tail.size() + 200), CTNSHistoryEngine::kMaxPendingBytes / 2);
    t.End();
    ASSERT_EQ(static_cast<size_t>(t.store.GetRecordCount()), held);
    // With 1000 lines held, for example, the volumes would run from 11000 to 11999.
    EXPECT_EQ(t.Record(0).volume, static_cast<uint64_t>(2000 + lines - static_cast<int>(held)));
    EXPECT_EQ(t.Record(static_cast<int>(held) - 1).volume, static_cast<uint64_t>(2000 + lines - 1));
}

TEST(TNSReplies, HeadlinesGoToTheFirstRecordAfterThemOrTheNewest)
{
    sLoaded t(0);
    t.engine.OnHistoryReply(TickRow("2024-05-01 09:30:00.000000", "101", "5000"));
    t.engine.OnHistoryReply(TickRow("2024-05-01 09:40:00.000000", "101", "5100"));
    t.engine.OnHistoryReply(TickRow("2024-05-01 09:50:00.000000", "101", "5200"));
    t.End();
    // Earlier than the oldest record, so record 0 stays without news.
    t.engine.AddHeadline("LN,src,1,KRNX:,,20240501 092000,Too early");
    t.engine.AddHeadline("LN,src,1,KRNX:,,20240501 093500,Middle, with a comma");
    // Spaces within the stamp are ignored, giving 10:00:00. That is past the last record, so the
    // headline goes to the newest one.
    t.engine.AddHeadline("LN,src,1,KRNX:,,2024 0501 1000 00,Late");
    // A stamp without a time is ignored, and so is the next line, which has no headline text.
    t.engine.AddHeadline("LN,src,1,KRNX:,,20240501,Short stamp");
    t.engine.AddHeadline("LN,src,1,KRNX:,,20240501 093600");
    EXPECT_EQ(t.Record(0).news, "");
    EXPECT_EQ(t.Record(1).news, "Middle, with a comma");
    EXPECT_EQ(t.Record(2).news, "Late");
    EXPECT_EQ(Stamp(t.Record(2).newsTime), "2024-05-01 10:00:00");
    // A later headline replaces the newest record's, even an earlier one.
    t.engine.AddHeadline("LN,src,1,KRNX:,,20240501 095500,After");
    EXPECT_EQ(t.Record(2).news, "After");
}

TEST(TNSReplies, TradeConditionsReplyLines)
{
    CTradeConditions table;
    // Codes 300 and -1 are skipped, an empty field before the name is passed over, and the
    // unfinished last line adds nothing, which leaves codes 135, 7 and 9.
    table.LoadFromReply("135,XYZ,Some text\n300,Big,Skipped\n-1,Neg,Skipped\n7,,Two commas\n9,Last\r\nno end");
    EXPECT_TRUE(table.IsLoaded());
    EXPECT_EQ(table.GetName(135), "XYZ");
    EXPECT_EQ(table.GetDescription(135), "Some text");
    EXPECT_EQ(table.GetName(7), "Two commas");
    // Lines are split at the newline alone, so a carriage return stays in the name.
    EXPECT_EQ(table.GetName(9), "Last\r");
    EXPECT_EQ(table.Count(), 3);
    auto name = [](int code) { return "n" + std::to_string(code); };
    // Each pair of hex digits is one code: 3D is 61 and 87 is 135.
    EXPECT_EQ(TradeConditionNames("3D87", name), "n61/n135");
    EXPECT_EQ(TradeConditionNames("0", name), "");
    EXPECT_EQ(TradeConditionNames("", name), "");
    EXPECT_EQ(TradeConditionNames("3D0087", name), "n135"); // stops at the first zero byte
}

// A reply longer than the request asked for keeps what was asked; the
// rest is dropped, and the next request's reply is kept again.
TEST(TNSReplies, RowsPastTheRequestsCountAreDropped)
{
    sLoaded t(0);
    // Finishes the fixture's request, so that the next one is sent at once instead of waiting.
    t.End();
    // A request for count rows, answered with rows of them.
    const auto load = [&](int count, int rows) {
        t.store.datapoints = count;
        ASSERT_TRUE(t.engine.SendHistoryRequest());
        for (int i = 0; i < rows; ++i) {
            t.engine.OnHistoryReply(TickRow("2024-05-01 09:30:01.250000", "101.25", std::to_string(5000 + i), 'C'));
        }
        t.End();
    };
    load(5, 2000);
    EXPECT_EQ(t.store.GetRecordCount(), 5);
    load(10, 20);
    // The limit counts the rows of one request, not the size of the store: 10 more are kept
    // although 5 are already there.
    EXPECT_EQ(t.store.GetRecordCount(), 5 + 10); // the store is the view's to clear
}

} // namespace
