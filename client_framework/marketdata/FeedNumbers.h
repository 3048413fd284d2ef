// Number readers for feed fields and watchlist file values. They read the
// leading number of a text the way the C library's atoi, strtol, strtoul and
// atof do (leading white space, an optional sign, as many digits as follow),
// but never overflow: a value beyond the target type's range saturates at
// its limit. Doubles are read independently of the process locale, so a
// decimal point is always ".", whatever locale the window toolkit chose.
#pragma once

#include <cstdint>
#include <string_view>

namespace tw::marketdata {

// Decimal int; "12abc" gives 12, "abc" gives 0.
std::int32_t ReadInt(std::string_view text);
// Hexadecimal int with an optional "0x" prefix; "5A" gives 90.
std::int32_t ReadHexInt(std::string_view text);
// Decimal unsigned; a negative number reads as 0.
std::uint32_t ReadUnsigned(std::string_view text);
// Floating number; no digits give 0.0, and so do infinities and NaN, which a
// grid cannot show and a comparison cannot order.
double ReadDouble(std::string_view text);

// The text without leading and trailing white space (blank, tab, CR, LF, VT, FF).
std::string_view TrimSpace(std::string_view text);

} // namespace tw::marketdata
