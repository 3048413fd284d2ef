// The live line readers both history programs share, and the bar labels.
#include "client_framework/HistoryDateTime.h"
#include "client_framework/HistoryLiveStep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace tw;

// Feeds hand-written comma-separated lines to CHistoryLiveLine and plain second counts to the bar
// helpers, then compares what comes back. A line goes in through sRead, which holds the text for
// as long as the fields are read. kZero and kNone are passed as the value a reader returns when a
// field holds no number, so one unreadable field must give 0 with the first and NaN or all ones
// with the second.
constexpr sLiveNoValue kZero{0, 0, 0};
constexpr sLiveNoValue kNone{std::numeric_limits<double>::quiet_NaN(), 0xFFFFFFFFu, ~uint64_t{0}};

// A line read from text it keeps (the line's fields are views of it).
struct sRead {
    // Reads the member text, not the argument, so the views point at storage that lives as long as
    // the line.
    explicit sRead(std::string from) : text(std::move(from)) { line.Read(text); }
    // A copied line would still view the text of the object it was copied from.
    sRead(const sRead&) = delete;
    std::string text;
    CHistoryLiveLine line;
};

std::string Stamp(const COleDateTime& value) { return value.Format("%Y-%m-%d %H:%M:%S"); }

TEST(HistoryLiveLine, PricesThatDoNotReadAreNoPriceNotZero)
{
    struct Case {
        const char* text;
        bool reads;
        double value;
    };
    // A leading number is enough, so "12abc" reads as 12, while "1e999" is too large for a double
    // and counts as no price.
    const Case cases[] = {
        {"101.25", true, 101.25}, {" +2.5", true, 2.5}, {"0", true, 0},      {"0.000", true, 0},
        {"-3", true, -3},         {"12abc", true, 12},  {"", false, 0},      {"abc", false, 0},
        {"-", false, 0},          {"1e999", false, 0},  {"inf", false, 0},   {"nan", false, 0},
    };
    for (const Case& c : cases) {
        const sRead read(std::string("Q,KRNX,") + c.text + ",");
        const CHistoryLiveLine& line = read.line;
        SCOPED_TRACE(c.text);
        EXPECT_EQ(line.HasPrice(2), c.reads);
        // With kZero an unreadable price and a real 0 look alike; HasPrice is what tells them
        // apart.
        EXPECT_EQ(line.Price(2, kZero), c.value);
        if (c.reads) {
            EXPECT_EQ(line.Price(2, kNone), c.value);
        } else {
            EXPECT_TRUE(std::isnan(line.Price(2, kNone)));
        }
    }
}

TEST(HistoryLiveLine, FieldsCountsAndCodes)
{
    // An empty piece after the last comma is no field; one past the count reads empty.
    const sRead read("Q,KRNX,-5,,7\r\n");
    const CHistoryLiveLine& line = read.line;
    EXPECT_EQ(line.Count(), 5u);
    EXPECT_EQ(line.Text(), "Q,KRNX,-5,,7");
    EXPECT_EQ(line[40], "");
    // -5 gives 0 even with kNone, while the empty field 3 gives the fallback.
    EXPECT_EQ(line.U64(2, kNone), 0u); // a negative count is none
    EXPECT_EQ(line.U32(3, kNone), 0xFFFFFFFFu);
    EXPECT_EQ(line.U32(3, kZero), 0u);
    EXPECT_EQ(line.U32(4, kNone), 7u);

    for (const char* aggressor : {"1", "2", "3", "0", "4", "-1", "11", " 1", ""}) {
        // The 22 commas put the aggressor in field 23 and the day code in field 24.
        const sRead code("Q,KRNX" + std::string(22, ',') + aggressor + ",300");
        const int expected = std::string_view(aggressor) == "1"   ? 1
                             : std::string_view(aggressor) == "2" ? 2
                             : std::string_view(aggressor) == "3" ? 3
                                                                  : 0;
        EXPECT_EQ(code.line.Aggressor(), expected) << aggressor;
        // The day code keeps the low eight bits: 300 reads as 44.
        EXPECT_EQ(code.line.DayCode(), 300 % 256);
    }
}

TEST(HistoryLiveLine, TradeStampsAndDays)
{
    const std::string before = "Q,KRNX,1,2,3,4,5,6,7,8,";
    const sRead stamp(before + "09:31:02.25,0,0,0,05/01/2024,101,");
    const CHistoryLiveLine& line = stamp.line;
    EXPECT_EQ(Stamp(line.TradeStamp()), "2024-05-01 09:31:02");
    // The fraction .25 is reported here, while the stamp shows whole seconds.
    EXPECT_EQ(line.TradeMicroseconds(), 250000);
    EXPECT_EQ(Stamp(line.TradeDay()), "2024-05-01 00:00:00");
    EXPECT_TRUE(line.OnTradeDateOf(line.TradeStamp()));
    for (const char* date : {"02/30/2024", "5/1/2024", "", "13/01/2024"}) {
        const sRead bad(before + "09:31:02,0,0,0," + date + ",101,");
        EXPECT_FALSE(bad.line.TradeStamp().IsValid()) << date;
        EXPECT_FALSE(bad.line.TradeDay().IsValid()) << date;
    }
    const sRead shortTime(before + "9:31,0,0,0,05/01/2024,101,");
    // A time without seconds spoils the stamp but not the day, which needs the date field alone.
    EXPECT_EQ(shortTime.line.TradeSeconds(), -1);
    EXPECT_FALSE(shortTime.line.TradeStamp().IsValid());
    EXPECT_TRUE(shortTime.line.TradeDay().IsValid());
}

TEST(HistoryLiveBars, LabelsByIntervalSideAndTheNextMidnight)
{
    // 09:31:59 is second 34319: labelled by its start the bar is 34260, by its end 34320.
    EXPECT_EQ(LiveBarSecond(9 * 3600 + 31 * 60 + 59, 60, true), 9 * 3600 + 31 * 60);
    EXPECT_EQ(LiveBarSecond(9 * 3600 + 31 * 60 + 59, 60, false), 9 * 3600 + 32 * 60);
    EXPECT_TRUE(LiveTradeInBar(100, 60, 60, true));
    EXPECT_FALSE(LiveTradeInBar(120, 60, 60, true));
    // Labelled by its end, bar 60 has 59 as its last second, and 60 falls in the next bar.
    EXPECT_TRUE(LiveTradeInBar(59, 60, 60, false));
    EXPECT_FALSE(LiveTradeInBar(60, 60, 60, false));

    sDateParts day{2024, 12, 31, 23, 30, 0}; // the time of day is not the label's
    // Second 86400 is the midnight that ends the day, so the label moves to the next date, here
    // across the year.
    EXPECT_EQ(Stamp(LiveBarLabel(day, 86400)), "2025-01-01 00:00:00");
    EXPECT_EQ(Stamp(LiveBarLabel(day, 9 * 3600 + 35 * 60)), "2024-12-31 09:35:00");
    day = sDateParts{2024, 2, 28, 0, 0, 0};
    EXPECT_EQ(Stamp(LiveBarLabel(day, 86400)), "2024-02-29 00:00:00");
    EXPECT_FALSE(LiveBarLabel(sDateParts{}, 86400).IsValid());
    EXPECT_FALSE(LiveBarLabel(sDateParts{}, 600).IsValid());
}

} // namespace
