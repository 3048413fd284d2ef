// The clipboard's plain text. With a face it is the desktop's clipboard;
// without one a text kept in this process, so copy and paste still work
// between a program's own windows. UI thread only.
#pragma once

#include <string>

namespace tw {

void SetClipboardText(const std::string& text);
std::string GetClipboardText();

} // namespace tw
