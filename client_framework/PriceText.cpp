#include "client_framework/PriceText.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <charconv>
#include <cmath>
#include <system_error>
#include <limits>

namespace tw {

namespace {

std::string General(double value)
{
    return fmt::sprintf("%g", value);
}

// The denominator of a fraction code; 0 for the codes that are not fractions.
int Denominator(int code)
{
    switch (code) {
    case 1:
        return 8;
    case 2:
        return 4;
    case 3:
    case 4:
    case 5:
    case 9:
    case 20:
        return 32;
    case 7:
    case 8:
        return 64;
    case 10:
        return 256;
    default:
        return 0;
    }
}

// Whole numbers that fit an int print as before; beyond it (or NaN and
// infinities) the conversion would be undefined, so the value is written
// with "%.0f" / "%g" instead.
bool FitsInt(double value)
{
    return std::isfinite(value) && value >= static_cast<double>(std::numeric_limits<int>::min()) &&
           value <= static_cast<double>(std::numeric_limits<int>::max());
}

std::string Fraction(double x, int d)
{
    const int sign = x < 0 ? -1 : 1;
    const double a = std::fabs(x);
    if (!FitsInt(a)) {
        return General(x);
    }
    const int whole = static_cast<int>(a);
    const double frac = a - whole;
    if (frac == 0) {
        return fmt::format("{}", sign * whole);
    }
    if (whole != 0) {
        return fmt::sprintf("%d %g/%d", sign * whole, d * frac, d);
    }
    return fmt::sprintf("%g/%d", sign * frac * d, d);
}

} // namespace

std::string FormatPrice(double value, int displayCode)
{
    if (displayCode == 0) {
        if (!FitsInt(value)) {
            return std::isfinite(value) ? fmt::sprintf("%.0f", std::trunc(value)) : General(value);
        }
        return fmt::format("{}", static_cast<int>(value));
    }
    if (displayCode >= 11 && displayCode <= 19) {
        // Fixed decimals, written straight into the text: the most common
        // code of a live price (a printf pattern would be parsed each time).
        char buffer[400];
        const auto [end, error] =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, displayCode - 10);
        return error == std::errc() ? std::string(buffer, end) : fmt::sprintf("%0.*lf", displayCode - 10, value);
    }
    if (const int d = Denominator(displayCode)) {
        return Fraction(value, d);
    }
    return General(value);
}

void SplitByComma(const std::string& text, std::vector<std::string>& parts, char separator)
{
    parts.clear();
    size_t start = 0;
    for (size_t comma = text.find(separator); comma != std::string::npos; comma = text.find(separator, start)) {
        parts.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    if (start < text.size()) {
        parts.push_back(text.substr(start));
    }
}

void SplitByCommaStd(const std::string& text, std::vector<std::string>& parts)
{
    SplitByComma(text, parts);
}

} // namespace tw
