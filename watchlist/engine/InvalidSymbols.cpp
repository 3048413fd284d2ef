/*
 * Moves unknown symbols from the symbol map to annotation rows and back again through the saved
 * file. No row numbers are kept with a remembered symbol: its rows are recognised by comparing
 * their annotation with the exact message text. Both save methods therefore rebuild that text, one
 * to write the rows under the symbol and the other to leave them out of the annotations. Loading
 * first turns the older message items back into symbols and then reads what remains as ordinary
 * annotations.
 */
#include "watchlist/engine/InvalidSymbols.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "client_framework/marketdata/FeedNumbers.h"
#include "watchlist/engine/ListItems.h"
#include "watchlist/engine/RowTextMap.h"
#include "watchlist/engine/SymbolMap.h"

namespace tw::watchlist {

using namespace tw::marketdata;

namespace {

// The older files' form of an invalid-symbol row, after the symbol's closing quote.
constexpr std::string_view kOlderInvalidEnd = "\" is an Invalid Symbol.;";

// A symbol the older form names can go back on a row only when the
// "Symbols" value can carry it.
bool CanCarrySymbol(std::string_view symbol)
{
    // Taking the characters as unsigned keeps bytes from 0x80 up, such as those of UTF-8 text,
    // from counting as negative and so as control characters.
    return !symbol.empty() && std::none_of(symbol.begin(), symbol.end(), [](unsigned char c) {
        return c < 0x20 || c == 0x7F || c == ',' || c == ':' || c == ';' || c == '"';
    });
}

} // namespace

std::string CInvalidSymbols::InvalidSymbolText(std::string_view symbol)
{
    std::string text = "#\"";
    text += symbol;
    text += "\" is an Invalid or Unauthorized Symbol.";
    return text;
}

std::string CInvalidSymbols::MarkInvalid(const std::string& symbol, const std::vector<int>& rows)
{
    if (!m_symbols.HasSymbol(symbol)) {
        return {};
    }
    // The comma placeholder's text differs from the message the save methods look for. At the next
    // save the placeholder is therefore forgotten, and its row is written as a plain annotation.
    const std::string message = symbol == kCommaSymbol ? std::string(kCommaSymbolText) : InvalidSymbolText(symbol);
    for (const int row : rows) {
        m_symbols.RemoveRow(symbol, row);
        m_annotations.SetText(row, message);
    }
    // A symbol marked twice is stored twice here; both save methods remove the copies before they
    // use the list.
    m_invalid.push_back(symbol);
    return message;
}

void CInvalidSymbols::RemoveDuplicates()
{
    std::vector<std::string> unique;
    for (std::string& symbol : m_invalid) {
        if (std::find(unique.begin(), unique.end(), symbol) == unique.end()) {
            unique.push_back(std::move(symbol));
        }
    }
    m_invalid = std::move(unique);
}

std::string CInvalidSymbols::BuildSymbolsValue()
{
    RemoveDuplicates();
    // Written whatever the symbol map holds: a watchlist whose every symbol
    // is invalid keeps them.
    std::string text = m_symbols.GetSymbolsText();
    // Going from last to first lets a symbol be erased without moving those still to be visited. A
    // symbol shown on rows 3 and 7 gives "SYM:3,7,;".
    for (size_t i = m_invalid.size(); i-- > 0;) {
        const std::string message = InvalidSymbolText(m_invalid[i]);
        std::string item = m_invalid[i] + ":";
        bool shown = false;
        for (const auto& [row, annotation] : m_annotations.Entries()) {
            if (annotation == message) {
                item += std::to_string(row) + ",";
                shown = true;
            }
        }
        if (!shown) {
            m_invalid.erase(m_invalid.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        text += item + ";";
    }
    return text;
}

std::string CInvalidSymbols::BuildAnnotationsValue()
{
    RemoveDuplicates();
    std::vector<std::string> messages;
    messages.reserve(m_invalid.size());
    for (const std::string& symbol : m_invalid) {
        messages.push_back(InvalidSymbolText(symbol));
    }
    std::string text;
    for (const auto& [row, annotation] : m_annotations.Entries()) {
        // These rows already travel with their symbol in the "Symbols" value; written here too,
        // they would come back as both symbol and annotation.
        if (annotation.empty() || std::find(messages.begin(), messages.end(), annotation) != messages.end()) {
            continue;
        }
        text += std::to_string(row) + ":" + annotation + ";";
    }
    return text;
}

void CInvalidSymbols::LoadAnnotationsValue(std::string_view value)
{
    // The added ";" gives the first item a separator in front like the others, so the backward
    // search for the item's start always finds one.
    std::string text = ";";
    text += value;
    // Each round removes one older-form item, so the loop ends.
    size_t searchFrom = 0;
    bool restored = false;
    while (true) {
        const size_t end = text.find(kOlderInvalidEnd, searchFrom);
        if (end == std::string::npos || end == 0) {
            break;
        }
        const size_t open = text.rfind('"', end - 1);
        if (open == std::string::npos) {
            break;
        }
        // For ;4:"XYZ" is an Invalid Symbol.;9:Hold; the closing quote is at 7, the opening one at
        // 3 and the separator at 0. That yields XYZ and row 4, and the erase leaves ;9:Hold; for
        // the next round.
        const size_t semi = text.rfind(';', open);
        const std::string symbol = text.substr(open + 1, end - open - 1);
        const int row = ReadInt(std::string_view(text).substr(semi + 1));
        // The item goes up to the "." of its message; the ";" after it stays.
        text.erase(semi, end + kOlderInvalidEnd.size() - 1 - semi);
        searchFrom = semi;
        if (row >= 1 && row <= CRowTextMap::kMaxRow && CanCarrySymbol(symbol)) {
            // The row index is rebuilt once after the last item.
            m_symbols.AddRow(symbol, row, false);
            restored = true;
        } else {
            spdlog::warn("Watchlist: an invalid-symbol item of row {} names no symbol a row can take; dropped", row);
        }
    }
    if (restored) {
        m_symbols.RebuildRowIndex();
    }
    std::string_view rest = text;
    if (!rest.empty() && rest.front() == ';') {
        rest.remove_prefix(1);
    }
    ForEachListItem(rest, ItemEnd::kRestIsItem, [&](std::string_view item) {
        const int row = ReadInt(item);
        const size_t colon = item.find(':');
        if (colon == std::string_view::npos) {
            return;
        }
        // Only the first colon separates, so in "9:Call at 10:30" the text keeps its own colon.
        const std::string_view annotation = item.substr(colon + 1);
        if (row > 0 && !annotation.empty()) {
            m_annotations.SetText(row, std::string(annotation));
        }
    });
}

} // namespace tw::watchlist
