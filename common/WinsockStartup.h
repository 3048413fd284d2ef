// CWinsockStartup: the scoped socket-library start-up that code written for
// a platform needing one keeps around its network calls. POSIX sockets need
// no start-up, so the object does nothing; it exists so that such code reads
// the same everywhere and can hold one for as long as it likes.
#pragma once

namespace tw {

class CWinsockStartup {
public:
    CWinsockStartup() = default;
    ~CWinsockStartup() = default;
    CWinsockStartup(const CWinsockStartup&) = delete;
    CWinsockStartup& operator=(const CWinsockStartup&) = delete;
};

} // namespace tw
