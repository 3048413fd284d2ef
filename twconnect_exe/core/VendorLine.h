// The grammar shared by the vendor's level 1 and level 2 lines, and strict
// readers of their values.
//
// A line is: letter, ",", exchange code in hexadecimal, "|", symbol (up to
// the first lower-case letter), then tags. A tag is one lower-case letter;
// 'f' and 'g' carry a decimal number, optionally followed by ",", before the
// value. A value runs to the next lower-case letter or the end of the line
// and may be empty.
//
// Every reader accepts any bytes: it returns false for a value that does not
// have its form (the caller drops the line), never reads outside the view
// and never overflows. An empty value reads as zero (or a cleared time).
#pragma once

#include "twconnect_exe/core/TWDateTime.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Lines of this length or more are dropped.
constexpr size_t kMaxVendorLineLength = 1468;
// Longest symbol accepted from the vendor.
constexpr size_t kMaxVendorSymbolLength = 64;
// Highest precision (decimal places) a price may be scaled by.
constexpr int kMaxPricePrecision = 18;

struct sVendorTag {
    char tag = 0;
    int32_t number = -1; // the number of an 'f' or 'g' tag; -1 when none or unreadable
    std::string_view value;
    uint64_t parsed = 0; // the value as read by the decoder's check (numbers, packed times)
};

struct sVendorHeader {
    uint8_t exchange = 0;
    std::string_view symbol;
    std::string_view tagged; // from the first tag to the end; may be empty
};

inline bool IsLowerLetter(char c) { return c >= 'a' && c <= 'z'; }

// Splits a line into header and tagged part. On failure returns false and
// sets error to a short reason.
bool ParseVendorHeader(std::string_view line, sVendorHeader& header, const char*& error);

// Splits the tagged part into tags (tags is cleared first).
void SplitVendorTags(std::string_view tagged, std::vector<sVendorTag>& tags);

// 1 to kMaxVendorSymbolLength printable characters, without blank or ",".
bool IsValidVendorSymbol(std::string_view symbol);

// Signed decimal integer of at most 18 digits.
bool ReadVendorPrice(std::string_view value, int64_t& out);
// Count in hundreds: digits x 100; "+" prefix x 10,000; "-" prefix x 1. Must fit 32 bits.
bool ReadVendorSize(std::string_view value, uint32_t& out);
// Unsigned decimal not above max.
bool ReadVendorUnsigned(std::string_view value, uint64_t max, uint64_t& out);
// HHMMSS with a real time of day, or empty (a cleared time).
bool ReadVendorTime(std::string_view value, uint32_t microseconds, CTWTimeSubsecond& out);
// The first six characters as decimal microseconds.
bool ReadVendorSubSecond(std::string_view value, uint32_t& out);
// Hexadecimal number not above 255.
bool ReadVendorHexByte(std::string_view value, uint8_t& out);

// integer / 10^precision; precision 0 (or below) gives the integer itself.
double ScaleVendorPrice(int64_t integer, int precision);

// Printable form of a line for the log: at most 200 characters, bytes outside
// printable ASCII shown as '?'.
std::string VendorLineForLog(std::string_view line);

} // namespace tw
