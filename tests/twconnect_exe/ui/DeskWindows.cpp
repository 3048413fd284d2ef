/*
 * Runs a private X display for window tests and records what happens to the windows on it. CXDesk
 * starts Xvfb, learns its display number through a pipe, then starts openbox and waits until it
 * has announced itself. CDeskWindows connects to that display, so the desk must be up first.
 * Follow passes the queued events to sState, which keeps live windows in a map and moves destroyed
 * ones to a list, and WindowsOf copies matches from both.
 */
#include "tests/twconnect_exe/ui/DeskWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace uitest {

namespace {

// Windows vanish between an event and the look at them: such errors are
// expected, and Xlib's default handler would end the test.
int IgnoreErrors(::Display*, XErrorEvent*)
{
    // Xlib ignores this value. The callers learn of a failure from the result of the request
    // itself.
    return 0;
}

bool Executable(const char* path)
{
    return ::access(path, X_OK) == 0;
}

// Starts a program with null standard streams and no other descriptor below 1024 except keepFd, so
// it cannot hold the test's files or pipes open. The parent gets the pid, or -1 when the fork
// failed. A failed exec shows only later, as exit status 127.
pid_t Spawn(const std::vector<std::string>& args, const std::string& display, int keepFd = -1)
{
    const pid_t pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    if (!display.empty()) {
        ::setenv("DISPLAY", display.c_str(), 1);
    }
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != keepFd) {
            ::close(fd);
        }
    }
    // execv takes pointers to non-const text but does not write to it, so the const_cast is
    // harmless. The list must end with a null pointer.
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

void End(pid_t& pid)
{
    // A pid of -1 or 0 must not reach kill, where it would mean many processes instead of one.
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    // The program has about two seconds (100 times 20 ms) to end by itself before it is killed.
    // waitpid also reaps it, so no zombie remains.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// The window manager is up once the root names the window it checks with.
bool ManagerRunning(const std::string& display)
{
    ::Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr) {
        return false;
    }
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // A missing property still returns Success, with a count of zero, so the count decides.
    const bool found = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format,
                                          &count, &after, &data) == Success &&
                       count == 1;
    if (data != nullptr) {
        XFree(data);
    }
    XCloseDisplay(x);
    return found;
}

} // namespace

CXDesk::~CXDesk()
{
    // The manager is a client of the server and goes first, while its display still exists.
    End(m_manager);
    End(m_server);
}

// One 15-second deadline covers both programs. After a failure, whatever was started stays in the
// members until the destructor ends it.
bool CXDesk::Start(std::string& why)
{
    if (!Executable("/usr/bin/Xvfb") || !Executable("/usr/bin/openbox")) {
        why = "Xvfb or openbox is not installed (scripts/setup installs them)";
        return false;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        why = "no pipe";
        return false;
    }
    // The server picks a free display and writes its number to the pipe.
    m_server = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24",
                      "-nolisten", "tcp"},
                     "", fds[1]);
    ::close(fds[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        // The wait is cut into 100 ms pieces so that the deadline is checked even when nothing
        // arrives.
        if (::poll(&p, 1, 100) <= 0) {
            continue;
        }
        char c = 0;
        // The parent has closed its own write end, so a server that exits early ends the pipe, and
        // the read returns 0 instead of waiting.
        if (::read(fds[0], &c, 1) != 1) {
            break;
        }
        number += c;
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        why = "Xvfb did not start";
        return false;
    }
    // The text "99" and a line end, for example, becomes ":99".
    m_display = ":" + number.substr(0, number.find('\n'));
    m_manager = Spawn({"/usr/bin/openbox", "--sm-disable"}, m_display);
    while (!ManagerRunning(m_display)) {
        if (std::chrono::steady_clock::now() > deadline || ::waitpid(m_manager, nullptr, WNOHANG) == m_manager) {
            why = "openbox did not start on " + m_display;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Looks at the whole history: a window that went 1, 3 and is now iconic still counts.
bool sDeskWindow::EverNormal() const
{
    for (long s : states) {
        if (s == NormalState) {
            return true;
        }
    }
    return false;
}

struct CDeskWindows::sState {
    ::Display* x = nullptr;
    Atom wmState = 0;
    Atom pidAtom = 0;
    Atom netName = 0;
    Atom utf8 = 0;
    std::map<Window, sDeskWindow> windows;
    // Destroyed windows, kept for what they showed: the server gives their
    // numbers to later clients again.
    std::vector<sDeskWindow> gone;

    // Returns the current WM_STATE of a window. Without the property, present is false and the
    // result is WithdrawnState.
    long ReadState(Window w, bool& present) const
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        present = XGetWindowProperty(x, w, wmState, 0, 2, False, wmState, &type, &format, &count, &after, &data) ==
                      Success &&
                  count >= 1 && format == 32;
        // Xlib hands out 32-bit property items as an array of long, even where long has 64 bits.
        // The first item is the state.
        const long state = present ? reinterpret_cast<long*>(data)[0] : WithdrawnState;
        if (data != nullptr) {
            XFree(data);
        }
        return state;
    }

    // Clients may set these properties after creating the window, so this is called again on later
    // events. A value that cannot be read leaves the earlier one in place.
    void Describe(sDeskWindow& window) const
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x, window.id, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            count == 1 && format == 32) {
            window.pid = static_cast<pid_t>(reinterpret_cast<unsigned long*>(data)[0]);
        }
        if (data != nullptr) {
            XFree(data);
            // Cleared so that a failed second read cannot lead to freeing the same block twice.
            data = nullptr;
        }
        // The length is in 32-bit units, so up to 1024 bytes of the title are read.
        if (XGetWindowProperty(x, window.id, netName, 0, 256, False, utf8, &type, &format, &count, &after, &data) ==
                Success &&
            data != nullptr) {
            window.title.assign(reinterpret_cast<char*>(data), count);
        }
        if (data != nullptr) {
            XFree(data);
        }
        XClassHint hint{};
        if (XGetClassHint(x, window.id, &hint) != 0) {
            window.wmClass = std::string(hint.res_name != nullptr ? hint.res_name : "") + "." +
                             (hint.res_class != nullptr ? hint.res_class : "");
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
    }

    void Watch(Window w)
    {
        // A window created while the constructor lists the tree can also arrive as a CreateNotify,
        // and must not be entered twice.
        if (windows.count(w) != 0) {
            return;
        }
        XSelectInput(x, w, PropertyChangeMask | StructureNotifyMask);
        sDeskWindow& window = windows[w];
        window.id = w;
        // What happened before the selection took effect is read now.
        bool present = false;
        const long state = ReadState(w, present);
        if (present) {
            window.states.push_back(state);
        }
        XWindowAttributes attributes{};
        // A window that is already gone has no attributes and counts as unmapped.
        window.mapped = XGetWindowAttributes(x, w, &attributes) != 0 && attributes.map_state != IsUnmapped;
        Describe(window);
    }

    void Handle(const XEvent& e)
    {
        switch (e.type) {
        case CreateNotify:
            // Override-redirect windows, such as menus and tooltips, bypass the window manager and
            // get no state from it.
            if (e.xcreatewindow.parent == DefaultRootWindow(x) && !e.xcreatewindow.override_redirect) {
                Watch(e.xcreatewindow.window);
            }
            break;
        case PropertyNotify: {
            auto it = windows.find(e.xproperty.window);
            if (it == windows.end() || e.xproperty.atom != wmState) {
                break;
            }
            bool present = false;
            // The event says only that the property changed, so its value is fetched here.
            const long state = ReadState(it->first, present);
            it->second.states.push_back(present && e.xproperty.state != PropertyDelete ? state : WithdrawnState);
            Describe(it->second);
            break;
        }
        case MapNotify:
            if (auto it = windows.find(e.xmap.window); it != windows.end()) {
                it->second.mapped = true;
                Describe(it->second);
            }
            break;
        case UnmapNotify:
            if (auto it = windows.find(e.xunmap.window); it != windows.end()) {
                it->second.mapped = false;
            }
            break;
        case DestroyNotify:
            // The root's selection and the window's own can each report the destruction. Only the
            // window's own report is taken, which also arrives when the manager has put the window
            // inside a frame.
            if (auto it = windows.find(e.xdestroywindow.window);
                it != windows.end() && e.xdestroywindow.event == e.xdestroywindow.window) {
                it->second.mapped = false;
                // The copy must be made before the erase, which invalidates the iterator.
                gone.push_back(it->second);
                windows.erase(it);
            }
            break;
        default:
            break;
        }
    }
};

CDeskWindows::CDeskWindows(const std::string& display) : m_state(std::make_unique<sState>())
{
    // Xlib has one error handler per process, so this covers its other connections too.
    XSetErrorHandler(IgnoreErrors);
    m_state->x = XOpenDisplay(display.c_str());
    if (m_state->x == nullptr) {
        return;
    }
    ::Display* x = m_state->x;
    m_state->wmState = XInternAtom(x, "WM_STATE", False);
    m_state->pidAtom = XInternAtom(x, "_NET_WM_PID", False);
    m_state->netName = XInternAtom(x, "_NET_WM_NAME", False);
    m_state->utf8 = XInternAtom(x, "UTF8_STRING", False);
    // Selected before the tree is listed, so that a window created in between is not missed.
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            m_state->Watch(children[i]);
        }
        XFree(children);
    }
    // Makes the server process the selections before the constructor returns. False keeps events
    // already queued for Follow.
    XSync(x, False);
}

CDeskWindows::~CDeskWindows()
{
    if (m_state->x != nullptr) {
        XCloseDisplay(m_state->x);
    }
}

bool CDeskWindows::Connected() const
{
    return m_state->x != nullptr;
}

bool CDeskWindows::Follow(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    // Without a connection nothing can be waited for, so done is asked just once.
    if (m_state->x == nullptr) {
        return done();
    }
    ::Display* x = m_state->x;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        while (XPending(x) > 0) {
            XEvent e;
            XNextEvent(x, &e);
            m_state->Handle(e);
        }
        if (done()) {
            return true;
        }
        // Tested after done, so even a zero timeout reads the pending events and asks once.
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // The queue is drained before this wait, because poll sees only the socket and not events
        // Xlib has already read into memory.
        pollfd p{ConnectionNumber(x), POLLIN, 0};
        ::poll(&p, 1, 50);
    }
}

// Destroyed windows come first, in the order they went, then live ones by id, so the result is not
// in order of creation.
std::vector<sDeskWindow> CDeskWindows::WindowsOf(pid_t pid) const
{
    std::vector<sDeskWindow> found;
    for (const sDeskWindow& window : m_state->gone) {
        if (pid == 0 || window.pid == pid) {
            found.push_back(window);
        }
    }
    for (const auto& [id, window] : m_state->windows) {
        if (pid == 0 || window.pid == pid) {
            found.push_back(window);
        }
    }
    return found;
}

} // namespace uitest
