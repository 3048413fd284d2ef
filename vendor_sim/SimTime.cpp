/*
 * Converts between calendar dates, day numbers and times of day with integer arithmetic alone.
 * DaysFromDateNumber relies on the two civil functions being exact inverses, and both parsers
 * report bad input by returning false.
 */
#include "vendor_sim/SimTime.h"

#include <cstdio>

namespace tw::vsim {

// Howard Hinnant's civil-calendar algorithms (proleptic Gregorian).
int64_t DaysFromCivil(int year, int month, int day)
{
    // Years are counted from March, which puts the leap day at the end. 1970-01-01 becomes y 1969,
    // era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 gives 0.
    int64_t y = year - (month <= 2 ? 1 : 0);
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t mp = (month + 9) % 12;
    int64_t doy = (153 * mp + 2) / 5 + day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2 ? 1 : 0));
}

int DateNumber(int64_t days)
{
    int y = 0, m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    return y * 10000 + m * 100 + d;
}

bool DaysFromDateNumber(int yyyymmdd, int64_t& days)
{
    int y = yyyymmdd / 10000;
    int m = (yyyymmdd / 100) % 100;
    int d = yyyymmdd % 100;
    if (y < 1900 || y > 2200 || m < 1 || m > 12 || d < 1 || d > 31) {
        return false;
    }
    days = DaysFromCivil(y, m, d);
    // 20230231 turns into 3 March, comes back as 20230303 and so fails; days has been overwritten
    // by then.
    return DateNumber(days) == yyyymmdd; // rejects 31 February and the like
}

std::string SixDigitTime(SimTime t)
{
    int64_t s = MicrosOfDay(t) / kMicrosPerSecond;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", static_cast<int>(s / 3600), static_cast<int>((s / 60) % 60),
                  static_cast<int>(s % 60));
    return buf;
}

bool ParseTimeOfDay(const std::string& text, int64_t& micros)
{
    // Colons are skipped and just the digits count: 09:30:00 gives 34200000000, while 9:30:00 has
    // five digits and fails. micros is left untouched on failure.
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digits += c;
        } else if (c != ':') {
            return false;
        }
    }
    if (digits.size() != 6) {
        return false;
    }
    int h = std::stoi(digits.substr(0, 2));
    int m = std::stoi(digits.substr(2, 2));
    int s = std::stoi(digits.substr(4, 2));
    if (h > 23 || m > 59 || s > 59) {
        return false;
    }
    micros = ((h * 60LL + m) * 60 + s) * kMicrosPerSecond;
    return true;
}

} // namespace tw::vsim
