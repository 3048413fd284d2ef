// COleDateTime: a point in time in whole seconds with a status, the
// stand-in for the platform's date-time value. A value is valid (it holds
// a time), invalid (a time was expected but is not usable) or null (never
// set). Kept as seconds since the Unix epoch; shown as local time.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace tw {

class COleDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default; // null
    explicit COleDateTime(std::time_t time) : m_time(time), m_status(valid) {}

    // Now, truncated to the second.
    static COleDateTime GetCurrentTime();

    DateTimeStatus GetStatus() const { return m_status; }
    // Changing the status keeps the time; only a valid value shows it.
    void SetStatus(DateTimeStatus status) { m_status = status; }
    bool IsValid() const { return m_status == valid; }
    std::time_t GetTime() const { return m_time; }

    // Reads a local date and time in the pattern's form (strptime fields;
    // "%#I" is taken as "%I"). Fields the pattern leaves out keep today's
    // values: the year for "%b %d %I:%M%p", seconds 0 when no "%S". On
    // success the value becomes valid; a text that does not fit, or leaves
    // characters other than blanks behind, makes it invalid. Returns IsValid().
    bool ParseDateTime(std::string_view text, const char* pattern = "%b %d %#I:%M%p");

    // strftime pattern, local time. "Invalid DateTime" when invalid, empty
    // when null (also when the pattern yields nothing).
    std::string Format(const char* pattern) const;

    // Compares valid values by time; a valid value is later than any other.
    bool operator<(const COleDateTime& other) const;
    bool operator==(const COleDateTime& other) const = default;

private:
    std::time_t m_time = 0;
    DateTimeStatus m_status = null;
};

} // namespace tw
