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
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Splits a line into header and tagged part. On failure returns false and
// sets error to a short reason.
bool ParseVendorHeader(std::string_view line, sVendorHeader& header, const char*& error);

// Reads the tag starting at p (p < end) into t (number and value; parsed is
// left 0) and moves p past it. ReadVendorTagHead stops where the value
// starts (after the letter, and for 'f' and 'g' the number and its ",").
inline void ReadVendorTag(const char*& p, const char* end, sVendorTag& t);
inline void ReadVendorTagHead(const char*& p, const char* end, sVendorTag& t);

// Splits the tagged part into tags (tags is cleared first).
void SplitVendorTags(std::string_view tagged, std::vector<sVendorTag>& tags);

// 1 to kMaxVendorSymbolLength printable characters, without blank or ",".
bool IsValidVendorSymbol(std::string_view symbol);

// Signed decimal integer of at most 18 digits.
inline bool ReadVendorPrice(std::string_view value, int64_t& out);
// Count in hundreds: digits x 100; "+" prefix x 10,000; "-" prefix x 1. Must fit 32 bits.
inline bool ReadVendorSize(std::string_view value, uint32_t& out);
// Unsigned decimal not above max.
inline bool ReadVendorUnsigned(std::string_view value, uint64_t max, uint64_t& out);
// HHMMSS with a real time of day, or empty (a cleared time).
inline bool ReadVendorTime(std::string_view value, uint32_t microseconds, CTWTimeSubsecond& out);
// The first six characters as decimal microseconds.
inline bool ReadVendorSubSecond(std::string_view value, uint32_t& out);
// Hexadecimal number not above 255.
bool ReadVendorHexByte(std::string_view value, uint8_t& out);

// integer / 10^precision; precision 0 (or below) gives the integer itself.
inline double ScaleVendorPrice(int64_t integer, int precision);
// What ScaleVendorPrice divides by: 10^precision, 1 for precision 0 (or
// below), 10^kMaxPricePrecision for any precision above it.
inline double VendorPriceDivisor(int precision);

// Printable form of a line for the log: at most 200 characters, bytes outside
// printable ASCII shown as '?'.
std::string VendorLineForLog(std::string_view line);

// --- inline definitions: the readers run for every tag of every line --------

namespace vendor_line_detail {

// All of [p, end) decimal digits, read into out; the caller keeps the count
// at 19 or fewer so the value cannot overflow.
inline bool ReadDigits(const char* p, const char* end, uint64_t& out)
{
    uint64_t n = 0;
    for (; p < end; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
        if (d > 9) {
            return false;
        }
        n = n * 10 + d;
    }
    out = n;
    return true;
}

inline unsigned Digit(char c) { return static_cast<unsigned char>(c) - static_cast<unsigned>('0'); }

extern const double kPowersOfTen[kMaxPricePrecision + 1];

} // namespace vendor_line_detail

inline void ReadVendorTagHead(const char*& p, const char* end, sVendorTag& t)
{
    t.tag = *p++;
    t.number = -1;
    t.parsed = 0;
    if (t.tag == 'f' || t.tag == 'g') {
        // Up to nine digits make the number; more leave it unreadable.
        const char* digits = p;
        uint32_t number = 0;
        while (p < end && vendor_line_detail::Digit(*p) <= 9) {
            if (p - digits < 9) {
                number = number * 10 + vendor_line_detail::Digit(*p);
            }
            ++p;
        }
        if (p > digits && p - digits <= 9) {
            t.number = static_cast<int32_t>(number);
        }
        if (p < end && *p == ',') {
            ++p;
        }
    }
}

inline void ReadVendorTag(const char*& p, const char* end, sVendorTag& t)
{
    ReadVendorTagHead(p, end, t);
    const char* value = p;
    while (p < end && !IsLowerLetter(*p)) {
        ++p;
    }
    t.value = std::string_view(value, static_cast<size_t>(p - value));
}

inline bool ReadVendorPrice(std::string_view value, int64_t& out)
{
    if (value.empty()) {
        out = 0;
        return true;
    }
    const bool negative = value[0] == '-';
    if (negative || value[0] == '+') {
        value.remove_prefix(1);
        if (value.empty()) {
            return false;
        }
    }
    uint64_t n = 0;
    if (value.size() > 18 || !vendor_line_detail::ReadDigits(value.data(), value.data() + value.size(), n)) {
        return false;
    }
    out = negative ? -static_cast<int64_t>(n) : static_cast<int64_t>(n);
    return true;
}

inline bool ReadVendorSize(std::string_view value, uint32_t& out)
{
    uint64_t factor = 100;
    if (!value.empty() && (value[0] == '+' || value[0] == '-')) {
        factor = value[0] == '+' ? 10000 : 1;
        value.remove_prefix(1);
        if (value.empty()) {
            return false; // a prefix without digits
        }
    }
    uint64_t n = 0;
    if (value.size() > 10 || !vendor_line_detail::ReadDigits(value.data(), value.data() + value.size(), n)) {
        return false;
    }
    n *= factor;
    if (n > 0xFFFFFFFFu) {
        return false;
    }
    out = static_cast<uint32_t>(n);
    return true;
}

inline bool ReadVendorUnsigned(std::string_view value, uint64_t max, uint64_t& out)
{
    // Up to 19 digits cannot overflow; a 20th is checked on its own.
    if (value.size() > 20) {
        return false;
    }
    const size_t head = value.size() < 19 ? value.size() : 19;
    uint64_t n = 0;
    if (!vendor_line_detail::ReadDigits(value.data(), value.data() + head, n)) {
        return false;
    }
    if (head < value.size()) {
        const unsigned d = vendor_line_detail::Digit(value[head]);
        if (d > 9 || n > (~uint64_t{0} - d) / 10) {
            return false;
        }
        n = n * 10 + d;
    }
    if (n > max) {
        return false;
    }
    out = n;
    return true;
}

inline bool ReadVendorTime(std::string_view value, uint32_t microseconds, CTWTimeSubsecond& out)
{
    if (value.empty()) {
        out = CTWTimeSubsecond();
        return true;
    }
    if (value.size() != 6) {
        return false;
    }
    unsigned d[6];
    for (size_t i = 0; i < 6; ++i) {
        d[i] = vendor_line_detail::Digit(value[i]);
        if (d[i] > 9) {
            return false;
        }
    }
    const unsigned h = d[0] * 10 + d[1], m = d[2] * 10 + d[3], s = d[4] * 10 + d[5];
    if (h > 23 || m > 59 || s > 59 || microseconds > 999999) {
        return false;
    }
    out = CTWTimeSubsecond(static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s), microseconds);
    return true;
}

inline bool ReadVendorSubSecond(std::string_view value, uint32_t& out)
{
    const size_t n = value.size() < 6 ? value.size() : 6;
    uint64_t micro = 0;
    if (!vendor_line_detail::ReadDigits(value.data(), value.data() + n, micro)) {
        return false;
    }
    out = static_cast<uint32_t>(micro);
    return true;
}

inline double VendorPriceDivisor(int precision)
{
    return precision <= 0 ? 1.0
                          : vendor_line_detail::kPowersOfTen[precision < kMaxPricePrecision ? precision
                                                                                              : kMaxPricePrecision];
}

inline double ScaleVendorPrice(int64_t integer, int precision)
{
    return static_cast<double>(integer) / VendorPriceDivisor(precision); // exact for a divisor of 1
}

} // namespace tw
