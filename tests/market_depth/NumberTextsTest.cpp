// The cells' number and time texts, written without printf or fmt, against
// the printf and fmt calls whose texts they must repeat byte for byte.
#include "market_depth/engine/DepthBook.h"
#include "market_depth/engine/Level1Catalogue.h"
#include "market_depth/engine/NumberTexts.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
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

TEST(NumberTexts, TimesAgesAndDatesReadAsTheirFormats)
{
    // The formats the time, age and date cells are made with.
    const auto time = [](std::int64_t t) {
        return t < 1 ? std::string("00:00:00.000000")
                     : fmt::format("{:02d}:{:02d}:{:02d}.{:06d}", static_cast<int>(t / 10000000000 % 100),
                                   static_cast<int>(t / 100000000 % 100), static_cast<int>(t / 1000000 % 100),
                                   static_cast<int>(t % 1000000));
    };
    const auto seconds = [](std::int64_t t) {
        return t / 10000000000 * 3600 + t / 100000000 % 100 * 60 + t / 1000000 % 100;
    };
    const auto age = [&](std::int64_t later, std::int64_t earlier) {
        const std::int64_t diff = seconds(later) - seconds(earlier);
        return diff < 0 ? std::string("00:00:00")
                        : fmt::format("{:02d}:{:02d}:{:02d}", diff / 3600, diff / 60 % 60, diff % 60);
    };
    const std::vector<std::int64_t> times = {
        std::numeric_limits<std::int64_t>::min(), -93015123456, -1, 0, 1, 999999, 1000000, 93015123456, 93100000000,
        95959999999, 100000000000, 235959999999, 995959999999, 1000000000000, 999999999999999999,
        std::numeric_limits<std::int64_t>::max(),
    };
    for (const std::int64_t later : times) {
        EXPECT_EQ(FormatDepthTime(later), time(later)) << later;
        for (const std::int64_t earlier : times) {
            EXPECT_EQ(FormatElapsed(later, earlier), age(later, earlier)) << later << " " << earlier;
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

} // namespace
