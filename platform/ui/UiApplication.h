// CUiApplication: the process's Qt application, made only when windows can
// be seen. It decides once, at construction, whether this process has a
// face: a display (DISPLAY or WAYLAND_DISPLAY set, or QT_QPA_PLATFORM naming
// a platform that shows something), or a caller that asks for the offscreen
// platform explicitly (tests and screenshots). Without one, no Qt object is
// made and every UI stand-in falls back to logging.
//
// Run() is the thread's main loop: with Qt it runs Qt's loop and pumps the
// platform CEventLoop from it (one socket notifier on the loop's epoll
// descriptor), so sockets, timers and posted messages behave exactly as in
// a display-less run; without Qt it is CEventLoop::Run. Either way it ends
// when the platform loop takes WM_QUIT and returns its exit code.
//
// Its windows carry the program's file name as their class (WM_CLASS), the
// name a desktop entry's StartupWMClass gives.
//
// One object per process, on the thread that runs the UI; it must outlive
// every window. Closing the last window does not end the program.
#pragma once

#include "platform/EventLoop.h"

#include <memory>
#include <string>

class QApplication;
class QWidget;

namespace tw {

class CUiApplication {
public:
    enum class Mode {
        Auto,      // windows when a display is there
        Offscreen, // always windows, drawn offscreen (tests, screenshots)
        Headless,  // windows drawn offscreen for a program run without a
                   // display: nobody can answer a box, so boxes take their
                   // default answer at once
    };

    explicit CUiApplication(Mode mode = Mode::Auto);
    ~CUiApplication();
    CUiApplication(const CUiApplication&) = delete;
    CUiApplication& operator=(const CUiApplication&) = delete;

    // True when the environment offers a display a person can see.
    static bool DisplayAvailable();
    // True when some CUiApplication of this process made Qt's application.
    static bool Active();
    // True when the process's Qt application was made Headless.
    static bool Headless();

    bool IsActive() const { return m_app != nullptr; }

    // Work that arrives a little at a time (a line every few milliseconds)
    // is taken in batches at most once per pause instead of waking the
    // thread for each piece: once two pumps in a row come less than a pause
    // apart and left nothing behind, the platform loop is next pumped when
    // the pause is over, and so on while each pause finds work. A pump that
    // leaves work behind (a flood) is followed at once, as without pacing.
    // Zero, the default, pumps at every notification. Set before Run.
    void SetPumpPacing(std::chrono::milliseconds pause) { m_pacing = pause; }
    // Takes in at once the platform loop's work that waits for the pacing
    // pause (lines a socket holds), on the thread running Run or RunFor: a
    // window about to show what came in calls it first, so that its refresh
    // shows the lines that arrived up to now, not only up to the last pump.
    // Nothing happens outside those runs or when no work waits.
    static void TakeWaitingWork();

    // Runs until the platform loop takes WM_QUIT; returns its exit code.
    int Run(CEventLoop& loop);
    // Runs as Run does, waiting for the events of both loops rather than
    // polling them, for the given time (a benchmark timing the program as it
    // runs). False once WM_QUIT was taken.
    bool RunFor(CEventLoop& loop, std::chrono::milliseconds time);
    // Delivers what is pending in both loops, for at most the given time
    // (tests drive the UI with it). False once WM_QUIT was taken.
    bool PumpFor(CEventLoop& loop, std::chrono::milliseconds time);

private:
    // The program's own file name: Qt names the windows' class (WM_CLASS)
    // after it, which desktops match to the program's menu entry
    // (StartupWMClass), so each program is told apart from the others.
    int m_argc = 1;
    std::string m_arg0;
    char* m_argv[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> m_app;
    std::chrono::milliseconds m_pacing{0};
};

// Shows a top-level window minimised from its first map on, without taking
// the focus: a window manager that maps first and then minimises would put
// it over the user's windows for a moment, or leave it there. A window
// already shown is minimised.
void ShowIconic(QWidget& window);

} // namespace tw
