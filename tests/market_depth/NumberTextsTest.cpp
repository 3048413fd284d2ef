// The cells' number and time texts, written without printf or fmt, against
// the printf and fmt calls whose texts they must repeat byte for byte.
#include "market_depth/engine/DepthBook.h"
#include "market_depth/engine/Level1Catalogue.h"
#include "market_depth/engine/NumberTexts.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace tw::market_depth;

template <typename T>
std::string Snprintf(const char* format, T value)
{
    char buffer[256];
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    return n < 0 ? std::string() : std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

// Values where a writer of its own goes wrong: signs of zero, halves that
// round to even or away (exact in binary or not), values that round to a
// negative zero, many digits, texts longer than printf's room, the
// smallest and largest doubles, and values that are not finite.
const std::vector<double>& Doubles()
{
    static const std::vector<double> values = {
        0.0, -0.0, 1.0, -1.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, -0.625, 0.00005, 0.00015, 0.00025, 1.00005,
        2.675, 0.12345, -0.00004, -0.000049999, 187.4, 187.3, 42.21, 99.995, 1234567.891, 4503599627370496.5,
        1e15, 1e17, 9.2e18, 1e22, 1e300, -1e300, std::numeric_limits<double>::max(),
        std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
    };
    return values;
}

TEST(NumberTexts, NumbersReadAsPrintfWritesThem)
{
    // Every format of the level 1 catalogue and the trades list, and some
    // it could hold that the writers leave to printf.
    std::set<std::string> doubleFormats = {"%0.04lf<<", "%f", "%.0f", "%.3lf", "%+.1f%%", "%+0.04lf",
                                           "%8.2f", "%-8.2f", "%e", "%g", "% .2f", "%#.0f", "%.2f%% of %%"};
    std::set<std::string> intFormats = {"%d", "%+d", "%5d", "%x"};
    std::set<std::string> unsignedFormats = {"%u", "%+u", "%x"};
    for (const sLevel1Column& column : Level1Columns()) {
        const std::string format = column.format;
        if (format.empty()) {
            continue;
        }
        if (column.kind == 2 || column.kind == 4) {
            doubleFormats.insert(format);
        } else if (column.kind == 5) {
            intFormats.insert(format);
        } else if (column.kind == 6) {
            unsignedFormats.insert(format);
        }
    }
    for (const std::string& format : doubleFormats) {
        for (const double value : Doubles()) {
            EXPECT_EQ(PrintfText(format.c_str(), value), Snprintf(format.c_str(), value)) << format << " " << value;
        }
    }
    for (const std::string& format : intFormats) {
        for (const int value : {INT_MIN, -1000, -1, 0, 1, 7, 1000000, INT_MAX}) {
            EXPECT_EQ(PrintfText(format.c_str(), value), Snprintf(format.c_str(), value)) << format << " " << value;
        }
    }
    for (const std::string& format : unsignedFormats) {
        for (const unsigned value : {0u, 1u, 4294967295u, 2147483648u}) {
            EXPECT_EQ(PrintfText(format.c_str(), value), Snprintf(format.c_str(), value)) << format << " " << value;
        }
    }
    // A quote's own precision in place of the column's.
    for (const int precision : {0, 1, 2, 4, 6, 15, 17, 30, 100, 101, 300}) {
        for (const bool plus : {false, true}) {
            const std::string format = (plus ? "%+0." : "%0.") + std::to_string(precision) + "lf";
            for (const double value : Doubles()) {
                EXPECT_EQ(PrintfFixed(value, precision, plus), Snprintf(format.c_str(), value))
                    << format << " " << value;
            }
        }
    }
}

// Prices, sizes and changes as a feed sends them (decimals of cents and
// ticks, their sums and differences, which are seldom exact in binary),
// and doubles spread over many magnitudes: most are written from their
// shortest text, the rest the long way, and both must round as printf does.
TEST(NumberTexts, ManyValuesRoundAsPrintfRoundsThem)
{
    std::vector<double> values;
    for (int i = -2000; i <= 2000; ++i) {
        values.push_back(i / 100.0);
        values.push_back(i / 10000.0 + 187.0);
        values.push_back(187.42 - i / 10000.0);
        values.push_back(i * 0.00005);
    }
    std::uint64_t seed = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 4000; ++i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        const double unit = static_cast<double>(seed >> 11) / 9007199254740992.0;
        values.push_back((unit - 0.5) * std::pow(10.0, i % 24 - 8));
    }
    for (const double value : values) {
        for (int precision = 0; precision <= 9; ++precision) {
            const std::string format = "%0." + std::to_string(precision) + "lf";
            ASSERT_EQ(PrintfFixed(value, precision, false), Snprintf(format.c_str(), value)) << format << " " << value;
            ASSERT_EQ(FixedText(value, precision), fmt::format("{:.{}f}", value, precision)) << precision << " " << value;
        }
    }
}

TEST(NumberTexts, FixedReadsAsFmtWritesIt)
{
    for (int precision = 0; precision <= 15; ++precision) {
        for (const double value : Doubles()) {
            EXPECT_EQ(FixedText(value, precision), fmt::format("{:.{}f}", value, precision))
                << precision << " " << value;
        }
    }
}

// The double formats a depth cell is written with: the catalogue's own,
// and those of the trades list.
std::set<std::string> CellDoubleFormats()
{
    std::set<std::string> formats = {"%0.04lf<<", "%0.04lf", "%+0.04lf"};
    for (const sLevel1Column& column : Level1Columns()) {
        if ((column.kind == 0 || column.kind == 2 || column.kind == 4) && column.format[0] != '\0') {
            formats.insert(column.format);
        }
    }
    return formats;
}

// Every way a value is written with precision decimals, against the call
// it stands for: the quote's own precision (with and without a sign), and
// fmt's fixed form of the panes where the precision is one they show.
void ExpectAsPrintfAndFmt(double value, int precision)
{
    for (const bool plus : {false, true}) {
        const std::string format = (plus ? "%+0." : "%0.") + std::to_string(precision) + "lf";
        ASSERT_EQ(PrintfFixed(value, precision, plus), Snprintf(format.c_str(), value))
            << format << " of " << std::hexfloat << value;
    }
    if (precision <= 15) {
        ASSERT_EQ(FixedText(value, precision), fmt::format("{:.{}f}", value, precision))
            << precision << " decimals of " << std::hexfloat << value;
    }
}

// Halves of the last decimal shown, exact in binary (odd multiples of
// 2^-(p+1) are the only ties at p decimals), with either sign, a tie to
// an even and to an odd digit, ties whose rounding carries through every
// digit and across the point, and the doubles either side of each, which
// must round away from the tie.
TEST(NumberTexts, TiesAndTheDoublesBesideThemRoundAsPrintfRoundsThem)
{
    std::mt19937_64 random(20240415);
    for (int precision = 0; precision <= 15; ++precision) {
        const double step = std::ldexp(1.0, -(precision + 1));
        std::vector<double> ties = {step, 3 * step, 5 * step, 7 * step, 1 - step, 2 - step, 10 - step,
                                    100 - step, 1000000 - step, 187.5 + step, 99999999 + step};
        for (int i = 0; i < 300; ++i) {
            // An odd multiple of the step below 2^53: the tie is exact.
            const auto odd = (random() >> (11 + precision + (i % 30))) | 1;
            ties.push_back(static_cast<double>(odd) * step);
        }
        for (const double tie : ties) {
            for (const double value : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, HUGE_VAL)}) {
                ASSERT_NO_FATAL_FAILURE(ExpectAsPrintfAndFmt(value, precision));
                ASSERT_NO_FATAL_FAILURE(ExpectAsPrintfAndFmt(-value, precision));
            }
        }
    }
}

// Values at the edges of the ways a text is worked out: where the
// doubles' spacing passes one (every double an integer), where the
// rounded digits pass 64 bits, the smallest values worked out in
// integers and those below, values that round to zero or to a negative
// zero, carries that add a digit, and more significant digits than a
// double's shortest text holds.
TEST(NumberTexts, ValuesAtTheEdgesOfEachWayOfWritingReadAsPrintf)
{
    std::vector<double> edges = {
        0x1p52, 0x1p52 - 0.5, 0x1p53, 0x1p53 - 1, 0x1p53 + 2, 0x1p63, 0x1p64, 0x1p64 - 2048, 0x1p64 * 100,
        184467440737.09551615, 184467440737.09552, 18446744073709.551615, 1844674407370955.1615,
        0x1p-60, 0x1p-66, 0x1p-67, 0x1p-68, 0x1p-74, 0x1p-1022, 0x1p-1074, 0x1.fffffffffffffp-1,
        0x1.fffffffffffffp1023, 0.4999999999999999, 0.5000000000000001, 0.004, 0.005, 0.0049999999999999,
        0.00000000499999, 0.000000005, 0.000000005000001, 9.99999999, 9.999999995, 9.9999999949999,
        99999.99995, 999999999.9999999, 0.1, 0.2, 0.3, 1.1, 2.675, 1.005, 1.015, 1.025, 1.035, 1.045,
        123456789.12345678, 1234567890123456789.0, 0.1234567890123456789, 3.141592653589793238,
    };
    for (int digits = 0; digits <= 22; ++digits) {
        edges.push_back(std::pow(10.0, digits));
        edges.push_back(std::pow(10.0, -digits));
        edges.push_back(std::nextafter(std::pow(10.0, digits), 0.0));
        edges.push_back(std::nextafter(std::pow(10.0, -digits), 1.0));
    }
    for (const double edge : edges) {
        for (int precision = 0; precision <= 20; ++precision) {
            for (const double value : {edge, -edge, std::nextafter(edge, 0.0), std::nextafter(edge, HUGE_VAL)}) {
                ASSERT_NO_FATAL_FAILURE(ExpectAsPrintfAndFmt(value, precision));
            }
        }
    }
}

// A seeded sweep (the same values every run) over the doubles a feed
// sends and those it should not: prices of a few decimals a few ulps off
// (sums and differences of prices are seldom exact), values of any
// magnitude, and doubles of any bits (not-finite ones, subnormals, texts
// longer than printf's room among them), each at every precision the
// depth window shows and in every format of its cells.
TEST(NumberTexts, ASeededSweepOfDoublesReadsAsPrintfAndFmt)
{
    std::mt19937_64 random(0x7D17E11u);
    const std::set<std::string> formats = CellDoubleFormats();
    std::vector<double> values;
    for (int i = 0; i < 10000; ++i) {
        // A price: a whole number of ticks of some decimals, nudged a few
        // ulps either way.
        const int decimals = static_cast<int>(random() % 9);
        const auto ticks = static_cast<std::int64_t>(random() % 100000000000ull) - 50000000000;
        double price = static_cast<double>(ticks) / std::pow(10.0, decimals);
        for (auto nudge = static_cast<int>(random() % 7) - 3; nudge != 0; nudge += nudge > 0 ? -1 : 1) {
            price = std::nextafter(price, nudge > 0 ? HUGE_VAL : -HUGE_VAL);
        }
        values.push_back(price);
        // A value of any magnitude from 1e-12 to 1e24.
        const double unit = static_cast<double>(random() >> 11) * 0x1p-53;
        values.push_back((unit - 0.5) * std::pow(10.0, static_cast<int>(random() % 37) - 12));
        // A double of any bits, one in five (a long text costs printf
        // much more).
        if (i % 5 == 0) {
            values.push_back(std::bit_cast<double>(random()));
        }
    }
    for (const double value : values) {
        for (int precision = 0; precision <= 9; ++precision) {
            ASSERT_NO_FATAL_FAILURE(ExpectAsPrintfAndFmt(value, precision));
        }
        ASSERT_EQ(FixedText(value, 15), fmt::format("{:.15f}", value)) << std::hexfloat << value;
        for (const std::string& format : formats) {
            ASSERT_EQ(PrintfText(format.c_str(), value), Snprintf(format.c_str(), value))
                << format << " of " << std::hexfloat << value;
        }
    }
}

// A seeded sweep over sizes, counts and volumes in every integer format of
// the cells, and the signed and unsigned ends.
TEST(NumberTexts, ASeededSweepOfIntegersReadsAsPrintf)
{
    std::set<std::string> intFormats = {"%d", "%+d"};
    std::set<std::string> unsignedFormats = {"%u"};
    for (const sLevel1Column& column : Level1Columns()) {
        if (column.kind == 5) {
            intFormats.insert(column.format);
        } else if (column.kind == 6) {
            unsignedFormats.insert(column.format);
        }
    }
    std::mt19937_64 random(77);
    for (int i = 0; i < 20000; ++i) {
        // Small numbers as often as large ones: the bits kept vary.
        const auto bits = random() >> (random() % 64);
        for (const std::string& format : intFormats) {
            for (const int value : {static_cast<int>(bits), -static_cast<int>(bits & 0x7FFFFFFF), i - 10000}) {
                ASSERT_EQ(PrintfText(format.c_str(), value), Snprintf(format.c_str(), value)) << format << " " << value;
            }
        }
        for (const std::string& format : unsignedFormats) {
            const auto value = static_cast<unsigned>(bits);
            ASSERT_EQ(PrintfText(format.c_str(), value), Snprintf(format.c_str(), value)) << format << " " << value;
        }
    }
}

// The time, age and date cells' texts as fmt made them.
std::string FmtTime(std::int64_t t)
{
    return t < 1 ? std::string("00:00:00.000000")
                 : fmt::format("{:02d}:{:02d}:{:02d}.{:06d}", static_cast<int>(t / 10000000000 % 100),
                               static_cast<int>(t / 100000000 % 100), static_cast<int>(t / 1000000 % 100),
                               static_cast<int>(t % 1000000));
}

std::string FmtAge(std::int64_t later, std::int64_t earlier)
{
    const auto seconds = [](std::int64_t t) {
        return t / 10000000000 * 3600 + t / 100000000 % 100 * 60 + t / 1000000 % 100;
    };
    const std::int64_t diff = seconds(later) - seconds(earlier);
    return diff < 0 ? std::string("00:00:00")
                    : fmt::format("{:02d}:{:02d}:{:02d}", diff / 3600, diff / 60 % 60, diff % 60);
}

// "%m/%d/%y" of the day, from the civil date the order date shows.
std::string FmtDate(std::uint32_t days)
{
    const std::string civil = FormatOrderDate(days);
    return civil.empty() ? std::string() : civil.substr(5, 2) + "/" + civil.substr(8, 2) + "/" + civil.substr(2, 2);
}

TEST(NumberTexts, TimesAgesAndDatesReadAsTheirFormats)
{
    const std::vector<std::int64_t> times = {
        std::numeric_limits<std::int64_t>::min(), -93015123456, -1, 0, 1, 999999, 1000000, 93015123456, 93100000000,
        95959999999, 100000000000, 235959999999, 995959999999, 1000000000000, 999999999999999999,
        std::numeric_limits<std::int64_t>::max(),
    };
    for (const std::int64_t later : times) {
        EXPECT_EQ(FormatDepthTime(later), FmtTime(later)) << later;
        for (const std::int64_t earlier : times) {
            EXPECT_EQ(FormatElapsed(later, earlier), FmtAge(later, earlier)) << later << " " << earlier;
        }
    }
    // Days of the calendar's ends, of two-digit years and months, and days
    // the calendar refuses.
    for (const std::uint32_t days : {0u, 1u, 2u, 60u, 61u, 36526u, 45397u, 45657u, 2958465u, 2958466u, 4294967295u}) {
        const std::string expected =
            days == 0 || days > 2958465 ? std::string() : FormatOrderDate(days).substr(5, 2) + "/" +
                                                              FormatOrderDate(days).substr(8, 2) + "/" +
                                                              FormatOrderDate(days).substr(2, 2);
        EXPECT_EQ(FormatDepthDate(days), expected) << days;
    }
    EXPECT_EQ(FormatDepthDate(45397), "04/15/24");
    EXPECT_EQ(FormatDepthDate(2), "01/01/00");
}

// A seeded sweep over times of the day (fields within their ranges and
// past them, as a feed may send), ages between two of them either way
// round (a later time of the day before midnight and an earlier after it
// give no age), and every day of the calendar.
TEST(NumberTexts, ASeededSweepOfTimesAgesAndDatesReadsAsTheirFormats)
{
    std::mt19937_64 random(93015);
    const auto timeOfDay = [&] {
        const auto field = [&](std::uint64_t range) { return static_cast<std::int64_t>(random() % range); };
        // Most within the day's ranges, some of any digits.
        if (random() % 4 == 0) {
            return static_cast<std::int64_t>(random() >> (random() % 64));
        }
        return ((field(24) * 100 + field(60)) * 100 + field(60)) * 1000000 + field(1000000);
    };
    for (int i = 0; i < 20000; ++i) {
        const std::int64_t later = timeOfDay();
        const std::int64_t earlier = timeOfDay();
        ASSERT_EQ(FormatDepthTime(later), FmtTime(later)) << later;
        ASSERT_EQ(FormatElapsed(later, earlier), FmtAge(later, earlier)) << later << " " << earlier;
        ASSERT_EQ(FormatElapsed(earlier, later), FmtAge(earlier, later)) << earlier << " " << later;
    }
    // Every day of the years around now, and days spread over the rest.
    for (std::uint32_t days = 35000; days <= 55000; ++days) {
        ASSERT_EQ(FormatDepthDate(days), FmtDate(days)) << days;
    }
    for (std::uint32_t days = 0; days <= 2958466 + 40; days += 1 + random() % 40) {
        ASSERT_EQ(FormatDepthDate(days), FmtDate(days)) << days;
    }
}

} // namespace
