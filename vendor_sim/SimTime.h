// Calendar helpers of the simulated market. Times are microseconds since
// 1970-01-01 00:00 of the simulated exchange's own clock (no time zones:
// the simulated market's clock is the only clock its lines show).
#pragma once

#include <cstdint>
#include <string>

namespace tw::vsim {

using SimTime = int64_t; // microseconds since 1970-01-01 00:00, market clock

constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kMicrosPerMinute = 60 * kMicrosPerSecond;
constexpr int64_t kMicrosPerDay = 1440 * kMicrosPerMinute;

// Day number (days since 1970-01-01) of a civil date and back.
int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(int64_t days, int& year, int& month, int& day);

// YYYYMMDD as an integer, from a day number.
int DateNumber(int64_t days);
// Day number from YYYYMMDD; false when the number is not a valid date.
bool DaysFromDateNumber(int yyyymmdd, int64_t& days);

inline int64_t DayOf(SimTime t) { return t >= 0 ? t / kMicrosPerDay : (t - kMicrosPerDay + 1) / kMicrosPerDay; }
inline int64_t MicrosOfDay(SimTime t) { return t - DayOf(t) * kMicrosPerDay; }
inline int MinuteOfDay(SimTime t) { return static_cast<int>(MicrosOfDay(t) / kMicrosPerMinute); }

// "HHMMSS" of the time of day.
std::string SixDigitTime(SimTime t);
// Microseconds within the second, 0..999999.
inline int SubSecond(SimTime t) { return static_cast<int>(MicrosOfDay(t) % kMicrosPerSecond); }

// Parses "HH:MM:SS" or "HHMMSS" into microseconds of the day.
bool ParseTimeOfDay(const std::string& text, int64_t& micros);

} // namespace tw::vsim
