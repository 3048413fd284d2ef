// Handing a web address or a folder to the desktop's standard opener, the
// stand-in for the shell's "open" verb. OpenWebPage takes only an http:// or
// https:// address without blanks, OpenFolder only an existing folder given
// by its absolute path; each is passed to the opener as one argument, never
// through a shell. Both return 0 when the opener was started, else an errno
// value (EINVAL refused, ENOENT no opener installed), and log what they
// refused.
#pragma once

#include <string>

namespace tw {

int OpenWebPage(const std::string& url);
int OpenFolder(const std::string& folder);

} // namespace tw
