// CStatsDlg: the commands of its window and tray menu, and the data-queue
// alert that the tray shows.
#include "twconnect_exe/shell/StatsDlg.h"

#include "twconnect_exe/shell/StartupReg.h"
#include "twconnect_exe/shell/TwconnectApp.h"

#include <algorithm>

namespace tw {

void CStatsDlg::OnWindowCommand(uintptr_t id)
{
    switch (id) {
    case ID_FEED_STATS:
        m_loop.SetTimer(kStatusTimer, std::chrono::milliseconds(1000));
        if (m_ui != nullptr) {
            m_ui->ShowWindow(m_shownOnce);
        }
        m_shownOnce = true;
        break;
    case ID_DONE:
        if (m_ui != nullptr) {
            m_ui->HideWindow();
        }
        break;
    case ID_STATS_WITH_LOGIN:
        m_app.ReportAnonymously = false;
        break;
    case ID_STATS_ANONYMOUS:
        m_app.ReportAnonymously = true;
        break;
    case ID_DATA_QUEUE_MONITORING: {
        CStartupReg reg;
        if (reg.GetDataQueueMonitoring()) {
            // Off at once; the picture goes back to normal on the next check.
            reg.SetDataQueueMonitoring(false);
            m_dataQueueMonitoring = false;
        } else if (m_ui != nullptr) {
            m_ui->ShowDataQueueDialog();
        }
        break;
    }
    default:
        break;
    }
}

void CStatsDlg::CheckQueueAlert(const std::vector<CClientStats>& records)
{
    double largest = 0;
    for (const CClientStats& record : records) {
        if (record.ClientType == CLIENT_TYPE_LEVEL1 || record.ClientType == CLIENT_TYPE_LEVEL2) {
            largest = std::max(largest, record.CurrentQueueKB);
        }
    }
    const auto change = m_queueAlert.Check(largest, m_dataQueueMonitoring, m_lightThreshold, m_heavyThreshold);
    if (!change) {
        return;
    }
    if (change->callbackMessage != 0) {
        m_log.Log(LOG_INFORMATION, LOG_STATUS, "{}: {} ({:.1f} KB queued)", CDataQueueAlert::kTitle, change->text,
                  largest);
    }
    if (m_ui == nullptr) {
        return;
    }
    m_ui->SetTrayIcon(change->icon);
    if (change->callbackMessage != 0) {
        m_ui->ShowBalloon(change->callbackMessage, change->text, CDataQueueAlert::kTitle, std::chrono::seconds(10));
    }
}

} // namespace tw
