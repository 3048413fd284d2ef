/*
 * Turns typed text into a lookup request, reply lines into result rows, and the recent symbols
 * into one comma-joined string and back. Text and id lists are cleaned before the request is put
 * together, so its commas are the ones placed here. Rows pile up in CSymbolSearchResults until
 * Clear, which has to run between searches. The history goes through parse, add and join in turn,
 * and an item containing a comma would come back as two.
 */
#include "client_framework/SymbolSearch.h"

#include "client_framework/PriceText.h"

#include <algorithm>
#include <cctype>

namespace tw {

namespace {

// A character that would split a request line or start another.
bool BreaksRequest(char c)
{
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for control
    // characters; as unsigned they are accepted.
    const auto u = static_cast<unsigned char>(c);
    return c == ',' || c == ';' || u < 0x20 || u == 0x7F;
}

} // namespace

bool IsRequestableSymbol(std::string_view symbol)
{
    return !symbol.empty() && symbol.size() <= kMaxRequestSymbolLength &&
           std::none_of(symbol.begin(), symbol.end(), BreaksRequest);
}

std::string CleanSearchText(std::string_view text)
{
    std::string clean;
    clean.reserve(text.size());
    for (const char c : text) {
        if (!BreaksRequest(c)) {
            clean += c;
        }
    }
    return clean;
}

std::string CleanIdList(std::string_view ids)
{
    std::string clean;
    bool blank = false;
    for (const char c : ids) {
        if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            // A pending blank is written only when another digit follows, so none leads, trails or
            // doubles: "a12,,34;" becomes "12 34".
            if (blank && !clean.empty()) {
                clean += ' ';
            }
            blank = false;
            clean += c;
        } else {
            blank = true; // anything else only separates ids
        }
    }
    return clean;
}

std::string BuildSymbolSearchRequest(int searchType, std::string_view text, std::string_view marketIds,
                                     std::string_view typeIds)
{
    const std::string search = CleanSearchText(text);
    if (search.empty()) {
        return {};
    }
    const std::string markets = CleanIdList(marketIds);
    const std::string types = CleanIdList(typeIds);
    // Each form of the filter contains exactly one comma, which keeps the request id in the same
    // field: "SBF,s,IBM,,,LSearch" without ids, "SBF,s,IBM,e,1 5,LSearch" with markets. Market ids
    // win when both lists are filled.
    std::string filter = ",";
    if (!markets.empty()) {
        filter = "e," + markets;
    } else if (!types.empty()) {
        filter = "t," + types;
    }
    return "SBF," + std::string(searchType == 1 ? "d" : "s") + "," + search + "," + filter + "," +
           kSymbolSearchRequestId + "\r\n";
}

bool CSymbolSearchResults::AddLine(std::string_view line)
{
    std::vector<std::string> pieces;
    SplitByComma(std::string(line), pieces);
    if (pieces.size() > 5) {
        sSymbolSearchResult row;
        row.symbol = pieces[2];
        row.description = pieces[5];
        row.listedMarketId = pieces[3];
        row.securityTypeId = pieces[4];
        m_rows.push_back(std::move(row));
        return true;
    }
    // The placeholder is itself a row, so a second end line adds nothing. Rows left from an
    // earlier search would suppress it too.
    if (line.find("LSearch,!ENDMSG!") != std::string_view::npos && m_rows.empty()) {
        sSymbolSearchResult row;
        row.symbol = kNoResultsFound;
        row.placeholder = true;
        m_rows.push_back(std::move(row));
        return true;
    }
    return false;
}

std::vector<std::string> ParseSymbolHistory(const std::string& text)
{
    std::vector<std::string> items;
    SplitByComma(text, items);
    return items;
}

std::string JoinSymbolHistory(const std::vector<std::string>& items)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += items[i];
    }
    // Empty items at the end vanish while those in the middle stay: "A", "", "B", "" gives "A,,B",
    // and a list of empty items gives an empty text.
    while (!text.empty() && text.back() == ',') {
        text.pop_back();
    }
    return text;
}

void AddSymbolToHistoryList(std::vector<std::string>& items, const std::string& symbol)
{
    // The comparison is exact, so "ibm" and "IBM" are two items. symbol must not refer to an
    // element of items, since erasing shifts the elements before symbol is inserted.
    const auto same = std::find(items.begin(), items.end(), symbol);
    if (same != items.end()) {
        items.erase(same);
    }
    items.insert(items.begin(), symbol);
    if (items.size() > kSymbolHistoryMax) {
        items.resize(kSymbolHistoryMax);
    }
}

std::string NormalizeEnteredSymbol(std::string_view text)
{
    // The cut comes before the trimming, so leading blanks use up part of the 127 characters.
    text = text.substr(0, kEnteredSymbolMax);
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t");
    std::string symbol(text.substr(first, last - first + 1));
    std::transform(symbol.begin(), symbol.end(), symbol.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return symbol;
}

} // namespace tw
