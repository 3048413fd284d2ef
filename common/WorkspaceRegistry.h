// CWorkspaceRegistry: the saved workspaces, as the connection manager and
// the display programs both see them. A workspace is a subkey of HKEY_CURRENT_USER
// "Software\Korvex\Tidewell\Workspaces" named as the user typed it; each of
// its REG_SZ values is one saved program window: the value name is the
// program's file name, "/" and a number, the data the program's command line.
// Workspaces are addressed by their position in the subkey enumeration
// (0 first), which the display programs compute the same way.
//
// The connection manager creates a workspace (then broadcasts
// "TIDEWELL_SAVE_WORKSPACE" so every running display program saves its
// window into it), lists, starts and deletes workspaces; it never writes
// values itself. Starting runs each saved program through a
// CProgramLauncher: only the suite's own display programs (kProgramNames,
// a trailing ".exe" of a saved name ignored), only from the install folder,
// with the saved command line split into an argument vector, never handed
// to a shell.
//
// A display program, when the save is broadcast, stores its own window as
// one value under the workspace: MakeValueName gives the first free
// "<program>/<n>", WriteProgramValue writes it and ReadProgramValue reads it
// back (the program checks after a pause that no other window took the same
// name meanwhile).
//
// One object per command, used on one thread (the UI thread); it holds the
// Workspaces key open only while an enumeration runs. Problems creating a
// workspace are logged and handed to the notice function (the caller shows
// them); launch and delete problems are only logged.
#pragma once

#include "common/LogMux.h"
#include "platform/ProgramLauncher.h"
#include "platform/Registry.h"

#include <array>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class CWorkspaceRegistry {
public:
    using Notice = std::function<void(const std::string& text, const std::string& caption)>;

    static constexpr std::string_view kKeyPath = "Software\\Korvex\\Tidewell\\Workspaces";
    static constexpr const char* kSaveMessageName = "TIDEWELL_SAVE_WORKSPACE";
    static constexpr const char* kErrorCaption = "Tidewell Workspace Create Error";
    // Value names and data longer than this end a launch (as a read that does not fit).
    static constexpr size_t kMaxValueName = 511;
    static constexpr size_t kMaxValueData = 511;
    // Tray menu command ranges: at most the first 100 workspaces are listed.
    static constexpr unsigned kLoadCommandFirst = 32000;
    static constexpr unsigned kDeleteCommandFirst = 32100;
    static constexpr int kMaxMenuWorkspaces = 100;

    // The programs a workspace may start.
    static const std::set<std::string>& ProgramNames();

    // launcher: the one that starts the programs; null uses one of its own
    // over ProgramNames() and the running executable's folder.
    explicit CWorkspaceRegistry(CProgramLauncher* launcher = nullptr);
    ~CWorkspaceRegistry();
    CWorkspaceRegistry(const CWorkspaceRegistry&) = delete;
    CWorkspaceRegistry& operator=(const CWorkspaceRegistry&) = delete;

    void SetNotice(Notice notice) { m_notice = std::move(notice); }

    // Enumeration: the name of subkey 0 / the next one; empty at the end
    // or when the key cannot be opened.
    std::string GetFirstName();
    std::string GetNextName();
    // The index-th name; empty when there is none (index -1 included).
    std::string GetNameAt(int index);
    // Every name in enumeration order (at most limit of them).
    std::vector<std::string> GetNames(size_t limit = kMaxMenuWorkspaces);
    bool Exists(const std::string& name);
    // The name's enumeration index (exact case), -1 when there is none.
    int IndexOf(const std::string& name);

    // "Save Current As..." once the name dialog ended with OK and name:
    // nothing for an empty name; an existing name or a failure is shown
    // and logged; otherwise the key is created and the save broadcast.
    // True when the workspace was created.
    bool CreateWorkspace(const std::string& name);
    // Broadcasts the save message with the workspace's index (no wait).
    void BroadcastSave(const std::string& name);
    // Starts every program saved in the workspace; the number started.
    int LaunchWorkspace(int index);
    // Removes the workspace with all its values. True when it was deleted.
    bool DeleteWorkspace(int index);

    // The display programs' side. "<program>/<n>" with the smallest n from 1
    // that the workspace has no value for.
    static std::string MakeValueName(const std::string& workspace, const std::string& program);
    // Writes commandLine under the next free name of program (valueName).
    static RegResult WriteProgramValue(const std::string& workspace, const std::string& program,
                                  const std::string& commandLine, std::string& valueName);
    // False when the value cannot be read (or is longer than kMaxValueData).
    static bool ReadProgramValue(const std::string& workspace, const std::string& valueName, std::string& commandLine);

    // A saved command line as an argument vector: blanks and tabs separate,
    // double quotes group (a doubled quote inside them is one quote).
    static std::vector<std::string> SplitCommandLine(std::string_view text);
    // The program name of a value name: the text before the last "/", with
    // a trailing ".exe" (any case) removed; empty without "/".
    static std::string ProgramOfValueName(std::string_view valueName);

private:
    void CloseKey();

    CLogMux m_log;
    CRegKey m_key;
    uint32_t m_index = 0;
    CProgramLauncher* m_launcher;
    std::unique_ptr<CProgramLauncher> m_ownLauncher;
    Notice m_notice;
};

} // namespace tw
