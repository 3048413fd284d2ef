// Price texts and the framework's comma split.
//
// FormatPrice writes a price the way the data says it is quoted: the
// display code picks whole numbers, a fixed number of decimals (codes 11 to
// 19), "%g", or a fraction over 4, 8, 32, 64 or 256 ("101 3/8", "-2/4";
// fractions are not reduced). Any double is safe: whole parts beyond the
// range of int are written without the fraction form.
//
// SplitByComma: an empty piece between two commas counts, an empty piece
// after the last comma does not ("A,,B," gives A, "", B; "" gives nothing).
#pragma once

#include <string>
#include <vector>

namespace tw {

std::string FormatPrice(double value, int displayCode);

// The separator may be another character (the news and diagnostics
// programs split at ' ' and line feeds too), with the same rule.
void SplitByComma(const std::string& text, std::vector<std::string>& parts, char separator = ',');
void SplitByCommaStd(const std::string& text, std::vector<std::string>& parts);

} // namespace tw
