// Grid cells of the store and the search filter.
#include "tests/time_and_sales/TNSTestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

namespace {

using namespace tnstest;

// Grid positions of the default tick map.
enum TickPos { kDate = 0, kTime, kPrice, kIncVol, kBid, kAsk, kVolume, kBSize, kASize, kTickId, kInfo, kMkt, kCond };

sTICK Tick(double price, double bid, double ask, const std::string& basis, int aggressor = 0)
{
    sTICK r;
    r.last = price;
    r.bid = bid;
    r.ask = ask;
    r.basis = basis;
    r.aggressor = static_cast<uint8_t>(aggressor);
    r.lastSize = 100;
    r.volume = 5000;
    r.tickId = 7;
    r.microseconds = 42;
    return r;
}

TEST(TNSCells, QuoteTradeAndExtendedRowsWithTheirMarks)
{
    sLoaded t(0);
    t.store.displayCode = 12;
    t.store.AddRecord(Tick(100.75, 100.25, 100.75, "C"));       // at the ask
    t.store.AddRecord(Tick(100.5, 100.25, 100.75, "C", 1));     // buyer
    t.store.AddRecord(Tick(100.5, 100.25, 100.75, "C", 2));     // seller
    t.store.AddRecord(Tick(std::numeric_limits<double>::quiet_NaN(), 100.5, 100.75, "ba"));
    t.store.AddRecord(Tick(101, 100.5, 100.75, "E"));
    // Row 1 is the newest record.
    uint32_t bg = 0;
    EXPECT_EQ(t.Cell(kInfo, 1, &bg), "Extended Trade");
    EXPECT_EQ(bg, t.store.colors.extendedBackground);
    // The quote row: no date, time, price, sizes or id, on the quote colour.
    EXPECT_EQ(t.Cell(kInfo, 2, &bg), "Quote");
    EXPECT_EQ(bg, t.store.colors.quoteBackground);
    for (int column : {kDate, kTime, kPrice, kIncVol, kVolume, kTickId}) {
        EXPECT_EQ(t.Cell(column, 2), "") << column;
    }
    EXPECT_EQ(t.Cell(kBid, 2), "100.50");
    EXPECT_EQ(t.Cell(kBid, 3), "100.25 <<");
    EXPECT_EQ(t.Cell(kAsk, 3), "100.75");
    EXPECT_EQ(t.Cell(kAsk, 4), "100.75 <<");
    EXPECT_EQ(t.Cell(kAsk, 5), "100.75<<");
    EXPECT_EQ(t.Cell(kBid, 5), "100.25");
    EXPECT_EQ(t.Cell(kInfo, 5), "Trade");
    EXPECT_EQ(t.Cell(kTime, 5), "13:00:00.000042");
    EXPECT_EQ(t.Cell(kDate, 5), "1980-12-30");
    EXPECT_EQ(t.Cell(kIncVol, 5), "100");
}

TEST(TNSCells, ChangeColoursStripesOffsetAndEmptyValues)
{
    sLoaded t(0);
    for (int i = 0; i < 100; ++i) {
        sTICK r = Tick(100 + (i % 3), 100, 101, "C");
        r.tickId = static_cast<uint32_t>(i);
        t.store.AddRecord(r);
    }
    t.store.colors.backgroundOne = 0x111111;
    t.store.colors.backgroundTwo = 0x222222;
    uint32_t bg = 0;
    uint32_t fg = 0;
    // Record 99 (price 100) after record 98 (price 102): down.
    t.Cell(kPrice, 1, &bg, &fg);
    EXPECT_EQ(fg, t.store.colors.downTick);
    EXPECT_EQ(bg, 0x111111u); // odd index: background one
    t.Cell(kPrice, 2, &bg, &fg); // record 98 after 97: up
    EXPECT_EQ(fg, t.store.colors.upTick);
    EXPECT_EQ(bg, 0x222222u);
    // The oldest record never shows a change.
    t.Cell(kPrice, 100, &bg, &fg);
    EXPECT_EQ(fg, t.store.colors.text);
    t.Cell(kBid, 3, &bg, &fg); // bid unchanged
    EXPECT_EQ(fg, t.store.colors.text);
    // Offset 5: row 1 shows record 94.
    t.store.displayOffset = 5;
    EXPECT_EQ(t.Cell(kTickId, 1), "94");
    // Appends move the offset so the rows in view stay.
    t.store.AddRecord(Tick(1, 1, 1, "C"));
    EXPECT_EQ(t.Cell(kTickId, 1), "94");

    sLoaded v(0);
    sTICK none = Tick(1, 1, 1, "C");
    none.time.SetStatus(COleDateTime::invalid);
    none.lastSize = CTNSHistRequest::kNoValue32;
    none.volume = CTNSHistRequest::kNoValue64;
    v.store.AddRecord(none);
    sTICK zero = Tick(1, 1, 1, "C");
    zero.lastSize = 0;
    v.store.AddRecord(zero);
    EXPECT_EQ(v.Cell(kDate, 2), "");
    EXPECT_EQ(v.Cell(kTime, 2), "");
    EXPECT_EQ(v.Cell(kIncVol, 2), "");
    EXPECT_EQ(v.Cell(kVolume, 2), "");
    EXPECT_EQ(v.Cell(kIncVol, 1), "0");
    // Outside the map, or an unknown kind: nothing.
    EXPECT_EQ(v.Cell(14, 1), "");
    v.store.requestKind = 11;
    EXPECT_EQ(v.Cell(kInfo, 1), "");
}

TEST(TNSCells, BarsShowTimesWithoutMicrosecondsAndColourTheClose)
{
    sLoaded t(3);
    sTICK a;
    a.close = 10;
    sTICK b;
    b.close = 11;
    t.store.AddRecord(a);
    t.store.AddRecord(b);
    uint32_t fg = 0;
    // Minute map: Time, Date, Open, High, Low, Close, ...
    EXPECT_EQ(t.Cell(0, 1), "13:00:00");
    t.Cell(5, 1, nullptr, &fg);
    EXPECT_EQ(fg, t.store.colors.upTick);
}

// The date and time cells read as the platform's own format of the stamp
// reads, at the edges of the digits and where that format gives up.
TEST(TNSCells, DateAndTimeTextsReadAsTheStampsFormat)
{
    struct sCase {
        const char* stamp; // local, "%Y-%m-%d %H:%M:%S"; null: the raw time below
        std::time_t raw;
        int32_t microseconds;
    };
    const sCase cases[] = {
        {"2024-05-01 00:00:00", 0, 0},        {"2024-12-31 23:59:59", 0, 999999}, {"1980-01-09 09:05:07", 0, 42},
        {"2024-05-01 10:00:00", 0, -1},       {"2024-05-01 10:00:00", 0, 1000000},
        {nullptr, -30628670400, 5},            // June of the year 999
        {nullptr, 253419537600, 5},            // the year 10000
        {nullptr, std::numeric_limits<std::time_t>::max(), 5}, // beyond what the platform splits
    };
    for (const sCase& c : cases) {
        sTICK r = Tick(1, 1, 1, "C");
        if (c.stamp != nullptr) {
            ASSERT_TRUE(r.time.ParseDateTime(c.stamp, "%Y-%m-%d %H:%M:%S")) << c.stamp;
        } else {
            r.time = COleDateTime(c.raw);
        }
        r.microseconds = c.microseconds;
        sLoaded ticks(0);
        ticks.store.AddRecord(r);
        sLoaded bars(3);
        bars.store.AddRecord(r);
        const std::string clock = r.time.Format("%H:%M:%S");
        const std::string label =
            fmt::format("{} {}", c.stamp != nullptr ? c.stamp : std::to_string(c.raw), c.microseconds);
        EXPECT_EQ(ticks.Cell(kDate, 1), r.time.Format("%Y-%m-%d")) << label;
        EXPECT_EQ(ticks.Cell(kTime, 1), fmt::format("{}.{:06d}", clock, c.microseconds)) << label;
        EXPECT_EQ(bars.Cell(0, 1), clock) << label; // the minute map: time, date, ...
        EXPECT_EQ(bars.Cell(1, 1), ticks.Cell(kDate, 1)) << label;
    }
}

// The cells of a row are read from one reading of its records, which
// follows every change to them: a replaced record, a store emptied and
// filled again to the same count, a filter pass, a record put in front.
TEST(TNSCells, ARowsCellsFollowEveryChangeOfItsRecords)
{
    sLoaded t(0);
    t.store.displayCode = 12;
    t.store.AddRecord(Tick(100.5, 100.25, 100.75, "C"));
    t.store.AddRecord(Tick(101, 100.25, 100.75, "C"));
    ASSERT_EQ(t.Cell(kPrice, 1), "101.00");
    ASSERT_EQ(t.Cell(kBid, 1), "100.25");

    ASSERT_TRUE(t.store.ReplaceRecord(1, Tick(99, 98.5, 99.5, "C")));
    EXPECT_EQ(t.Cell(kPrice, 1), "99.00");
    EXPECT_EQ(t.Cell(kBid, 1), "98.50");
    uint32_t fg = 0;
    t.Cell(kPrice, 1, nullptr, &fg); // below the record before it now
    EXPECT_EQ(fg, t.store.colors.downTick);
    ASSERT_TRUE(t.store.ReplaceRecord(0, Tick(98, 98.5, 99.5, "C")));
    t.Cell(kPrice, 1, nullptr, &fg); // the record before it changed
    EXPECT_EQ(fg, t.store.colors.upTick);

    t.store.Clear();
    t.store.AddRecord(Tick(50, 49, 51, "C"));
    t.store.AddRecord(Tick(51, 50, 52, "E"));
    EXPECT_EQ(t.Cell(kPrice, 1), "51.00");
    EXPECT_EQ(t.Cell(kInfo, 1), "Extended Trade");

    t.store.filterColumns = {"Info"};
    t.store.filterOperators = {kOpEqual};
    t.store.filterValues = {"Trade"};
    t.store.filterActive = true;
    t.store.ApplyFilter();
    t.store.filterActive = false;
    t.store.AddRecord(Tick(52, 51, 53, "C")); // two records again
    EXPECT_EQ(t.Cell(kPrice, 1), "52.00");
    EXPECT_EQ(t.Cell(kPrice, 2), "50.00");

    t.store.InsertRecordAtFront(Tick(10, 9, 11, "C"));
    EXPECT_EQ(t.Cell(kPrice, 3), "10.00");
    EXPECT_EQ(t.Cell(kPrice, 1), "52.00");
}

struct FilterCase {
    int kind;
    const char* column;
    int op;
    const char* value;
    std::vector<int> kept; // record indexes left
};

TEST(TNSFilter, OperatorsColumnsAndKinds)
{
    const FilterCase cases[] = {
        {0, "Price", kOpGreater, "100.5", {2, 3}},
        {0, "Price", kOpEqual, "101", {2}},
        {0, "Price", kOpBlank, "", {}},
        {0, "Price", kOpNotBlank, "", {0, 1, 2, 3}},
        {0, "Price", kOpNotEqual, "101", {0, 1, 3}},  // NaN differs from everything
        {0, "Inc Vol", kOpLessEqual, "200", {0, 1}},
        {0, "Volume", kOpGreaterEqual, "3000", {2, 3}},
        {0, "Time", kOpGreaterEqual, "10:00", {2, 3}},
        {0, "Info", kOpEqual, "Extended Trade", {2}},
        {0, "Info", kOpEqual, "Quote", {}},
        {0, "Info", kOpEqual, "Settle", {3}},
        {0, "Trade Conditions", kOpEqual, "Lot", {1}},
        {0, "Mkt Center", kOpBlank, "", {0, 2, 3}},
        {0, "Zuvu", kOpEqual, "", {}},
        {0, "Close", kOpNotBlank, "", {}},     // no close for ticks
        {6, "Volume", kOpGreater, "2000", {2, 3}},
        {6, "Close", kOpLess, "1", {}},
        {0, "Price", 42, "1", {}},
    };
    for (const FilterCase& c : cases) {
        sLoaded t(c.kind);
        const char* times[] = {"09:59:59", "09:59:59", "10:00:00", "15:00:00"};
        const char* basis[] = {"C", "C", "E", "S"};
        const double prices[] = {std::numeric_limits<double>::quiet_NaN(), 100.5, 101, 102};
        for (int i = 0; i < 4; ++i) {
            sTICK r;
            r.time.ParseDateTime(std::string("2024-05-01 ") + times[i], "%Y-%m-%d %H:%M:%S");
            r.last = prices[i];
            r.close = 5;
            r.lastSize = static_cast<uint32_t>(100 * (i + 1));
            r.volume = static_cast<uint64_t>(1000 * (i + 1));
            r.basis = basis[i];
            r.tradeConditions = i == 1 ? "Regular/Odd Lot" : "Regular";
            r.marketCenter = i == 1 ? "M1" : "";
            t.store.AddRecord(r);
        }
        t.store.filterColumns = {c.column};
        t.store.filterOperators = {c.op};
        t.store.filterValues = {c.value};
        t.store.filterActive = true;
        t.store.ApplyFilter();
        std::vector<int> kept;
        for (int i = 0; i < t.store.GetRecordCount(); ++i) {
            kept.push_back(static_cast<int>(t.Record(i).volume / 1000 - 1));
        }
        EXPECT_EQ(kept, c.kept) << c.column << " " << c.op << " " << c.value;
    }
}

TEST(TNSFilter, AnyAndAllAndTheFilterOnAppends)
{
    sLoaded t(0);
    t.store.filterColumns = {"Price", "Open"};
    t.store.filterOperators = {kOpGreater, kOpGreater};
    t.store.filterValues = {"100", "0"};
    sTICK high = Tick(101, 1, 1, "C");
    sTICK low = Tick(99, 1, 1, "C");
    // Filter off: everything passes.
    EXPECT_TRUE(t.store.PassesFilter(low));
    t.store.filterActive = true;
    // "Open" does not apply to ticks: with "any" the price decides,
    // with "all" nothing passes.
    EXPECT_TRUE(t.store.PassesFilter(high));
    EXPECT_FALSE(t.store.PassesFilter(low));
    t.store.matchAll = true;
    EXPECT_FALSE(t.store.PassesFilter(high));
    t.store.matchAll = false;
    EXPECT_FALSE(t.store.AddRecord(low));
    EXPECT_TRUE(t.store.AddRecord(high));
    EXPECT_EQ(t.store.GetRecordCount(), 1);
    EXPECT_FALSE(t.store.ReplaceRecord(0, low));
    EXPECT_FALSE(t.store.ReplaceRecord(5, high)); // no such record
}

TEST(TNSFilter, FilterComparisonsAtTheEdges)
{
    EXPECT_TRUE(FilterCompareUnsigned(CTNSHistRequest::kNoValue32, kOpGreater, "4000000000"));
    EXPECT_TRUE(FilterCompareUnsigned(5, kOpEqual, "5abc"));
    EXPECT_TRUE(FilterCompareUnsigned(0, kOpEqual, "x"));
    EXPECT_FALSE(FilterCompareDouble(std::numeric_limits<double>::quiet_NaN(), kOpEqual, "0"));
    EXPECT_TRUE(FilterCompareDouble(0, kOpEqual, "zero"));
    EXPECT_TRUE(FilterCompareText("abc", kOpLess, "abd"));
    EXPECT_TRUE(FilterCompareText("", kOpBlank, "x"));
    EXPECT_FALSE(FilterCompareText("B", kOpEqual, "b"));
}

} // namespace
