// Message boxes of the connection manager. With no display (the normal case
// for now) a message box is not shown: its text is logged ("Information")
// and written to standard error, and the box takes its default answer at
// once, so nothing ever waits for a user who is not there.
#pragma once

#include "common/LogMux.h"

#include <string_view>

namespace tw {

constexpr unsigned MB_OK = 0x0000;
constexpr unsigned MB_ICONWARNING = 0x0030;
constexpr int IDOK = 1;

// The default answer of the box (IDOK for every box the program shows).
int ShowMessageBox(CLogMux& log, std::string_view text, unsigned type = MB_OK);

} // namespace tw
