/*
 * Carries out menu commands that reach outside the program: starting suite programs, opening pages
 * and folders, and handling workspaces. Programs go through m_launcher, pages and folders through
 * m_opener, and both can be replaced by the owner. An error from either is a nonzero number that
 * ends up in a message box, except for the download page, whose error goes back to the caller.
 */
#include "twconnect_exe/shell/DesktopCommands.h"

#include "common/WorkspaceRegistry.h"
#include "twconnect_exe/shell/MessageBox.h"
#include "twconnect_exe/shell/StatsDlgIds.h"
#include "twconnect_exe/shell/WebPages.h"

#include <fmt/format.h>

namespace tw {

CDesktopCommands::CDesktopCommands()
    : m_launcher(std::make_unique<CProgramLauncher>(CWorkspaceRegistry::ProgramNames())),
      m_opener([](const std::string& target) {
          // rfind with position 0 can match only at the very start, so this is a prefix test that
          // also takes "https" addresses. Other targets are opened as folders.
          return target.rfind("http", 0) == 0 ? OpenWebPage(target) : OpenFolder(target);
      })
{
}

const char* CDesktopCommands::ClientProgramOf(uintptr_t id)
{
    switch (id) {
    case sStatsDlgIds::ID_LAUNCH_DIAGNOSTICS:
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

int CDesktopCommands::LaunchClientProgram(const char* name)
{
    // Lets the result of ClientProgramOf be passed on unchecked: an unknown id starts nothing and
    // shows no box.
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

int CDesktopCommands::OpenDownloadPage()
{
    return m_opener(BuildSupportPageUrl());
}

void CDesktopCommands::OpenRedirectPage(const char* page, const char* failure, const std::string& version,
                                        const std::string& loginId)
{
    const int error = m_opener(BuildRedirectPageUrl(page, version, loginId));
    if (error != 0) {
        ShowMessageBox(m_log, fmt::format("{}  Error Code: {}", failure, error), MB_OK);
    }
}

void CDesktopCommands::OpenFolderOf(const std::string& folder, const char* missing)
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

bool CDesktopCommands::IsWorkspaceCommand(uintptr_t id)
{
    // One range test covers both menus, so it relies on the load ids lying below the delete ids.
    // The upper end is exclusive.
    return id >= CWorkspaceRegistry::kLoadCommandFirst &&
           id < CWorkspaceRegistry::kDeleteCommandFirst + CWorkspaceRegistry::kMaxMenuWorkspaces;
}

void CDesktopCommands::OnWorkspaceCommand(uintptr_t id)
{
    CWorkspaceRegistry workspaces(m_launcher.get());
    // Ids below kDeleteCommandFirst are taken as load entries, so call this only for ids that
    // IsWorkspaceCommand accepts. The subtraction yields the entry's index, counted from 0.
    if (id >= CWorkspaceRegistry::kDeleteCommandFirst) {
        workspaces.DeleteWorkspace(static_cast<int>(id - CWorkspaceRegistry::kDeleteCommandFirst));
    } else {
        workspaces.LaunchWorkspace(static_cast<int>(id - CWorkspaceRegistry::kLoadCommandFirst));
    }
}

void CDesktopCommands::SaveWorkspace(const std::string& name)
{
    CWorkspaceRegistry workspaces(m_launcher.get());
    workspaces.SetNotice([](const std::string& text, const std::string&) {
        // The callback captures nothing and uses its own CLogMux, so it does not depend on this
        // object's lifetime.
        CLogMux log;
        ShowMessageBox(log, text, MB_OK);
    });
    workspaces.CreateWorkspace(name);
}

} // namespace tw
