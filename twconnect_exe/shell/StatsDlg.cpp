/*
 * Starts the main dialog, serves its message loop and takes it down again. OnInitDialog sets up
 * the timers, the ports and the login, after which each posted message passes through OnMessage to
 * the part that does the work. The status tick drives RefreshStatus, which reads the links and the
 * traffic, moves the shutdown countdown and then publishes the new figures. A login verdict
 * arrives in OnAuthComplete, which opens the rest of the service or reports the failure. The
 * program ends through PostQuitMessage, and DestroyWindow then stops timers and ports before the
 * parts are destroyed.
 */
#include "twconnect_exe/shell/StatsDlg.h"

#include "common/PasswordProtection.h"
#include "common/TextUtil.h"
#include "platform/NamedEvent.h"
#include "twconnect_exe/shell/LoginDlg.h"
#include "twconnect_exe/shell/MessageBox.h"
#include "twconnect_exe/shell/StartupReg.h"
#include "twconnect_exe/shell/TwconnectApp.h"

#include <fmt/format.h>


namespace tw {

// The callbacks capture this and read m_loginDlg and m_tray, which are constructed after the parts
// that receive them. They may therefore run only once construction is over.
CStatsDlg::CStatsDlg(CTwconnectApp& app, CEventLoop& loop)
    : m_app(app), m_loop(loop), m_stats(app, m_links, m_ports),
      m_links(app, PostTo(kMainWindow), m_stats.Texts(), [this] { return IsLoginDialogOpen(); }),
      m_adminRequests(app, PostTo(kMainWindow), PostTo(kLoginWindow), m_stats, [this] { return IsLoginDialogOpen(); }),
      m_ports(app, loop, PostTo(kMainWindow), m_adminRequests, m_links.Level1(), m_links.Level2(),
              [this] { return IsLoginDialogOpen(); }, [this](const std::string& text) { m_tray.ShowOperationAlert(text); })
{
    m_loop.SetMessageHandler([this](const sThreadMessage& message) { OnMessage(message); });
    m_app.SetMainDialog(this);
}

CStatsDlg::~CStatsDlg()
{
    // Goes first, while every part still exists. The handler is removed next because it captures
    // this and the loop outlives the dialog.
    DestroyWindow();
    m_loop.SetMessageHandler({});
    // Cleared only while the application still points to this dialog, so that a different one
    // registered since keeps its place.
    if (m_app.MainDialog() == this) {
        m_app.SetMainDialog(nullptr);
    }
}

int CStatsDlg::DoModal()
{
    OnInitDialog();
    // With a window side attached its RunLoop takes the place of the loop's own Run; either way
    // the returned code is the program's exit code.
    const int code = m_ui != nullptr ? m_ui->RunLoop(m_loop) : m_loop.Run();
    DestroyWindow();
    return code;
}

bool CStatsDlg::OnInitDialog()
{
    {
        // Read once: monitoring switched on while running takes effect at the
        // next start, and the thresholds can only be set while it is off.
        CStartupReg reg;
        m_tray.QueueAlert().Configure(reg.GetDataQueueMonitoring(), reg.GetLightThreshold(), reg.GetHeavyThreshold());
    }
    if (m_ui != nullptr) {
        m_ui->OnInitDialog(*this);
    }
    m_loop.SetTimer(kStatusTimer, std::chrono::milliseconds(1000));
    m_anotherInstanceMessage = RegisterWindowMessage(CTwconnectApp::kInstanceName);
    // A registration that returned 0 skips the receiver's start. Either failure is only logged,
    // and the program runs on without hearing other starts.
    if (m_anotherInstanceMessage == 0 || !m_broadcasts.Start(m_loop)) {
        m_log.LogInformation("Other starts of the program cannot reach this one's window.");
    }
    // The links read as their data arrives; what that gave the clients
    // leaves once per round of the loop, before it waits again.
    m_loop.SetBeforeSleep([this] { m_ports.SendWaiting(); });
    m_ports.ListenOnAdminPort();

    // The object goes on the next status tick once it closed; from then on
    // it counts as closed.
    m_loginDlg = std::make_unique<CLoginDlg>(m_app, m_loop, [] {});
    if (m_ui != nullptr) {
        m_ui->OnLoginDialogCreated(*m_loginDlg);
    }
    // When Create fails no login is begun here, but the client ports below are opened all the
    // same.
    if (m_loginDlg->Create()) {
        m_loginDlg->ConnectIfAutomatic();
        m_loginDlg->AskUserUnlessConnecting();
    }
    m_ports.ListenOnClientPorts();
    return true;
}

void CStatsDlg::DestroyWindow()
{
    // DoModal and the destructor both call this, so the second call must find nothing left to do.
    if (m_destroyed) {
        return;
    }
    m_destroyed = true;
    m_loop.KillTimer(kStatusTimer);
    m_broadcasts.Stop();
    // The hook calls m_ports.SendWaiting, so it is taken out before the ports close.
    m_loop.SetBeforeSleep({});
    m_loop.KillTimer(kSlowTimer);
    m_ports.Close();
    m_loginDlg.reset();
    if (m_ui != nullptr) {
        m_ui->OnDestroyWindow();
    }
}

void CStatsDlg::Post(uint32_t message, uintptr_t wParam, intptr_t target)
{
    m_loop.Post(message, wParam, target);
}

std::function<void(uint32_t, uintptr_t)> CStatsDlg::PostTo(intptr_t target)
{
    // The function returned holds a plain pointer to the dialog, so it must not be called after
    // the dialog is gone.
    return [this, target](uint32_t message, uintptr_t wParam) { Post(message, wParam, target); };
}

void CStatsDlg::PostQuitMessage(int code)
{
    // This only asks the loop to end. The caller runs on, so a refresh that decides to shut down
    // still publishes its figures.
    m_quitPosted = true;
    m_loop.PostQuit(code);
}

void CStatsDlg::OnMessage(const sThreadMessage& message)
{
    // The target is sorted out first because both windows use WM_START_FEED: for the login window
    // it goes to the login dialog, for the main window it starts the feed.
    if (message.lParam == kLoginWindow) {
        if (message.message == WM_START_FEED && IsLoginDialogOpen()) {
            m_loginDlg->OnStartFeed();
        }
        return;
    }
    if (message.message == sLoginPost::StatusUpdateMessage()) {
        // The links are told of an unreachable login server even when no login dialog is open to
        // show the step.
        if (message.wParam == kStatusLoginServerUnreachable) {
            m_links.OnLoginServerUnreachable();
        }
        if (IsLoginDialogOpen()) {
            m_loginDlg->SetStep(static_cast<int>(message.wParam));
        }
        return;
    }
    // The number stays 0 when registration failed, and a message numbered 0 must not then pass for
    // another start.
    if (m_anotherInstanceMessage != 0 && message.message == m_anotherInstanceMessage) {
        OnAnotherInstance();
        return;
    }
    switch (message.message) {
    case WM_TIMER:
        OnTimer(message.wParam);
        break;
    case WM_TIMECHANGE:
        m_links.OnTimeChanged();
        break;
    case WM_COMMAND:
        switch (message.wParam) {
        case ID_EXIT:
            // This refresh passes through ShutDown when no local client is connected. With clients
            // connected it does not, and the quit below ends the program.
            RefreshStatus(true);
            PostQuitMessage(0);
            break;
        case ID_START_FEED:
            m_log.Log(LOG_INFORMATION, LOG_STATUS, "User Clicked Start Feed");
            StartFeed(true);
            break;
        case ID_STOP_FEED:
            m_log.Log(LOG_INFORMATION, LOG_STATUS, "User clicked Stop Feed");
            StopFeed(true);
            break;
        case ID_ACCOUNT_VERIFICATION:
            if (!m_verification.RequestFromMenu(m_app.GetUserLogin(), std::string(m_app.GetLatestProduct().id))) {
                m_log.LogInformation("Account verification is already running.");
            }
            break;
        case ID_AUTOCONNECT: {
            CStartupReg reg;
            reg.SetAutoConnect(!reg.GetAutoConnect());
            break;
        }
        default:
            OnWindowCommand(message.wParam);
            break;
        }
        break;
    case WM_AUTH_COMPLETE:
        OnAuthComplete(static_cast<int>(message.wParam));
        break;
    case WM_FEED_NOT_AUTHORIZED:
        OnFeedNotAuthorized(message.wParam != 0);
        break;
    case WM_STOP_FEED:
        StopFeed(message.wParam != 0);
        break;
    case WM_START_FEED:
        StartFeed(message.wParam != 0);
        break;
    case WM_START_SLOW_TIMER:
        m_loop.SetTimer(kSlowTimer, std::chrono::milliseconds(5000));
        break;
    case WM_CLIENTSTATS_CHANGED:
        // 1 subscribes, any other value unsubscribes.
        m_stats.OnClientStatsChanged(message.wParam == 1);
        break;
    default:
        break;
    }
}

void CStatsDlg::OnTimer(uintptr_t id)
{
    if (id != kStatusTimer) {
        return;
    }
    RefreshStatus(false);
    m_ports.PurgeClosedClients();
    if (m_loginDlg && !m_loginDlg->IsOpen()) {
        m_loginDlg.reset();
    }
    if (IsLoginDialogOpen()) {
        m_loginDlg->TakeHandedOverPassword();
    }
    // Asked on every tick because a Level 2 client may connect at any time, long after the login.
    m_links.ConnectLevel2IfWanted(m_ports.Level2Clients().GetClientCount() > 0);
}

void CStatsDlg::OnAnotherInstance()
{
    ShowMainWindow(true);
}

void CStatsDlg::OnFeedNotAuthorized(bool notAuthorized)
{
    // The feed is stopped before the box goes up, and the quit with code -1 is posted only after
    // it.
    StopFeed(true);
    if (notAuthorized) {
        ShowMessageBox(m_log, fmt::format("The user id {} is not authorized for this action.", m_app.GetUserLogin()),
                       MB_ICONWARNING);
    } else {
        m_links.StopForSecondLogin();
        ShowMessageBox(m_log,
                       "TWConnect has been disconnected from the server.  Please make sure you are logging in only once.",
                       MB_ICONWARNING);
    }
    PostQuitMessage(-1);
}

// ---- login verdict ----

bool CStatsDlg::IsLoginDialogOpen() const
{
    // Both tests are needed: a closed dialog's object stays in m_loginDlg until the next status
    // tick removes it.
    return m_loginDlg && m_loginDlg->IsOpen();
}

void CStatsDlg::OnAuthComplete(int code)
{
    m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Authentication Complete - Debug value = {}", code);
    // Code 1 and codes from 4 up are successes. So 4 logs in, while 0, 2, 3 and negative codes go
    // on to the failure handling below.
    const bool success = code == 1 || code > 3;
    if (success) {
        m_app.FirstLoginPending = false;
        if (IsLoginDialogOpen()) {
            m_loginDlg->OnOK();
        }
        if (m_ui != nullptr) {
            m_ui->OnLoggedIn();
        }
        m_tray.ShowVersionNotice([this] { return m_app.GetCurrentTidewellVersion(); });
        m_verification.RequestAutomatic(m_app.GetUserLogin(), std::string(m_app.GetLatestProduct().id));
        m_links.OnLoggedIn();
        m_ports.ListenOnLookupPort();
        m_links.ConnectLevel2IfWanted(m_ports.Level2Clients().GetClientCount() > 0);
        m_stats.SetAuthorizations(m_app.GetAuthorizationCodes());
        m_stats.Texts().maximumSymbols = fmt::format("{}", m_app.GetSymbolLimit());
        CNamedEvent startupEvent;
        // Set is tried only if the event could be opened. A failure changes nothing but the log
        // line, and the login stands.
        if (startupEvent.Open("TidewellStartupEvent") && startupEvent.Set()) {
            m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "SetTidewellStartupEvent.");
        } else {
            m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Login Initiated without TW32.dll");
        }
        return;
    }
    const sAuthenticationResult result = m_app.GetAuthenticationResult();
    // Code and text must both match, so an incomplete login with another text is reported like
    // other failures.
    if (code == kLoginIncomplete && std::string_view(result.text) == kUnreadablePasswordText) {
        OnSavedPasswordUnreadable();
        return;
    }
    const std::string text = fmt::format("{} : {}", result.text, code);
    m_log.LogText(LOG_CONNECTIVITY, LOG_STATUS, text);
    // An open login dialog shows the error and keeps the program running; code 3 also disables its
    // Connect. Without the dialog only code 2 ends the program, and other failures are just
    // logged.
    if (IsLoginDialogOpen()) {
        m_loginDlg->ShowError(text);
        if (code == 3) {
            m_loginDlg->DisableConnect();
        }
        return;
    }
    if (code == 2) {
        // The message dialog's modal loop keeps delivering messages, so a second fatal verdict can
        // arrive while the first is still on show.
        if (m_links.StoppedForFatalLogin()) {
            return; // the dialog already up ends the program
        }
        // The self-closing message dialog: shown (without a display: logged)
        // and closed, then the program ends. Its modal loop goes on serving
        // the ports, so the links are told to stop trying (and failing)
        // again meanwhile.
        m_links.StopForFatalLogin();
        if (m_ui != nullptr) {
            m_ui->ShowMessageDialog(text);
        } else {
            ShowMessageBox(m_log, text, MB_OK);
        }
        PostQuitMessage(0);
    }
}

void CStatsDlg::OnSavedPasswordUnreadable()
{
    m_app.DropUnreadableSavedPassword(CStartupReg().GetPassword());
    if (IsLoginDialogOpen()) {
        m_loginDlg->OnSavedPasswordUnreadable();
        return;
    }
    // Logged in before: the links keep trying, and the login that needs
    // the password waits for "S,SET PASSWORD" or a new start with one.
    ShowMessageBox(m_log, std::string(kUnreadablePasswordText) + ".", MB_OK | MB_ICONWARNING);
}

// ---- status refresh ----

void CStatsDlg::RefreshStatus(bool exiting)
{
    // One time is taken for the whole refresh, so the links, the watchdog and the traffic rates
    // all work from the same instant.
    const COleDateTime now = COleDateTime::GetCurrentTime();
    m_stats.ReadLinks(now);
    m_links.CheckReconnection(now);
    double largestQueueKB = 0;
    const int connections = m_stats.ReadTraffic(now, largestQueueKB);
    m_tray.CheckQueueAlert(largestQueueKB);
    // Must come before Publish: the countdown reads the previous client count from the
    // clientsConnected text, which Publish then replaces.
    RunShutdownCountdowns(connections, exiting);
    m_stats.Publish(connections);
    if (m_ui != nullptr) {
        m_ui->OnStatusRefreshed();
    }
}

void CStatsDlg::RunShutdownCountdowns(int connections, bool exiting)
{
    // Comparing the last published count with the new one tells a client that just left (2, then
    // 0) from a tick that had none before either (0, then 0).
    const int previous = AtoiText(m_stats.Texts().clientsConnected);
    if (connections > 0) {
        if (m_countdown >= 0) {
            m_countdown = -1;
            m_log.Log(LOG_INFORMATION, LOG_STATUS, "ABORTING SHUTDOWN PROCESS");
        }
        return;
    }
    // The last client left since the previous tick. With a setting of 3 this tick stores 3, the
    // next two count 2 and 1, and the third reaches 0 and shuts down.
    if (previous > 0) {
        m_countdown = m_app.GetDelaySetting("LastClientShutdown");
        m_log.Log(LOG_INFORMATION, LOG_STATUS, "LAST CLIENT DISCONNECTED.  SHUTTING DOWN IN {} SEC.", m_countdown);
    } else if (previous == 0 && m_countdown < 0) {
        // No countdown starts while the login dialog is open; it begins on the first tick after
        // the dialog closed.
        if (!IsLoginDialogOpen()) {
            m_countdown = m_app.GetDelaySetting("NoClientStartup");
            m_log.Log(LOG_INFORMATION, LOG_STATUS, "NO CLIENTS CONNECTED SINCE STARTUP.  SHUTTING DOWN IN {} SEC.",
                      m_countdown);
        }
    } else if (previous == 0) {
        // A setting of 0 gives -1 here, which is not above 0, so the program shuts down one tick
        // after the countdown was set.
        --m_countdown;
        if (m_countdown > 0) {
            m_log.Log(LOG_INFORMATION, LOG_STATUS, "SHUTTING DOWN IN {} SEC.", m_countdown);
        } else {
            ShutDown();
            // Leaves here so that an exit on the same tick does not run ShutDown a second time.
            return;
        }
    }
    // The user's exit does not wait for the countdown, but it gets this far only with no client
    // connected.
    if (exiting) {
        ShutDown();
    }
}

void CStatsDlg::ShutDown()
{
    m_log.Log(LOG_INFORMATION, LOG_STATUS, "SHUTTING DOWN.");
    // The report goes out before the quit, while the ports are still open; DestroyWindow closes
    // them once the loop has ended.
    m_stats.SendUsageReport();
    PostQuitMessage(0);
}

} // namespace tw
