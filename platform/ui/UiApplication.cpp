#include "platform/ui/UiApplication.h"

#include <QApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>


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
    m_app = std::make_unique<QApplication>(m_argc, m_argv);
    // The program lives in the tray: hiding or closing a window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);
}

CUiApplication::~CUiApplication() = default;

namespace {

// Pumps the platform loop from Qt's: the epoll descriptor is readable
// whenever the platform loop has work (level-triggered), so one pump per
// notification keeps it current, and the thread sleeps in Qt's wait while
// neither loop has anything. Nested Qt loops (a modal dialog) keep pumping
// it, as a modal loop keeps dispatching on the platform this stands in for.
// Once the platform loop takes WM_QUIT, it stops pumping and calls quit.
class CPlatformLoopNotifier {
public:
    CPlatformLoopNotifier(CEventLoop& loop, std::function<void()> quit)
        : m_notifier(loop.GetFd(), QSocketNotifier::Read)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, [this, &loop, quit = std::move(quit)] {
            if (m_quit) {
                return;
            }
            if (!loop.PumpOnce(std::chrono::milliseconds(0))) {
                m_quit = true;
                m_notifier.setEnabled(false);
                quit();
            }
        });
    }
    bool Quit() const { return m_quit; }

private:
    QSocketNotifier m_notifier;
    bool m_quit = false;
};

} // namespace

int CUiApplication::Run(CEventLoop& loop)
{
    if (!m_app) {
        return loop.Run();
    }
    // Ends every Qt loop of the thread, nested ones included.
    CPlatformLoopNotifier notifier(loop, [&loop] { QCoreApplication::exit(loop.ExitCode()); });
    const int code = QApplication::exec();
    return notifier.Quit() ? loop.ExitCode() : code;
}

bool CUiApplication::RunFor(CEventLoop& loop, std::chrono::milliseconds time)
{
    if (!m_app) {
        return loop.RunFor(time);
    }
    QEventLoop events;
    CPlatformLoopNotifier notifier(loop, [&events] { events.quit(); });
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
