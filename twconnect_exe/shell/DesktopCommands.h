// CDesktopCommands: what the main window's menu starts outside the program:
// the suite's programs ("Launch &Diagnostics" and the "&Display Apps"
// entries), workspaces (saved, loaded, deleted), the maker's web pages and
// the install and log folders.
//
// It promises:
//  - it starts only the suite's programs, only from the install folder (by
//    default the executable's folder), with no arguments;
//  - every failure is said at once in a message box (without a display:
//    logged and written to standard error) with its error code, never
//    dropped.
//
// Every method runs on the main loop's thread.
#pragma once

#include "common/LogMux.h"
#include "platform/ProgramLauncher.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tw {

class CDesktopCommands {
public:
    // Opens a web address or a folder on the desktop: 0 or an errno value.
    // The default is OpenWebPage / OpenFolder (WebPages.h).
    using DesktopOpener = std::function<int(const std::string& target)>;

    CDesktopCommands();

    // The suite program a menu command starts; null for any other id.
    static const char* ClientProgramOf(uintptr_t id);
    // Starts a suite program; a failure (a program that is not installed)
    // is shown and logged. 0 (also for a null name) or the launcher's error.
    int LaunchClientProgram(const char* name);
    CProgramLauncher& ProgramLauncher() { return *m_launcher; }
    void SetProgramLauncher(std::unique_ptr<CProgramLauncher> launcher) { m_launcher = std::move(launcher); }
    void SetDesktopOpener(DesktopOpener opener) { m_opener = std::move(opener); }

    // The support download page: 0 or an errno value.
    int OpenDownloadPage();
    // One of the maker's pages ("home", "download", "contactus") for this
    // version and login; failure: the box's text before the error code.
    void OpenRedirectPage(const char* page, const char* failure, const std::string& version,
                          const std::string& loginId);
    // missing: the box's text when the folder is not known.
    void OpenFolderOf(const std::string& folder, const char* missing);

    // The "&Load Workspace" / "&Delete Workspace" entries.
    static bool IsWorkspaceCommand(uintptr_t id);
    void OnWorkspaceCommand(uintptr_t id);
    // "&Save Current As...": the programs running now, under that name.
    void SaveWorkspace(const std::string& name);

private:
    CLogMux m_log;
    std::unique_ptr<CProgramLauncher> m_launcher;
    DesktopOpener m_opener;
};

} // namespace tw
