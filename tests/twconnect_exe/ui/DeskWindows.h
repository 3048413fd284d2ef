// A desk of its own for tests where a window's state matters: an X server
// (Xvfb) on a free display with a window manager (openbox) on it, and a
// recorder of the states the manager gives every top-level window.
//
// CXDesk starts both and ends them when it goes; it needs the two programs
// installed (scripts/setup installs them) and says why when it cannot start.
// CDeskWindows follows the desk from its own X connection: every window a
// client makes at the top level is watched from its creation, and each
// ICCCM state it is put in (WM_STATE: 1 Normal, 3 Iconic, absent while
// withdrawn) is recorded in order, so that a window mapped Normal for a
// moment and hidden again is seen too. It reads X events only while Follow
// runs; one thread uses an object. This header keeps Xlib's names out of the
// files that include it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace uitest {

class CXDesk {
public:
    CXDesk() = default;
    ~CXDesk();
    CXDesk(const CXDesk&) = delete;
    CXDesk& operator=(const CXDesk&) = delete;

    // Starts the server and the window manager; false with why when either
    // is missing or does not come up.
    bool Start(std::string& why);
    // ":<n>", for DISPLAY.
    const std::string& Display() const { return m_display; }

private:
    pid_t m_server = -1;
    pid_t m_manager = -1;
    std::string m_display;
};

struct sDeskWindow {
    unsigned long id = 0;
    pid_t pid = 0; // _NET_WM_PID, 0 when not set
    std::string title;
    std::string wmClass; // "instance.class"
    // Every WM_STATE seen, in order (1 Normal, 3 Iconic, 0 withdrawn).
    std::vector<long> states;
    bool mapped = false; // mapped now
    bool EverNormal() const;
};

class CDeskWindows {
public:
    explicit CDeskWindows(const std::string& display);
    ~CDeskWindows();
    CDeskWindows(const CDeskWindows&) = delete;
    CDeskWindows& operator=(const CDeskWindows&) = delete;

    bool Connected() const;
    // Reads the desk's events until done() holds (asked after each batch
    // and at least every 50 ms) or the time is up; returns done().
    bool Follow(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // The windows seen so far whose _NET_WM_PID is pid (all when pid is 0).
    std::vector<sDeskWindow> WindowsOf(pid_t pid) const;

private:
    struct sState;
    std::unique_ptr<sState> m_state;
};

} // namespace uitest
