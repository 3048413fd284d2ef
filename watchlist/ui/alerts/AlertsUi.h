// CAlertsUi: the window side of a watchlist's alerts, for its frame to own
// and hand to the alerts map (CAlertsMap::SetWindow). A fired value alert's
// notice is queued to the UI loop, so it opens after the repaint that fired
// it; a news alert's notice opens at once; the alerts dialog runs over the
// map's working copy. A reset chosen in a notice is queued too and then
// handed to the frame's callback (which arms the alert, repaints the
// symbol and marks the document modified).
//
// The owner window (may be null), the settings and the callback's target
// must outlive this object. UI thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

#include "watchlist/engine/AlertsMap.h"
#include "watchlist/engine/WatchlistSettings.h"

class QWidget;

namespace tw::watchlist {

class CAlertsNotice;
class CAlertsDlg;

class CAlertsUi : public QObject, public IAlertsWindow {
public:
    using ResetHandler = std::function<void(const sAlertReset&)>;
    CAlertsUi(QWidget* owner, IWatchlistSettings& settings, ResetHandler onReset);

    void PostAlertFired(const sFiredAlert& alert) override;
    void ShowAlertNotice(const sFiredAlert& alert) override;
    bool RunAlertsDialog(CAlertsMap& alerts, const sAlertChoices& choices) override;

    // How the windows are run (tests answer them in place): their results.
    std::function<int(CAlertsNotice&)> runNotice;
    std::function<int(CAlertsDlg&)> runAlertsDialog;

private:
    QPointer<QWidget> m_owner;
    IWatchlistSettings& m_settings;
    ResetHandler m_onReset;
};

} // namespace tw::watchlist
