/*
 * Turns numbers and times into the text fields of the feed. The functions keep no state and return
 * text without a line ending, which the caller adds.
 */
#include "vendor_sim/FeedValues.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace tw::vsim {

// The order of the tests matters: 0 divides by everything and would become "+0", and 20000 must
// meet the ten-thousands test before the hundreds. Results: 20000 is "+2", 300 is "3", 150 is
// "-150".
std::string FeedValues::Size(uint64_t shares)
{
    if (shares == 0) {
        return "0";
    }
    if (shares % 10000 == 0) {
        return "+" + std::to_string(shares / 10000);
    }
    if (shares % 100 == 0) {
        return std::to_string(shares / 100);
    }
    return "-" + std::to_string(shares);
}

std::string FeedValues::Hex(int code)
{
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned>(code), 16);
    std::string out(buf, r.ptr);
    for (char& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// Zero-padded decimal of a fixed width (these run for every line sent).
static std::string Padded(int64_t value, int width)
{
    // Digits are filled in from the right, so a value too wide loses its leading digits (1234567
    // at width 6 gives "234567") and a negative one stays all zeros.
    std::string out(static_cast<size_t>(width), '0');
    for (int i = width - 1; i >= 0 && value > 0; --i) {
        out[static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out;
}

std::string FeedValues::SubSecond(SimTime t)
{
    // The qualifier is needed because the member of the same name hides the free function.
    return Padded(vsim::SubSecond(t), 6);
}

std::string FeedValues::Time(SimTime t)
{
    int64_t s = MicrosOfDay(t) / kMicrosPerSecond;
    // 09:05:07 becomes 90507, padded to "090507".
    return Padded((s / 3600) * 10000 + ((s / 60) % 60) * 100 + s % 60, 6);
}

std::string FeedValues::SlashDate(int yyyymmdd)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", (yyyymmdd / 100) % 100, yyyymmdd % 100, yyyymmdd / 10000);
    return buf;
}

std::string FeedValues::Decimal(double v, int decimals)
{
    // Infinity and NaN would print as words, so they are sent as zero.
    if (!std::isfinite(v)) {
        v = 0;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string FeedValues::TimestampLine(SimTime t)
{
    int y = 0, m = 0, d = 0;
    CivilFromDays(DayOf(t), y, m, d);
    int64_t s = MicrosOfDay(t) / kMicrosPerSecond;
    char buf[48];
    std::snprintf(buf, sizeof buf, "T,%04d%02d%02d %02d:%02d:%02d", y, m, d, static_cast<int>(s / 3600),
                  static_cast<int>((s / 60) % 60), static_cast<int>(s % 60));
    return buf;
}

std::string FeedValues::CompactDateTime(SimTime t)
{
    return std::to_string(DateNumber(DayOf(t))) + SixDigitTime(t);
}

} // namespace tw::vsim
