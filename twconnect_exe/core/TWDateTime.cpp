/*
 * Turns YYYYMMDD and HHMMSS text into numeric parts and orders the resulting dates and times. A
 * cleared value has its parts at their maximum, which date ordering puts before valid dates and
 * time ordering puts last. The date-time pair rests on both orderings.
 */
#include "twconnect_exe/core/TWDateTime.h"

namespace tw {

namespace {

// Tolerant decimal conversion of a fixed slice: digits accumulate, anything
// else reads as 0 for that position (the text forms are never trusted input).
uint32_t SliceNumber(std::string_view text, size_t pos, size_t count)
{
    uint32_t n = 0;
    for (size_t i = pos; i < pos + count && i < text.size(); ++i) {
        const char c = text[i];
        // A non-digit still takes up a decimal place, so "2024-315" gives 20240315. Eight digits
        // at most keep the sum within 32 bits.
        n = n * 10 + ((c >= '0' && c <= '9') ? static_cast<uint32_t>(c - '0') : 0u);
    }
    return n;
}

} // namespace

CTWDate::CTWDate(std::string_view text)
{
    if (text.size() == 8) {
        SetFromNumber(SliceNumber(text, 0, 8));
    }
}

void CTWDate::SetFromNumber(uint32_t n)
{
    Number = n;
    // For example, 20240315 splits into century 20, year 24, month 3 and day 15.
    Century = static_cast<uint8_t>(n / 1000000u);
    Year = static_cast<uint8_t>((n % 1000000u) / 10000u);
    Month = static_cast<uint8_t>((n % 10000u) / 100u);
    Day = static_cast<uint8_t>(n % 100u);
}

void CTWDate::Clear()
{
    Number = kNoDate;
    Text.clear();
    Century = Year = Month = Day = 255;
}

bool CTWDate::IsValid() const
{
    return Century <= 20 && Year <= 99 && Month <= 12 && Day <= 31;
}

bool CTWDate::operator<(const CTWDate& other) const
{
    // Testing the other side first makes two invalid dates compare false both ways, so neither
    // sorts before the other.
    if (!other.IsValid()) {
        return false;
    }
    if (!IsValid()) {
        return true;
    }
    return Number < other.Number;
}

CTWTimeSubsecond::CTWTimeSubsecond(std::string_view text, uint32_t microseconds)
{
    if (text.size() == 6) {
        Hour = static_cast<uint8_t>(SliceNumber(text, 0, 2));
        Minute = static_cast<uint8_t>(SliceNumber(text, 2, 2));
        Second = static_cast<uint8_t>(SliceNumber(text, 4, 2));
        Microseconds = microseconds;
    }
}

void CTWTimeSubsecond::Clear()
{
    Hour = Minute = Second = 255;
    Microseconds = kNoMicroseconds;
}

bool CTWTimeSubsecond::operator<(const CTWTimeSubsecond& o) const
{
    if (Hour != o.Hour) {
        return Hour < o.Hour;
    }
    if (Minute != o.Minute) {
        return Minute < o.Minute;
    }
    if (Second != o.Second) {
        return Second < o.Second;
    }
    return Microseconds < o.Microseconds;
}

void CTWDateTime::Clear()
{
    Date.Clear();
    Time.Clear();
}

bool CTWDateTime::operator<(const CTWDateTime& o) const
{
    if (Date < o.Date) {
        return true;
    }
    // When this date is the later one, the numbers differ and the times are not compared.
    return Date.Number == o.Date.Number && Time < o.Time;
}

} // namespace tw
