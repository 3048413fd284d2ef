// The watchlist document without its window: the symbol rows, the column
// list, the formatting, the news counts, the pending repaints, the options a
// ".wat" file records, and the repaint that turns level 1 records into cell
// texts. The window (view, grid, frame) sits on top and is reached only
// through IWatchlistDocView; with no view attached the document still loads,
// saves, watches and computes every cell text, which is how tools and tests
// use it.
//
// Notes and annotations are kept as the file holds them and written back
// unchanged until their own stores exist; alerts live in their own map.
//
// Everything runs on the program's UI thread, except the pending repaint
// map, which has its own (re-entrant) lock. The store, settings and view
// given to the document must outlive it.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "watchlist/engine/AlertsMap.h"
#include "watchlist/engine/CellText.h"
#include "watchlist/engine/ColumnMap.h"
#include "watchlist/engine/L1DataStore.h"
#include "watchlist/engine/Settings.h"
#include "watchlist/engine/SymbolMap.h"
#include "watchlist/engine/SymbolUpdateMap.h"
#include "watchlist/engine/WatchlistSettings.h"
#include "watchlist/engine/WindowPlacement.h"
#include "watchlist/engine/ZuvuMap.h"

namespace tw::watchlist {

// What the document asks of its window.
class IWatchlistDocView {
public:
    virtual ~IWatchlistDocView() = default;
    // A cell's text changed (or its state must be applied again).
    virtual void OnCellChanged(int row, int column, const std::string& text, int state) = 0;
    // Status panes: kSymbolsPane ("Symbols:  3") and kStatusPane ("Ready").
    virtual void SetStatusText(int pane, const std::string& text) = 0;
    // The part of the window title after the program title ("" for none).
    virtual void SetTitleSuffix(const std::string& suffix) = 0;
};

class CWatchlistDoc : public IAlertsDocument {
public:
    static constexpr int kSymbolsPane = 45030;
    static constexpr int kStatusPane = 311;
    static constexpr int kMaxTrailingRows = 500;
    static constexpr int kDefaultAutoSortMs = 5000;
    static constexpr int kMaxAutoSortSeconds = 86400;
    static constexpr int kMaxCommandLineSymbols = 100;

    CWatchlistDoc(CL1DataStore& store, WindowHandle window, IWatchlistSettings& settings,
                  PriceFormatter formatPrice);
    CWatchlistDoc(const CWatchlistDoc&) = delete;
    CWatchlistDoc& operator=(const CWatchlistDoc&) = delete;
    ~CWatchlistDoc() override;

    void SetView(IWatchlistDocView* view) { m_view = view; }
    // The Lookup connection the story-count requests go out on (may be null).
    void SetLookupConnection(IClientConnection* lookup) { m_lookup = lookup; }

    // New watchlist: an empty document with the "DefaultColumnNames" columns.
    void NewDocument();
    // Empties the document and gives it the view's defaults.
    void ResetContents();
    // Reads a whole ".wat" text as opening a file does. A text of the older
    // sectioned form (a line beginning with "[") is imported from the file
    // at path instead, read again by name; false when it is of that form
    // and no path is given (the document stays as reset).
    bool LoadText(std::string_view text, const std::string& path = {});
    // LoadText of a file, and the title from its name. False with a reason.
    bool OpenFile(const std::string& path, std::string& error);
    // The whole ".wat" text for the given placement of the main window.
    std::string FormatWatchlist(const WindowPlacement& placement) const;
    // Writes the file through a temporary file and a rename, so a failed save
    // keeps the old file; records the folder as "My Watchlists".
    bool SaveFile(const std::string& path, const WindowPlacement& placement, std::string& error);

    // The connection manager greeted: watch every symbol, ask for the counts.
    void OnFeedReady();
    bool IsConnected() const { return m_connected; }
    void WatchSymbol(const std::string& rowSymbol);
    void UnwatchSymbol(const std::string& rowSymbol);
    void UnwatchAllSymbols();
    void RewatchAllSymbols();
    // "-symbol" text: up to 100 comma-separated pieces, trimmed and
    // upper-cased, on rows 1 and on (an empty piece leaves its row empty).
    // Returns the number of pieces taken.
    int PlaceCommandLineSymbols(std::string_view text);

    // A paint notice for a symbol hash; true when the view must set its
    // repaint-pending flag.
    bool MarkSymbolChanged(std::uint32_t hash) { return m_updates.Mark(hash); }
    // The repaint tick: every marked symbol repainted once (nothing before
    // the feed is ready; the marks stay).
    void RepaintPendingSymbols();
    void UpdateSymbolRows(std::uint32_t hash);
    void RepaintAllSymbols();
    // A live headline line: the news entries it touched repainted.
    void OnHeadline(std::string_view line);
    void OnCountsReply(std::string_view xml) { m_zuvu.OnCountsReply(xml); }
    double GetQuoteValue(int entry, const std::string& rowSymbol) const;

    // The cell caches, sized to the grid; cells outside them are not written.
    void ResizeCellCaches(int rows, int columns);
    const std::string& GetCachedText(int row, int column) const;
    int GetCachedState(int row, int column) const;
    void ToggleRowNumbers();
    int GetLastUsedRow() const;
    // Rows the grid needs: header, used rows, trailing rows and a hidden last row.
    int GetGridRowCount() const;

    // The title a file path gives: its name without folder and last extension.
    static std::string TitleFromPath(std::string_view path);

    CSymbolMap& GetSymbolMap() { return m_symbols; }
    CColumnMap& GetColumnMap() { return m_columns; }
    CSettings& GetFormatting() { return m_formatting; }
    CZuvuMap& GetZuvuMap() { return m_zuvu; }
    CAlertsMap& GetAlerts() { return m_alerts; }
    CSymbolUpdateMap& GetUpdateMap() { return m_updates; }
    const WindowPlacement& GetFilePlacement() const { return m_placement; }
    void SetFilePlacement(const WindowPlacement& placement) { m_placement = placement; }
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }

    // Options the file records.
    int sortColumn = -1;
    bool sortAscending = true;
    bool autoSort = false;
    int autoSortIntervalMs = kDefaultAutoSortMs;
    int trailingRows = 1;
    int lockedColumns = 0;
    bool showRowNumbers = true;
    bool showToolBar = true;
    bool useDefaultAlignment = true;
    std::string notesText;
    std::string annotationsText;
    std::string statusText = "Ready";

    // Catalogue ids of the columns found by name (-1 when absent).
    struct SpecialColumns {
        int symbol = -1, alerts = -1, notes = -1, tickTrend = -1, bidTick = -1, exchange = -1, zuvu = -1,
            latestHeadline = -1, last = -1, ask = -1, bid = -1;
    };
    const SpecialColumns& GetSpecialColumns() const { return m_special; }
    void FindSpecialColumns();

    // Puts the regional rows of every symbol row from lastRow up to
    // firstRow right under it (rows below move down with their notes,
    // annotations and formatting) and watches each new row symbol once.
    // Returns the number of rows added.
    int InsertRegionals(int firstRow, int lastRow);

    // A sort's new row order (element k - 1 is the old row of new row k):
    // symbols, notes, annotations and formatting follow it.
    void ApplyRowOrder(const std::vector<int>& order);
    bool IsAnnotationRow(int row) const { return m_annotationRows.count(row) != 0; }
    // A row's note and annotation text (empty when it has none); a new
    // annotation text for a row (empty removes it).
    std::string GetNoteAt(int row) const;
    std::string GetAnnotationAt(int row) const;
    void SetAnnotationAt(int row, const std::string& text);

    // Evaluates the enabled value alerts of a row symbol against its current
    // values (every refresh of the symbol's rows does); a fired alert's
    // Alerts cells get their colours again. Returns how many fired.
    int CheckAlerts(const std::string& rowSymbol);

    // IAlertsDocument
    const CColumnMap& GetAlertColumns() const override { return m_columns; }
    int GetZuvuColumnIndex() const override { return m_special.zuvu; }
    sAlertChoices GetAlertChoices() const override;

private:
    friend class CWatchlistFileManager;
    friend class CSort;

    void ResetToDefaults();
    void ApplyLoadedLimits();
    void SetCellText(int row, int column, const std::string& text, int state);
    bool InCache(int row, int column) const; // both caches share one shape
    void ShowSymbolCount();
    void SetStatus(int pane, const std::string& text);
    std::set<int> ItemRows(const std::string& text) const;

    CL1DataStore& m_store;
    WindowHandle m_window;
    IWatchlistSettings& m_settings;
    PriceFormatter m_formatPrice;
    IWatchlistDocView* m_view = nullptr;
    IClientConnection* m_lookup = nullptr;

    std::vector<std::vector<int>> m_cellStates;
    std::vector<std::vector<std::string>> m_cellTexts;
    bool m_connected = false;
    CSymbolMap m_symbols;
    CZuvuMap m_zuvu;
    CColumnMap m_columns;
    CSettings m_formatting;
    std::set<int> m_annotationRows;
    WindowPlacement m_placement;
    SpecialColumns m_special;
    CSymbolUpdateMap m_updates;
    CAlertsMap m_alerts{*this};
    bool m_modified = false;
};

} // namespace tw::watchlist
