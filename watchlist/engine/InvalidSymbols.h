// The symbols the feed reported as not found, and what they do to the
// watchlist file. Marking a symbol invalid takes it off its rows and makes
// each of those rows an annotation row reading "#"SYM" is an Invalid or
// Unauthorized Symbol." ("Symbols cannot contain commas." for the
// placeholder a typed comma gives). On save the symbol travels in the
// "Symbols" value with the rows that still show its message (so it is
// watched again, and marked again, when the file is opened) and those rows
// are left out of "Annotations". A symbol whose rows were all overwritten is
// forgotten at the next save.
//
// Works on the document's symbol map and annotation map, which must outlive
// it. UI thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw::watchlist {

class CRowTextMap;
class CSymbolMap;

class CInvalidSymbols {
public:
    // What a row shows for the symbol typed with a comma.
    static constexpr const char* kCommaSymbol = "ERR_COMMA_SYMBOL";
    static constexpr const char* kCommaSymbolText = "Symbols cannot contain commas.";

    CInvalidSymbols(CSymbolMap& symbols, CRowTextMap& annotations) : m_symbols(symbols), m_annotations(annotations)
    {
    }
    CInvalidSymbols(const CInvalidSymbols&) = delete;
    CInvalidSymbols& operator=(const CInvalidSymbols&) = delete;

    // "#\"SYM\" is an Invalid or Unauthorized Symbol."
    static std::string InvalidSymbolText(std::string_view symbol);

    // The symbol leaves the listed rows, which show its message from now on;
    // the message, or "" (nothing changed) when no row holds the symbol.
    std::string MarkInvalid(const std::string& symbol, const std::vector<int>& rows);
    // Later copies of a remembered symbol go; the first stays, order kept.
    void RemoveDuplicates();
    void RemoveAll() { m_invalid.clear(); }
    const std::vector<std::string>& GetSymbols() const { return m_invalid; }

    // The "Symbols" value: the symbol map's items, then per remembered symbol
    // (last to first) "SYM:row,row,;" for the rows showing its message.
    // Symbols no row shows any more are forgotten.
    std::string BuildSymbolsValue();
    // The "Annotations" value: the annotation records without the rows that
    // show a remembered symbol's message.
    std::string BuildAnnotationsValue();
    // Reads an "Annotations" value: older files' items "row:\"SYM\" is an
    // Invalid Symbol." put SYM back on its row (to be watched, and marked
    // again if still unknown); every other "row:text" item with a row in
    // range and a text becomes that row's annotation, a last item without
    // its ";" included.
    void LoadAnnotationsValue(std::string_view text);

private:
    CSymbolMap& m_symbols;
    CRowTextMap& m_annotations;
    std::vector<std::string> m_invalid;
};

} // namespace tw::watchlist
