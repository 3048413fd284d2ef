/*
 * Runs the watchlist's two sorts and ties them to their command ids. Both take the view and the
 * engine document, note the focus cell and selected range, let CSort reorder rows, have the view
 * rebuild the grid and then put focus and selection back. Column and direction live in the
 * document (sortColumn, sortAscending), shared by both sorts, and a selection sort is refused
 * while autoSort is on.
 */
#include "watchlist/ui/SortCommands.h"

#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/ui/UiMessageBox.h"
#include "watchlist/ui/AutoSortDlg.h"
#include "watchlist/engine/MainFrame.h"
#include "watchlist/ui/WatchlistGrid.h"
#include "watchlist/ui/WatchlistUi.h"
#include "watchlist/ui/WatchlistView.h"
#include "watchlist/engine/Sort.h"

#include <fmt/format.h>

namespace tw {

using watchlist::CSort;
using watchlist::CWatchlistDoc;

// The dialog works through the CSort made for the document. Any result but OK ends the command
// with no sort, no rebuild and no modified mark.
void RunAutoSortCommand(CWatchlistUi& ui, CMainFrame& frame)
{
    CWatchlistView* view = ui.View();
    if (view == nullptr) {
        return;
    }
    CWatchlistDoc& doc = frame.Document();
    CSort sort(doc);
    CAutoSortDlg dialog(sort, dynamic_cast<QWidget*>(frame.Window()));
    if (dialog.DoModal() != CDialog::kIdOk) {
        return;
    }
    CWatchlistGrid& grid = view->Grid();
    const CCellID focus = grid.GetFocusCell();
    const CCellRange range = grid.GetSelectedRange();
    // The bounds -1, -1 stand for no row limits, the same pair a whole-column sort passes below.
    if (doc.autoSort) {
        sort.SortRows(-1, -1);
    }
    // The rebuild also puts the sort arrow on the auto-sort column or takes it away.
    view->RebuildGrid();
    // Restored by position, not by content: after the sort the same row number may hold another
    // symbol.
    grid.RestoreSelection(focus, range);
    // Reached whether auto sort is now on or off, so a change either way gets to the view.
    view->ArmAutoSortTimer();
    doc.SetModified(true);
}

void RunSortSelectionCommand(CWatchlistUi& ui, CMainFrame& frame)
{
    CWatchlistView* view = ui.View();
    if (view == nullptr) {
        return;
    }
    CWatchlistDoc& doc = frame.Document();
    const watchlist::CColumnMap& columns = doc.GetColumnMap();
    if (doc.autoSort) {
        const watchlist::sColumnInfo* sorted = columns.ByPosition(doc.sortColumn);
        UiMessageBox(fmt::format("An auto sort has been set for column \"{},\" it may not be manually sorted.",
                                 sorted != nullptr ? sorted->name : std::string()),
                     "", mb::kOk | mb::kIconWarning);
        return;
    }
    CWatchlistGrid& grid = view->Grid();
    const CCellRange range = grid.GetSelectedRange();
    const CCellID focus = grid.GetFocusCell();
    if (!range.IsValid()) {
        return;
    }
    if (range.minCol != range.maxCol) {
        UiMessageBox("Selection sorts must use a single column for the source data.", frame.GetProductTitle(),
                     mb::kOk);
        return;
    }
    const int column = focus.IsValid() ? focus.col : range.minCol;
    // Compared before sortColumn is overwritten, or the test would hold every time. With column 3
    // sorted ascending, sorting 3 again gives descending; sorting 5 next starts ascending.
    doc.sortAscending = column == doc.sortColumn ? !doc.sortAscending : true;
    doc.sortColumn = column;
    grid.SetFocusCell(-1, -1);
    int first = -1;
    int last = -1;
    const bool wholeColumn = grid.WholeColumnsSelected();
    if (!wholeColumn) {
        const int answer = UiMessageBox("Press Yes for ascending, No for descending, or Cancel to exit the sort.", "",
                                        mb::kYesNoCancel | mb::kIconQuestion);
        if (answer != mb::kAnswerYes && answer != mb::kAnswerNo) {
            grid.RestoreSelection(focus, range);
            return;
        }
        // For part of a column the answer replaces the direction the flip above worked out.
        doc.sortAscending = answer == mb::kAnswerYes;
        // A block over rows 4 to 9 sorts just those rows; a whole column keeps -1, -1.
        first = range.minRow;
        last = range.maxRow;
    }
    // After a sort of the whole column the list is in its order: its
    // heading shows the arrow, as the other grids show theirs, until another
    // sort (a sort of part of the column takes it away).
    view->SetSortShown(wholeColumn);
    if (CSort(doc).SortRows(first, last)) {
        view->RebuildGrid();
    }
    if (wholeColumn) {
        // Set after the rebuild, and also when SortRows returned false, so the arrow follows the
        // flipped direction even without a rebuild.
        grid.SetSortAscending(doc.sortAscending);
        grid.SetSortColumn(column);
    }
    grid.RestoreSelection(focus, range);
    doc.SetModified(true);
}

void AddSortCommands(CWatchlistUi& ui, CMainFrame& frame, CKorvexFrameWnd& window)
{
    auto autoSort = [&ui, &frame](uint32_t) { RunAutoSortCommand(ui, frame); };
    window.AddCommand(wlcmd::kWlAutoSort, autoSort);
    window.AddCommand(wlcmd::kAutoSortMenu, autoSort);
    auto sortSelection = [&ui, &frame](uint32_t) { RunSortSelectionCommand(ui, frame); };
    window.AddCommand(wlcmd::kSortSelection, sortSelection);
    window.AddCommand(wlcmd::kSortSelectionRibbon, sortSelection);
    // Not while auto sort is on, nor for a selection within one row.
    auto canSortSelection = [&ui, &frame](CCmdUI& cmd) {
        CWatchlistView* view = ui.View();
        const CCellRange range = view != nullptr ? view->Grid().GetSelectedRange() : CCellRange();
        // Looks at rows only: a block over several columns stays enabled and is turned away by the
        // command's own message.
        cmd.Enable(!frame.Document().autoSort && range.IsValid() && range.minRow != range.maxRow);
    };
    window.AddUpdateHandler(wlcmd::kSortSelection, canSortSelection);
    window.AddUpdateHandler(wlcmd::kSortSelectionRibbon, canSortSelection);
    window.AddUpdateHandler(wlcmd::kWlAutoSort, [](CCmdUI& cmd) { cmd.Enable(true); });
    window.AddUpdateHandler(wlcmd::kAutoSortMenu, [](CCmdUI& cmd) { cmd.Enable(true); });
}

} // namespace tw
