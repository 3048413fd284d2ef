// Writes a whole text to an open descriptor and closes it: true only when
// every byte was written and the close succeeded (errno tells otherwise).
#pragma once

#include <cerrno>
#include <string>
#include <unistd.h>

namespace tw::market_depth {

inline bool WriteWholeAndClose(int fd, const std::string& text)
{
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        written += static_cast<size_t>(n);
    }
    const int error = errno;
    const bool closed = ::close(fd) == 0;
    if (written != text.size()) {
        errno = error != 0 ? error : EIO;
        return false;
    }
    return closed;
}

} // namespace tw::market_depth
