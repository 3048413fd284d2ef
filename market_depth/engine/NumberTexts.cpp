#include "market_depth/engine/NumberTexts.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <optional>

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

// A finite value as "%+.Nf" (plus) or "%.Nf" in buffer's room; its end,
// or null where it does not fit.
// A finite value with precision decimals (the exact value correctly
// rounded) in [first, last); its end, or null where it does not fit. Most
// values are written from their shortest text (some five times cheaper):
// where the spacing of doubles near value is finer than the last decimal,
// the exact value lies within half a decimal of that text, so a shortest
// text of no more decimals, padded with zeros, is the rounded one.
char* ToFixed(char* first, char* last, double value, int precision)
{
    static constexpr double kDecimal[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8};
    const double magnitude = std::fabs(value);
    if (precision < static_cast<int>(std::size(kDecimal)) &&
        std::nextafter(magnitude, std::numeric_limits<double>::infinity()) - magnitude < kDecimal[precision]) {
        const auto [end, error] = std::to_chars(first, last, value, std::chars_format::fixed);
        if (error == std::errc()) {
            const char* point = std::find(first, end, '.');
            const long decimals = point == end ? 0 : end - point - 1;
            if (decimals <= precision && last - end > precision - decimals) {
                char* out = end;
                if (point == end && precision > 0) {
                    *out++ = '.';
                }
                return std::fill_n(out, precision - decimals, '0');
            }
        }
    }
    const auto [end, error] = std::to_chars(first, last, value, std::chars_format::fixed, precision);
    return error == std::errc() ? end : nullptr;
}

char* WriteFixed(char* buffer, double value, int precision, bool plus)
{
    char* start = buffer;
    if (plus && !std::signbit(value)) {
        *start++ = '+';
    }
    return ToFixed(start, buffer + kPrintfRoom - 1, value, precision);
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
    const std::optional<sSpec> spec = Parse(format);
    if (!spec || spec->conversion != 'd') {
        return Printf(format, value);
    }
    char buffer[kPrintfRoom];
    char* start = buffer;
    if (spec->plus && value >= 0) {
        *start++ = '+';
    }
    auto [end, error] = std::to_chars(start, buffer + kPrintfRoom - 1, value);
    if (error != std::errc() || !AppendTail(*spec, buffer, end)) {
        return Printf(format, value);
    }
    return std::string(buffer, end);
}

std::string PrintfText(const char* format, unsigned value)
{
    const std::optional<sSpec> spec = Parse(format);
    if (!spec || spec->conversion != 'u') {
        return Printf(format, value);
    }
    char buffer[kPrintfRoom];
    auto [end, error] = std::to_chars(buffer, buffer + kPrintfRoom - 1, value);
    if (error != std::errc() || !AppendTail(*spec, buffer, end)) {
        return Printf(format, value);
    }
    return std::string(buffer, end);
}

} // namespace tw::market_depth
