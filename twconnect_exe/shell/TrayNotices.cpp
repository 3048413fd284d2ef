/*
 * Turns three kinds of events into tray balloons and decides when to stay quiet. The operation
 * alert is shown on every call, the queue alert only when CDataQueueAlert reports a change, and
 * the version notice only for a newer release. The methods share the window pointer, which may be
 * null, and each of them tests it before use.
 */
#include "twconnect_exe/shell/TrayNotices.h"

#include "common/VersionText.h"
#include "twconnect_exe/core/ProgramVersion.h"
#include "twconnect_exe/shell/StatsDlgIds.h"
#include "twconnect_exe/shell/StatsDlgUi.h"
#include "twconnect_exe/shell/WebPages.h"

#include <fmt/format.h>

#include <cstdio>

namespace tw {

namespace {

// A release version named by the login server, cut so that the notice's
// own words still fit in a balloon.
constexpr size_t kMaxNoticeVersion = 32;

} // namespace

void CTrayNotices::ShowOperationAlert(const std::string& text)
{
    // The tray balloon of a display; without one, standard error.
    if (m_ui != nullptr) {
        m_ui->SetTrayIcon(sStatsDlgIds::kOperationAlertIcon);
        m_ui->ShowBalloon(sStatsDlgIds::kOperationAlertBalloon, text, "Tidewell Operation Alert",
                          std::chrono::seconds(10));
        return;
    }
    std::fprintf(stderr, "twconnect: Tidewell Operation Alert: %s\n", text.c_str());
    std::fflush(stderr);
}

void CTrayNotices::CheckQueueAlert(double largest)
{
    // The result is empty while the alert's state stays the same, so the repeated checks do not
    // show the same balloon again.
    const auto change = m_queueAlert.Check(largest);
    if (!change) {
        return;
    }
    // A change without a callback message alters the tray picture only: it gets no log line and no
    // balloon.
    if (change->callbackMessage != 0) {
        m_log.Log(LOG_INFORMATION, LOG_STATUS, "{}: {} ({:.1f} KB queued)", CDataQueueAlert::kTitle, change->text,
                  largest);
    }
    // This test comes after the logging, so that a run without a window still records the alert.
    if (m_ui == nullptr) {
        return;
    }
    m_ui->SetTrayIcon(change->icon);
    if (change->callbackMessage != 0) {
        m_ui->ShowBalloon(change->callbackMessage, change->text, CDataQueueAlert::kTitle, std::chrono::seconds(10));
    }
}

void CTrayNotices::ShowVersionNotice(const std::function<std::string()>& latestVersion)
{
    if (m_ui == nullptr) {
        return; // the notice is a balloon of the tray icon
    }
    // The function is called only after the window test above, which spares the request when
    // nothing could be shown. The text is cut to 32 characters before the comparison, so the
    // version compared is also the one displayed.
    const std::string latest = latestVersion().substr(0, kMaxNoticeVersion);
    // Zero means the same release and a negative result an older one; neither gives a notice.
    if (CompareVersionText(latest, kProgramVersion) <= 0) {
        return;
    }
    const std::string text =
        fmt::format("The latest release version of Tidewell is {}\r\nYou are currently running Tidewell version "
                    "{}\r\nPlease download and install the latest version of Tidewell from our website at {} "
                    "(Click here to open).",
                    latest, kProgramVersion, WebHostName());
    m_ui->ShowBalloon(sStatsDlgIds::kVersionNoticeBalloon, text, "New Version of Korvex Tidewell Available",
                      std::chrono::seconds(10));
}

} // namespace tw
