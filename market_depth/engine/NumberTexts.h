// Numbers as the depth window's cells show them, written digit by digit
// rather than through snprintf or fmt, which cost many times more and run
// for every cell a refresh makes. Each text is byte for byte the one the
// printf or fmt call named beside it gives; what these cannot write so (a
// value that is not finite, a format outside the few the catalogue uses, a
// text longer than the room printf was given) is handed to that call.
#pragma once

#include <string>

namespace tw::market_depth {

// fmt's "{:.Nf}" (the same as printf's "%.Nf") of value; precision as given,
// 0 to 15.
std::string FixedText(double value, int precision);

// snprintf(buffer, 256, format, value) as a string (a longer text cut to
// 255 characters), for format one of "%[+][0][.N](f|lf)", "%[+]d" or "%u"
// followed by literal text ("%%" for a percent sign); any other format
// goes to snprintf as it is.
std::string PrintfText(const char* format, double value);
std::string PrintfText(const char* format, int value);
std::string PrintfText(const char* format, unsigned value);
// PrintfText of "%+0.Nlf" (plus) or "%0.Nlf", N the precision (not negative).
std::string PrintfFixed(double value, int precision, bool plus);

// Writes value in at least width digits, zeros in front, at out; returns
// the end. value must not be negative.
char* ZeroPadded(char* out, long long value, int width);

} // namespace tw::market_depth
