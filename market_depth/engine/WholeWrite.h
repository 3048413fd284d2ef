// Writes a whole text to an open descriptor and closes it: true only when
// every byte was written and the close succeeded (errno tells otherwise).
#pragma once

#include "platform/UserFile.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace tw::market_depth {

inline bool WriteWholeAndClose(int fd, const std::string& text)
{
    const bool whole = WriteAll(fd, text);
    const int error = errno;
    const bool closed = ::close(fd) == 0;
    if (!whole) {
        errno = error;
        return false;
    }
    return closed;
}

} // namespace tw::market_depth
