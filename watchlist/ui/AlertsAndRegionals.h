// CAlertsAndRegionals: the watchlist window's alerts and regional rows.
// It owns the window side of the document's alerts (CAlertsUi: fired-alert
// notices queued after the repaint that fired them, news notices at once,
// the alerts dialog, the built-in alert sound) and hands it to the alerts
// map while it lives; a reset chosen in a notice goes to the frame. It adds
// the window's commands "Set Alerts" (ribbon), "Alerts..." (context menu)
// and "Insert Regionals".
//
// A child object of the frame window; the frame must outlive it, and the
// view is asked for on each use (it comes and goes with the document
// template). UI thread only.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace tw {

class CMainFrame;
class CKorvexFrameWnd;
class CWatchlistView;

namespace watchlist {
class CAlertsUi;
}

class CAlertsAndRegionals : public QObject {
public:
    CAlertsAndRegionals(CMainFrame& frame, CKorvexFrameWnd& window, std::function<CWatchlistView*()> view);
    ~CAlertsAndRegionals() override;

    watchlist::CAlertsUi& AlertsUi() { return *m_alertsUi; }

    // The regional rows of every symbol row of the grid's selection (the
    // focus row when nothing is selected) right under their symbol, the new
    // row symbols watched, the grid grown and rebuilt with the focus and
    // selection put back. Returns the number of rows added.
    int InsertRegionals();
    // A row of the selection holds a symbol.
    bool CanInsertRegionals() const;

private:
    // The grid's selected rows (the focus row when nothing is selected);
    // false when there are none.
    bool SelectedRows(int& first, int& last) const;

    CMainFrame& m_frame;
    std::function<CWatchlistView*()> m_view;
    std::unique_ptr<watchlist::CAlertsUi> m_alertsUi;
};

} // namespace tw
