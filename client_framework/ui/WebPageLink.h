// Following a web link from a display program: the page goes to the
// desktop's opener (platform/ShellOpen.h); when it cannot be opened (no
// opener on the machine, an address that is no web page, a failed start)
// the user is told so in a box that names the address, instead of the
// click doing nothing. UI thread.
#pragma once

#include <functional>
#include <string>

namespace tw {

// The text of the box for an address that cannot be opened.
std::string WebPageFailureText(const std::string& address);

// Opens address; on failure hands WebPageFailureText to tell. True when
// the opener was started.
bool OpenWebPageOrTell(const std::string& address, const std::function<void(const std::string& text)>& tell);

} // namespace tw
