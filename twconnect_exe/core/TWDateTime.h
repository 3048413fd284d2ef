// Value types of the record fields: a calendar date packed as YYYYMMDD, a time
// of day with microseconds, and the pair of both.
//
// A cleared value means "no date" / "no time": every part at its maximum. The
// date's optional text member is carried along when a value is copied but
// never takes part in comparisons; nothing in the core fills it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

class CTWDate {
public:
    static constexpr uint32_t kNoDate = 0xFFFFFFFFu;

    CTWDate() = default;
    // Exactly 8 decimal characters (YYYYMMDD); any other length leaves the
    // date cleared. Non-digits read as whatever the conversion gives.
    explicit CTWDate(std::string_view text);
    virtual ~CTWDate() = default;
    CTWDate(const CTWDate&) = default;
    CTWDate& operator=(const CTWDate&) = default;

    void SetFromNumber(uint32_t n);
    void Clear();
    // Century at most 20, year at most 99, month at most 12, day at most 31.
    bool IsValid() const;

    bool operator==(const CTWDate& other) const { return Number == other.Number; }
    bool operator!=(const CTWDate& other) const { return Number != other.Number; }
    // Every invalid (including cleared) date sorts before every valid date;
    // two invalid dates are equivalent.
    bool operator<(const CTWDate& other) const;

    uint32_t Number = kNoDate;
    std::string Text;
    uint8_t Century = 255;
    uint8_t Year = 255;
    uint8_t Month = 255;
    uint8_t Day = 255;
};

// A plain value of eight bytes: every time field of a symbol record holds two
// of them, and record fields are read on every vendor line, so the time
// keeps no text form and no virtual table of its own.
class CTWTimeSubsecond {
public:
    static constexpr uint32_t kNoMicroseconds = 0xFFFFFFFFu;

    CTWTimeSubsecond() = default;
    // Exactly 6 characters HHMMSS; any other length leaves the time cleared
    // (microseconds included).
    CTWTimeSubsecond(std::string_view text, uint32_t microseconds);
    CTWTimeSubsecond(uint8_t hour, uint8_t minute, uint8_t second, uint32_t microseconds)
        : Hour(hour), Minute(minute), Second(second), Microseconds(microseconds) {}

    void Clear();
    bool IsCleared() const { return Hour == 255 && Minute == 255 && Second == 255 && Microseconds == kNoMicroseconds; }
    // Hour at most 23, minute and second at most 59, microseconds below one million.
    bool IsValid() const { return Hour <= 23 && Minute <= 59 && Second <= 59 && Microseconds < 1000000u; }

    bool operator==(const CTWTimeSubsecond& o) const
    {
        return Hour == o.Hour && Minute == o.Minute && Second == o.Second && Microseconds == o.Microseconds;
    }
    bool operator!=(const CTWTimeSubsecond& o) const { return !(*this == o); }
    // Lexicographic on hour, minute, second, microseconds: a cleared time sorts last.
    bool operator<(const CTWTimeSubsecond& o) const;

    uint8_t Hour = 255;
    uint8_t Minute = 255;
    uint8_t Second = 255;
    uint32_t Microseconds = kNoMicroseconds;
};
static_assert(sizeof(CTWTimeSubsecond) == 8);

class CTWDateTime {
public:
    CTWDateTime() = default;
    CTWDateTime(const CTWDate& date, const CTWTimeSubsecond& time) : Date(date), Time(time) {}
    virtual ~CTWDateTime() = default;
    CTWDateTime(const CTWDateTime&) = default;
    CTWDateTime& operator=(const CTWDateTime&) = default;

    void Clear();
    bool IsValid() const { return Date.IsValid() && Time.IsValid(); }
    // By date first; equal date numbers compare by time.
    bool operator<(const CTWDateTime& o) const;

    CTWDate Date;
    CTWTimeSubsecond Time;
};

} // namespace tw
