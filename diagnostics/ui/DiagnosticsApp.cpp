/*
 * Starts Diagnostics, or hands over to a copy that already holds the named mutex. The same name is
 * registered as a window message, so a second start can broadcast it and leave with code 0, while
 * the first start listens for it on its own event loop. Window, receiver and timer are all tied to
 * that loop before it runs, and closing the dialog posts the quit that ends it.
 */
#include "diagnostics/ui/DiagnosticsApp.h"

#include "client_framework/SettingsResetNotice.h"
#include "diagnostics/engine/DiagnosticsConstants.h"
#include "diagnostics/ui/DiagnosticsDlg.h"
#include "platform/EventLoop.h"
#include "platform/NamedMutex.h"
#include "platform/RegisteredMessage.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"

#include <chrono>
#include <memory>

namespace tw::diagnostics {

int CTWDiagnosticsApp::Run(const std::vector<std::string>& args)
{
    const uint32_t raiseMessage = RegisterWindowMessage(kInstanceName);
    CNamedMutex instance;
    if (instance.Create(std::string(kInstanceName)) == CNamedMutex::Result::AlreadyExists) {
        if (raiseMessage != 0) {
            BroadcastMessage(raiseMessage, 0, 0);
        }
        return 0;
    }

    // The normal application object is tried first; the headless one is made only when it is not
    // active. One of them must exist before the dialog, because Qt widgets need an application.
    CUiApplication ui;
    std::unique_ptr<CUiApplication> offscreen;
    if (!ui.IsActive()) {
        offscreen = std::make_unique<CUiApplication>(CUiApplication::Mode::Headless);
    }
    CEventLoop loop;
    m_commandLine.ParseCommandLine(args);

    CTWDiagnosticsDlg dialog;
    dialog.SetOnClose([&loop] { loop.PostQuit(0); });
    CMessageBroadcastReceiver broadcasts;
    broadcasts.Start(loop);
    loop.SetMessageHandler([&](const sThreadMessage& message) {
        if (raiseMessage != 0 && message.message == raiseMessage) {
            dialog.BringToFront();
        }
    });
    dialog.Create();
    // A damaged settings store replaced at this start is said once the
    // window's loop runs, unless another program already said it.
    constexpr uintptr_t kResetNoticeTimer = 1;
    loop.SetTimer(kResetNoticeTimer, std::chrono::milliseconds(1), [&loop](uintptr_t id) {
        // Killing the timer first makes this a single shot, so the notice is not asked for again.
        loop.KillTimer(id);
        TellSettingsReset(
            [](const std::string& text) { UiMessageBox(text, "Diagnostics", mb::kOk | mb::kIconWarning); }, nullptr);
    });
    const int code = (offscreen ? *offscreen : ui).Run(loop);
    // The handler refers to the dialog and other locals of this function, so it is taken off the
    // loop before they are destroyed.
    loop.SetMessageHandler({});
    return code;
}

} // namespace tw::diagnostics
