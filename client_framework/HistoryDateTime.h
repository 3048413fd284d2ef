// Local dates and times of history records: built from their parts, with the
// check that the parts name a real calendar day and time of day (a 31st of
// February, a month 13 or a date of 0 or -1 give an invalid value instead of
// a shifted one), and taken apart again.
#pragma once

#include "platform/OleDateTime.h"

namespace tw {

struct sDateParts {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Valid when the parts are a calendar date (years 1900 to 9999) and a time
// of day; invalid otherwise.
COleDateTime MakeDateTime(const sDateParts& parts);
// The local parts of a valid value; false (parts untouched) otherwise.
bool SplitDateTime(const COleDateTime& value, sDateParts& parts);
// Seconds since midnight of a valid value, else -1.
int SecondsOfDay(const COleDateTime& value);
// Whether day a (year, month, day only) comes after day b.
bool IsLaterDay(const sDateParts& a, const sDateParts& b);

} // namespace tw
