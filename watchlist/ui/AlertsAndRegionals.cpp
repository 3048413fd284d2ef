/*
 * Connects window commands to the alerts and regional-row functions of the frame and its document.
 * The constructor registers the handlers and lends the alerts window to the document; the
 * destructor takes it back. CanInsertRegionals and InsertRegionals both get their row range from
 * SelectedRows, so the command's enabled state and its effect rest on the same selection.
 */
#include "watchlist/ui/AlertsAndRegionals.h"

#include "client_framework/ui/KorvexFrameWnd.h"
#include "watchlist/engine/MainFrame.h"
#include "watchlist/ui/WatchlistGrid.h"
#include "watchlist/ui/WatchlistView.h"
#include "watchlist/ui/alerts/AlertsUi.h"

#include <algorithm>

namespace tw {

CAlertsAndRegionals::CAlertsAndRegionals(CMainFrame& frame, CKorvexFrameWnd& window,
                                         std::function<CWatchlistView*()> view)
    : QObject(&window), m_frame(frame), m_view(std::move(view)),
      m_alertsUi(std::make_unique<watchlist::CAlertsUi>(
          &window, frame.Settings(), [this](const watchlist::sAlertReset& reset) { m_frame.OnAlertReset(reset); }))
{
    m_frame.Document().GetAlerts().SetWindow(m_alertsUi.get());
    const auto editAlerts = [this](uint32_t) { m_frame.EditAlerts(); };
    window.AddCommand(wlcmd::kWlAlerts, editAlerts);
    window.AddCommand(wlcmd::kAlertsMenu, editAlerts);
    window.AddCommand(wlcmd::kInsertRegionals, [this](uint32_t) { InsertRegionals(); });
    window.AddUpdateHandler(wlcmd::kInsertRegionals, [this](CCmdUI& ui) { ui.Enable(CanInsertRegionals()); });
}

CAlertsAndRegionals::~CAlertsAndRegionals()
{
    // Runs before the members are destroyed, so the document lets go of the pointer while
    // m_alertsUi still exists.
    m_frame.Document().GetAlerts().SetWindow(nullptr);
}

bool CAlertsAndRegionals::SelectedRows(int& first, int& last) const
{
    CWatchlistView* view = m_view();
    if (view == nullptr) {
        return false;
    }
    const CWatchlistGrid& grid = view->Grid();
    const CCellRange range = grid.GetSelectedRange();
    if (range.IsValid()) {
        first = range.minRow;
        last = range.maxRow;
    } else {
        first = last = grid.GetFocusCell().row;
    }
    // Row 0 is left out: a selection of 0 to 3 becomes 1 to 3, and a focus row below 1 makes first
    // greater than last, which reports no rows.
    first = std::max(first, 1);
    return first <= last;
}

bool CAlertsAndRegionals::CanInsertRegionals() const
{
    int first = 0;
    int last = -1;
    if (!SelectedRows(first, last)) {
        return false;
    }
    const watchlist::CSymbolMap& symbols = m_frame.Document().GetSymbolMap();
    // The selection may reach past the last row the symbol map can hold, so the search stops at
    // kMaxRow.
    for (int row = first; row <= std::min(last, watchlist::CSymbolMap::kMaxRow); ++row) {
        if (symbols.HasRow(row)) {
            return true;
        }
    }
    return false;
}

int CAlertsAndRegionals::InsertRegionals()
{
    int first = 0;
    int last = -1;
    CWatchlistView* view = m_view();
    if (view == nullptr || !SelectedRows(first, last)) {
        return 0;
    }
    CWatchlistGrid& grid = view->Grid();
    // Focus and selection are read before the rows are added and the grid is rebuilt, so that they
    // can be put back afterwards.
    const CCellID focus = grid.GetFocusCell();
    const CCellRange range = grid.GetSelectedRange();
    const int added = m_frame.Document().InsertRegionals(first, last);
    if (added > 0) {
        view->EnsureRows(false);
        view->RebuildGrid();
        grid.RestoreSelection(focus, range);
    }
    return added;
}

} // namespace tw
