/*
 * Carries the watchlist from the grid to a text file in one pass: the data is collected, the
 * options dialog decides the format, the text is built, and the save dialog names the file to
 * write. Either dialog can end the run before anything reaches the disk.
 */
#include "watchlist/ui/ExportCommand.h"

#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/UiMessageBox.h"
#include "watchlist/engine/MainFrame.h"
#include "watchlist/ui/QuoteData.h"
#include "watchlist/ui/WatchlistGrid.h"
#include "watchlist/ui/WatchlistUi.h"
#include "watchlist/ui/WatchlistView.h"
#include "watchlist/engine/WatchlistExport.h"

#include <spdlog/spdlog.h>

namespace tw {

using watchlist::CWatchlistExport;

bool RunExportCommand(CWatchlistUi& ui, CMainFrame& frame)
{
    CWatchlistView* view = ui.View();
    if (view == nullptr) {
        return false;
    }
    CWatchlistGrid& grid = view->Grid();
    const watchlist::sExportData data = CWatchlistExport::Collect(
        frame.Document(), [&grid](int row, int column) { return grid.GetItemText(row, column); });
    CQuoteData dialog(dynamic_cast<QWidget*>(frame.Window()));
    if (dialog.DoModal() != CDialog::kIdOk) {
        return false;
    }
    watchlist::sExportOptions chosen;
    // The numbers are radio positions set in CQuoteData::DoDataExchange: picking Overwrite gives
    // fileMode 1, and Append gives 0.
    chosen.overwrite = dialog.options.fileMode == 1;
    chosen.tabDelimited = dialog.options.delimiter == 1;
    chosen.columnHeaders = dialog.options.columnHeaders != 0;
    chosen.formulas = dialog.options.exportKind == 1;
    const std::string text = CWatchlistExport::BuildText(data, chosen);
    // Comes after the options, because the proposed extension and the filter depend on them.
    CFileDialog save(false, CWatchlistExport::Extension(chosen), "", CWatchlistExport::Filter(chosen),
                     dynamic_cast<QWidget*>(frame.Window()));
    if (save.DoModal() != CCommonDialog::kOk) {
        return false;
    }
    std::string error;
    if (!CWatchlistExport::WriteFile(save.GetPathName(), text, !chosen.overwrite, error)) {
        spdlog::error("Watchlist: export failed: {}", error);
        UiMessageBox(error, frame.GetProductTitle(), mb::kOk | mb::kIconError);
        return false;
    }
    return true;
}

void AddExportCommand(CWatchlistUi& ui, CMainFrame& frame, CKorvexFrameWnd& window)
{
    // ui and frame are captured by reference and must outlive the window's handlers. The view is
    // looked up at each run, so the command can stay enabled without one.
    window.AddCommand(wlcmd::kExport, [&ui, &frame](uint32_t) { RunExportCommand(ui, frame); });
    window.AddUpdateHandler(wlcmd::kExport, [](CCmdUI& cmd) { cmd.Enable(true); });
}

} // namespace tw
