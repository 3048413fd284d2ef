// The symbol box and the symbol search without windows: the request line
// sent to twconnect's Lookup port, the result rows built from its reply,
// and the box's history as the program keeps it in a setting.
//
// A search text never leaves here with a character that would split the
// request or start another (",", ";", CR, LF and other control
// characters); the id lists carry only digits and single blanks.
//
// The reply's "No Results Found" row is a placeholder: it is shown like a
// row but is no symbol, so nothing can choose it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct sSymbolSearchResult {
    std::string symbol;
    std::string description;
    std::string listedMarketId;
    std::string securityTypeId;
    bool placeholder = false; // the "No Results Found" row
};

inline constexpr const char* kNoResultsFound = "No Results Found";
inline constexpr const char* kSymbolSearchRequestId = "LSearch";
inline constexpr size_t kSymbolHistoryMax = 20;
inline constexpr size_t kEnteredSymbolMax = 127;

// The longest symbol a request line carries (twconnect refuses longer ones).
inline constexpr size_t kMaxRequestSymbolLength = 64;
// What a history program shows when it refuses a symbol.
inline constexpr const char* kSymbolRefusedText = "Symbols cannot contain any commas.";

// A symbol that can go into a request line: not empty, at most
// kMaxRequestSymbolLength long, without ",", ";" (each would add a field or
// a second symbol) and without control characters (a line end among them).
bool IsRequestableSymbol(std::string_view symbol);

// The search text without the characters that would break the request.
std::string CleanSearchText(std::string_view text);
// Decimal ids separated by single blanks; anything else separates ids.
std::string CleanIdList(std::string_view ids);

// The request line: "SBF,<s|d>,<text>,<filter>,LSearch\r\n", where the
// filter is "e,<market ids>" or else "t,<type ids>" or else ","; type 1
// searches descriptions. Empty when the cleaned text is empty (nothing is
// sent then).
std::string BuildSymbolSearchRequest(int searchType, std::string_view text, std::string_view marketIds,
                                     std::string_view typeIds);

// The rows of one search, filled from reply lines.
class CSymbolSearchResults {
public:
    // Takes one reply line (one that begins "LSe"): a row of six or more
    // fields adds a result; the end line with no rows so far adds the
    // placeholder. True when a row was added.
    bool AddLine(std::string_view line);
    void Clear() { m_rows.clear(); }
    size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    const sSymbolSearchResult& operator[](size_t index) const { return m_rows[index]; }
    const std::vector<sSymbolSearchResult>& Rows() const { return m_rows; }

private:
    std::vector<sSymbolSearchResult> m_rows;
};

// The symbol box's items (newest first) from the history setting's text:
// every piece before a comma, empty ones included, and a non-empty last one.
std::vector<std::string> ParseSymbolHistory(const std::string& text);
// The setting's text: the items joined with ",", trailing commas dropped.
std::string JoinSymbolHistory(const std::vector<std::string>& items);
// Puts symbol first (removing an equal item) and keeps at most 20 items.
void AddSymbolToHistoryList(std::vector<std::string>& items, const std::string& symbol);
// Enter in the symbol box: at most 127 characters, trimmed of blanks,
// upper-cased; empty when nothing is left.
std::string NormalizeEnteredSymbol(std::string_view text);

} // namespace tw
