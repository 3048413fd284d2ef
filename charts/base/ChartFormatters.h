// Number texts of the chart panes' axes and titles: digits grouped by
// thousands, values rounded to three leading digits, and three significant
// digits with a K, M, B or T suffix.
#pragma once

#include <cstdint>
#include <string>

namespace tw::charts {

// "1,234,567"; a negative value gives an empty text.
std::string FormatWithThousands(int value);
std::string FormatWithThousands64(int64_t value);
// Rounded to its three leading digits, then grouped: 1234567 gives
// "1,230,000", 9996 "10,000", -1234567 "-1,230,000"; up to three digits
// stay as they are.
std::string FormatRoundedWithThousands(int value);
// Three significant digits: 1234 "1.23K", 56789 "56.8K", 0.5 "0.50";
// 0 and values below 0.1 in size give "0", values of 1e15 or more (or not
// finite) an empty text.
std::string AbbreviateNumber(double value);

} // namespace tw::charts
