/*
 * Checks and trims what a user types before it goes into a request line or the registry; both name
 * checks rest on IsStorableName.
 */
#include "zuvu/engine/ZuvuInputRules.h"

#include "zuvu/engine/ZuvuText.h"

namespace tw::zuvu {

bool IsRequestSafe(std::string_view text)
{
    return text.find_first_of(",\r\n") == std::string_view::npos;
}

bool IsValidEmailAddress(std::string_view address)
{
    // The first "@" and the first "." decide: "a.b@c" passes, ".a@b" is refused.
    const size_t at = address.find('@');
    const size_t dot = address.find('.');
    return at != std::string_view::npos && dot != std::string_view::npos && at != 0 && dot != 0 &&
           IsRequestSafe(address);
}

bool IsValidFolderName(std::string_view name)
{
    // IsStorableName comes first because it refuses an empty name, on which front() must not be
    // called.
    return IsStorableName(std::string(name)) && name != "Bookmarks" && name.front() != '(';
}

bool IsValidFilterName(std::string_view name)
{
    return IsStorableName(std::string(name));
}

std::string Trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

} // namespace tw::zuvu
