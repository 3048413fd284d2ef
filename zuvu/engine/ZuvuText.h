// Small text helpers the news core shares.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tw::zuvu {

// Without blanks, tabs, CR and LF at both ends.
std::string Trim(const std::string& text);
std::string Upper(std::string text);
void ReplaceAll(std::string& text, const std::string& from, const std::string& to);
// Every piece between commas, the last one included ("a,,b," gives a, "",
// b, ""); an empty text gives none.
std::vector<std::string> SplitAll(const std::string& text);
// The pieces with a "," between each two.
std::string Join(const std::vector<std::string>& pieces);
// True when the name is one element of a "," list (whole names only).
bool IsListElement(const std::string& list, const std::string& name);
// The list without that element; false (list unchanged) when it is none.
bool RemoveListElement(std::string& list, const std::string& name);
// Names the registry layout cannot hold: empty, or with ",", "\" or 0x05.
bool IsStorableName(const std::string& name);
// True when one of the symbols, wrapped in ":", stands in the field (a
// headline's ":IBM::MSFT:").
bool SymbolListed(const std::vector<std::string>& symbols, const std::string& field);
// The same for a set: each symbol the field wraps in ":" is looked up, so a
// headline costs what its own field holds however long the set is.
using SymbolSet = std::unordered_set<std::string>;
bool SymbolListed(const SymbolSet& symbols, std::string_view field);

} // namespace tw::zuvu
