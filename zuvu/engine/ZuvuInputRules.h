// What the news program's dialogs accept from the user before a text goes
// into a request line or a registry record. Request lines are split at ","
// and end at CR or LF, bookmark records end at 0x05 and name their folder
// in a ","-joined list under a "\"-separated key path: a text holding such
// a character would cut or reroute what it is part of, so it is refused
// with the dialog's own message.
#pragma once

#include <string>
#include <string_view>

namespace tw::zuvu {

// The most digits a limit edit takes (the value stays within an int).
inline constexpr int kMaxLimitDigits = 9;

// True when text holds none of ",", CR and LF.
bool IsRequestSafe(std::string_view text);
// An address with an "@" and a "." of which neither comes first (in either
// order), and nothing that would break the request line.
bool IsValidEmailAddress(std::string_view address);
// A bookmark folder name: not "Bookmarks", not beginning with "(", and
// without ",", "\" or 0x05.
bool IsValidFolderName(std::string_view name);
// A filter name: not empty, without "," or "\".
bool IsValidFilterName(std::string_view name);
// Text trimmed of blanks, tabs, CR and LF at both ends.
std::string Trimmed(std::string_view text);

} // namespace tw::zuvu
