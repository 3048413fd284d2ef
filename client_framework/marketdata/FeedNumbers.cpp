/*
 * Reads numbers from the front of a text without asking the locale. The integer readers share
 * their steps: ReadSign moves an index past blanks and a sign, ReadMagnitude collects capped
 * digits in 64 bits, and a last step fits the result to the target type. ReadDouble takes the sign
 * itself and leaves the digits to from_chars. Text after the number is ignored, and text with no
 * number reads as zero.
 */
#include "client_framework/marketdata/FeedNumbers.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tw::marketdata {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Skips white space and reads a sign; returns true for "-".
bool ReadSign(std::string_view text, size_t& i)
{
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        return text[i++] == '-';
    }
    return false;
}

// A letter beyond the base fails the last comparison: 'g' is 16, so in base 16 it gives -1 and
// ends the number.
int DigitValue(char c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9') {
        v = c - '0';
    } else if (c >= 'a' && c <= 'z') {
        v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'Z') {
        v = c - 'A' + 10;
    }
    return v < base ? v : -1;
}

// The magnitude of the digits at i, capped at cap (so it never overflows).
std::uint64_t ReadMagnitude(std::string_view text, size_t& i, int base, std::uint64_t cap)
{
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = DigitValue(text[i], base);
        if (d < 0) {
            break;
        }
        // value is at most cap (2^40) here, so 16 times that plus a digit still fits 64 bits.
        // Surplus digits are consumed but change nothing once the cap is reached.
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        if (value > cap) {
            value = cap;
        }
    }
    return value;
}

std::int32_t SignedResult(bool negative, std::uint64_t magnitude)
{
    // Out-of-range magnitudes return the limit before any cast, so "-2147483648" never needs
    // +2147483648 as an int.
    constexpr std::uint64_t kMaxPositive = std::numeric_limits<std::int32_t>::max();
    if (negative) {
        return magnitude > kMaxPositive ? std::numeric_limits<std::int32_t>::min()
                                        : -static_cast<std::int32_t>(magnitude);
    }
    return magnitude > kMaxPositive ? std::numeric_limits<std::int32_t>::max()
                                    : static_cast<std::int32_t>(magnitude);
}

// Has to lie above the 32-bit unsigned maximum, or an oversized number would be capped to one that
// looks in range.
constexpr std::uint64_t kCap = std::uint64_t{1} << 40;

} // namespace

std::int32_t ReadInt(std::string_view text)
{
    size_t i = 0;
    const bool negative = ReadSign(text, i);
    return SignedResult(negative, ReadMagnitude(text, i, 10, kCap));
}

std::int32_t ReadHexInt(std::string_view text)
{
    size_t i = 0;
    const bool negative = ReadSign(text, i);
    // The prefix is skipped when a hex digit follows it; "0x" alone reads its 0 and stops at the
    // x. Large values saturate and do not wrap: "FFFFFFFF" gives 2147483647, not -1.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')
        && DigitValue(text[i + 2], 16) >= 0) {
        i += 2;
    }
    return SignedResult(negative, ReadMagnitude(text, i, 16, kCap));
}

std::uint32_t ReadUnsigned(std::string_view text)
{
    size_t i = 0;
    const bool negative = ReadSign(text, i);
    const std::uint64_t magnitude = ReadMagnitude(text, i, 10, kCap);
    if (negative) {
        return 0;
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    return magnitude > kMax ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(magnitude);
}

double ReadDouble(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i++] == '-';
    }
    // from_chars takes no sign of its own here: a second sign is no number.
    if (i >= text.size() || text[i] == '+' || text[i] == '-') {
        return 0.0;
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value,
                                           std::chars_format::general);
    (void)end;
    // An exponent that is too large, as in "1e999", is reported through ec and gives 0.0, not a
    // limit.
    if (ec != std::errc() || !std::isfinite(value)) {
        return 0.0;
    }
    return negative ? -value : value;
}

std::string_view TrimSpace(std::string_view text)
{
    size_t b = 0;
    size_t e = text.size();
    while (b < e && IsSpace(text[b])) {
        ++b;
    }
    while (e > b && IsSpace(text[e - 1])) {
        --e;
    }
    return text.substr(b, e - b);
}

} // namespace tw::marketdata
