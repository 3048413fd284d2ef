// Where the per-user state of the suite lives on this machine.
//
// TidewellHomeFolder: settings, the registry database and the data
// protection key; $TIDEWELL_HOME, else $XDG_CONFIG_HOME/tidewell, else
// $HOME/.config/tidewell.
// UserRuntimeFolder: lock files and other objects that live only while
// programs run; $XDG_RUNTIME_DIR/tidewell, else /tmp/tidewell-<uid>.
//
// Both only compute the path; EnsurePrivateFolder creates a folder (and its
// parents) with mode 0700 and refuses one that another user owns or that
// others may write to.
#pragma once

#include <string>

namespace tw {

std::string TidewellHomeFolder();
std::string UserRuntimeFolder();

// True when the folder exists (or was created), is a directory, belongs to
// this user and is not writable by group or others.
bool EnsurePrivateFolder(const std::string& folder);

} // namespace tw
