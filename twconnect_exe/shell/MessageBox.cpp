#include "twconnect_exe/shell/MessageBox.h"

#include <cstdio>

namespace tw {

int ShowMessageBox(CLogMux& log, std::string_view text, unsigned type)
{
    log.Log(LOG_INFORMATION, LOG_STATUS, "Message box ({:#x}): {}", type, text);
    std::fprintf(stderr, "twconnect: %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    return IDOK;
}

} // namespace tw
