/*
 * Converts between calendar parts and a day number with the time of day as its fraction. FromParts
 * checks the ranges, counts days from 1970 with DaysFromCivil and shifts them to the 1899-12-30
 * base; Format undoes both steps and passes a filled tm to strftime. The two civil helpers let the
 * year begin in March, so a leap day falls at its end.
 */
#include "client_framework/marketdata/OleDate.h"

#include <cmath>
#include <ctime>

namespace tw::marketdata {

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the year becomes 1969, era 4 and doe 135080: 4 * 146097 + 135080 - 719468 =
    // 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts from March: 0 gives 3 and 10 gives 1, January.
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Comes to -25569, so subtracting it makes 1970-01-01 day 25569.
const long long kOleEpoch = DaysFromCivil(1899, 12, 30);

} // namespace

OleDate OleDate::FromParts(int year, int month, int day, int hour, int minute, int second)
{
    OleDate date;
    // The month is tested before the day because DaysInMonth uses it as an array index.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)
        || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        date.m_status = invalid;
        return date;
    }
    const long long days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kOleEpoch;
    date.m_days = static_cast<double>(days) + (hour * 3600 + minute * 60 + second) / 86400.0;
    date.m_status = valid;
    return date;
}

OleDate OleDate::Empty()
{
    static const OleDate empty = FromParts(1970, 1, 1, 13, 0, 0);
    return empty;
}

std::string OleDate::Format(const char* pattern) const
{
    if (m_status == invalid) {
        return "Invalid DateTime";
    }
    if (m_status == null || pattern == nullptr) {
        return {};
    }
    const double whole = std::floor(m_days);
    // Rounded, not cut off: a fraction such as 46800 / 86400 is inexact and could otherwise lose a
    // second.
    long long seconds = std::llround((m_days - whole) * 86400.0);
    long long dayNumber = static_cast<long long>(whole) + kOleEpoch;
    // A fraction just below one rounds up to 86400, which is midnight of the next day.
    if (seconds >= 86400) {
        seconds -= 86400;
        ++dayNumber;
    }
    int y = 0;
    unsigned m = 0;
    unsigned d = 0;
    CivilFromDays(dayNumber, y, m, d);
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = static_cast<int>(m) - 1;
    tm.tm_mday = static_cast<int>(d);
    tm.tm_hour = static_cast<int>(seconds / 3600);
    tm.tm_min = static_cast<int>(seconds / 60 % 60);
    tm.tm_sec = static_cast<int>(seconds % 60);
    // The remainder can be as low as -6 before 1970; adding 11 keeps the sum positive, and day 0
    // gives 4, Thursday.
    tm.tm_wday = static_cast<int>(((dayNumber % 7) + 11) % 7); // 1970-01-01 was a Thursday
    char text[128];
    // strftime returns 0 when the result does not fit the buffer, so such a text comes back empty.
    const size_t n = std::strftime(text, sizeof text, pattern, &tm);
    return std::string(text, n);
}

} // namespace tw::marketdata
