// CDepthIntake: the market depth program's depth watches and its reading of
// the Level2 port's depth lines into the books (CDepthBook) of the shared
// level 2 store. The store keeps one record per watched symbol; the intake
// keeps the book kept in it, starts and ends the watches on the store's
// connection ("WOR", "WPL" after the port's 'q', "ROR"/"RPL"), asks for the
// descriptions of new market makers ("L2M") and spreads the answers ('M').
//
// Bad lines (too few fields, a price that is not a finite number or too
// large for a price key, a negative size, an unknown symbol) change nothing; the short and garbled ones are logged, a
// burst of them in a few lines only.
//
// The store and poster are not owned and must outlive the intake; it must
// be gone before the store purges records it did not make. UI thread only.
#pragma once

#include "market_depth/engine/DepthBook.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace tw::market_depth {

using marketdata::CL2DataStore;
using marketdata::WindowHandle;

// Whole days of the OLE date of "YYYY-MM-DD" (the separators are not
// checked); 0 for a date the calendar refuses.
std::uint32_t ParseDepthDate(std::string_view text);
// Descriptions longer than this are cut.
inline constexpr size_t kMaxDescription = 79;
// The depth used when the watch's depth text is not a 32-bit number.
inline constexpr std::int64_t kDefaultDepth = 40;

class CDepthIntake {
public:
    CDepthIntake(CL2DataStore& store, IPaintPoster& poster) : m_store(store), m_poster(poster) {}
    ~CDepthIntake();
    CDepthIntake(const CDepthIntake&) = delete;
    CDepthIntake& operator=(const CDepthIntake&) = delete;

    // The first window of a symbol makes its book and sends "WOR"; a later
    // one is listed again and takes over a changed depth. kind is the
    // symbol's security type (1: a market maker book). A symbol a request
    // line cannot carry (comma, control character) is refused: false.
    bool Watch(const std::string& symbol, WindowHandle window, std::uint8_t kind, std::string_view depthText);
    // The last window gone ends the watch and drops the book.
    void Unwatch(std::string_view symbol, WindowHandle window);
    // A new connection to twconnect: every book is emptied (its orders were
    // the lost connection's) and its watch sent again, as its first was.
    void WatchAgain();
    CDepthBook* FindSymbol(std::string_view symbol) const;
    CL2DataStore& Store() const { return m_store; }

    void OnLevelMessage(std::string_view line);  // '7', '8'
    void OnLevelDelete(std::string_view line);   // '9'
    void OnOrderMessage(std::string_view line);  // '3', '4', '6'
    void OnOrderDelete(std::string_view line);   // '5'
    void OnMarketMakerLine(std::string_view line); // 'M'
    // 'q': the order watch falls back to price levels, once per watch.
    void OnDepthNotFound(std::string_view line);
    // "S,CLEAR DEPTH,symbol,side".
    void OnClearDepth(std::string_view line);
    void SetMarketMakerName(std::string_view id, std::string_view description);

private:
    void Send(const std::string& text) const;
    // Fields 1 to 4 of an order line ('3' to '6'): false (logged) for a line
    // without fields up to lastField or with a garbled order id.
    bool ReadOrderHead(std::string_view line, size_t lastField, sDepthOrder& order);
    // Fields 1 to 3 of a level line ('7' to '9'), likewise.
    bool ReadLevelHead(std::string_view line, size_t lastField, CDepthRecord& row);
    void BadLine(std::string_view why, std::string_view line);

    CL2DataStore& m_store;
    IPaintPoster& m_poster;
    std::map<std::string, std::unique_ptr<CDepthBook>, std::less<>> m_books;
    std::uint64_t m_badLines = 0;
};

} // namespace tw::market_depth
