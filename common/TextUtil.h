// Small text utilities shared by twconnect, the display programs and
// Diagnostics: the quote-aware split of comma (or other) separated fields,
// the matching join, and the lenient number reading used for settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Cuts text at every delimiter that does not stand inside a pair of quote
// characters; the quote characters stay in the pieces. parts is emptied
// first. The piece after the last delimiter is appended when it is not
// empty, and as an empty piece only when keepEmptyLast is set. A quote of 0,
// or a text with fewer than two quote characters, means no quoting. When the
// delimiter equals the quote character nothing happens at all (parts is left
// as it was).
void SplitString(char delimiter, std::string_view text, std::vector<std::string>& parts,
                 bool keepEmptyLast = false, char quote = 0);

// Plain splits without quoting. SplitFields drops an empty text after the
// last separator (so "" gives no fields and "a," gives one);
// SplitFieldsKeepTrailing keeps every field, the empty last one included.
std::vector<std::string> SplitFields(std::string_view text, char sep);
std::vector<std::string> SplitFieldsKeepTrailing(std::string_view text, char sep);

// The text without blanks (" " only) at either end.
inline std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// text becomes the parts in order, each followed by ",".
void JoinWithCommas(const std::vector<std::string>& parts, std::string& text);

// Reads the number at the start of text as atoi does (leading white space, an
// optional sign, then digits; anything else ends it, no digits give 0), but
// saturates at the limits of int instead of overflowing.
int AtoiText(std::string_view text);
// The same reading for 64-bit values, and for unsigned 32-bit fields (sizes,
// ids): a negative value gives 0, a larger one saturates.
int64_t Atoi64Text(std::string_view text);
uint32_t AtouText(std::string_view text);
// Reads the decimal number at the start of text as atof does, but the same
// in every locale ("101.5" is 101.5 also where the comma is the decimal
// mark); no number, or one beyond the range of double, gives 0.
double AtofText(std::string_view text);

} // namespace tw
