// Handing a web address, a folder or a file to the desktop's standard
// opener, the stand-in for the shell's "open" verb. OpenWebPage takes only
// an http:// or https:// address without blanks, OpenFolder only an existing
// folder and OpenDocument only an existing regular file, each given by its
// absolute path; each is passed to the opener as one argument, never
// through a shell. A file opens in the desktop's default program for its
// kind; without a display (no DISPLAY or WAYLAND_DISPLAY) nobody could see
// it, so it is only logged (ENXIO). All return 0 when the opener was
// started, else an errno value (EINVAL refused, ENOENT no opener
// installed), and log what they refused.
#pragma once

#include <string>

namespace tw {

int OpenWebPage(const std::string& url);
int OpenFolder(const std::string& folder);
int OpenDocument(const std::string& file);

} // namespace tw
