#include "platform/ui/UiApplication.h"

#include <QApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QEvent>
#include <QEventLoop>
#include <QLayout>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>


#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

namespace tw {

namespace {

bool g_headless = false;

bool EnvSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// The running program's file name (links resolved: a launcher's name is
// not the program's); "tidewell" when it cannot be read.
std::string ProgramFileName()
{
    char path[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return "tidewell";
    }
    const std::string_view full(path, static_cast<size_t>(n));
    const size_t slash = full.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? full : full.substr(slash + 1);
    return name.empty() ? std::string("tidewell") : std::string(name);
}

} // namespace

bool CUiApplication::DisplayAvailable()
{
    if (EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY")) {
        return true;
    }
    // A platform forced by name shows something unless it draws nowhere.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || platform[0] == '\0') {
        return false;
    }
    const std::string_view name(platform);
    return name.rfind("offscreen", 0) != 0 && name.rfind("minimal", 0) != 0;
}

bool CUiApplication::Active()
{
    return QApplication::instance() != nullptr;
}

bool CUiApplication::Headless()
{
    return g_headless && Active();
}

CUiApplication::CUiApplication(Mode mode)
{
    if (QApplication::instance() != nullptr) {
        return; // one Qt application per process; a second object stays inert
    }
    if (mode == Mode::Offscreen || mode == Mode::Headless) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        g_headless = mode == Mode::Headless;
    } else if (!DisplayAvailable()) {
        return;
    }
    m_arg0 = ProgramFileName();
    m_argv[0] = m_arg0.data();
    m_app = std::make_unique<QApplication>(m_argc, m_argv);
    // The program lives in the tray: hiding or closing a window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);
}

CUiApplication::~CUiApplication() = default;

namespace {

// Asks the X11 window manager to map window iconic (the ICCCM initial state
// of its WM_HINTS), leaving Qt's own idea of its state alone: Qt's X11
// platform takes a minimised state back at the window's next change of
// geometry (a text that grows it), and maps it again then. False on any
// other platform, or when the hints cannot be read.
bool SetInitialIconic(QWidget& window)
{
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) {
        return false;
    }
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    // WM_HINTS: flags, input, initial_state, icon pixmap, icon window, icon
    // x and y, icon mask, window group (ICCCM 4.1.2.4).
    constexpr uint32_t kStateHint = 1u << 1;
    constexpr uint32_t kIconicState = 3;
    uint32_t hints[9] = {};
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr);
    if (reply != nullptr && reply->format == 32) {
        const int length = std::min(xcb_get_property_value_length(reply) / 4, 9);
        std::memcpy(hints, xcb_get_property_value(reply), static_cast<size_t>(length) * 4);
    }
    std::free(reply);
    hints[0] |= kStateHint;
    hints[2] = kIconicState;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    xcb_flush(connection);
    return true;
}

// While its window is minimised, its layout does not size it: Qt's X11
// platform shows a minimised window again at any change of its geometry,
// and a text that grows (a status refreshed every second) would resize it.
// Shown again, the window takes its layout's sizing back.
class CIconicSizeKeeper : public QObject {
public:
    CIconicSizeKeeper(QWidget& window, QLayout& layout)
        : QObject(&window), m_layout(layout), m_sizing(layout.sizeConstraint())
    {
        setObjectName(kName);
        window.installEventFilter(this);
    }
    static constexpr const char* kName = "tw_iconic_size_keeper";

    void Keep() { m_layout.setSizeConstraint(QLayout::SetNoConstraint); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowStateChange) {
            auto* window = static_cast<QWidget*>(watched);
            m_layout.setSizeConstraint(window->isMinimized() ? QLayout::SetNoConstraint : m_sizing);
        }
        return false;
    }

private:
    QLayout& m_layout;
    QLayout::SizeConstraint m_sizing;
};

void KeepSizeWhileIconic(QWidget& window)
{
    QLayout* layout = window.layout();
    if (layout == nullptr) {
        return;
    }
    auto* keeper = window.findChild<CIconicSizeKeeper*>(CIconicSizeKeeper::kName, Qt::FindDirectChildrenOnly);
    if (keeper == nullptr) {
        keeper = new CIconicSizeKeeper(window, *layout);
    }
    keeper->Keep();
}

} // namespace

void ShowIconic(QWidget& window)
{
    KeepSizeWhileIconic(window);
    window.setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (window.isVisible()) {
        window.showMinimized();
    } else if (SetInitialIconic(window)) {
        window.show();
    } else {
        // Elsewhere the state set before the first show goes with it.
        window.setWindowState((window.windowState() & ~Qt::WindowActive) | Qt::WindowMinimized);
        window.show();
    }
    window.setAttribute(Qt::WA_ShowWithoutActivating, false);
}

namespace {

// Pumps the platform loop from Qt's: the epoll descriptor is readable
// whenever the platform loop has work (level-triggered), so one pump per
// notification keeps it current, and the thread sleeps in Qt's wait while
// neither loop has anything. Nested Qt loops (a modal dialog) keep pumping
// it, as a modal loop keeps dispatching on the platform this stands in for.
// Once the platform loop takes WM_QUIT, it stops pumping and calls quit.
//
// With a pacing pause, the notifier is switched off while pacing: the
// thread then sleeps through the pieces of work that arrive during the
// pause and takes them all with one pump when the pause timer fires. Pacing
// starts only after two quick pumps that each left the loop idle, and ends
// at a pause that finds nothing or a pump that leaves work behind, so a
// flood runs unpaced and a quiet program pays no timer.
class CPlatformLoopNotifier {
public:
    CPlatformLoopNotifier(CEventLoop& loop, std::function<void()> quit, std::chrono::milliseconds pacing)
        : m_notifier(loop.GetFd(), QSocketNotifier::Read), m_loop(loop), m_quitCall(std::move(quit)),
          m_pacing(pacing)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { Pump(); });
        m_pause.setSingleShot(true);
        m_pause.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_pause, &QTimer::timeout, [this] { PauseOver(); });
        t_active = this;
    }
    ~CPlatformLoopNotifier() { t_active = m_outer; }
    CPlatformLoopNotifier(const CPlatformLoopNotifier&) = delete;
    CPlatformLoopNotifier& operator=(const CPlatformLoopNotifier&) = delete;
    bool Quit() const { return m_quit; }

    // The notifier of the innermost run on this thread (null outside one).
    static CPlatformLoopNotifier* Active() { return t_active; }
    // A pump now, when work waits (a pacing pause may be holding it).
    void TakeWaitingWork()
    {
        if (!m_quit && LoopHasWork()) {
            Pump();
        }
    }

private:
    using Clock = std::chrono::steady_clock;

    void Pump()
    {
        if (m_quit) {
            return;
        }
        if (!m_loop.PumpOnce(std::chrono::milliseconds(0))) {
            m_quit = true;
            m_pause.stop();
            m_notifier.setEnabled(false);
            m_quitCall();
            return;
        }
        if (m_pacing.count() <= 0) {
            return;
        }
        const Clock::time_point now = Clock::now();
        const bool quick = now - m_lastPump < m_pacing;
        m_lastPump = now;
        if ((quick || m_pause.isActive()) && !LoopHasWork()) {
            m_notifier.setEnabled(false);
            if (!m_pause.isActive()) {
                m_pause.start(m_pacing);
            }
        }
    }

    void PauseOver()
    {
        if (m_quit) {
            return;
        }
        m_notifier.setEnabled(true);
        if (!LoopHasWork()) {
            return; // the burst is over: back to waking on each notification
        }
        m_pause.start(m_pacing); // pumping again paces again while the work stays light
        Pump();
        if (m_notifier.isEnabled()) {
            m_pause.stop(); // the pump left work behind: unpaced until it is done
        }
    }

    bool LoopHasWork() const
    {
        pollfd ready{m_loop.GetFd(), POLLIN, 0};
        return ::poll(&ready, 1, 0) > 0;
    }

    QSocketNotifier m_notifier;
    QTimer m_pause;
    CEventLoop& m_loop;
    std::function<void()> m_quitCall;
    std::chrono::milliseconds m_pacing;
    Clock::time_point m_lastPump{};
    bool m_quit = false;
    CPlatformLoopNotifier* m_outer = t_active; // the run this one is nested in
    static thread_local CPlatformLoopNotifier* t_active;
};

thread_local CPlatformLoopNotifier* CPlatformLoopNotifier::t_active = nullptr;

} // namespace

void CUiApplication::TakeWaitingWork()
{
    if (CPlatformLoopNotifier* notifier = CPlatformLoopNotifier::Active()) {
        notifier->TakeWaitingWork();
    }
}

int CUiApplication::Run(CEventLoop& loop)
{
    if (!m_app) {
        return loop.Run();
    }
    // Ends every Qt loop of the thread, nested ones included.
    CPlatformLoopNotifier notifier(loop, [&loop] { QCoreApplication::exit(loop.ExitCode()); }, m_pacing);
    const int code = QApplication::exec();
    return notifier.Quit() ? loop.ExitCode() : code;
}

bool CUiApplication::RunFor(CEventLoop& loop, std::chrono::milliseconds time)
{
    if (!m_app) {
        return loop.RunFor(time);
    }
    QEventLoop events;
    CPlatformLoopNotifier notifier(loop, [&events] { events.quit(); }, m_pacing);
    QTimer::singleShot(time, &events, &QEventLoop::quit);
    events.exec();
    return !notifier.Quit();
}

bool CUiApplication::PumpFor(CEventLoop& loop, std::chrono::milliseconds time)
{
    const auto end = std::chrono::steady_clock::now() + time;
    do {
        if (m_app) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (!loop.PumpOnce(std::chrono::milliseconds(m_app ? 1 : 5))) {
            return false;
        }
    } while (std::chrono::steady_clock::now() < end);
    return true;
}

} // namespace tw
