/*
 * Turns numbers into short texts. The thousands texts share one helper that takes an unsigned
 * magnitude and a separate sign, so each caller decides whether a negative value shows or gives
 * nothing. The abbreviated text scales by powers of 1000 instead.
 */
#include "charts/base/ChartFormatters.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

namespace tw::charts {

namespace {

// The digits of magnitude in groups of three, the sign in front.
std::string Grouped(uint64_t magnitude, bool negative)
{
    const std::string digits = std::to_string(magnitude);
    std::string text = negative ? "-" : "";
    // Length of the leading group, 1 to 3: seven digits give 1, so 1234567 splits into 1, 234 and
    // 567.
    const size_t first = (digits.size() - 1) % 3 + 1;
    text += digits.substr(0, first);
    for (size_t i = first; i < digits.size(); i += 3) {
        text += ',';
        text += digits.substr(i, 3);
    }
    return text;
}

} // namespace

std::string FormatWithThousands(int value) { return FormatWithThousands64(value); }

std::string FormatWithThousands64(int64_t value)
{
    return value < 0 ? std::string() : Grouped(static_cast<uint64_t>(value), false);
}

std::string FormatRoundedWithThousands(int value)
{
    // In 64 bits: rounding a value near the limits of int must not overflow.
    int64_t v = value;
    const uint64_t magnitude = static_cast<uint64_t>(std::llabs(v));
    const int digits = static_cast<int>(std::to_string(magnitude).size());
    if (digits > 3) {
        int64_t unit = 1;
        for (int i = 0; i < digits - 3; ++i) {
            unit *= 10;
        }
        // Half a unit goes on away from zero before the remainder is cut: 9996 has unit 10,
        // becomes 10001, then 10000.
        v += v >= 0 ? unit / 2 : -(unit / 2);
        v -= v % unit;
    }
    return Grouped(static_cast<uint64_t>(std::llabs(v)), v < 0);
}

std::string AbbreviateNumber(double value)
{
    if (value == 0) {
        return "0";
    }
    if (!std::isfinite(value)) {
        return std::string();
    }
    // Truncation goes toward zero, so 0.5 with a log10 of about -0.3 still gets exponent 0.
    const int exponent = static_cast<int>(std::trunc(std::log10(std::fabs(value))));
    if (exponent < 0) {
        return "0";
    }
    const int group = exponent / 3;
    if (group >= 5) {
        return std::string();
    }
    static constexpr const char* kSuffix[] = {"", "K", "M", "B", "T"};
    // 56789 has exponent 4, so group 1 and one decimal: 56.8K.
    const int decimals = 2 - exponent % 3;
    return fmt::format("{:.{}f}{}", value / std::pow(1000.0, group), decimals, kSuffix[group]);
}

} // namespace tw::charts
