/*
 * Opens a web page and passes the text of a failure to the caller's callback.
 */
#include "client_framework/ui/WebPageLink.h"

#include "platform/ShellOpen.h"

#include <fmt/format.h>

namespace tw {

std::string WebPageFailureText(const std::string& address)
{
    return fmt::format("Unable to open {}\nNo program to show web pages could be started on this machine.", address);
}

bool OpenWebPageOrTell(const std::string& address, const std::function<void(const std::string& text)>& tell)
{
    if (OpenWebPage(address) == 0) {
        return true;
    }
    // Calling an empty std::function would throw; without one, the result alone reports the
    // failure.
    if (tell) {
        tell(WebPageFailureText(address));
    }
    return false;
}

} // namespace tw
