// Value encodings of the vendor quote stream, shared by the level 1 and
// level 2 line encoders: sizes in hundreds (plain), ten-thousands ("+") or
// units ("-"), prices as signed integers in units of the symbol's precision,
// times as six digits with a separate six-digit sub-second value, dates as
// YYYYMMDD integers.
#pragma once

#include "vendor_sim/SimTime.h"

#include <cstdint>
#include <string>

namespace tw::vsim {

class FeedValues {
public:
    static std::string Size(uint64_t shares);
    static std::string Price(int64_t units) { return std::to_string(units); }
    static std::string Hex(int code);
    static std::string SubSecond(SimTime t);
    static std::string Time(SimTime t);
    static std::string Date(SimTime t) { return std::to_string(DateNumber(DayOf(t))); }
    // "MM/DD/YYYY" of a YYYYMMDD number (the fundamental line's date form).
    static std::string SlashDate(int yyyymmdd);
    // Fixed-point text with the given decimals (never an exponent).
    static std::string Decimal(double v, int decimals);
    // "T,YYYYMMDD HH:MM:SS"
    static std::string TimestampLine(SimTime t);
    // "YYYYMMDDHHMMSS"
    static std::string CompactDateTime(SimTime t);
};

} // namespace tw::vsim
