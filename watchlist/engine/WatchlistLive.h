// CWatchlistLive: the live side of a watchlist document. It watches the
// row symbols in the level 1 store (and asks for their story counts),
// keeps the marks of the symbols the store changed, and at each repaint
// tick refreshes them: their alerts are checked and their rows are told to
// the view as changed. The view's grid then pulls what each live cell shows
// from here when it paints: the text and change state of a quote,
// fundamental, news or Alerts cell, made from the store's record and the
// cell's number format at that moment. No cell text is kept anywhere.
//
// UI thread only, except the marks, which have their own lock. The
// document and the store must outlive it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client_framework/marketdata/L1DataStore.h"
#include "client_framework/marketdata/SymbolUpdateMap.h"
#include "watchlist/engine/AlertChecks.h"
#include "watchlist/engine/CellText.h"

namespace tw::watchlist {

class CWatchlistDoc;

class CWatchlistLive {
public:
    CWatchlistLive(CWatchlistDoc& doc, CL1DataStore& store, WindowHandle window, PriceFormatter formatPrice);
    CWatchlistLive(const CWatchlistLive&) = delete;
    CWatchlistLive& operator=(const CWatchlistLive&) = delete;
    // The store keeps watches by window: none is left behind.
    ~CWatchlistLive();

    // The Lookup connection the story-count requests go out on (may be null).
    void SetLookupConnection(IClientConnection* lookup) { m_lookup = lookup; }
    // The connection manager greeted: watch every symbol, ask for the counts.
    void OnFeedReady();
    bool IsConnected() const { return m_connected; }
    void WatchSymbol(const std::string& rowSymbol);
    void UnwatchSymbol(const std::string& rowSymbol);
    void UnwatchAllSymbols();
    void RewatchAllSymbols();

    // A paint notice for a symbol hash, marked for the next repaint tick;
    // true when it was not marked yet.
    bool MarkSymbolChanged(std::uint32_t hash) { return m_updates.Mark(hash); }
    CSymbolUpdateMap& GetUpdateMap() { return m_updates; }
    const CSymbolUpdateMap& GetUpdateMap() const { return m_updates; }
    // The repaint tick: every marked symbol refreshed once (nothing before
    // the feed is ready; the marks stay).
    void RepaintPendingSymbols();
    // Tells the store which level 1 fields the columns, alerts and sorts
    // read now, so that it decodes only those (the refreshes do it first).
    void SyncFieldsRead();
    // The rows of the symbols of a hash that have data: their alerts are
    // checked and the rows told to the view as changed.
    void UpdateSymbolRows(std::uint32_t hash);
    void RepaintAllSymbols();
    // A live headline line: the symbols it touched refreshed, their news
    // alerts fired.
    void OnHeadline(std::string_view line);
    void OnCountsReply(std::string_view xml);
    // Asks for the story counts of a ":"-separated symbol list (once the
    // feed is ready).
    void RequestCounts(const std::string& list);

    // What a cell of a symbol row shows now ("" and kSame for a cell with
    // nothing live: an empty row, the row numbers, Notes and the user's
    // own columns).
    std::string GetCellText(int row, int column) const;
    // The text and, in state, the change state: the two above at once.
    std::string GetCellText(int row, int column, int& state) const;
    int GetCellState(int row, int column) const;
    double GetQuoteValue(int entry, const std::string& rowSymbol) const;
    CAlertChecks& GetAlertChecks() { return m_checks; }
    const PriceFormatter& GetPriceFormatter() const { return m_formatPrice; }

private:
    // The quote a row symbol shows, read in place in the store (a regional
    // row's made into regional); null before the feed is ready or before
    // the symbol's first line. The record, when record is given.
    const sQuoteData* ReceivedQuote(const std::string& rowSymbol, std::optional<sQuoteData>& regional,
                                    const CL1SymbolRec** record = nullptr) const;
    // A cell's text (when withText) and its state.
    std::string ReadCell(int row, int column, bool withText, int& state) const;
    void WatchWithoutCount(const std::string& rowSymbol);
    // Adds the rows of the symbols of a hash that have data to the rows of
    // this refresh, their alerts checked.
    void CollectRows(std::uint32_t hash);
    void TellCollectedRows();
    // The rows of a row symbol told to the view as changed.
    void TellRows(const std::string& rowSymbol, std::uint32_t hash);

    CWatchlistDoc& m_doc;
    CL1DataStore& m_store;
    WindowHandle m_window;
    PriceFormatter m_formatPrice;
    IClientConnection* m_lookup = nullptr;
    bool m_connected = false;
    CSymbolUpdateMap m_updates;
    CAlertChecks m_checks;
    std::vector<bool> m_fieldsRead; // what the store was last told
    std::vector<int> m_rows;        // the rows of one refresh, told at its end
};

} // namespace tw::watchlist
