/*
 * Turns calendar parts into local date-times and back through the C library's time zone rules.
 * MakeDateTime checks the parts itself because mktime would shift out-of-range ones to another
 * date, and it keeps its last hour per thread, so callers need no lock. SplitDateTime goes the
 * other way with localtime_r, and SecondsOfDay builds on it.
 */
#include "client_framework/HistoryDateTime.h"

#include <ctime>
#include <tuple>

namespace tw {

namespace {

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month indexes kDays unchecked and must be 1 to 12; MakeDateTime tests it earlier in its ||
// chain than the day.
int DaysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

COleDateTime Invalid()
{
    COleDateTime invalid;
    invalid.SetStatus(COleDateTime::invalid);
    return invalid;
}

} // namespace

COleDateTime MakeDateTime(const sDateParts& p)
{
    // mktime reads the time zone on every call; records come in time order,
    // so the start of the last hour asked for is kept and reused. That
    // hour's date and hour were checked when it was kept.
    thread_local bool cached = false;
    thread_local sDateParts cachedHour;
    thread_local std::time_t cachedStart = 0;
    const bool sameHour = cached && p.year == cachedHour.year && p.month == cachedHour.month &&
                          p.day == cachedHour.day && p.hour == cachedHour.hour;
    // Minute and second are not part of the kept hour, so they are checked on every call.
    if (p.minute < 0 || p.minute > 59 || p.second < 0 || p.second > 59 ||
        (!sameHour && (p.year < 1900 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
                       p.day > DaysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23))) {
        return Invalid();
    }
    if (!sameHour) {
        std::tm local{};
        local.tm_year = p.year - 1900;
        local.tm_mon = p.month - 1;
        local.tm_mday = p.day;
        local.tm_hour = p.hour;
        // A negative value lets mktime work out whether daylight saving time applies at that hour.
        local.tm_isdst = -1;
        const std::time_t start = std::mktime(&local);
        // A failure returns before the cache is written, so the hour kept earlier stays usable.
        if (start == static_cast<std::time_t>(-1)) {
            return Invalid();
        }
        cachedHour = sDateParts{p.year, p.month, p.day, p.hour, 0, 0};
        cachedStart = start;
        cached = true;
    }
    // For 14:05:09 this adds 309 seconds to the start of 14:00.
    return COleDateTime(cachedStart + p.minute * 60 + p.second);
}

bool SplitDateTime(const COleDateTime& value, sDateParts& parts)
{
    if (!value.IsValid()) {
        return false;
    }
    const std::time_t time = value.GetTime();
    std::tm local{};
    if (::localtime_r(&time, &local) == nullptr) {
        return false;
    }
    parts.year = local.tm_year + 1900;
    parts.month = local.tm_mon + 1;
    parts.day = local.tm_mday;
    parts.hour = local.tm_hour;
    parts.minute = local.tm_min;
    parts.second = local.tm_sec;
    return true;
}

int SecondsOfDay(const COleDateTime& value)
{
    sDateParts parts;
    return SplitDateTime(value, parts) ? parts.hour * 3600 + parts.minute * 60 + parts.second : -1;
}

bool IsLaterDay(const sDateParts& a, const sDateParts& b)
{
    return std::tie(a.year, a.month, a.day) > std::tie(b.year, b.month, b.day);
}

} // namespace tw
