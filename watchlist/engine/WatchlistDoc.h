// The watchlist document without its window: the symbol rows, the column
// list, the formatting, the news counts, the options a ".wat" file records,
// and its live side (CWatchlistLive: the watches, the refreshes and what
// each live cell shows, answered from the level 1 store when asked). The
// window (view, grid, frame) sits on top and is reached only through
// IWatchlistDocView; with no view attached the document still loads, saves,
// watches and answers every cell, which is how tools and tests use it.
//
// Notes, annotation rows and the symbols the feed reported invalid have
// their own stores; alerts live in their own map. The editing operations
// (typing, clearing, moving, inserting and deleting rows and columns,
// pasting) change every per-row and per-column store together and tell the
// caller what the grid must show.
//
// Everything runs on the program's UI thread, except the live side's marks
// of changed symbols, which have their own (re-entrant) lock. The store, settings and view
// given to the document must outlive it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "watchlist/engine/AlertsMap.h"
#include "watchlist/engine/AlertChecks.h"
#include "watchlist/engine/CellText.h"
#include "watchlist/engine/ColumnMap.h"
#include "watchlist/engine/InvalidSymbols.h"
#include "client_framework/marketdata/L1DataStore.h"
#include "watchlist/engine/RowTextMap.h"
#include "watchlist/engine/Settings.h"
#include "watchlist/engine/SymbolMap.h"
#include "watchlist/engine/WatchlistLive.h"
#include "watchlist/engine/WatchlistSettings.h"
#include "watchlist/engine/WindowPlacement.h"
#include "watchlist/engine/ZuvuMap.h"

namespace tw::watchlist {

using namespace tw::marketdata;

// What the document asks of its window.
class IWatchlistDocView {
public:
    // The status panes the document writes to.
    static constexpr int kSymbolsPane = 45030; // "Symbols:  3"
    static constexpr int kStatusPane = 311;    // "Ready"

    virtual ~IWatchlistDocView() = default;
    // What these rows show changed: the live cells of each are drawn again
    // from what the document answers then.
    virtual void OnRowsChanged(const std::vector<int>& rows) = 0;
    // A status pane's text.
    virtual void SetStatusText(int pane, const std::string& text) = 0;
    // The part of the window title after the program title ("" for none).
    virtual void SetTitleSuffix(const std::string& suffix) = 0;
};

// The limits and defaults of the options a ".wat" file records.
inline constexpr int kMaxTrailingRows = 500;
inline constexpr int kDefaultAutoSortMs = 5000;
inline constexpr int kMaxAutoSortSeconds = 86400;

class CWatchlistDoc : public IAlertsDocument {
public:
    CWatchlistDoc(CL1DataStore& store, WindowHandle window, IWatchlistSettings& settings,
                  PriceFormatter formatPrice);
    CWatchlistDoc(const CWatchlistDoc&) = delete;
    CWatchlistDoc& operator=(const CWatchlistDoc&) = delete;

    void SetView(IWatchlistDocView* view) { m_view = view; }
    IWatchlistDocView* GetView() const { return m_view; }
    // The live side: watches, refreshes and what the live cells show.
    CWatchlistLive& Live() { return m_live; }
    const CWatchlistLive& Live() const { return m_live; }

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

    // "-symbol" text: up to 100 comma-separated pieces, trimmed and
    // upper-cased, on rows 1 and on (an empty piece leaves its row empty).
    // Returns the number of pieces taken.
    int PlaceCommandLineSymbols(std::string_view text);

    void ToggleRowNumbers();
    int GetLastUsedRow() const;
    // Rows the grid needs: header, used rows, trailing rows and a hidden last row.
    int GetGridRowCount() const;

    // The title a file path gives: its name without folder and last extension.
    static std::string TitleFromPath(std::string_view path);

    CSymbolMap& GetSymbolMap() { return m_symbols; }
    CColumnMap& GetColumnMap() { return m_columns; }
    const CColumnMap& GetColumnMap() const { return m_columns; }
    CSettings& GetFormatting() { return m_formatting; }
    CZuvuMap& GetZuvuMap() { return m_zuvu; }
    CAlertsMap& GetAlerts() { return m_alerts; }
    CRowTextMap& GetNotes() { return m_notes; }
    const CRowTextMap& GetNotes() const { return m_notes; }
    CRowTextMap& GetAnnotations() { return m_annotations; }
    const CRowTextMap& GetAnnotations() const { return m_annotations; }
    CInvalidSymbols& GetInvalidSymbols() { return m_invalid; }
    IWatchlistSettings& GetSettings() { return m_settings; }
    // Told of rows that became annotation rows without an edit (symbols the
    // feed reported as not found); empty to stop.
    void SetRowsChangedHandler(std::function<void(const std::vector<int>&)> handler)
    {
        m_onRowsChanged = std::move(handler);
    }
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
    std::string statusText = "Ready";

    // Catalogue ids of the columns found by name (the column map finds them).
    const sSpecialColumns& GetSpecialColumns() const { return m_columns.GetSpecialColumns(); }

    // Puts the regional rows of every symbol row from lastRow up to
    // firstRow right under it (rows below move down with their notes,
    // annotations and formatting) and watches each new row symbol once.
    // Returns the number of rows added.
    int InsertRegionals(int firstRow, int lastRow);

    // A sort's new row order (element k - 1 is the old row of new row k):
    // symbols, notes, annotations and formatting follow it.
    void ApplyRowOrder(const std::vector<int>& order);
    bool IsAnnotationRow(int row) const { return m_annotations.HasRow(row); }

    // ---- Editing (WatchlistDocEditing.cpp) ----
    enum class RowKind { kEmpty, kSymbol, kAnnotation };
    RowKind GetRowKind(int row) const;
    // Catalogue id of the column at a grid column (-1 for none).
    int GetColumnId(int column) const;
    // Grid column of the Symbol column (-1 when it is not shown).
    int GetSymbolColumn() const;
    // A live data column: after the Symbol column among the built-in ones.
    bool IsDataColumn(int column) const;

    // What the grid must show after an edit.
    struct sEditResult {
        enum Kind {
            kUnchanged, // nothing to show but the trailing rows
            kCleared,   // the cell (or the whole row when rowCleared) is empty again
            kRefused,   // the cell is emptied again and text is the message to show
            kAnnotation, // text is the row's annotation; rebuild when set
            kSymbol,     // text is the row's new symbol; the grid is rebuilt
        };
        Kind kind = kUnchanged;
        std::string text;
        bool rebuild = false;
        bool rowCleared = false; // the row lost its symbol or annotation first
    };
    // The end of an in-place edit of (row, column) that held previous: ";"
    // removed, an annotation row cleared first, a changed symbol-row cell
    // cleared first, then the text committed.
    sEditResult EndCellEdit(int row, int column, const std::string& previous, std::string text);
    // The commit rules alone (previous is what the cell held).
    sEditResult CommitCellEdit(int row, int column, const std::string& previous, std::string text);
    // Clears a cell's data; the Symbol cell of a symbol row clears the row.
    // True when the whole row was cleared.
    bool ClearCell(int row, int column);
    // The row's symbol (unwatched and its alerts gone when it was its last
    // row) or annotation, its note and its cells' formatting.
    void ClearRow(int row);
    void SetAnnotation(int row, std::string text);
    // The row's annotation and formatting records go.
    void ClearAnnotationRow(int row);
    // A symbol the feed does not know: its rows become invalid-symbol
    // annotation rows; the rows changed (none when it stands on no row).
    std::vector<int> OnSymbolNotFound(const std::string& symbol);
    // A note typed in the notes editor ("" removes the row's note).
    void SetNote(int row, const std::string& text);

    // Rows: every per-row store follows.
    void DeleteRow(int row);
    void InsertRows(int row, int count);
    void MoveRow(int from, int to);
    // Columns: the column list, the formatting columns and the sort column follow.
    void MoveColumn(int from, int to);
    // The arrow-key move (direction 0 left, 1 right) over hidden columns;
    // the column's new grid column (the old one when it did not move).
    int MoveColumnByKey(int direction, int column);
    // False for the Symbol column, which stays.
    bool DeleteColumn(int column);
    // The named column (a catalogue one, moved there when shown; else a new
    // custom one) at the grid column. False for an empty name or a full
    // catalogue.
    bool InsertColumn(const std::string& name, int column);

    // Lines pasted from startRow on, whatever column has the focus (the old
    // symbol leaves the row either way). Returns the number of lines (rows
    // the grid must reach: startRow + lines + 1).
    int PasteText(std::string text, int startRow);

    // IAlertsDocument
    const CColumnMap& GetAlertColumns() const override { return m_columns; }
    int GetZuvuColumnIndex() const override { return m_columns.GetSpecialColumns().zuvu; }
    sAlertChoices GetAlertChoices() const override;

    // The symbols pane: "Symbols:  " and the count (the document's, or count).
    void ShowSymbolCount(int count = -1);

private:
    // The symbol leaves the row; from its last row it is unwatched and its
    // alerts go.
    void RemoveSymbolRow(const std::string& symbol, int row);
    friend class CWatchlistFileManager;
    friend class CSort;

    void ResetToDefaults();
    void ApplyLoadedLimits();
    void SetStatus(int pane, const std::string& text);
    // Rows inserted before row (insert) or deleted from it on, in every
    // per-row store: symbols, notes, annotations and formatting.
    void ShiftRowStores(int row, bool insert, int count);
    // The grid column at from moved to to in the column list and the
    // formatting, the sort column following it.
    void MoveColumnStores(int from, int to);

    CL1DataStore& m_store;
    IWatchlistSettings& m_settings;
    IWatchlistDocView* m_view = nullptr;
    CSymbolMap m_symbols;
    CZuvuMap m_zuvu;
    CColumnMap m_columns;
    CSettings m_formatting;
    std::function<void(const std::vector<int>&)> m_onRowsChanged;
    CRowTextMap m_notes;
    CRowTextMap m_annotations;
    CInvalidSymbols m_invalid{m_symbols, m_annotations};
    WindowPlacement m_placement;
    CAlertsMap m_alerts{*this};
    bool m_modified = false;
    // Last: it unwatches the symbols of the stores above when it goes.
    CWatchlistLive m_live;
};

} // namespace tw::watchlist
