// sSystemTime: calendar fields of a local date and time, as pickers show
// them and settings store them. A date alone keeps 00:00:00; a time alone
// the date 1899-12-30. Plain data, no UI library.
#pragma once

namespace tw {

struct sSystemTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const sSystemTime&) const = default;
};

} // namespace tw
