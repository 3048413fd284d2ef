// The jump list stand-in: a desktop entry named after the program's
// application id, whose actions are the program's tasks. The desktop shows
// the actions in the launcher's menu of the program, as the taskbar shows a
// jump list. The entry is rewritten as a whole on every call (a missing
// folder is created), so tasks that are gone disappear.
//
// The entry adds no item to the desktop's menus: it is hidden (NoDisplay),
// carries the program's icon and window class, and is written only while
// the program has no packaged entry (an installed package's entries carry
// the same tasks as their actions). Where the packaged entry is found, an
// entry an earlier run wrote is removed instead.
//
// Every command line in the entry is the full path of a program followed by
// its arguments, each quoted as the desktop entry format asks, so the
// desktop runs exactly that file with exactly those arguments.
#pragma once

#include <string>
#include <vector>

namespace tw {

struct sJumpListTask {
    std::string title;             // shown in the menu
    std::string program;           // full path of the executable
    std::vector<std::string> args; // its arguments
};

// How the desktop knows the program besides its tasks: the name of its
// packaged entry (the file name without ".desktop"; empty for none), its
// icon's name and its windows' class (WM_CLASS).
struct sDesktopIdentity {
    std::string packagedEntry;
    std::string icon;
    std::string windowClass;
};

// $TIDEWELL_HOME/applications when TIDEWELL_HOME is set (one installation's
// files stay together), else $XDG_DATA_HOME/applications, else
// ~/.local/share/applications.
std::string DesktopEntryFolder();

// The entry's file: DesktopEntryFolder()/<applicationId>.desktop.
std::string DesktopEntryPath(const std::string& applicationId);

// The packaged entry's file: <entry>.desktop in the "applications" folder
// of the share folder of the program's installation (<prefix>/share for a
// program in <prefix>/lib/tidewell/bin), else of $XDG_DATA_DIRS (by default
// /usr/local/share and /usr/share); empty when none is there.
std::string FindPackagedEntry(const std::string& entry, const std::string& program);

// Writes the entry: name, the program itself, its icon and window class,
// and one action per task in the given order; or, when the packaged entry
// is found, removes the one written before. False when the id is not a
// plain name or the file cannot be written.
bool WriteJumpList(const std::string& applicationId, const std::string& name, const std::string& program,
                   const std::vector<sJumpListTask>& tasks, const sDesktopIdentity& identity = {});

// The desktop entry format's quoting of one argument of a command line.
std::string QuoteDesktopArgument(const std::string& argument);

} // namespace tw
