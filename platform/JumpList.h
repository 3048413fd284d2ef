// The jump list stand-in: a desktop entry named after the program's
// application id, whose actions are the program's tasks. The desktop shows
// the actions in the launcher's menu of the program, as the taskbar shows a
// jump list. The entry is rewritten as a whole on every call (a missing
// folder is created), so tasks that are gone disappear.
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

// $TIDEWELL_HOME/applications when TIDEWELL_HOME is set (one installation's
// files stay together), else $XDG_DATA_HOME/applications, else
// ~/.local/share/applications.
std::string DesktopEntryFolder();

// The entry's file: DesktopEntryFolder()/<applicationId>.desktop.
std::string DesktopEntryPath(const std::string& applicationId);

// Writes the entry: name, the program itself and one action per task in
// the given order. False when the id is not a plain name or the file cannot
// be written.
bool WriteJumpList(const std::string& applicationId, const std::string& name, const std::string& program,
                   const std::vector<sJumpListTask>& tasks);

// The desktop entry format's quoting of one argument of a command line.
std::string QuoteDesktopArgument(const std::string& argument);

} // namespace tw
