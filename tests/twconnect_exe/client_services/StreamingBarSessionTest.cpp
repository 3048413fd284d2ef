// The streaming bars logic of one Derivative connection, fed with the lines
// its Level1, Lookup and client connections would deliver.
#include "twconnect_exe/client_services/StreamingBarSession.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using tw::CStreamingBarSession;

// Stands in for the three connections and keeps each line as its own string, because the session
// hands over string_views that need not outlive the call. With clientLimit at SIZE_MAX the client
// practically never reports itself full; a test lowers the limit to see the session stop.
struct RecordingOutput : tw::CStreamingBarOutput {
    void SendToClient(std::string_view line) override { client.emplace_back(line); }
    void SendToLevel1(std::string_view line) override { level1.emplace_back(line); }
    void SendToLookup(std::string_view line) override { lookup.emplace_back(line); }
    bool ClientFull() const override { return client.size() >= clientLimit; }
    // Forgets the recorded lines but leaves clientLimit as it is, so a lowered limit survives a
    // Clear in the middle of a test.
    void Clear()
    {
        client.clear();
        level1.clear();
        lookup.clear();
    }
    std::vector<std::string> client, level1, lookup;
    size_t clientLimit = SIZE_MAX;
};

class BarSessionTest : public ::testing::Test {
protected:
    // A 5.1 Level1 line with the service's selected fields.
    static std::string QuoteLine(char letter, const std::string& symbol, const std::string& price, uint32_t size,
                                 const std::string& time, uint64_t total, const std::string& contents = "C",
                                 int delay = 0, int precision = 2, const std::string& date = "01/02/2024")
    {
        // The time gets ".000" appended, so callers pass plain HH:MM:SS. The total, delay,
        // contents and precision come last, in that order, after a block of constant quote fields
        // that no test here varies.
        return fmt::format("{},{},{},{},{}.000,{},9.99,100,09:00:00.000,10.01,100,09:00:00.000,{},{},{},{},", letter,
                           symbol, price, size, time, date, total, delay, contents, precision);
    }
    // The total is the day's running volume after this trade, so it should grow by the size from
    // one call to the next: size 50 after a total of 1000 goes with 1050. Tests that repeat or
    // reset a total do so on purpose.
    void Trade(const std::string& symbol, const std::string& price, uint32_t size, const std::string& time,
               uint64_t total, const std::string& date = "01/02/2024")
    {
        session.OnLevel1Line(QuoteLine('Q', symbol, price, size, time, total, "Cba", 0, 2, date));
    }
    // A 'P' line is what releases the waiting history request. It carries a last price, a size of
    // 100 and a total of 1000, yet none of these enter a bar: after it, a trade of 30 with total
    // 1030 opens a bar with a volume of 30.
    void Summary(const std::string& symbol, int delay = 0, int precision = 2)
    {
        session.OnLevel1Line(QuoteLine('P', symbol, "10.00", 100, "09:00:00", 1000, "Cba", delay, precision));
    }
    // A time stamp is the session's clock. It sets the dates, releases requests that wait for a
    // market date and sends due bar updates, so tests must feed stamps to see any of these.
    void Stamp(const std::string& dateTime) { session.OnLevel1Line("T," + dateTime); }
    // A watch whose (empty) history has been loaded, ready for live trades.
    void Live(const std::string& request, const std::string& symbol = "ABC")
    {
        session.OnClientLine(request);
        Summary(symbol);
        // A fatal assertion leaves just this helper, not the calling test. It stands here because
        // back() on an empty vector is undefined.
        ASSERT_FALSE(out.lookup.empty());
        // The id is read back from the request rather than written out, as it contains a running
        // number as well as the symbol.
        const std::string id = HistoryId(out.lookup.back());
        // An end message with no bars before it ends the loading, so the next trade opens a fresh
        // bar instead of continuing one from the history.
        session.OnLookupLine(id + ",!ENDMSG!,");
        out.Clear();
    }
    // The request id field of a history request line.
    static std::string HistoryId(const std::string& request)
    {
        std::vector<std::string_view> fields;
        CStreamingBarSession::SplitFields(request, fields);
        // Counting from zero, field 9 of "HIT,ABC,60,19100101 000000,,0,,,1,C000000000ABC,,s" is
        // the id. This works because SplitFields keeps inner empty fields. The views point into
        // the request, hence the copy on return.
        return fields.size() > 9 ? std::string(fields[9]) : std::string();
    }

    // Members are built in this order, so the output and the log exist before the session that is
    // given them, and are destroyed after it.
    RecordingOutput out;
    tw::CLogMux log;
    CStreamingBarSession session{out, log};
};

// ------------------------------------------------------------ helpers

TEST(BarSessionHelpers, SplitFieldsKeepsInnerEmptyFieldsOnly)
{
    struct Case {
        std::string line;
        std::vector<std::string> fields;
    };
    // Empty fields at either end vanish while those between two values stay. So ",,BW,ABC" still
    // has its command first, and "BW,ABC,60,,,,,,X" keeps X at index 8, where the request id is
    // looked for.
    const Case cases[] = {
        {"BW,ABC,60,,,,,,X", {"BW", "ABC", "60", "", "", "", "", "", "X"}},
        {",,BW,ABC", {"BW", "ABC"}},
        {"Q,ABC,1.5,,,", {"Q", "ABC", "1.5"}},
        {"A,,B,", {"A", "", "B"}},
        {",,,", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string_view> fields;
        CStreamingBarSession::SplitFields(c.line, fields);
        EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.end()), c.fields) << c.line;
    }
    // Builds 301 fields, more than the splitter takes, to show that the surplus is cut off rather
    // than stored.
    std::string wide = "X";
    for (int i = 0; i < 300; ++i) {
        wide += ",f";
    }
    std::vector<std::string_view> fields;
    CStreamingBarSession::SplitFields(wide, fields);
    EXPECT_EQ(fields.size(), CStreamingBarSession::kMaxFields);
}

// Times are HHMMSS integers and intervals are seconds counted from midnight. The end is the next
// multiple strictly after the time: 09:30:15 gives 09:31:00, but 09:31:00 itself gives 09:32:00.
// For 10:00:00 and 7200, 36000 seconds is the fifth multiple, so the end is the sixth, 43200, or
// 12:00:00. An end at midnight becomes 23:59:59, which keeps it on the same date.
TEST(BarSessionHelpers, IntervalEndTime)
{
    struct Case {
        int32_t time, interval, end;
    };
    const Case cases[] = {
        {93015, 60, 93100}, {93100, 60, 93200},   {235930, 60, 235959}, {0, 60, 100},
        {93000, 300, 93500}, {100000, 7200, 120000}, {93059, 1, 93100},  {235959, 3600, 235959},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CStreamingBarSession::IntervalEndTime(c.time, c.interval), c.end) << c.time << "/" << c.interval;
    }
}

// Dates are YYYYMMDD integers, so borrowing has to respect month lengths, leap years and year
// ends. Results stop at 19010101, and a date of 0, meaning none is known yet, gives that floor as
// well.
TEST(BarSessionHelpers, CalendarArithmetic)
{
    EXPECT_EQ(CStreamingBarSession::SubtractDays(20240301, 1), 20240229);
    EXPECT_EQ(CStreamingBarSession::SubtractDays(20240101, 1), 20231231);
    EXPECT_EQ(CStreamingBarSession::SubtractDays(20240110, 5), 20240105);
    EXPECT_EQ(CStreamingBarSession::SubtractDays(19010105, 10), 19010101);
    EXPECT_EQ(CStreamingBarSession::SubtractDays(19010101, 1), 19010101);
    EXPECT_EQ(CStreamingBarSession::SubtractDays(0, 5), 19010101);

    // Starts as true so that the check for false proves the function writes the flag even when no
    // day is borrowed.
    bool borrowed = true;
    EXPECT_EQ(CStreamingBarSession::SubtractSeconds(100500, 14 * 60, &borrowed), 95100);
    EXPECT_FALSE(borrowed);
    // 00:05:00 less 14 minutes wraps to 23:51:00 of the day before. The flag tells the caller to
    // move the date back too.
    EXPECT_EQ(CStreamingBarSession::SubtractSeconds(500, 14 * 60, &borrowed), 235100);
    EXPECT_TRUE(borrowed);
}

// ------------------------------------------------------------ requests

TEST_F(BarSessionTest, PlainWatchAsksLevel1AndThenHistoryFromTheBeginning)
{
    session.OnClientLine("BW,ABC,60");
    EXPECT_TRUE(out.client.empty());
    EXPECT_EQ(out.level1, std::vector<std::string>{"wABC"});
    const tw::sBar_Watch* watch = session.FindWatch("ABC", "");
    ASSERT_NE(watch, nullptr);
    // With no begin date in the request the history starts at this fixed early date, which then
    // appears in the HIT line below.
    EXPECT_EQ(watch->beginDate, 19100101);
    EXPECT_EQ(watch->endFilterTime, 235959);
    // Without an update interval a watch gets a full day of seconds, so tests that leave it out
    // see completed bars and no BU lines.
    EXPECT_EQ(watch->updateInterval, 86400);
    EXPECT_TRUE(out.lookup.empty()); // the history waits for the summary line

    Summary("ABC");
    // The id is a C, a nine-digit number that rises with each new watch, and the symbol. The
    // number tells apart two watches on one symbol when the replies come in.
    EXPECT_EQ(out.lookup, std::vector<std::string>{"HIT,ABC,60,19100101 000000,,0,,,1,C000000000ABC,,s"});
    Summary("ABC"); // asked once only
    EXPECT_EQ(out.lookup.size(), 1u);
}

TEST_F(BarSessionTest, RequestFieldsAreParsed)
{
    // The fields after the interval are begin, days, maximum data points, begin and end filter
    // time, request id, type, one this test does not check, and the update interval. The 200000
    // days are cut to 100000, and filter times given as HHMM are widened to HHMMSS, so 930 becomes
    // 93000.
    session.OnClientLine("BW,ABC,60,20240105 093000,200000,7,930,1600,R1,t,0,10");
    session.OnClientLine("BW,DEF,99,20240105093000,,,,0,,v");
    const tw::sBar_Watch* a = session.FindWatch("ABC", "R1");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->beginDate, 20240105);
    EXPECT_EQ(a->beginTime, 93000);
    EXPECT_EQ(a->days, 100000);
    EXPECT_EQ(a->maxDataPoints, 7);
    EXPECT_EQ(a->beginFilterTime, 93000);
    EXPECT_EQ(a->endFilterTime, 160000);
    EXPECT_EQ(a->type, tw::BAR_TYPE_TICKS);
    EXPECT_EQ(a->updateInterval, 10);
    const tw::sBar_Watch* d = session.FindWatch("DEF", "");
    ASSERT_EQ(d, nullptr); // 99 is below the smallest volume bar
    EXPECT_EQ(out.client.back(), "E,INVALID PARAMETERS FOR BW REQUEST");

    // The same begin text again, now with a valid interval and no type, so it is taken as seconds.
    // An end filter of 0 means no limit and reads back as 235959.
    session.OnClientLine("BW,DEF,120,20240105093000,,,,0");
    d = session.FindWatch("DEF", "");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->beginDate, 19100101); // 14 characters: no begin
    EXPECT_EQ(d->beginTime, 0);
    EXPECT_EQ(d->endFilterTime, 235959);
}

TEST_F(BarSessionTest, IntervalValidityByType)
{
    struct Case {
        std::string request;
        bool valid;
    };
    // Second bars take 300 and 360 but not 301, and 7200 but neither 3660 nor 10800. Tick bars
    // start at 2 and volume bars at 100. An empty interval, an empty symbol and a semicolon inside
    // a symbol are refused as well.
    const Case cases[] = {
        {"BW,A,300", true},     {"BW,A,301", false},   {"BW,A,360", true},      {"BW,A,3660", false},
        {"BW,A,7200", true},    {"BW,A,10800", false}, {"BW,A,0", false},       {"BW,A,,,,,,,X", false},
        {"BW,A,1,,,,,,,t", false}, {"BW,A,2,,,,,,,t", true}, {"BW,A,99,,,,,,,v", false},
        {"BW,A,100,,,,,,,v", true}, {"BW,,60", false},  {"BW,A;HIX,60", false},
    };
    for (const Case& c : cases) {
        // Each case uses symbol A with the same request id, so a watch left from the case before
        // would add a REPLACED line to the client output and fail a valid case.
        session.OnClientLine("S,UNWATCH ALL");
        out.Clear();
        session.OnClientLine(c.request);
        if (c.valid) {
            EXPECT_TRUE(out.client.empty()) << c.request;
            EXPECT_EQ(out.level1.size(), 1u) << c.request;
        } else {
            EXPECT_EQ(out.client, std::vector<std::string>{"E,INVALID PARAMETERS FOR BW REQUEST"}) << c.request;
            EXPECT_TRUE(out.level1.empty()) << c.request;
        }
    }
}

TEST_F(BarSessionTest, ShortOrForeignLinesGetTheInvalidRequestLine)
{
    struct Case {
        std::string line;
        std::string named; // the request the answer names
    };
    const Case cases[] = {
        {"BW,ABC", "BW"},
        {"BW,,", "BW"},
        {"BX,ABC,60", "BX"},
        {"BR", "BR"},
        {",,X,1,2", "X"},
        {"\xC3\x84,1,2", "??"},
        {std::string("A\0B\x01,1", 6), "A?B?"},
        {",,,", ""},
        {"S", "S"},
        {"S,UNKNOWN COMMAND", "S"},
        {std::string(100, 'Q'), std::string(CStreamingBarSession::kMaxEchoedRequest, 'Q')},
    };
    for (const Case& c : cases) {
        out.Clear();
        session.OnClientLine(c.line);
        EXPECT_EQ(out.client, std::vector<std::string>{"E,INVALID PARAMETERS FOR " + c.named + " REQUEST"}) << c.line;
        EXPECT_TRUE(out.level1.empty()) << c.line;
        EXPECT_TRUE(out.lookup.empty()) << c.line;
    }
    EXPECT_EQ(session.GetWatchCount(), 0u);
}

// A watch is identified by symbol and request id together. The second request with X replaces the
// first and the client is told so, while Y on the same symbol stands beside it.
TEST_F(BarSessionTest, SameRequestIdReplacesAnotherIdAdds)
{
    session.OnClientLine("BW,ABC,60,,,,,,X");
    session.OnClientLine("BW,ABC,120,,,,,,X");
    EXPECT_EQ(out.client, std::vector<std::string>{"S,REPLACED PREVIOUS WATCH,ABC,X"});
    EXPECT_EQ(session.GetWatchCount(), 1u);
    EXPECT_EQ(session.FindWatch("ABC", "X")->interval, 120);
    session.OnClientLine("BW,ABC,60,,,,,,Y");
    EXPECT_EQ(session.GetWatchCount(), 2u);
}

// Watches on one symbol share a single Level1 subscription. Removing X must therefore send
// nothing, since Y still needs the quotes, and "rABC" goes out with the last watch. An unknown id
// such as Z is ignored without an answer.
TEST_F(BarSessionTest, UnwatchRemovesOneWatchAndTheSymbolWithItsLast)
{
    session.OnClientLine("BW,ABC,60,,,,,,X");
    session.OnClientLine("BW,ABC,60,,,,,,Y");
    out.Clear();
    session.OnClientLine("BR,ABC,X");
    EXPECT_TRUE(out.level1.empty());
    EXPECT_EQ(session.GetWatchCount(), 1u);
    session.OnClientLine("BR,ABC,Z");
    EXPECT_EQ(session.GetWatchCount(), 1u);
    session.OnClientLine("BR,ABC,Y");
    EXPECT_EQ(out.level1, std::vector<std::string>{"rABC"});
    EXPECT_EQ(session.GetSymbolCount(), 0u);
    EXPECT_TRUE(out.client.empty());
}

TEST_F(BarSessionTest, SystemCommands)
{
    session.OnClientLine("BW,ABC,60,,,,,,X");
    session.OnClientLine("BW,DEF,5,,,,,,,t");
    session.OnClientLine("S,REQUEST WATCHES");
    // Each watch gives three fields: symbol, interval with its unit, and request id. The second
    // watch has no id, which is why the line ends in a comma.
    EXPECT_EQ(out.client.back(), "S,WATCHES,ABC,60sec,X,DEF,5tick,");

    out.Clear();
    session.OnClientLine("S,SET CLIENT NAME,Charts");
    // The client's name is appended to a different prefix for each connection, so the two can be
    // told apart. Without a name the prefix goes out alone, without the joining underscore.
    EXPECT_EQ(out.lookup, std::vector<std::string>{"S,SET CLIENT NAME,_TWIF_SBLOOKUP_Charts"});
    EXPECT_EQ(out.level1, std::vector<std::string>{"S,SET CLIENT NAME,_TWIF_SBL1_Charts"});
    out.Clear();
    session.OnClientLine("S,SET CLIENT NAME");
    EXPECT_EQ(out.level1, std::vector<std::string>{"S,SET CLIENT NAME,_TWIF_SBL1"});
    EXPECT_EQ(out.lookup, std::vector<std::string>{"S,SET CLIENT NAME,_TWIF_SBLOOKUP"});

    out.Clear();
    session.OnClientLine("S,UNWATCH ALL");
    // Two watches on two symbols give one unwatch line per symbol, and the client gets no
    // confirmation.
    EXPECT_EQ(out.level1, (std::vector<std::string>{"rABC", "rDEF"}));
    EXPECT_EQ(session.GetWatchCount(), 0u);
    EXPECT_TRUE(out.client.empty());
}

// ------------------------------------------------------------ Level1 lines

TEST_F(BarSessionTest, NotFoundSymbolLimitAndFeedStateReachTheClient)
{
    session.OnClientLine("BW,ABC,60");
    session.OnClientLine("BW,DEF,60");
    out.Clear();
    // "n" for a watched symbol is passed on and drops its watches; for the unwatched XYZ nothing
    // is sent. The symbol limit line drops DEF in the same way, so no watch is left at the end.
    session.OnLevel1Line("n,ABC");
    session.OnLevel1Line("n,XYZ");
    session.OnLevel1Line("S,SYMBOL LIMIT REACHED,DEF");
    session.OnLevel1Line("S,SERVER DISCONNECTED");
    session.OnLevel1Line("S,SERVER CONNECTED");
    // System lines are passed on selectively: the connection states go to the client, the key line
    // does not.
    session.OnLevel1Line("S,KEY,12345");
    EXPECT_EQ(out.client, (std::vector<std::string>{"n,ABC", "S,SYMBOL LIMIT REACHED,DEF", "S,SERVER DISCONNECTED",
                                                    "S,SERVER CONNECTED"}));
    // Symbols dropped on Level1's own word are not unwatched there, so no "r" line follows.
    EXPECT_TRUE(out.level1.empty());
    EXPECT_EQ(session.GetWatchCount(), 0u);
}

TEST_F(BarSessionTest, TimeStampsSetTheDates)
{
    Stamp("20240301 09:30:00");
    EXPECT_EQ(session.GetCurrentDate(), 20240301);
    EXPECT_EQ(session.GetPreviousDate(), 20240229);
    EXPECT_EQ(session.GetCurrentTime(), 93000);
    // A seven-digit date, a time without seconds, a dash for the space and a letter in the date.
    // Each must be refused as a whole, leaving the last good date and time in place.
    for (const char* bad : {"T,2024030 09:30:00", "T,20240301 09:30", "T,20240301-09:30:00", "T,2024a301 09:30:00"}) {
        session.OnLevel1Line(bad);
    }
    EXPECT_EQ(session.GetCurrentDate(), 20240301);
    EXPECT_EQ(session.GetCurrentTime(), 93000);
}

TEST_F(BarSessionTest, DelayedSymbolHistoryEndsBeforeItsDelayedData)
{
    Stamp("20240102 10:05:00");
    session.OnClientLine("BW,ABC,60");
    Summary("ABC", 15);
    // The end of the request is the current time less the delay, plus one minute: 10:05 less 14
    // minutes is 09:51. For a symbol without delay this field stays empty.
    EXPECT_EQ(out.lookup.back(), "HIT,ABC,60,19100101 000000,20240102 095100,0,,,1,C000000000ABC,,s");

    out.Clear();
    Stamp("20240103 00:05:00");
    session.OnClientLine("BW,DEF,60,,3");
    Summary("DEF", 15);
    // Here 00:05 less 14 minutes falls on the day before, 20240102 at 23:51. The 3 days are
    // counted from that date and not from the 3rd, which makes the begin 20231230.
    EXPECT_EQ(out.lookup.back(), "HIT,DEF,60,20231230 000000,20240102 235100,0,,,1,C000000001DEF,,s");

    // A delay beyond a day (whatever the line says) reaches back one day.
    out.Clear();
    Stamp("20240104 10:05:00");
    session.OnClientLine("BW,GHI,60");
    // Converting this many minutes to seconds would overflow 32 bits. With the delay held to 1440
    // minutes, the end is 1439 minutes back: 10:06 on the day before.
    Summary("GHI", 2147483646);
    EXPECT_EQ(out.lookup.back(), "HIT,GHI,60,19100101 000000,20240103 100600,0,,,1,C000000002GHI,,s");
}

TEST_F(BarSessionTest, DaysAndFiltersShapeTheHistoryRequest)
{
    // This watch counts its history in days and so needs a market date, while the second one, with
    // no days, can be asked for as soon as the summary arrives. Hence the later watch appears
    // first in the output.
    session.OnClientLine("BW,ABC,300,20240101 093000,5,50,0930,1600,R,v");
    session.OnClientLine("BW,ABC,120,,,,,,S");
    Summary("ABC");
    // Without a market date the days cannot be counted: that request waits.
    EXPECT_EQ(out.lookup, std::vector<std::string>{"HIT,ABC,120,19100101 000000,,0,,,1,C000000001ABC,,s"});
    // The first stamp supplies the date and releases the waiting request: 20240110 less 5 days is
    // 20240105, used in place of the earlier begin date of the request. The stamp a second later
    // must not ask again.
    Stamp("20240110 09:00:00");
    ASSERT_EQ(out.lookup.size(), 2u);
    EXPECT_EQ(out.lookup[1], "HIT,ABC,300,20240105,,50,093000,160000,1,C000000000ABC,,v");
    Stamp("20240110 09:00:01");
    EXPECT_EQ(out.lookup.size(), 2u);
}

// ------------------------------------------------------------ history

TEST_F(BarSessionTest, HistoryBarsAreRelayedAndTheLastOneContinued)
{
    session.OnClientLine("BW,ABC,60,,,,,,X");
    Summary("ABC");
    // The lookup line gives high, low, open, close; the client line gives open, high, low, close.
    // So 10.50,10.00,10.10,10.40 goes out as 10.10,10.50,10.00,10.40, followed by total volume,
    // bar volume and trade count unchanged.
    session.OnLookupLine("C000000000ABC,2024-01-02 09:30:00,10.50,10.00,10.10,10.40,900,300,12,");
    session.OnLookupLine("C000000000ABC,2024-01-02 09:31:00,10.60,10.20,10.40,10.55,1000,100,4,");
    EXPECT_EQ(out.client,
              (std::vector<std::string>{"X,BH,ABC,2024-01-02 09:30:00,10.10,10.50,10.00,10.40,900,300,12,",
                                        "X,BH,ABC,2024-01-02 09:31:00,10.40,10.60,10.20,10.55,1000,100,4,"}));
    out.Clear();
    // The total of 1050 is above the 1000 of the last history bar, which marks this trade as not
    // yet contained in it.
    Trade("ABC", "10.70", 50, "09:30:59", 1050); // while loading: queued
    EXPECT_TRUE(out.client.empty());
    session.OnLookupLine("C000000000ABC,!ENDMSG!,");
    // The queued trade lies in the continued bar (09:30:00 to 09:31:00).
    Trade("ABC", "10.00", 10, "09:31:05", 1060);
    // The last history bar goes on: high and close rise to 10.70, and the volume is 100 + 50 =
    // 150. The trade at 09:31:05 completes it. The trade count stays empty, as this is not a tick
    // bar.
    EXPECT_EQ(out.client, std::vector<std::string>{"X,BC,ABC,2024-01-02 09:31:00,10.40,10.70,10.20,10.70,1050,150,,"});
}

TEST_F(BarSessionTest, TradesTheHistoryAlreadyHoldsAreNotReplayed)
{
    session.OnClientLine("BW,ABC,2,,,,,,,t");
    Summary("ABC");
    session.OnLookupLine("C000000000ABC,2024-01-02 09:31:00,10.60,10.20,10.40,10.55,1000,100,1,");
    out.Clear();
    // A queued trade whose total does not exceed the history's 1000 is skipped. Replayed, it would
    // have been the second tick and completed the bar at 11.00 instead of leaving that to the next
    // trade, which makes it 2 trades and 100 + 20 = 120 in volume.
    Trade("ABC", "11.00", 100, "09:30:59", 1000); // in the history
    Trade("ABC", "12.00", 20, "09:31:10", 1020);  // new
    session.OnLookupLine("C000000000ABC,!ENDMSG!,");
    EXPECT_EQ(out.client,
              std::vector<std::string>{"BC,ABC,2024-01-02 09:31:10,10.40,12.00,10.20,12.00,1020,120,2,"});
}

TEST_F(BarSessionTest, ContinuedVolumeBarCountsFromTheTotalBeforeIt)
{
    session.OnClientLine("BW,ABC,100,,,,,,,v");
    Summary("ABC");
    session.OnLookupLine("C000000000ABC,2024-01-02 09:31:00,10.60,10.20,10.40,10.55,1000,60,3,");
    session.OnLookupLine("C000000000ABC,!ENDMSG!,");
    out.Clear();
    Trade("ABC", "11.00", 50, "09:31:10", 1050);
    // The history bar holds 60 up to a total of 1000, so it began at 940 and is full at 1040. Of
    // the 50 traded, 40 complete it and the other 10 open the next bar, which is why the line
    // shows 1040 and not 1050.
    EXPECT_EQ(out.client, std::vector<std::string>{"BC,ABC,2024-01-02 09:31:10,10.40,11.00,10.20,11.00,1040,100,,"});
}

TEST_F(BarSessionTest, HistoryErrorGoesLiveWithoutBars)
{
    session.OnClientLine("BW,ABC,60");
    Summary("ABC");
    out.Clear();
    session.OnLookupLine("C000000000ABC,E,!NO_DATA!,,");
    // Arriving between the error and the end message, this trade must be counted exactly once. The
    // completed bar below shows a volume of 5; counted twice it would show 10.
    Trade("ABC", "10.00", 5, "09:30:10", 5);
    session.OnLookupLine("C000000000ABC,!ENDMSG!,");
    EXPECT_TRUE(out.client.empty());
    Trade("ABC", "10.50", 5, "09:31:10", 10);
    EXPECT_EQ(out.client, std::vector<std::string>{"BC,ABC,2024-01-02 09:31:00,10.00,10.00,10.00,10.00,5,5,,"});
}

TEST_F(BarSessionTest, RepliesForRemovedOrUnknownWatchesAreIgnored)
{
    session.OnClientLine("BW,ABC,60,,,,,,X");
    Summary("ABC");
    session.OnClientLine("BR,ABC,X");
    out.Clear();
    // The lines cover the id of a removed watch, a number no watch was given, and ids too short to
    // hold both number and symbol. Late replies to a removed watch are normal, so they go by
    // without a message.
    for (const char* line : {"C000000000ABC,2024-01-02 09:31:00,1,1,1,1,1,1,1,", "C000000000ABC,!ENDMSG!,",
                             "C000000007XYZ,2024-01-02 09:31:00,1,1,1,1,1,1,1,", "C00000,!ENDMSG!,", "C000000000"}) {
        session.OnLookupLine(line);
    }
    EXPECT_TRUE(out.client.empty());
}

TEST_F(BarSessionTest, ShortHistoryLineWithoutTradeCountIsStillComplete)
{
    session.OnClientLine("BW,ABC,60");
    Summary("ABC");
    out.Clear();
    // Eight fields, everything but the trade count, is enough and leaves the last field empty. The
    // next line also lacks the bar volume and is dropped.
    session.OnLookupLine("C000000000ABC,2024-01-02 09:31:00,10.60,10.20,10.40,10.55,1000,100");
    session.OnLookupLine("C000000000ABC,2024-01-02 09:32:00,10.60,10.20,10.40,10.55,1000");
    EXPECT_EQ(out.client, std::vector<std::string>{"BH,ABC,2024-01-02 09:31:00,10.40,10.60,10.20,10.55,1000,100,,"});
}

TEST_F(BarSessionTest, ClosedLookupConnectionEndsLoadingHistories)
{
    session.OnClientLine("BW,ABC,60");
    Summary("ABC");
    Trade("ABC", "10.00", 5, "09:30:10", 5);
    Trade("ABC", "10.20", 5, "09:31:10", 10);
    out.Clear();
    // No end message can come after this, so closing has to count as one. Both queued trades are
    // replayed, and the second, at 09:31:10, completes the bar of the first.
    session.OnLookupClosed();
    EXPECT_EQ(out.client, std::vector<std::string>{"BC,ABC,2024-01-02 09:31:00,10.00,10.00,10.00,10.00,5,5,,"});
}

TEST_F(BarSessionTest, Level1ReconnectWatchesTheSymbolsAgain)
{
    session.OnClientLine("BW,ABC,60");
    session.OnClientLine("BW,DEF,60");
    out.Clear();
    // The watches outlive the Level1 connection, but a new connection knows none of the symbols,
    // so each one is requested again.
    session.OnLevel1Reconnected();
    EXPECT_EQ(out.level1, (std::vector<std::string>{"wABC", "wDEF"}));
}

// ------------------------------------------------------------ live bars

TEST_F(BarSessionTest, SecondBarsCompleteWhenATradeFallsIntoTheNextInterval)
{
    Live("BW,ABC,60,,,,,,X");
    Trade("ABC", "10.00", 100, "09:30:15", 1100);
    Trade("ABC", "10.25", 50, "09:30:45", 1150);
    EXPECT_TRUE(out.client.empty());
    // A bar's end time belongs to the next bar: a trade at exactly 09:31:00 completes the bar
    // labelled 09:31:00 and opens the one ending at 09:32:00.
    Trade("ABC", "9.75", 10, "09:31:00", 1160);
    EXPECT_EQ(out.client, std::vector<std::string>{"X,BC,ABC,2024-01-02 09:31:00,10.00,10.25,10.00,10.25,1150,150,,"});
    Trade("ABC", "9.80", 10, "09:32:00", 1170);
    EXPECT_EQ(out.client.back(), "X,BC,ABC,2024-01-02 09:32:00,9.75,9.75,9.75,9.75,1160,10,,");
    // Another date completes the bar too.
    Trade("ABC", "9.90", 10, "09:32:10", 1180, "01/03/2024");
    EXPECT_EQ(out.client.back(), "X,BC,ABC,2024-01-02 09:33:00,9.80,9.80,9.80,9.80,1170,10,,");
}

TEST_F(BarSessionTest, LastBarOfTheDayEndsAtMidnightLess1Second)
{
    Live("BW,ABC,60,,,,,,,,,1");
    Trade("ABC", "10.00", 100, "23:59:30", 100);
    // The first stamp starts the one-second wait and the second sends the update. The bar's end
    // would be midnight and is shown as 23:59:59, so it stays on its own date.
    Stamp("20240102 23:59:31");
    Stamp("20240102 23:59:32");
    EXPECT_EQ(out.client, std::vector<std::string>{"BU,ABC,2024-01-02 23:59:59,10.00,10.00,10.00,10.00,100,100,,"});
}

TEST_F(BarSessionTest, UpdatesComeAfterTheUpdateIntervalOfTimeStamps)
{
    Live("BW,ABC,60,,,,,,,,,10");
    Trade("ABC", "10.00", 100, "09:30:15", 100);
    // Stamps from 09:30:16 to 09:30:25. The wait runs from the first of them, so the update is due
    // at 09:30:26, ten seconds after it, and not at 09:30:25.
    for (int i = 0; i < 10; ++i) {
        Stamp(fmt::format("20240102 09:30:{:02d}", 16 + i));
    }
    EXPECT_TRUE(out.client.empty());
    Stamp("20240102 09:30:26");
    EXPECT_EQ(out.client, std::vector<std::string>{"BU,ABC,2024-01-02 09:31:00,10.00,10.00,10.00,10.00,100,100,,"});
    Stamp("20240102 09:30:27"); // not dirty any more
    EXPECT_EQ(out.client.size(), 1u);
}

TEST_F(BarSessionTest, VolumeBarsSplitALargeTrade)
{
    Live("BW,ABC,100,,,,,,,v,,1");
    Trade("ABC", "10.00", 30, "09:30:00", 1030);
    EXPECT_TRUE(out.client.empty());
    // The bar holds 30, so 70 of the 250 complete it at total 1100, the next 100 fill a whole bar
    // up to 1200, and 80 stay open at 1280. Each bar shows the total at its own end, not the total
    // of the trade.
    Trade("ABC", "11.00", 250, "09:30:05", 1280);
    EXPECT_EQ(out.client, (std::vector<std::string>{"BC,ABC,2024-01-02 09:30:05,10.00,11.00,10.00,11.00,1100,100,,",
                                                    "BC,ABC,2024-01-02 09:30:05,11.00,11.00,11.00,11.00,1200,100,,"}));
    out.Clear();
    Stamp("20240102 09:30:06");
    Stamp("20240102 09:30:07");
    EXPECT_EQ(out.client, std::vector<std::string>{"BU,ABC,2024-01-02 09:30:05,11.00,11.00,11.00,11.00,1280,80,,"});
    out.Clear();
    // 80 + 20 is exactly 100. A bar opened here would be empty, and the two stamps that follow
    // would send it as an update.
    Trade("ABC", "12.00", 20, "09:30:09", 1300); // completes exactly: no bar left open
    EXPECT_EQ(out.client, std::vector<std::string>{"BC,ABC,2024-01-02 09:30:09,11.00,12.00,11.00,12.00,1300,100,,"});
    out.Clear();
    Stamp("20240102 09:30:10");
    Stamp("20240102 09:30:11");
    EXPECT_TRUE(out.client.empty());
}

TEST_F(BarSessionTest, AHugeTradeStopsFillingBarsOnceTheClientIsFull)
{
    Live("BW,ABC,100,,,,,,,v,,1");
    out.clientLimit = 1000;
    // The size still fits 32 bits. The session has to ask ClientFull between bars, not just before
    // the trade, to stop at exactly 1000 lines.
    Trade("ABC", "10.00", 4000000000u, "09:30:00", 4000001000u); // 40 million bars' worth
    EXPECT_EQ(out.client.size(), 1000u);
}

TEST_F(BarSessionTest, VolumeBarCompletedByANewDateShowsTheTotalAfterIt)
{
    Live("BW,ABC,100,,,,,,,v");
    Trade("ABC", "10.00", 30, "15:59:00", 1030);
    Trade("ABC", "10.50", 10, "09:30:00", 10, "01/03/2024");
    // The new day's total restarts at 10, so the old bar's total must come from its own trades:
    // 1000 before it plus 30 gives 1030. It is sent although just 30 of its 100 are filled.
    EXPECT_EQ(out.client, std::vector<std::string>{"BC,ABC,2024-01-02 15:59:00,10.00,10.00,10.00,10.00,1030,30,,"});
}

TEST_F(BarSessionTest, TickBarsCompleteOnTheirLastTrade)
{
    Live("BW,ABC,5,,,,,,T,t");
    // Totals run from 110 to 150. The fifth trade completes the bar at once, without waiting for a
    // sixth, and tick bars do show their trade count.
    for (int i = 1; i <= 5; ++i) {
        Trade("ABC", fmt::format("10.0{}", i), 10, fmt::format("09:30:0{}", i), 100 + 10 * i);
        EXPECT_EQ(out.client.size(), i < 5 ? 0u : 1u) << i;
    }
    EXPECT_EQ(out.client.back(), "T,BC,ABC,2024-01-02 09:30:05,10.01,10.05,10.01,10.05,150,50,5,");
    Trade("ABC", "10.10", 10, "09:30:06", 160);
    EXPECT_EQ(out.client.size(), 1u); // the sixth begins a new bar
    Stamp("20240102 09:30:07");
    EXPECT_EQ(out.client.size(), 1u);
}

TEST_F(BarSessionTest, TradesOutsideTheFilterTimesAreIgnored)
{
    Live("BW,ABC,60,,,,0930,1600");
    Trade("ABC", "9.00", 10, "09:29:59", 10);
    Trade("ABC", "10.00", 10, "09:30:00", 20);
    // The trades at 09:29:59 and 16:00:01 lie one second outside the filter. Were this one let in,
    // it would complete the 10.00 bar and then be completed itself by the next trade, giving two
    // lines instead of one.
    Trade("ABC", "11.00", 10, "16:00:01", 30);
    Trade("ABC", "10.50", 10, "15:59:59", 40);
    EXPECT_EQ(out.client, std::vector<std::string>{"BC,ABC,2024-01-02 09:31:00,10.00,10.00,10.00,10.00,20,10,,"});
}

TEST_F(BarSessionTest, UpdatesWithoutATradeChangeNoBar)
{
    Live("BW,ABC,60,,,,,,,,,1");
    // The contents lack the C that marks a trade, so price and size are not to be counted. The
    // next line has the C but an unreadable time. With an update interval of 1, a bar opened by
    // either would show up at the second stamp.
    session.OnLevel1Line(QuoteLine('Q', "ABC", "10.00", 100, "09:30:15", 100, "ba"));
    session.OnLevel1Line(QuoteLine('Q', "ABC", "10.00", 100, "bad", 100, "C"));
    Stamp("20240102 09:30:16");
    Stamp("20240102 09:30:17");
    EXPECT_TRUE(out.client.empty());
}

TEST_F(BarSessionTest, PricesUseTheSymbolsPrecision)
{
    session.OnClientLine("BW,ABC,60");
    // The precision of 4 comes from the summary line. The trades below carry a 2 in the same
    // field, yet the prices keep four decimals.
    Summary("ABC", 0, 4);
    session.OnLookupLine("C000000000ABC,!ENDMSG!,");
    out.Clear();
    Trade("ABC", "10.5", 1, "09:30:15", 1);
    Trade("ABC", "10.5", 1, "09:31:15", 2);
    EXPECT_EQ(out.client, std::vector<std::string>{"BC,ABC,2024-01-02 09:31:00,10.5000,10.5000,10.5000,10.5000,1,1,,"});
}

} // namespace
