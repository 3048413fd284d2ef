// CWatchlistView: the one view of the watchlist document, a view whose
// whole area is the quote grid. It puts the document on the grid (rows,
// column names, symbols, fonts, alignment, widths, colours by change
// state, grid lines), grows the grid as rows are used, runs the 250 ms
// repaint tick (timer 1030: the document repaints the symbols marked since
// the last tick, so a symbol costs at most one repaint per tick) and the
// auto-sort timer (1027), tracks header drags, answers double clicks, shows
// the context menu and prints the grid.
//
// The view reads the frame's document directly (the frame and its document
// outlive it) and is the document's view while it lives: the rows a
// refresh changed come straight to it, and its live cells pull what they
// show from the document when they are drawn. The repaint tick reads the document's
// marks itself, so a paint notice goes no further than the document.
// UI thread only.
#pragma once

#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DocView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/grid/GridTypes.h"
#include "watchlist/engine/WatchlistDoc.h"
#include "watchlist/ui/WatchlistLiveCell.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>
#include <string>

class QTimer;

namespace tw {

class CMainFrame;
class CWatchlistGrid;

// Command ids the view's context menu and the frame's ribbon use.
namespace wlcmd {
inline constexpr uint32_t kFileNew = 57600;
inline constexpr uint32_t kFileOpen = 57601;
inline constexpr uint32_t kFileSave = 57603;
inline constexpr uint32_t kFileSaveAs = 57604;
inline constexpr uint32_t kPrintSetup = 57606;
inline constexpr uint32_t kPrint = 57607;
inline constexpr uint32_t kPrintDirect = 57608;
inline constexpr uint32_t kPrintPreview = 57609;
inline constexpr uint32_t kRecentFirst = 57616;
inline constexpr uint32_t kRecentLast = 57625;
inline constexpr uint32_t kEditCopy = 57634;
inline constexpr uint32_t kEditPaste = 57637;
inline constexpr uint32_t kAppExit = 57665;
inline constexpr uint32_t kStatusBar = 59393;
inline constexpr uint32_t kSettingsMenu = 32771;
inline constexpr uint32_t kWlAlerts = 32772;
inline constexpr uint32_t kWlSettings = 32779;
inline constexpr uint32_t kWlCopyQuote = 32780;
inline constexpr uint32_t kWlPaste = 32781;
inline constexpr uint32_t kWlCopy = 32782;
inline constexpr uint32_t kWlPrint = 32783;
inline constexpr uint32_t kWlAutosize = 32784;
inline constexpr uint32_t kWlRowNumbers = 32785;
inline constexpr uint32_t kExport = 32786;
inline constexpr uint32_t kWlAutoSort = 32787;
inline constexpr uint32_t kSortSelectionRibbon = 32789;
inline constexpr uint32_t kAutoSortMenu = 32805;
inline constexpr uint32_t kCopyQuote = 32809;
inline constexpr uint32_t kAlertsMenu = 32813;
inline constexpr uint32_t kInsert = 32880;
inline constexpr uint32_t kDelete = 32881;
inline constexpr uint32_t kAutoSizeColumns = 32882;
inline constexpr uint32_t kSortSelection = 32883;
inline constexpr uint32_t kInsertRegionals = 32884;
inline constexpr uint32_t kToggleRowNumbers = 32885;
inline constexpr uint32_t kHelp = 57670;
inline constexpr uint32_t kSymbolLookup = 45000;
inline constexpr uint32_t kAlwaysOnTop = 10101;
} // namespace wlcmd

class CWatchlistView : public CView, public watchlist::IWatchlistDocView {
public:
    static constexpr int kRepaintTimer = 1030;
    static constexpr int kAutoSortTimer = 1027;
    static constexpr int kRepaintPeriodMs = 250;
    static constexpr int kGridControlId = 1000;

    CWatchlistView(CMainFrame& frame, QWidget* parent);
    ~CWatchlistView() override;

    CWatchlistGrid& Grid() { return *m_grid; }
    watchlist::CWatchlistDoc& Doc() { return m_doc; }
    const watchlist::CWatchlistDoc& Doc() const { return m_doc; }

    // The first update after a document was made or opened: grid sized to
    // the document, rebuilt, focus on (1, 1), auto sort armed.
    void OnInitialUpdate() override;
    // Ready for a new or freshly opened document: timers, drag state, sort arrow.
    void ResetToDefaults();

    void RebuildGrid();
    // Grows the grid to the rows the document needs (never shrinks it).
    void EnsureRows(bool rebuild);
    // Grows the grid to at least rows rows.
    void EnsureGridRows(int rows);
    int GetLastUsedRow() const;
    void SetCellText(int row, int column, const std::string& text, int state);
    void SetCellState(int row, int column, int state);
    void ApplyFormatting();
    void ApplyRowFormatting(int row);
    void ApplyGridLines();
    // Formats a cell after the last shown column before an in-place edit
    // starts on it (those cells are formatted only when shown).
    void FormatCellForEdit(int row, int column);
    void RepaintAllSymbols();

    // What the repaint ticks did: ticks that had symbols to repaint, the
    // symbols repainted in all, the most in one tick.
    struct RepaintStats {
        std::uint64_t ticks = 0;
        std::uint64_t symbols = 0;
        std::size_t most = 0;
    };
    const RepaintStats& GetRepaintStats() const { return m_repaintStats; }

    // Symbols marked for the next repaint tick.
    bool IsRepaintPending() const { return m_doc.Live().GetUpdateMap().GetCount() > 0; }
    // The two timers' work, also called directly by tests.
    void OnTimer(int id);
    bool IsTimerRunning(int id) const;

    void OnCellDoubleClick(int row, int column, bool wholeColumn);
    // The user resized a grid column (dragged or double-clicked its edge).
    void OnColumnWidthChanged(int column);
    // The searched symbol on the focus row (after asking when the row is used).
    void ReplaceRowWithCurrentSymbol();

    // The context menu with its items enabled as the frame's commands are.
    CMenu BuildContextMenu() const;
    // The context menu's items as listed, before the frame's states; the
    // frame binds the keys they show.
    static CMenu ContextMenuItems();
    void ShowContextMenu(const QPoint& globalPoint);

    // The grid to the choice's printer or PDF file; false on failure.
    bool Print(const sPrintChoice& choice);

    // Whether the whole list is in the order of the document's sort column
    // (its heading then shows the arrow, also after the grid is rebuilt).
    void SetSortShown(bool shown) { m_sortShown = shown; }

    // Timer 1027 started with the document's interval while its auto sort
    // is on, stopped otherwise.
    void ArmAutoSortTimer();

    // ---- Editing (WatchlistViewEditing.cpp) ----
    // The end of an in-place edit of (row, column): the document's rules,
    // then the grid shows what the row became (a refusal in a box).
    void OnEndEditCell(int row, int column, const std::string& previous, const std::string& text);
    // Shows the row as an annotation row: its text in column 1 across the row.
    void SetAnnotationRow(int row, const std::string& text);
    // Shows the row as plain, empty, editable cells.
    void ShowPlainRow(int row);
    void ClearCell(int row, int column);
    void ClearRow(int row);
    // Rows the document turned into annotation rows (not-found symbols).
    void ShowAnnotationRows(const std::vector<int>& rows);
    void MoveRowOrColumn(int from, int to, bool column);
    void DeleteRow(int row);
    // The "Insert Column" dialog, then the column inserted at the grid column.
    void InsertColumn(int column);
    void DeleteColumn(int column);
    void PasteText(const std::string& text);
    // Cells' texts, TAB between columns, CR LF after each row; an
    // annotation row gives its annotation in column 1.
    std::string GetRangeText(int firstRow, int lastRow, int firstColumn, int lastColumn) const;
    // The focus row's shown cells joined by ", ".
    std::string GetFocusRowText() const;
    // The commands of the grid's keys, context menu and ribbon.
    void OnInsert();
    void OnDelete();
    void OnEditCopy();
    void OnCopyQuote();
    void OnEditPaste();
    // The note editor on a row's Notes cell.
    void EditNote(int row);
    // How the editing dialogs are run (tests answer them in place): the result.
    std::function<int(CDialog&)> runDialog;

    // IWatchlistDocView: the rows a refresh changed are drawn again.
    void OnRowsChanged(const std::vector<int>& rows) override;
    void SetStatusText(int pane, const std::string& text) override;
    void SetTitleSuffix(const std::string& suffix) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool OnGridInput(QEvent& event);
    int RunDialog(CDialog& dialog);
    // The grid's row count after rows were taken out of the document.
    void DropGridRow();
    // The symbol (or none) on the row instead of the row's old one, which is
    // unwatched when it stood on no other row; the grid rebuilt.
    void PutSymbolOnRow(int row, const std::string& symbol);
    void ClearDrag();
    void StartTimer(int id, int periodMs);
    void KillTimer(int id);
    void ApplyCellFormatting(int row, int column, bool ellipsis);
    // Whether the column's cells take fonts and formats: the columns up to
    // the last shown one, and any the grid shows.
    bool IsFormattedColumn(int column, int lastVisible) const;
    unsigned DefaultAlignment(int row, int column) const;
    // (background, text) of a cell for a change state.
    void ColourCell(int row, int column, int state);
    // Whether cells of the catalogue column id on a symbol row show live
    // data (drawn from what the document answers).
    bool IsLiveColumn(int id) const;
    // (background, text) a live cell is drawn with now, and its text (the
    // text source's) when text is given.
    std::pair<COLORREF, COLORREF> LiveColours(int row, int column, std::string* text) const;
    // The change state that takes the formatting's annotation colours.
    static constexpr int kAnnotationState = 4;

    CMainFrame& m_frame;
    watchlist::CWatchlistDoc& m_doc;
    CWatchlistGrid* m_grid;
    QTimer* m_repaintTimer;
    QTimer* m_autoSortTimer;
    int m_dragStartRow = -1;
    int m_dragStartColumn = -1;
    bool m_dragging = false;
    bool m_rowHeaderPressed = false;
    bool m_columnHeaderPressed = false;
    RepaintStats m_repaintStats;
    bool m_sortShown = false;
    // What the text source last answered (the grid copies it at once).
    std::string m_pulledText;
    CWatchlistLiveCell::ColourSource m_liveColours;
};

} // namespace tw
