/*
 * Opens the alert windows and carries a reset from a notice back to the frame. Fired alerts and
 * resets pass through zero-delay timers, so each runs from the event loop after the current call
 * has returned.
 */
#include "watchlist/ui/alerts/AlertsUi.h"

#include <QTimer>
#include <QWidget>

#include "watchlist/ui/alerts/AlertsDlg.h"
#include "watchlist/ui/alerts/AlertsNotice.h"

namespace tw::watchlist {

CAlertsUi::CAlertsUi(QWidget* owner, IWatchlistSettings& settings, ResetHandler onReset)
    : m_owner(owner), m_settings(settings), m_onReset(std::move(onReset))
{
    CAlertsNotice::RegisterDefaultSound();
}

void CAlertsUi::PostAlertFired(const sFiredAlert& alert)
{
    // The alert is captured by value because the caller's reference may be gone when the timer
    // fires. With this object as context, Qt drops the call if the object is destroyed first.
    QTimer::singleShot(0, this, [this, alert] { ShowAlertNotice(alert); });
}

void CAlertsUi::ShowAlertNotice(const sFiredAlert& alert)
{
    CAlertsNotice notice(m_owner.data());
    notice.Init(alert, [this](const sAlertReset& reset) {
        QTimer::singleShot(0, this, [this, reset] {
            if (m_onReset) {
                m_onReset(reset);
            }
        });
    });
    if (runNotice) {
        runNotice(notice);
    } else {
        notice.DoModal();
    }
}

bool CAlertsUi::RunAlertsDialog(CAlertsMap& alerts, const sAlertChoices& choices)
{
    CAlertsDlg dialog(alerts, choices, m_settings, m_owner.data());
    const int result = runAlertsDialog ? runAlertsDialog(dialog) : dialog.DoModal();
    return result == CAlertsDlg::kIdOk;
}

} // namespace tw::watchlist
