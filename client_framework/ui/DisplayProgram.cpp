#include "client_framework/ui/DisplayProgram.h"

#include "client_framework/KorvexMainFrame.h"
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/SettingsResetNotice.h"
#include "client_framework/ui/KorvexAboutDlg.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "client_framework/ui/ProgramKeys.h"
#include "common/KorvexRegBase.h"
#include "common/WorkspaceRegistry.h"
#include "platform/RegisteredMessage.h"
#include "platform/Registry.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"

#include <QMetaObject>
#include <QTimer>

#include <chrono>

namespace tw {

namespace {

// How long a program that ends waits for its kept settings to be written.
constexpr auto kLastSaveWait = std::chrono::seconds(2);

} // namespace

void ShowSettingsFaultsInBoxes(QWidget& window, CKorvexMainFrame& frame, CProgramLog& log)
{
    SetRegistryFaultHandler([window = &window, frame = &frame, log = &log](RegistryFault fault, const std::string& text) {
        PostSettingsFaultNews(static_cast<int>(fault), text);
        QMetaObject::invokeMethod(
            window,
            [frame, log, fault, text] {
                log->LogInfo("{}", SettingsFaultText(text));
                // A box of the program's own may have said it already.
                const std::string message = TakeSettingsFaultNews(static_cast<int>(fault));
                if (message.empty()) {
                    return;
                }
                // Saves written at last is good news.
                const unsigned icon = fault == RegistryFault::SavesWritten ? mb::kIconInformation : mb::kIconWarning;
                frame->MessageBox(message, frame->BoxCaption(), mb::kOk | icon);
            },
            Qt::QueuedConnection);
    });
}

void ShowAboutBox(CKorvexWinAppEx& app, CKorvexMainFrame& frame, QWidget* parent)
{
    CKorvexAboutDlg box(
        app.AboutTitle(), app.AboutVersionText(), [&frame] { return frame.Links().GetConnectionInfoText(); },
        CKorvexWinAppEx::SupportContactUrl(), [] { return CLoggingReg().GetLogPath(); }, parent);
    box.exec();
}

int RunDisplayProgram(CKorvexWinAppEx& app, const FrameFactory& makeFrame, const std::vector<std::string>& args)
{
    CUiApplication ui;
    // Without a display the windows are drawn offscreen: the program keeps
    // its connections and answers boxes with their defaults.
    std::unique_ptr<CUiApplication> offscreen;
    if (!ui.IsActive()) {
        offscreen = std::make_unique<CUiApplication>(CUiApplication::Mode::Headless);
    }
    CEventLoop loop;
    // Settings that exist but cannot be read are noted here, before the
    // program reads them, and said in a box once the window is up.
    std::string unreadable;
    CheckRegistryReadable(unreadable);
    app.InitInstance();
    std::unique_ptr<CKorvexMainFrame> frame = makeFrame(app);
    int code = 1;
    {
        CKorvexFrameWnd window(*frame);
        window.SetQuitOnClose(true);
        app.SetAboutPresenter([&] { ShowAboutBox(app, *frame, &window); });
        if (window.Create() != 0) {
            app.SetAboutPresenter({});
            return 1;
        }
        AddProgramKeys(window);
        window.ShowAtSavedPlacement();
        app.CommandLine().ParseCommandLine(args);
        frame->ApplyCommandLinePlacement(app.CommandLine());
        // Once the loop runs, so the program's connections go on meanwhile.
        QTimer::singleShot(0, &window, [&] {
            TellSettingsReset(
                [&](const std::string& text) {
                    frame->MessageBox(text, frame->BoxCaption(), mb::kOk | mb::kIconWarning);
                },
                &app.Log());
            // Settings that cannot be read, or a save that failed, are told
            // in a box once each, on this thread whichever thread met them.
            ShowSettingsFaultsInBoxes(window, *frame, app.Log());
        });

        const uint32_t saveWorkspace = RegisterWindowMessage(CWorkspaceRegistry::kSaveMessageName);
        CMessageBroadcastReceiver broadcasts;
        broadcasts.Start(loop);
        loop.SetMessageHandler([&](const sThreadMessage& message) {
            if (saveWorkspace != 0 && message.message == saveWorkspace) {
                frame->OnSaveWorkspace(static_cast<int>(static_cast<intptr_t>(message.wParam)));
            }
        });
        CUiApplication& runner = offscreen ? *offscreen : ui;
        runner.SetPumpPacing(kDisplayPumpPacing);
        code = runner.Run(loop);
        // Settings kept because the store could not take them (another
        // program holds it, a full disk) get a last chance; what is still
        // kept then is lost, and the log says so.
        FinishRegistrySaves(kLastSaveWait);
        SetRegistryFaultHandler({});
        loop.SetMessageHandler({});
        app.SetAboutPresenter({});
    }
    frame.reset();
    return code;
}

} // namespace tw
