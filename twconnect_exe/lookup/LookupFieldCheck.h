// A check for text that a lookup service copies from a client's request into
// a command for a vendor lookup server. Those commands are single lines, and
// the news server also takes "|" as the end of an option, so a client field
// holding a line break, another control character or "|" could add options or
// whole lines to the command. Services refuse such fields with their own
// error reply before anything is sent.
#pragma once

#include <string_view>

namespace tw {

inline bool IsPlainVendorField(std::string_view text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == '|') {
            return false;
        }
    }
    return true;
}

} // namespace tw
