// Level1NumberTexts: the number writers of the Level1 value formats. Each
// gives exactly the text of the printf format named beside it; they run for
// every changed field of every vendor line, so the common cases are written
// by hand. Only Level1ValueFormats.cpp includes this header.
#pragma once

#include "twconnect_exe/core/DigitPairs.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tw::level1_formats {

// Formats into buffer; false when the result (with room for the comma) does
// not fit, so the caller leaves the column empty rather than cut a value.
inline bool Print(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
inline bool Print(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return n >= 0 && static_cast<size_t>(n) + 1 < size;
}

// The hand-made formats below give exactly what the printf formats named
// beside them give; they run for every changed field of every vendor line.

// The Put and Print... helpers below return the length of what they wrote
// (never empty), or 0 when it did not fit.

// Copies text into buffer under the same rule as Print.
inline size_t Put(char* buffer, size_t size, const char* text, size_t length)
{
    if (length + 1 >= size) {
        return 0;
    }
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return length;
}

// "%0*u": value in decimal, zero-padded to width digits.
inline char* PutPadded(char* out, uint64_t value, int width)
{
    char digits[24]; // backwards
    int length = 0;
    do {
        digits[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = length; i < width; ++i) {
        *out++ = '0';
    }
    while (length > 0) {
        *out++ = digits[--length];
    }
    return out;
}

// PrintUnsigned's other cases: another base, or a small buffer.
[[gnu::noinline]] inline size_t PrintUnsignedOther(char* buffer, size_t size, uint64_t value, int base)
{
    char text[24];
    char* end = std::to_chars(text, text + sizeof text, value, base).ptr;
    if (base <= 10) {
        return Put(buffer, size, text, static_cast<size_t>(end - text));
    }
    for (char* c = text; c != end; ++c) {
        if (*c >= 'a' && *c <= 'f') {
            *c = static_cast<char>(*c - 'a' + 'A');
        }
    }
    return Put(buffer, size, text, static_cast<size_t>(end - text));
}

// "%u" / "%lu" (base 10) and "%X" (base 16). Inline: it runs for most
// changed fields, and the call would cost a good part of its work.
[[gnu::always_inline]] inline size_t PrintUnsigned(char* buffer, size_t size, uint64_t value, int base = 10)
{
    if (base == 10 && size >= 24) [[likely]] {
        // Two digits a step, backwards, then moved to the front as one
        // block of 24 bytes (the longest text is 20 digits).
        char text[48];
        char* const end = text + 24;
        char* const q = PutDigitsBefore(end, value);
        const auto length = static_cast<size_t>(end - q);
        std::memcpy(buffer, q, 24);
        buffer[length] = '\0';
        return length;
    }
    return PrintUnsignedOther(buffer, size, value, base);
}

// "%.*lf" for the common case, through integers: digits up to 9 and a
// scaled value below 1e12, where the scaling's error (below 2e-4) cannot
// move the value across a rounding point unless the scaled value lies within
// 1e-3 of one. False (nothing written) when the fast way cannot be sure.
[[gnu::always_inline]] inline size_t PrintFixedFast(char* buffer, size_t size, double value, int digits)
{
    static constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    // Room for the longest text (16 characters), its end and the comma.
    if (digits < 0 || digits > 9 || size < 32) {
        return 0;
    }
    const double scaled = std::fabs(value) * kScale[digits];
    if (!(scaled < 1e12)) {
        return 0; // also NaN
    }
    // Below 1e12 the whole part is exact in a double, and truncation is the
    // floor (through a signed integer, which converts in one step).
    const auto whole = static_cast<int64_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole);
    if (std::fabs(fraction - 0.5) < 1e-3) {
        return 0;
    }
    auto units = static_cast<uint64_t>(whole + (fraction > 0.5 ? 1 : 0));
    // Written backwards from the last digit: the decimals, the point, the
    // whole part (at least "0") and the sign, then moved to the front as
    // one block of 16 bytes (the longest text; buffer holds 32).
    // Two digits a step where there are two.
    char text[40];
    char* const end = text + 24;
    char* q = end;
    int left = digits;
    for (; left >= 2; left -= 2) {
        q -= 2;
        std::memcpy(q, kDigitPairs + 2 * (units % 100), 2);
        units /= 100;
    }
    if (left > 0) {
        *--q = static_cast<char>('0' + units % 10);
        units /= 10;
    }
    if (digits > 0) {
        *--q = '.';
    }
    q = PutDigitsBefore(q, units);
    if (std::signbit(value)) {
        *--q = '-';
    }
    const auto length = static_cast<size_t>(end - q);
    std::memcpy(buffer, q, 16);
    buffer[length] = '\0';
    return length;
}

// "%.*lf" with the given digits where PrintFixedFast cannot be sure.
[[gnu::noinline]] inline size_t PrintFixedOther(char* buffer, size_t size, double value, int digits)
{
    if (!std::isfinite(value)) {
        return Print(buffer, size, "%.*lf", digits, value) ? std::strlen(buffer) : 0;
    }
    if (size < 2) {
        return 0;
    }
    // Room for the text and the comma the caller adds.
    const auto [end, error] = std::to_chars(buffer, buffer + size - 2, value, std::chars_format::fixed, digits);
    if (error != std::errc()) {
        return 0;
    }
    *end = '\0';
    return static_cast<size_t>(end - buffer);
}

// "%.*lf" with the given digits.
[[gnu::always_inline]] inline size_t PrintFixed(char* buffer, size_t size, double value, int digits)
{
    if (std::isfinite(value) && size >= 2) [[likely]] {
        if (const size_t length = PrintFixedFast(buffer, size, value, digits)) {
            return length;
        }
    }
    return PrintFixedOther(buffer, size, value, digits);
}

// YYYYMMDD as "%02d/%02d/%04d" (month, day, year).
inline size_t PrintDate(char* buffer, size_t size, uint64_t value)
{
    const auto v = static_cast<uint32_t>(value);
    if (v < 100000000 && size > 11) {
        // Month and day are below 100 and the year below 10000: three
        // pairs of digit pairs written in place.
        const auto pair = [](char* at, uint32_t two) { std::memcpy(at, kDigitPairs + 2 * two, 2); };
        pair(buffer, v / 100 % 100);
        buffer[2] = '/';
        pair(buffer + 3, v % 100);
        buffer[5] = '/';
        PutDigitsBefore(buffer + 10, v / 10000, 4);
        buffer[10] = '\0';
        return 10;
    }
    char text[32];
    char* out = PutPadded(text, v / 100 % 100, 2);
    *out++ = '/';
    out = PutPadded(out, v % 100, 2);
    *out++ = '/';
    out = PutPadded(out, v / 10000, 4);
    return Put(buffer, size, text, static_cast<size_t>(out - text));
}

} // namespace tw::level1_formats
