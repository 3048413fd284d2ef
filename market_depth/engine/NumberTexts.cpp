#include "market_depth/engine/NumberTexts.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <optional>
#include <type_traits>

namespace tw::market_depth {

namespace {

// printf's room for one text: longer ones are cut to one less.
constexpr size_t kPrintfRoom = 256;
// Precisions written here; printf writes the longer ones.
constexpr int kMostDigits = 100;

template <typename T>
std::string Printf(const char* format, T value)
{
    char buffer[kPrintfRoom];
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    return n < 0 ? std::string() : std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

// A format of one conversion that the writers below follow exactly.
struct sSpec {
    bool plus = false;
    int precision = 6;  // 'f' only
    char conversion = 0; // 'f', 'd' or 'u'
    const char* tail = nullptr; // the literal text after the conversion
};

std::optional<sSpec> Parse(const char* format)
{
    if (format == nullptr || format[0] != '%') {
        return std::nullopt;
    }
    sSpec spec;
    const char* p = format + 1;
    // '0' pads to a width, and no width is given: it changes nothing.
    for (; *p == '+' || *p == '0'; ++p) {
        spec.plus = spec.plus || *p == '+';
    }
    bool precise = false;
    if (*p == '.') {
        precise = true;
        int precision = 0;
        for (++p; *p >= '0' && *p <= '9'; ++p) {
            precision = precision * 10 + (*p - '0');
            if (precision > kMostDigits) {
                return std::nullopt;
            }
        }
        spec.precision = precision;
    }
    if (*p == 'l' && p[1] == 'f') {
        ++p;
    }
    spec.conversion = *p;
    const bool known = spec.conversion == 'f' || (spec.conversion == 'd' && !precise) ||
                       (spec.conversion == 'u' && !precise && !spec.plus);
    if (!known) {
        return std::nullopt;
    }
    spec.tail = p + 1;
    return spec;
}

// Appends the tail of spec after the number ending at end, in buffer's
// room; false where a conversion in it or the room would make printf write
// something else.
bool AppendTail(const sSpec& spec, char* buffer, char*& end)
{
    for (const char* p = spec.tail; *p != '\0'; ++p) {
        if (*p == '%') {
            if (p[1] != '%') {
                return false;
            }
            ++p;
        }
        if (end == buffer + kPrintfRoom - 1) {
            return false;
        }
        *end++ = *p;
    }
    return true;
}

// A finite value with precision decimals (the exact value correctly
// rounded, a tie to even, as printf rounds) in [first, last); its end, or
// null where it does not fit. A value of a fraction and a few decimals (a
// price, a change) is worked out exactly in integers: its significand times
// ten to the precision, shifted down by its binary exponent with the
// bits shifted out rounding it. Any other goes the long way.
char* ToFixed(char* first, char* last, double value, int precision)
{
    static constexpr std::uint64_t kTens[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const int biased = static_cast<int>(bits >> 52 & 0x7FF);
    const std::uint64_t significand = biased == 0 ? bits & 0xFFFFFFFFFFFFFu : (bits & 0xFFFFFFFFFFFFFu) | 1ull << 52;
    const int shift = 1075 - std::max(biased, 1); // value = significand / 2^shift
    if (precision >= 0 && precision < static_cast<int>(std::size(kTens)) && shift > 0 && shift < 120) {
        using u128 = unsigned __int128;
        const u128 scaled = static_cast<u128>(significand) * kTens[precision];
        u128 whole = scaled >> shift;
        const u128 rest = scaled & ((static_cast<u128>(1) << shift) - 1);
        const u128 half = static_cast<u128>(1) << (shift - 1);
        if (rest > half || (rest == half && (whole & 1) != 0)) {
            ++whole;
        }
        char digits[24];
        if (whole <= std::numeric_limits<std::uint64_t>::max()) {
            const auto [end, error] = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(whole));
            const int length = error == std::errc() ? static_cast<int>(end - digits) : 0;
            const int shown = std::max(length, precision + 1); // a zero before the point
            if (length > 0 && last - first > shown + 2) {
                char* out = first;
                if (bits >> 63 != 0) {
                    *out++ = '-';
                }
                // The digits with zeros in front, the point before the last precision of them.
                const int zeros = shown - length;
                for (int i = 0; i < shown; ++i) {
                    if (i == shown - precision) {
                        *out++ = '.';
                    }
                    *out++ = i < zeros ? '0' : digits[i - zeros];
                }
                return out;
            }
        }
    }
    const auto [end, error] = std::to_chars(first, last, value, std::chars_format::fixed, precision);
    return error == std::errc() ? end : nullptr;
}

// A finite value as "%+.Nf" (plus) or "%.Nf" in buffer's room; its end,
// or null where it does not fit.
char* WriteFixed(char* buffer, double value, int precision, bool plus)
{
    char* start = buffer;
    if (plus && !std::signbit(value)) {
        *start++ = '+';
    }
    return ToFixed(start, buffer + kPrintfRoom - 1, value, precision);
}

// An integer by a format of conversion ('d' or 'u', Parse refuses '+'
// before 'u'), else by snprintf.
template <typename T>
std::string IntegerText(const char* format, T value, char conversion)
{
    const std::optional<sSpec> spec = Parse(format);
    if (!spec || spec->conversion != conversion) {
        return Printf(format, value);
    }
    char buffer[kPrintfRoom];
    char* start = buffer;
    if constexpr (std::is_signed_v<T>) {
        if (spec->plus && value >= 0) {
            *start++ = '+';
        }
    }
    auto [end, error] = std::to_chars(start, buffer + kPrintfRoom - 1, value);
    if (error != std::errc() || !AppendTail(*spec, buffer, end)) {
        return Printf(format, value);
    }
    return std::string(buffer, end);
}

} // namespace

char* ZeroPadded(char* out, long long value, int width)
{
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    const int length = error == std::errc() ? static_cast<int>(end - digits) : 0;
    for (int i = length; i < width; ++i) {
        *out++ = '0';
    }
    return std::copy(digits, digits + length, out);
}

std::string FixedText(double value, int precision)
{
    char buffer[400];
    if (std::isfinite(value) && precision >= 0 && precision <= 15) {
        if (char* end = ToFixed(buffer, buffer + sizeof buffer, value, precision)) {
            return std::string(buffer, end);
        }
    }
    return fmt::format("{:.{}f}", value, precision);
}

std::string PrintfText(const char* format, double value)
{
    const std::optional<sSpec> spec = Parse(format);
    if (!spec || spec->conversion != 'f' || !std::isfinite(value)) {
        return Printf(format, value);
    }
    char buffer[kPrintfRoom];
    char* end = WriteFixed(buffer, value, spec->precision, spec->plus);
    if (end == nullptr || !AppendTail(*spec, buffer, end)) {
        return Printf(format, value);
    }
    return std::string(buffer, end);
}

std::string PrintfFixed(double value, int precision, bool plus)
{
    char buffer[kPrintfRoom];
    char* end = std::isfinite(value) && precision >= 0 && precision <= kMostDigits ? WriteFixed(buffer, value, precision, plus) : nullptr;
    if (end == nullptr) {
        return Printf(((plus ? "%+0." : "%0.") + std::to_string(precision) + "lf").c_str(), value);
    }
    return std::string(buffer, end);
}

std::string PrintfText(const char* format, int value)
{
    return IntegerText(format, value, 'd');
}

std::string PrintfText(const char* format, unsigned value)
{
    return IntegerText(format, value, 'u');
}

} // namespace tw::market_depth
