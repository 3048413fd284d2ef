/*
 * Trims, splits, joins and searches the short texts the news code works with. The list calls share
 * one form, names with "," between, and go through SplitAll, so a name matches as a whole piece
 * and not as part of a longer one. The symbol calls search a field in which symbols are wrapped in
 * ":".
 */
#include "zuvu/engine/ZuvuText.h"

#include "common/TextUtil.h"

#include <algorithm>
#include <cctype>

namespace tw::zuvu {

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string Upper(std::string text)
{
    // toupper takes the value of an unsigned char; a plain char above 127 could reach it as a
    // negative number.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so replacing "a" with "aa" does not find its
    // own output again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::vector<std::string> SplitAll(const std::string& text)
{
    if (text.empty()) {
        return {};
    }
    return SplitFieldsKeepTrailing(text, ',');
}

std::string Join(const std::vector<std::string>& pieces)
{
    std::string text;
    for (size_t i = 0; i < pieces.size(); ++i) {
        text += (i > 0 ? "," : "") + pieces[i];
    }
    return text;
}

bool IsStorableName(const std::string& name)
{
    return !name.empty() && name.find_first_of(",\\\x05") == std::string::npos;
}

bool IsListElement(const std::string& list, const std::string& name)
{
    if (name.empty()) {
        return false;
    }
    const auto pieces = SplitAll(list);
    return std::find(pieces.begin(), pieces.end(), name) != pieces.end();
}

bool RemoveListElement(std::string& list, const std::string& name)
{
    auto pieces = SplitAll(list);
    const auto it = std::find(pieces.begin(), pieces.end(), name);
    // An empty name is refused even where the list holds an empty piece, as "a,,b" does.
    if (name.empty() || it == pieces.end()) {
        return false;
    }
    // One piece goes per call, the first match: "a,b,a" without "a" becomes "b,a".
    pieces.erase(it);
    list = Join(pieces);
    return true;
}

bool SymbolListed(const std::vector<std::string>& symbols, const std::string& field)
{
    // The colons around the symbol make it match whole: "IBM" is not found in ":IBMX:".
    return std::any_of(symbols.begin(), symbols.end(),
                       [&](const std::string& s) { return field.find(":" + s + ":") != std::string::npos; });
}

bool SymbolListed(const SymbolSet& symbols, std::string_view field)
{
    if (symbols.empty()) {
        return false;
    }
    // Each piece between two ":" is a symbol the field lists; what comes
    // before the first one or after the last is not wrapped.
    size_t open = field.find(':');
    while (open != std::string_view::npos) {
        const size_t close = field.find(':', open + 1);
        if (close == std::string_view::npos) {
            break;
        }
        if (symbols.count(std::string(field.substr(open + 1, close - open - 1))) != 0) {
            return true;
        }
        // The closing ":" also serves as the next opening one. ":IBM::MSFT:" is looked up as
        // "IBM", then the empty piece between the two colons, then "MSFT".
        open = close;
    }
    return false;
}

} // namespace tw::zuvu
