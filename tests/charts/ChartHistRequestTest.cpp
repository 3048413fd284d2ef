// The chart's history store: its record, clamped reads, refused writes, the
// read-only view and the request's range and time-of-day filter.
#include "tests/charts/ChartTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace charttest;

// Exercises the store without an engine: records built by At go in through AddRecord or SetRecord,
// and counts, indexes and closes are read back. The filter test gives each case a fresh store, so
// one accepted record shows as a count of 1. The last test covers the date conversion that At
// relies on for its stamps.
sTICK At(int year, int month, int day, int hour, int minute, int second, double close = 0)
{
    sTICK record;
    record.time = MakeDateTime({year, month, day, hour, minute, second});
    record.close = close;
    return record;
}

TEST(ChartHistRequest, ANewRecordIsDatedTheDefaultDayAndEveryReadIsClamped)
{
    CChartHistRequest store;
    sTICK fresh;
    EXPECT_EQ(Stamp(fresh.time), "1980-12-30 13:00:00");
    EXPECT_TRUE(store.IsInRequestRange(fresh)); // no range set
    EXPECT_EQ(store.GetRecordClose(0), 0);      // empty: the new record's close
    EXPECT_EQ(store.GetLastTickIndex(), -1);

    for (double close : {1.5, 2.5, 3.5}) {
        ASSERT_TRUE(store.AddRecord(At(2024, 5, 1, 9, 30, 0, close)));
    }
    // The three records have indexes 0 to 2, so 10 reads the last one and -5 the first.
    EXPECT_EQ(store.GetRecordClose(10), 3.5);
    EXPECT_EQ(store.GetRecordClose(-5), 1.5);
    EXPECT_EQ(store.GetLastTickIndex(), 2);

    EXPECT_TRUE(store.SetRecord(2, At(2024, 5, 1, 9, 31, 0, 9.5)));
    // Writes are not clamped as reads are: index 3 is one past the end and is refused rather than
    // appended or put on record 2.
    EXPECT_FALSE(store.SetRecord(3, At(2024, 5, 1, 9, 31, 0, 7)));
    EXPECT_FALSE(store.SetRecord(-1, At(2024, 5, 1, 9, 31, 0, 7)));
    double sum = 0;
    // The end of 99 is cut to the last index, so records 1 and 2 are visited. The 9.5 shows that
    // the accepted write took effect and that the refused 7s left no trace.
    store.ForEachRecord(1, 99, [&](int, const sTICK& record) { sum += record.close; });
    EXPECT_EQ(sum, 2.5 + 9.5);

    store.Clear();
    EXPECT_EQ(store.GetRecordCount(), 0);
}

TEST(ChartHistRequest, RangeAndTimeOfDayFilterDecideWhatIsStored)
{
    struct Case {
        int beginDate, beginTime, endDate, endTime, filterBegin, filterEnd;
        sTICK record;
        bool stored;
    };
    // The status has to be set by hand, because a new record already carries a valid default day.
    const sTICK invalid = [] {
        sTICK r;
        r.time.SetStatus(tw::COleDateTime::invalid);
        return r;
    }();
    // Dates are written as YYYYMMDD and times as HHMMSS without the leading zero, so 93000 is
    // 09:30:00. A filter pair of -1 means no filter. Both ends count as inside: 12:00:00 is
    // stored, 12:00:01 is not.
    const Case cases[] = {
        // 2 January 2024 09:30 to 16:00, filtered to 10:00 - 12:00.
        {20240102, 93000, 20240102, 160000, 100000, 120000, At(2024, 1, 2, 9, 45, 0), false},
        {20240102, 93000, 20240102, 160000, 100000, 120000, At(2024, 1, 2, 10, 30, 0), true},
        {20240102, 93000, 20240102, 160000, 100000, 120000, At(2024, 1, 2, 12, 0, 0), true},
        {20240102, 93000, 20240102, 160000, 100000, 120000, At(2024, 1, 2, 12, 0, 1), false},
        {20240102, 93000, 20240102, 160000, -1, -1, At(2024, 1, 2, 16, 0, 1), false},
        {20240102, 93000, 20240102, 160000, -1, -1, At(2024, 1, 3, 10, 0, 0), false},
        {20240102, 93000, 20240102, 160000, -1, -1, At(2024, 1, 2, 9, 30, 0), true},
        // No range (a begin date of 0, or -1, or a 31st of February): the
        // filter does not apply either.
        {0, 0, 20240102, 160000, 100000, 120000, At(2024, 1, 2, 9, 45, 0), true},
        {-1, -1, -1, -1, 100000, 120000, At(2024, 1, 2, 18, 0, 0), true},
        {20240231, 93000, 20240302, 160000, 100000, 120000, At(2024, 3, 1, 18, 0, 0), true},
        // A record without a valid time is never stored.
        {-1, -1, -1, -1, -1, -1, invalid, false},
    };
    for (const Case& c : cases) {
        CChartHistRequest store;
        store.beginDate = c.beginDate;
        store.beginTime = c.beginTime;
        store.endDate = c.endDate;
        store.endTime = c.endTime;
        store.beginFilterTime = c.filterBegin;
        store.endFilterTime = c.filterEnd;
        // The return value and the count below must agree, so a refusal that still stored the
        // record would fail.
        EXPECT_EQ(store.AddRecord(c.record), c.stored) << Stamp(c.record.time) << " " << c.beginDate;
        EXPECT_EQ(store.GetRecordCount(), c.stored ? 1 : 0);
    }
}

TEST(ChartDateTime, OnlyRealCalendarDatesAndTimesAreValid)
{
    EXPECT_TRUE(MakeDateTime({2024, 2, 29, 23, 59, 59}).IsValid());
    for (const sDateParts& bad : {sDateParts{2023, 2, 29, 0, 0, 0}, sDateParts{2024, 13, 1, 0, 0, 0},
                                  sDateParts{2024, 4, 31, 0, 0, 0}, sDateParts{0, 0, 0, 0, 0, 0},
                                  sDateParts{2024, 1, 1, 24, 0, 0}, sDateParts{-1, 1, 1, 0, 0, 0}}) {
        EXPECT_FALSE(MakeDateTime(bad).IsValid()) << bad.year << "-" << bad.month << "-" << bad.day;
    }
    // Late on the last day of a year, a conversion that slipped past midnight would change the day
    // and the year together.
    const sDateParts back = Parts(MakeDateTime({2024, 12, 31, 23, 58, 0}));
    EXPECT_EQ(back.year, 2024);
    EXPECT_EQ(back.day, 31);
    EXPECT_EQ(back.minute, 58);
}

} // namespace
