// CStatsDlg: the commands of its window and tray menu (what they start
// outside the program is CDesktopCommands') and the showing of its window.
#include "twconnect_exe/shell/StatsDlg.h"

#include "twconnect_exe/shell/LogSetup.h"
#include "twconnect_exe/shell/StartupReg.h"
#include "twconnect_exe/shell/TwconnectApp.h"

namespace tw {

void CStatsDlg::ShowMainWindow(bool bringToFront)
{
    // The timer is set whether or not a window side is attached, and the flag below is raised in
    // both cases too.
    m_loop.SetTimer(kStatusTimer, std::chrono::milliseconds(1000));
    if (m_ui != nullptr) {
        m_ui->ShowWindow(bringToFront);
    }
    // ID_FEED_STATS passes this flag on as bringToFront. If the window has not been shown yet,
    // that command shows it with false, and from the second showing on with true.
    m_shownOnce = true;
}

void CStatsDlg::OnWindowCommand(uintptr_t id)
{
    // Workspace commands and client programs are recognised by helper functions rather than by
    // case labels. Both return here, so the switch below sees only the ids that neither helper
    // claimed.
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
        // The name is an output argument. When the question returns false, or there is no window
        // to ask it in, nothing is saved.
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
            // Hiding leaves the status timer of ShowMainWindow() and m_shownOnce as they are, so a
            // later ID_FEED_STATS asks for the front.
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
        // The command works as a switch. With monitoring on, it is turned off in the settings and
        // in the tray's running alert; with monitoring off, only the dialog is opened and no
        // setting is written here.
        if (reg.GetDataQueueMonitoring()) {
            // Off at once; the picture goes back to normal on the next check.
            reg.SetDataQueueMonitoring(false);
            m_tray.QueueAlert().StopMonitoring();
        } else if (m_ui != nullptr) {
            m_ui->ShowDataQueueDialog();
        }
        break;
    }
    default:
        break;
    }
}

} // namespace tw
