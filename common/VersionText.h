// Dotted version texts ("6.2", "6.2.4.2"): comparison and the protocol
// version pair. Numbers are read as atoi does (a part that is not a number
// counts as 0), saturating instead of overflowing.
#pragma once

#include <string_view>

namespace tw {

// -1, 0 or 1: compares the texts part by part (the decimal numbers between
// the "." characters), numerically, so 6.10 is above 6.9; when every part of
// the shorter text equals the other's, the text with more parts is greater
// (6.2 is below 6.2.0).
int CompareVersionText(std::string_view a, std::string_view b);

// major is the number before the first "." and minor the number after it;
// with no "." (or "." first) major is the number of the whole text and minor 0.
void ParseProtocolVersion(std::string_view text, int& majorVersion, int& minorVersion);

} // namespace tw
