// CStatsDlg: the commands of its window and tray menu (what they start
// outside the program is CDesktopCommands'), the version notice, and the
// data-queue alert that the tray shows.
#include "twconnect_exe/shell/StatsDlg.h"

#include "twconnect_exe/shell/LogSetup.h"
#include "twconnect_exe/core/ProgramVersion.h"
#include "twconnect_exe/shell/StartupReg.h"
#include "twconnect_exe/shell/TwconnectApp.h"
#include "common/VersionText.h"
#include "twconnect_exe/shell/WebPages.h"

#include <fmt/format.h>

#include <algorithm>

namespace tw {

namespace {

// A release version named by the login server, cut so that the notice's
// own words still fit in a balloon.
constexpr size_t kMaxNoticeVersion = 32;

} // namespace

void CStatsDlg::ShowVersionNotice()
{
    if (m_ui == nullptr) {
        return; // the notice is a balloon of the tray icon
    }
    const std::string latest = m_app.GetCurrentTidewellVersion().substr(0, kMaxNoticeVersion);
    if (CompareVersionText(latest, kProgramVersion) <= 0) {
        return;
    }
    const std::string text =
        fmt::format("The latest release version of Tidewell is {}\r\nYou are currently running Tidewell version "
                    "{}\r\nPlease download and install the latest version of Tidewell from our website at {} "
                    "(Click here to open).",
                    latest, kProgramVersion, WebHostName());
    m_ui->ShowBalloon(kVersionNoticeBalloon, text, "New Version of Korvex Tidewell Available",
                      std::chrono::seconds(10));
}

void CStatsDlg::ShowMainWindow(bool bringToFront)
{
    m_loop.SetTimer(kStatusTimer, std::chrono::milliseconds(1000));
    if (m_ui != nullptr) {
        m_ui->ShowWindow(bringToFront);
    }
    m_shownOnce = true;
}

void CStatsDlg::OnWindowCommand(uintptr_t id)
{
    if (CDesktopCommands::IsWorkspaceCommand(id)) {
        m_desktop.OnWorkspaceCommand(id);
        return;
    }
    if (const char* program = ClientProgramOf(id)) {
        m_desktop.LaunchClientProgram(program);
        return;
    }
    const sStatusTexts& texts = m_stats.Texts();
    switch (id) {
    case ID_SAVE_WORKSPACE: {
        std::string name;
        if (m_ui != nullptr && m_ui->AskWorkspaceName(name)) {
            m_desktop.SaveWorkspace(name);
        }
        break;
    }
    case ID_HOMEPAGE:
        m_desktop.OpenRedirectPage("home", "Unable to launch web browser.", texts.version, texts.loginId);
        break;
    case ID_DOWNLOADS:
        m_desktop.OpenRedirectPage("download", "Unable to launch download website.", texts.version, texts.loginId);
        break;
    case ID_CONTACT_US:
        m_desktop.OpenRedirectPage("contactus", "Unable to launch web browser.", texts.version, texts.loginId);
        break;
    case ID_OPEN_INSTALL_FOLDER:
        m_desktop.OpenFolderOf(m_desktop.ProgramLauncher().InstallFolder(),
                               "Unable to locate Tidewell installation directory");
        break;
    case ID_OPEN_LOG_FOLDER:
        m_desktop.OpenFolderOf(ReadLogPath(), "Unable to locate Tidewell Log directory");
        break;
    case ID_FEED_STATS:
        ShowMainWindow(m_shownOnce);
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
            m_queueAlert.StopMonitoring();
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
    const double largest = CDataQueueAlert::LargestQueueKB(records);
    const auto change = m_queueAlert.Check(largest);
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
