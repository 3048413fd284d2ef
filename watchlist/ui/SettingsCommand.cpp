/*
 * Runs the settings sheet over the watchlist's current selection and brings the grid up to date
 * afterwards. The selection is translated for the cell page and collapsed before the sheet opens,
 * then put back once the grid has been rebuilt. The grid page comes from a factory supplied by the
 * caller and is optional.
 */
#include "watchlist/ui/SettingsCommand.h"

#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/ui/PropertySheet.h"
#include "watchlist/ui/CellSettings.h"
#include "watchlist/engine/MainFrame.h"
#include "watchlist/ui/WatchlistGrid.h"
#include "watchlist/ui/WatchlistUi.h"
#include "watchlist/ui/WatchlistView.h"

namespace tw {

void RunSettingsCommand(CWatchlistUi& ui, CMainFrame& frame, const GridPageFactory& gridPage,
                        const std::function<int(CPropertySheet&)>& run)
{
    CWatchlistView* view = ui.View();
    if (view == nullptr) {
        return;
    }
    watchlist::CWatchlistDoc& doc = frame.Document();
    CWatchlistGrid& grid = view->Grid();
    const CCellRange range = grid.GetSelectedRange();
    const CCellID focus = grid.GetFocusCell();
    const int lastColumn = grid.GetColumnCount() - 1;
    const int lastShown = doc.GetColumnMap().LastVisibleColumn();

    // Whole columns are rows 0 to 0, the whole grid columns 0 to 0 as well;
    // whole rows end one column before the grid's last.
    watchlist::CCellSettingsData::sSelection selection;
    if (range.IsValid()) {
        // With 8 grid columns, whole rows 3 to 5 become rows 3 to 5 and columns 1 to 6; whole
        // columns 2 to 4 become rows 0 to 0 and columns 2 to 4.
        const bool wholeColumns = grid.WholeColumnsSelected();
        selection.firstRow = wholeColumns ? 0 : range.minRow;
        selection.lastRow = wholeColumns ? 0 : range.maxRow;
        selection.firstColumn = range.minCol;
        selection.lastColumn = range.maxCol;
        if (grid.WholeRowsSelected()) {
            if (selection.firstRow == 0) {
                selection.firstColumn = 0;
                selection.lastColumn = 0;
            } else {
                selection.firstColumn = std::max(range.minCol, 1);
                selection.lastColumn = lastColumn - 1;
            }
        }
    } else {
        // Without a selection the focus cell stands in, its row and column raised to at least 1.
        selection = {std::max(focus.row, 1), std::max(focus.col, 1), std::max(focus.row, 1), std::max(focus.col, 1)};
    }
    // Only the top-left cell stays selected while the sheet runs; range still holds the original
    // for RestoreSelection.
    if (range.IsValid()) {
        grid.SetSelectedRange(range.minRow, range.minCol, range.minRow, range.minCol);
    }

    CPropertySheet sheet("Settings", dynamic_cast<QWidget*>(frame.Window()));
    CCellSettings cell(doc, selection, lastShown);
    sheet.AddPage(&cell);
    // Owned here while the sheet gets a plain pointer, so it must live until the sheet has
    // finished running.
    std::unique_ptr<CPropertyPage> gridSettings = gridPage ? gridPage(doc) : nullptr;
    if (gridSettings != nullptr) {
        sheet.AddPage(gridSettings.get());
    }
    const int result = run ? run(sheet) : sheet.DoModal();
    if (result == CDialog::kIdOk) {
        grid.SetShadedPrintOut(SettingsStore::Instance().GetBool("ShowShading"));
        view->RebuildGrid();
        doc.SetModified(true);
    } else {
        // "Restore Defaults" acts at once, so the grid shows it even after Cancel.
        view->RebuildGrid();
    }
    grid.RestoreSelection(focus, range);
}

void AddSettingsCommand(CWatchlistUi& ui, CMainFrame& frame, CKorvexFrameWnd& window, GridPageFactory gridPage)
{
    // gridPage is captured by copy because the handlers outlive this call, while ui and frame are
    // references and must outlive the handlers.
    auto settings = [&ui, &frame, gridPage](uint32_t) { RunSettingsCommand(ui, frame, gridPage); };
    window.AddCommand(wlcmd::kWlSettings, settings);
    window.AddCommand(wlcmd::kSettingsMenu, settings);
    window.AddUpdateHandler(wlcmd::kWlSettings, [](CCmdUI& cmd) { cmd.Enable(true); });
    window.AddUpdateHandler(wlcmd::kSettingsMenu, [](CCmdUI& cmd) { cmd.Enable(true); });
}

} // namespace tw
