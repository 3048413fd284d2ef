// COptionChainsFormView: the program's one view - the underlying's level 1
// pane at the top, the "Calls" and "Puts" headings, and the calls grid
// beside the puts grid. It lays them out for its size and the display
// settings, handles the grids' notices (selection, column widths, double
// click), shows the "Options" context menu, runs the sort timer, and gives
// the chain logic (COptionChainsEngine, which it owns) its grids, the
// frame's connections and its own window services.
//
// The frame must outlive the view. UI thread only.
#pragma once

#include "option_chains/engine/MainFrame.h"
#include "option_chains/engine/OptionChainsEngine.h"
#include "option_chains/ui/OptionChainsGrid.h"
#include "platform/ui/ColumnFit.h"
#include "platform/ui/Menu.h"

#include <QWidget>

#include <map>
#include <memory>

class QLabel;
class QTimer;

namespace tw {

struct NMHDR;

// Context menu command ids of the view.
inline constexpr uint32_t ID_MENU_GREEKS_CALCULATOR = 32881;
inline constexpr uint32_t ID_MENU_CHAINS_CRITERIA = 212;
inline constexpr uint32_t ID_MENU_SETTINGS = 204;
inline constexpr uint32_t ID_MENU_AUTOSIZE = 365;
inline constexpr uint32_t ID_MENU_FILTER = 32769;
inline constexpr uint32_t ID_MENU_UNDO_FILTER = 32770;
inline constexpr uint32_t ID_MENU_SORT_LISTS = 33001;
inline constexpr uint32_t ID_MENU_HIDE_ROWS = 33000;
inline constexpr uint32_t ID_MENU_PRINT = 206;
inline constexpr uint32_t ID_MENU_SAVE = 205;
// Grid control ids of the dialog template.
inline constexpr int ID_CALLS_GRID = 1002;
inline constexpr int ID_PUTS_GRID = 1003;
inline constexpr int ID_LEVEL_ONE_PANE = 1004;

class COptionChainsFormView : public QWidget, public IChainViewHost, public IOptionChainsView {
public:
    explicit COptionChainsFormView(CMainFrame& frame, QWidget* parent = nullptr);
    ~COptionChainsFormView() override;

    void OnInitialUpdate();

    // IOptionChainsView
    COptionChainsEngine& Engine() override { return *m_engine; }
    void ShowLevelOnePane() override;
    void RefreshLayout() override;
    void RelayOut() override;
    void ApplySecurityTypeLayout() override;
    // The grids' auto-size (both grids), after which the program's columns
    // keep the widths fitted to their values and the user's the widths the
    // user gave them.
    void AutoSizeGrids() override;
    // The "AutoSize" commands of the ribbon and the menu: the grids' own
    // auto-size, whose widths then count as the fitted and the user's ones.
    void OnAutoSizeCommand();

    // IChainViewHost
    void WatchSymbol(const std::string& symbol) override { m_frame.Links().WatchSymbol(symbol); }
    bool SendLookupLine(const std::string& line) override;
    bool UnwatchAllLevel1() override;
    bool HasLevel1Connection() const override { return m_frame.Links().GetSocket(kLevel1Connection) != nullptr; }
    bool FeedStatsValid() const override { return m_frame.Links().GetFeedStats().valid; }
    int WatchedAndInFlight() const override;
    void InvalidateFeedStats() override { m_frame.Links().InvalidateFeedStats(); }
    void ClearPendingWatches() override { m_frame.Links().ClearPendingWatches(); }
    void SetStatusText(const std::string& text, uint32_t paneId) override { m_frame.SetStatusText(text, paneId); }
    void SetTitleSuffix(const std::string& text) override { m_frame.SetTitleSuffix(text); }
    void StartSortTimer() override;
    void ScheduleGreeks() override;
    bool ScheduleReplyRows() override;
    void KillSortTimer() override;
    void ShowHeaders() override;
    void ApplyGridAppearance() override;
    void ColumnWidthsApplied() override;
    void RepaintLevelOnePane() override;

    // Display toggles (ribbon and command ids 216, 221, 222, 32773, 32775).
    void OnToggleLevelOne();
    void OnToggleZeroVolumeCalls() { m_engine->ToggleZeroVolume(true); }
    void OnToggleZeroVolumePuts() { m_engine->ToggleZeroVolume(false); }
    void OnToggleHeaders();
    void OnCycleCallsPuts() { m_engine->CycleCallsPuts(); }

    // Commands of the context menu and the ribbon; the dialogs run modally.
    // The chain criteria dialog; after OK the chain is requested anew.
    void OnChainsCriteria();
    // The settings sheet; after OK the columns, look and chain are renewed.
    void OnSettings();
    // The filter dialog, then the chosen grids filtered once.
    void OnFilterLists();
    void OnUndoFiltering() { m_engine->UndoFiltering(); }
    // The selected rows of the grid the menu was opened on.
    void OnHideSelectedRows();
    // The sort selection dialog, then the chosen grids sorted.
    void OnSortLists();
    // The printer dialog, then the grids the security type and display
    // switches choose as one job.
    void OnPrintGrids();
    std::string GetPrintTitle() const { return m_engine->GetPrintTitle(); }
    // A greeks calculator for the row the menu was opened on.
    void OnGreeksCalculator();
    void OpenGreeksCalculator(CCallsGrid& grid, ChainColumns columns, int row, bool isPut);
    // The export options and file dialogs, then the delimited file.
    void OnSaveToFile();
    // A context menu command by id.
    void OnMenuCommand(uint32_t id);

    // The "Options" menu with its items' states, at a screen position.
    CMenu BuildContextMenu() const;
    void ShowContextMenu(const QPoint& global);
    // What the last menu shown looked like (tests read it).
    const CMenu& LastContextMenu() const { return m_lastMenu; }

    CCallsGrid& CallsGrid() { return *m_calls; }
    CPutsGrid& PutsGrid() { return *m_puts; }
    CKorvexGridCtrl& LevelOnePane() { return *m_pane; }
    QLabel& CallsLabel() { return *m_callsLabel; }
    QLabel& PutsLabel() { return *m_putsLabel; }
    int LevelOneHeight() const { return m_nLevelOneHeight; }
    bool SortTimerActive() const;
    // The calls grid's then the puts grid's selected first cells.
    std::string SelectedRowsText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    intptr_t OnNotify(NMHDR& header);
    void OnGridDoubleClick();
    void OnContextMenu(const QPoint& global);
    void ApplyAppearance(CKorvexGridCtrl& grid);
    void SetLevelOneLabelStyle(int row, int col);
    void ShowMessage(const std::string& text);
    // Column widths that keep values whole. A column of the program's (one
    // the user has not sized in this view's life) widens, never narrows, to
    // the texts the chain logic writes into it; a column the user sized
    // keeps the user's width. Both grids keep the same widths.
    void FitColumn(CKorvexGridCtrl& grid, int row, int col, const std::string& text);
    // Every shown column of the program's fitted anew to its heading and to
    // all its rows' texts in both grids (after the font or columns changed).
    void RefitColumns();
    // The width a column's heading needs in the grid: its text, the
    // auto-size margin and, when the column carries a sort arrow, the
    // arrow's room.
    static int HeadingWidth(const CKorvexGridCtrl& grid, int col);
    // The program's columns widened to their headings after the sort
    // arrows changed (never narrowed).
    void FitHeadings();
    // Raises each shown column back to its fitted or user width.
    void KeepColumnWidths();
    void SetSharedColumnWidth(int col, int width);

    CMainFrame& m_frame;
    CCallsGrid* m_calls = nullptr;
    CPutsGrid* m_puts = nullptr;
    CKorvexGridCtrl* m_pane = nullptr;
    QLabel* m_callsLabel = nullptr;
    QLabel* m_putsLabel = nullptr;
    QTimer* m_sortTimer = nullptr;
    QTimer* m_greeksTimer = nullptr; // single shot, started by a row's changed price
    QTimer* m_replyTimer = nullptr;  // single shot at the loop's next turn: the chain reply's next slice
    std::unique_ptr<CChainGridView> m_callsView, m_putsView, m_paneView;
    std::unique_ptr<COptionChainsEngine> m_engine;
    int m_nLevelOneHeight = 0;
    int m_nContextRow = 1;
    bool m_bContextOnCalls = false;
    bool m_bContextOnPuts = false;
    CMenu m_lastMenu;
    CColumnFit m_fit;
    std::map<int, int> m_userWidths; // column -> the width the user gave it
};

} // namespace tw
