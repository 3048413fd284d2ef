// The date value of the level 1 records: a day number counted from
// 1899-12-30 with the time of day as its fraction, and a status. Calendar
// arithmetic only, no time zone: a record's 03/15/24 is the exchange's date
// and shows as such wherever the program runs.
#pragma once

#include <string>

namespace tw::marketdata {

class OleDate {
public:
    enum Status { valid = 0, invalid = 1, null = 2 };

    OleDate() = default; // null
    // A valid date when every part lies in its calendar range (years 100 to
    // 9999), otherwise an invalid one.
    static OleDate FromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    // 1970-01-01 13:00:00: what a blank record holds in every date.
    static OleDate Empty();

    Status GetStatus() const { return m_status; }
    double GetDays() const { return m_days; }
    // strftime pattern of the calendar date; "Invalid DateTime" when invalid,
    // empty when null.
    std::string Format(const char* pattern) const;

    bool operator==(const OleDate& other) const = default;

private:
    double m_days = 0.0;
    Status m_status = null;
};

} // namespace tw::marketdata
