// Small text helpers the news core shares.
#pragma once

#include <string>
#include <vector>

namespace tw::zuvu {

// Without blanks, tabs, CR and LF at both ends.
std::string Trim(const std::string& text);
std::string Upper(std::string text);
void ReplaceAll(std::string& text, const std::string& from, const std::string& to);
// Every piece between commas, the last one included ("a,,b," gives a, "",
// b, ""); an empty text gives none.
std::vector<std::string> SplitAll(const std::string& text);
// True when one of the symbols, wrapped in ":", stands in the field (a
// headline's ":IBM::MSFT:").
bool SymbolListed(const std::vector<std::string>& symbols, const std::string& field);

} // namespace tw::zuvu
