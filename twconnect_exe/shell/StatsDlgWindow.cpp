// CStatsDlg: the commands of its window and tray menu (the suite's programs,
// web pages, folders and workspaces), the version notice, and the
// data-queue alert that the tray shows.
#include "twconnect_exe/shell/StatsDlg.h"

#include "common/WorkspaceRegistry.h"

#include "twconnect_exe/shell/LogSetup.h"
#include "twconnect_exe/shell/MessageBox.h"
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

const char* CStatsDlg::ClientProgramOf(uintptr_t id)
{
    switch (id) {
    case ID_LAUNCH_DIAGNOSTICS:
        return "Diagnostics";
    case 32801:
        return "DUVazu";
    case 32802:
        return "TWMarketDepth";
    case 32803:
        return "TWOptionChains";
    case 32804:
        return "TWCharts";
    case 32800:
        return "TWSnapQuote";
    case 32805:
        return "TWTimeAndSales";
    case 32806:
        return "TWWatchlist";
    case 32827:
        return "TWScans";
    default:
        return nullptr;
    }
}

int CStatsDlg::LaunchClientProgram(const char* name)
{
    if (name == nullptr) {
        return 0;
    }
    const int error = m_launcher->Launch(name, {});
    if (error != 0) {
        m_log.Log(LOG_INFORMATION, LOG_STATUS, "Unable to launch {} from {}: {}", name, m_launcher->InstallFolder(),
                  CProgramLauncher::ErrorText(error));
        ShowMessageBox(m_log, fmt::format("Unable to launch {}.  Error Code: {}", name, error), MB_OK);
    }
    return error;
}

int CStatsDlg::OpenDownloadPage()
{
    return m_opener(BuildSupportPageUrl());
}

void CStatsDlg::OpenRedirectPage(const char* page, const char* failure)
{
    const int error = m_opener(BuildRedirectPageUrl(page, m_texts.version, m_texts.loginId));
    if (error != 0) {
        ShowMessageBox(m_log, fmt::format("{}  Error Code: {}", failure, error), MB_OK);
    }
}

void CStatsDlg::OpenFolderOf(const std::string& folder, const char* missing)
{
    if (folder.empty()) {
        ShowMessageBox(m_log, missing, MB_OK);
        return;
    }
    const int error = m_opener(folder);
    if (error != 0) {
        ShowMessageBox(m_log, fmt::format("Unable to launch the file manager.  Error Code: {}", error), MB_OK);
    }
}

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

void CStatsDlg::SaveWorkspace()
{
    std::string name;
    if (m_ui == nullptr || !m_ui->AskWorkspaceName(name)) {
        return;
    }
    CWorkspaceRegistry workspaces(m_launcher.get());
    workspaces.SetNotice([](const std::string& text, const std::string&) {
        CLogMux log;
        ShowMessageBox(log, text, MB_OK);
    });
    workspaces.CreateWorkspace(name);
}

void CStatsDlg::OnWorkspaceCommand(uintptr_t id)
{
    CWorkspaceRegistry workspaces(m_launcher.get());
    if (id >= CWorkspaceRegistry::kDeleteCommandFirst) {
        workspaces.DeleteWorkspace(static_cast<int>(id - CWorkspaceRegistry::kDeleteCommandFirst));
    } else {
        workspaces.LaunchWorkspace(static_cast<int>(id - CWorkspaceRegistry::kLoadCommandFirst));
    }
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
    if (id >= CWorkspaceRegistry::kLoadCommandFirst &&
        id < CWorkspaceRegistry::kDeleteCommandFirst + CWorkspaceRegistry::kMaxMenuWorkspaces) {
        OnWorkspaceCommand(id);
        return;
    }
    if (const char* program = ClientProgramOf(id)) {
        LaunchClientProgram(program);
        return;
    }
    switch (id) {
    case ID_SAVE_WORKSPACE:
        SaveWorkspace();
        break;
    case ID_HOMEPAGE:
        OpenRedirectPage("home", "Unable to launch web browser.");
        break;
    case ID_DOWNLOADS:
        OpenRedirectPage("download", "Unable to launch download website.");
        break;
    case ID_CONTACT_US:
        OpenRedirectPage("contactus", "Unable to launch web browser.");
        break;
    case ID_OPEN_INSTALL_FOLDER:
        OpenFolderOf(m_launcher->InstallFolder(), "Unable to locate Tidewell installation directory");
        break;
    case ID_OPEN_LOG_FOLDER:
        OpenFolderOf(ReadLogPath(), "Unable to locate Tidewell Log directory");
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
