// The run of the connection manager: start-up, the main dialog's loop and
// the shut-down (the rest of CTwconnectApp is in TwconnectApp.cpp).
#include "twconnect_exe/shell/TwconnectApp.h"

#include "platform/EventLoop.h"
#include "platform/NamedEvent.h"
#include "platform/NamedMutex.h"
#include "platform/RegisteredMessage.h"
#include "platform/Registry.h"
#include "common/TextUtil.h"
#include "twconnect_exe/client_services/AdminTWCSocket.h"
#include "twconnect_exe/shell/CommandLine.h"
#include "twconnect_exe/shell/LogSetup.h"
#include "twconnect_exe/shell/LoginThread.h"
#include "twconnect_exe/shell/MessageBox.h"
#include "common/PasswordProtection.h"
#include "twconnect_exe/core/ProgramVersion.h"
#include "twconnect_exe/shell/StartupReg.h"
#include "twconnect_exe/shell/StatsDlg.h"
#include "twconnect_exe/shell/StatsDlgUi.h"

#include <openssl/crypto.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <thread>

namespace tw {

namespace {

// Signals that end the program turn into the main dialog's "Exit", handled
// on the UI thread like the menu command. A thread of its own waits for
// them (the signals are blocked everywhere else).
class CExitSignals {
public:
    explicit CExitSignals(CStatsDlg& dialog)
    {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGTERM);
        sigaddset(&m_set, SIGINT);
        sigaddset(&m_set, SIGHUP);
        sigaddset(&m_set, SIGUSR2); // ends the waiting thread
        m_thread = std::thread([this, &dialog] {
            int signal = 0;
            while (sigwait(&m_set, &signal) == 0) {
                if (signal == SIGUSR2) {
                    return;
                }
                dialog.Post(CStatsDlg::WM_COMMAND, CStatsDlg::ID_EXIT);
            }
        });
    }
    ~CExitSignals()
    {
        pthread_kill(m_thread.native_handle(), SIGUSR2);
        m_thread.join();
    }
    CExitSignals(const CExitSignals&) = delete;
    CExitSignals& operator=(const CExitSignals&) = delete;

    // Before any other thread exists, so every thread inherits the mask.
    static void Block()
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGHUP);
        sigaddset(&set, SIGUSR2);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        std::signal(SIGPIPE, SIG_IGN);
    }

private:
    sigset_t m_set{};
    std::thread m_thread;
};

// The saved login and password go unless the user chose to keep them.
void ClearSavedCredentialsUnlessKept()
{
    // All of the saved login goes, or none of it.
    WriteSettingsToldByStore([&] {
        CStartupReg reg;
        if (reg.GetSaveLoginPassword()) {
            return true;
        }
        reg.SetPassword({});
        reg.SetLogin("");
        reg.SetAutoConnect(false);
        return true;
    });
}

} // namespace

int CTwconnectApp::Run(int argc, char** argv)
{
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    const std::string commandLine = JoinCommandLine(argc, argv);
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);

    if (HandleHelpOption(commandLine)) {
        return 0;
    }
    if (!CheckOptions(commandLine)) {
        return 2;
    }
    // The ports, the login and every other setting are in the store: a
    // start on defaults would serve on ports the programs were never told of
    // (and a second start would hand its options to the wrong port).
    if (std::string why; !CheckRegistryReadable(why)) {
        return RefuseUnreadableSettings(why);
    }
    ReadPasswordFromStdin(commandLine);
    if (HandleDeprecatedPassword(commandLine, args)) {
        return 0;
    }

    CNamedMutex instance;
    IsForwarder = instance.Create(kInstanceName) == CNamedMutex::Result::AlreadyExists;
    FirstLoginPending = true;
    if (IsForwarder) {
        // The running instance gets the options; this start ends. Logging
        // is not set up here, so nothing of this start is logged.
        CAdminTWCSocket forwarder;
        forwarder.ForwardCommandLine(commandLine, GetPort("Admin"));
        const bool refused = !forwarder.ForeignListener().empty();
        if (refused) {
            // The options went nowhere: the one who started this is told.
            std::fprintf(stderr, "twconnect: %s: nothing is sent to it.\n", forwarder.ForeignListener().c_str());
        }
        // A start that names no product is a person's, not a display
        // program's: they want the running program's window, which may be
        // minimised with no tray icon to open it from.
        const uint32_t anotherStart = RegisterWindowMessage(kInstanceName);
        if (anotherStart != 0 && ParseCommandLine(commandLine).product.empty()) {
            BroadcastMessage(anotherStart, 0, 0);
        }
        return refused ? 3 : 0;
    }

    // From here on the ending signals are taken by the main dialog's loop.
    CExitSignals::Block();
    OpenLog(m_log);
    m_log.LogInformation("Current Tidewell Version,{}", kProgramVersion);
    LogDependencyVersions(m_log);

    CNamedEvent startupEvent;
    if (startupEvent.Open("TidewellStartupEvent")) {
        m_log.LogInformation("Tidewell launched with TW32.dll");
    }
    int exitCode = 0;
    CNamedEvent authEvent;
    if (!authEvent.Create("TidewellAuthEvent")) {
        m_log.LogInformation("Error initializing Authentication Thread: {}", authEvent.LastError());
        m_log.LogInformation("TWConnect Exit");
        return 1;
    }

    CEventLoop loop;
    // Made after the signal mask is set, so threads it starts inherit it.
    std::unique_ptr<IStatsDlgUi> ui = m_uiFactory ? m_uiFactory() : nullptr;
    // A setting that cannot be saved (a full disk) is said in the window and
    // the log, once, from whichever thread met it.
    SetRegistryFaultHandler([this](RegistryFault, const std::string& text) {
        ShowMessageBox(m_log, "TWConnect: " + text + ".", MB_OK | MB_ICONWARNING);
    });
    {
        auto dialog = std::make_unique<CStatsDlg>(*this, loop);
        dialog->SetUi(ui.get());
        // What the login thread reports goes to the main dialog while it exists.
        auto target = std::make_shared<std::atomic<CStatsDlg*>>(dialog.get());
        auto loginThread = std::make_unique<CLoginThread>([target](const sLoginPost& post) {
            if (CStatsDlg* d = target->load()) {
                d->Post(post.message, post.wParam, static_cast<intptr_t>(post.window));
            }
        });
        bool ready = false;
        if (loginThread->CreateThread(true)) {
            CLoginThread* thread = loginThread.get();
            SetLoginThread(&thread->Logic(), [thread](uint32_t message, uintptr_t wParam) {
                thread->PostThreadMessage(message, wParam, 0);
            });
            thread->ResumeThread();
            for (int i = 0; i < kAuthWaits && !ready; ++i) {
                const CNamedEvent::WaitResult result = authEvent.Wait(kAuthWait);
                ready = result == CNamedEvent::WaitResult::Signalled;
                if (!ready) {
                    m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Waiting for authentication threads. Result:{:#0X} Code:{}.",
                              result == CNamedEvent::WaitResult::Timeout ? 0x102 : 0xFFFFFFFF, authEvent.LastError());
                }
            }
        }
        authEvent.Close();
        if (!ready) {
            m_log.Log(LOG_CONNECTIVITY, LOG_STATUS,
                      "Unknown error {:#0X} during authentication/authorization thread initialization. Code:{}.", 0x102,
                      authEvent.LastError());
            exitCode = 1;
        } else {
            LoadSavedCredentials();
            m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Processing Command Line");
            ProcessCommandLine(commandLine);
            m_log.LogInformation("Initializating Connection Manager.");
            StartTime = COleDateTime::GetCurrentTime();
            // Once the window's loop runs, so the ports are served while the
            // box waits for the user.
            loop.SetTimer(sStatsDlgIds::kResetNoticeTimer, std::chrono::milliseconds(1), [this, &loop](uintptr_t id) {
                loop.KillTimer(id);
                TellSettingsReset();
            });
            {
                CExitSignals signals(*dialog);
                exitCode = dialog->DoModal();
            }
            ClearSavedCredentialsUnlessKept();
            CStartupReg().SetSubmitAnonymousStats(ReportAnonymously);
        }

        // The login thread gets a bounded time to end; one that hangs is
        // left behind (the process ends without it).
        SetLoginThread(nullptr, {});
        loginThread->PostThreadMessage(WM_QUIT, 0, 0);
        if (!loginThread->Join(kLoginThreadQuitWait)) {
            m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Login thread did not end within {} ms.",
                      kLoginThreadQuitWait.count());
            (void)loginThread.release();
        }
        target->store(nullptr);
        dialog.reset();
    }
    ClearSavedCredentialsUnlessKept();
    // Settings kept because the store could not take them get a last
    // chance; what is still kept then is lost, and the log says so.
    FinishRegistrySaves(std::chrono::seconds(2));
    SetRegistryFaultHandler({});
    m_log.LogInformation("TWConnect Exit");
    return exitCode;
}

bool CTwconnectApp::TellSettingsReset()
{
    const std::vector<std::string> movedTo = TakeRegistryResetsMadeHere();
    if (movedTo.empty()) {
        return false;
    }
    for (const std::string& path : movedTo) {
        m_log.LogInformation("Settings were reset: the damaged settings file was kept as {}", path);
    }
    ShowMessageBox(m_log, "TWConnect: " + RegistryResetNoticeText(movedTo), MB_OK | MB_ICONWARNING);
    return true;
}

int CTwconnectApp::RefuseUnreadableSettings(const std::string& why)
{
    OpenLog(m_log);
    std::unique_ptr<IStatsDlgUi> ui = m_uiFactory ? m_uiFactory() : nullptr;
    ShowMessageBox(m_log, "TWConnect cannot start: " + why + ".", MB_OK | MB_ICONWARNING);
    m_log.LogInformation("TWConnect Exit");
    return 1;
}

void CTwconnectApp::LoadSavedCredentials()
{
    CStartupReg reg;
    std::string login = reg.GetLogin();
    m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Getting login from registry: {}", login);
    std::vector<uint8_t> password = reg.GetPassword();
    m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Getting Password from registry: ({} bytes encrypted)", password.size());
    SetUserLogin(login);
    // A saved password that cannot be read back (the home was copied or
    // restored without its data-protection key) is no saved password: it
    // is removed and the user asked for it, rather than a login that sends
    // nothing and waits. The user's choices to save it and to connect stay,
    // for the password they type next.
    SavedPasswordUnreadable = !password.empty() && DropUnreadableSavedPassword(password);
    if (!password.empty() && !SavedPasswordUnreadable) {
        SaveProtectedPassword(password);
    }
    WipeString(login);

    const bool valid = HasValidCredentials();
    m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "HasValidCredentials returned: {}", valid);
    if (SavedPasswordUnreadable) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Registry flags - SaveLoginPassword: {}, AutoConnect: {}",
                  reg.GetSaveLoginPassword(), reg.GetAutoConnect());
    } else if (valid) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Registry flags - SaveLoginPassword: {}, AutoConnect: {}",
                  reg.GetSaveLoginPassword(), reg.GetAutoConnect());
    } else {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS,
                  "Either login or password not saved.  Clearing autoconnect and saveinfo flags");
        reg.SetSaveLoginPassword(0);
        reg.SetAutoConnect(false);
    }

    const std::string today = CStartupReg::RunCountDay();
    const std::string runCount = reg.GetRunCount();
    StartsToday = 1;
    if (runCount.size() >= 8 && runCount.compare(0, 8, today) == 0) {
        StartsToday = AtoiText(std::string_view(runCount).substr(8)) + 1;
    }
    reg.SetRunCount(StartsToday);

    const uint16_t loginPort = reg.GetLoginPort();
    if (loginPort != 0 && m_loginThread != nullptr) {
        m_loginThread->SetLoginHost(GetLoginHost());
        m_loginThread->SetLoginPort(loginPort);
    }
    ReportAnonymously = reg.GetSubmitAnonymousStats();
    WipeBlock(password);
}

} // namespace tw
