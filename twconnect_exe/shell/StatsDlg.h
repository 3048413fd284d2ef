// CStatsDlg: the connection manager's main dialog and connection
// controller. Its message loop (the UI thread's CEventLoop, run by DoModal)
// is the program's main loop. It owns, for the program's life, the Admin
// listener, the Lookup listener (after the first login), both vendor quote
// links and the login dialog; it starts and stops the feed, reacts to the
// login thread's verdict, runs the reconnection watchdog, refreshes its
// status texts and sends the "S,STATS," line to every Admin client once a
// second (and to a new one at once), and ends the program when no local
// client uses it.
//
// The window side (the status window, the tray icon and its balloons, the
// login window, the thresholds and message dialogs) is an IStatsDlgUi
// attached before DoModal; this class is its model. With no display none is
// attached and the window is never shown: its status texts are what the
// "S,STATS," line carries, message boxes and balloons are logged and
// written to standard error.
//
// Messages reach it as posts to the UI thread's loop: Post(message, wParam,
// target), target kMainWindow or kLoginWindow (the login dialog's
// messages). Every method runs on the UI thread, except Post. The
// application object and the loop must outlive the dialog.
//
// The Level1 and Level2 ports: the dialog owns each port's client manager
// (the only observer of its quote link: CClientManager of the level 1 link,
// CClientManagerDepth of the level 2 link) and listener, flushes the clients
// on every tick and purges closed ones once a second. The level 2 link is
// connected once a Level2 client is there (checked after login and once a
// second).
//
// The Derivative port: a CClientAsyncSocket listener hands every connection
// to its own streaming-bars thread; DestroyWindow closes the listener and
// waits for those threads to end.
#pragma once

#include "common/LogMux.h"
#include "platform/EventLoop.h"
#include "platform/OleDateTime.h"
#include "platform/ProgramLauncher.h"
#include "platform/RegisteredMessage.h"
#include "twconnect_exe/client_services/AdminHost.h"
#include "common/TWLStreamSocket.h"
#include "twconnect_exe/client_services/AdminServerListenSocket.h"
#include "twconnect_exe/client_services/ClientManager.h"
#include "twconnect_exe/client_services/ClientManagerDepth.h"
#include "twconnect_exe/core/QuoteServer.h"
#include "twconnect_exe/shell/AccountVerification.h"
#include "common/ClientAsyncSocket.h"
#include "twconnect_exe/shell/DataQueueAlert.h"
#include "twconnect_exe/shell/StatsDlgUi.h"

#include <functional>
#include <memory>
#include <string>

namespace tw {

class CLoginDlg;
class CLookupServerListenSocket;
class CTwconnectApp;

class CStatsDlg : public IAdminHost {
public:
    // Post targets (lParam of the posted message).
    static constexpr intptr_t kMainWindow = 1;
    static constexpr intptr_t kLoginWindow = 2;

    // Timers.
    static constexpr uintptr_t kStatusTimer = 122; // 1000 ms: status refresh
    static constexpr uintptr_t kSlowTimer = 125;   // 5000 ms, started by message 1038

    // Messages of the main window.
    static constexpr uint32_t WM_COMMAND = 0x0111;
    static constexpr uint32_t WM_TIMECHANGE = 0x001E;
    static constexpr uint32_t WM_START_SLOW_TIMER = 1038;
    static constexpr uintptr_t ID_START_FEED = 32771;
    static constexpr uintptr_t ID_STOP_FEED = 32772;
    static constexpr uintptr_t ID_EXIT = 32774;
    static constexpr uintptr_t ID_AUTOCONNECT = 32812;
    static constexpr uintptr_t ID_DONE = 1000;
    static constexpr uintptr_t ID_FEED_STATS = 32773;
    static constexpr uintptr_t ID_STATS_WITH_LOGIN = 32790;
    static constexpr uintptr_t ID_STATS_ANONYMOUS = 32791;
    static constexpr uintptr_t ID_DATA_QUEUE_MONITORING = 32813;
    // Tray pictures and the callback message of an operation alert's balloon.
    static constexpr uint32_t kNormalIcon = CDataQueueAlert::kNormalIcon;
    static constexpr uint32_t kOperationAlertIcon = CDataQueueAlert::kHeavyIcon;
    static constexpr uint32_t kOperationAlertBalloon = 32872;
    static constexpr uintptr_t ID_ACCOUNT_VERIFICATION = 32792;
    static constexpr uintptr_t ID_LAUNCH_DIAGNOSTICS = 32787;
    static constexpr uintptr_t ID_OPEN_INSTALL_FOLDER = 32788;
    static constexpr uintptr_t ID_OPEN_LOG_FOLDER = 32798;
    static constexpr uintptr_t ID_SAVE_WORKSPACE = 32808;
    static constexpr uintptr_t ID_HOMEPAGE = 32824;
    static constexpr uintptr_t ID_DOWNLOADS = 32825;
    static constexpr uintptr_t ID_CONTACT_US = 32826;
    static constexpr uint32_t kVersionNoticeBalloon = 32868;

    static constexpr int kLoginTimeLimitSeconds = 15;
    static constexpr int kConnectTimeLimitSeconds = 15;

    // The status texts: what the window shows and "S,STATS," carries.
    struct sStatusTexts {
        std::string attemptedReconnections = "0";
        std::string clientsConnected = "0";
        std::string marketTime;
        std::string numberOfSymbols;
        std::string reconnections = "-1";
        std::string startTime;
        std::string status = "Not Connected";
        std::string secondsSinceUpdate = "0";
        std::string ip;
        std::string port;
        std::string maximumSymbols = "0";
        std::string version = "0";
        std::string loginId = "0";
        std::string internetAverage = "0";
        std::string internetRate = "0";
        std::string internetTotal = "0";
        std::string localAverage = "0";
        std::string localRate = "0";
        std::string localTotal = "0";
    };

    CStatsDlg(CTwconnectApp& app, CEventLoop& loop);
    ~CStatsDlg() override;
    CStatsDlg(const CStatsDlg&) = delete;
    CStatsDlg& operator=(const CStatsDlg&) = delete;

    // Initialises, runs the loop until the program is to end, then
    // destroys the window. Returns the exit code of the quit.
    int DoModal();
    bool OnInitDialog();
    void DestroyWindow();

    // Any thread.
    void Post(uint32_t message, uintptr_t wParam = 0, intptr_t target = kMainWindow);
    // The message map.
    void OnMessage(const sThreadMessage& message);
    void OnTimer(uintptr_t id);
    // Sends what the clients of every port have waiting (once per loop round).
    void FlushClients();

    // Another start of the program happened (the registered message of the
    // single-instance name): shows the window and brings it to the front.
    void OnAnotherInstance();
    void StartFeed(bool user);
    void StopFeed(bool user);
    void OnAuthComplete(int code);
    void OnFeedNotAuthorized(bool notAuthorized);
    // The watchdog, once a second with the current time.
    void CheckReconnection(COleDateTime now);
    void RefreshStatus(bool exiting);
    std::string FormatStatsLine() const;
    // The level 1 link's status: exactly "Connected" or "Not Connected".
    std::string GetStatusText() const;
    void CountReconnectionAttempt();
    void CountReconnection();

    // The window side; null (the default) runs without one.
    void SetUi(IStatsDlgUi* ui) { m_ui = ui; }
    IStatsDlgUi* Ui() const { return m_ui; }
    const std::vector<std::string>& Authorizations() const { return m_authorizations; }
    bool DataQueueMonitoring() const { return m_dataQueueMonitoring; }
    uint32_t DataQueueState() const { return m_queueAlert.State(); }
    bool ShownOnce() const { return m_shownOnce; }
    int ClientStatsSubscribers() const { return m_clientStatsSubscribers; }
    // The account verification application (AccountVerification.h): the
    // automatic run, requested once per program run after the first
    // successful login, and the run of the menu command. Both return at
    // once; the dialog's worker thread runs the job.
    void StartAccountVerification();
    void OnAccountVerification();
    // The progress window of menu runs (set by the window side before the
    // first run; runs without one show nothing).
    void SetVerificationProgressFactory(CAccountVerification::ProgressFactory factory)
    {
        m_verificationProgress = std::move(factory);
    }
    // The suite program a menu command starts ("Launch &Diagnostics" and the
    // "&Display Apps" entries); null for any other id.
    static const char* ClientProgramOf(uintptr_t id);
    // Starts a suite program from the install folder with no arguments; a
    // failure (a null name, or a program that is not installed) is shown
    // in a message box and logged. 0 or the launcher's error.
    int LaunchClientProgram(const char* name);
    // The launcher of every program the dialog starts (menu entries,
    // workspaces, the tray's balloons): only the suite's programs, only
    // from the install folder (by default the executable's folder).
    CProgramLauncher& ProgramLauncher() { return *m_launcher; }
    void SetProgramLauncher(std::unique_ptr<CProgramLauncher> launcher) { m_launcher = std::move(launcher); }
    // Opens a web address or a folder on the desktop: 0 or an errno value.
    // The default is OpenWebPage / OpenFolder (WebPages.h).
    using DesktopOpener = std::function<int(const std::string& target)>;
    void SetDesktopOpener(DesktopOpener opener) { m_opener = std::move(opener); }
    // The support download page (the version notice's click): 0 or an errno value.
    int OpenDownloadPage();
    // After a login: a balloon when the login server named a newer release
    // than this program's (only with a window side).
    void ShowVersionNotice();
    // The usage statistics report of this run, sent to the statistics
    // server (blocking) when the login server enabled it.
    void SendUsageReport();

    bool IsLoginDialogOpen() const;
    CLoginDlg* LoginDialog() const { return m_loginDlg.get(); }
    const sStatusTexts& Texts() const { return m_texts; }
    CQuoteServer& Level1Link() { return m_level1; }
    CClientManager& Level1Clients() { return m_level1Clients; }
    CQuoteServer& Level2Link() { return m_level2; }
    CClientManagerDepth& Level2Clients() { return m_level2Clients; }
    CAdminServerListenSocket& AdminListener() { return m_admin; }
    bool QuitPosted() const { return m_quitPosted; }
    bool FatalLoginFailureShown() const { return m_fatalLoginShown; }
    int ShutdownCountdown() const { return m_countdown; }

    // IAdminHost
    bool SetUserLogin(std::string_view login) override;
    bool StoreProtectedPassword(const std::vector<uint8_t>& protectedBytes) override;
    void SetSaveLoginInfo(bool on) override;
    void SetAutoConnect(bool on) override;
    void ProcessCommandLine(std::string_view text) override;
    void PostToMainWindow(uint32_t message, uintptr_t wParam) override;
    bool PostToLoginWindow(uint32_t message, uintptr_t wParam) override;
    // Empty until the first refresh has filled the texts: a line of the
    // texts' starting values would tell the client blanks, not the state.
    std::string CurrentStatusLine() const override { return m_statusRefreshed ? FormatStatsLine() : std::string(); }

private:
    void PostQuitMessage(int code);
    void ShowOperationAlert(const std::string& text);
    // The menu and window commands of the window side (StatsDlgWindow.cpp).
    void OnWindowCommand(uintptr_t id);
    // The menu's web pages ("home", "download", "contactus") and folders.
    void OpenRedirectPage(const char* page, const char* failure);
    void OpenFolderOf(const std::string& folder, const char* missing);
    // "&Save Current As...", and the "&Load Workspace" / "&Delete Workspace" entries.
    void SaveWorkspace();
    void OnWorkspaceCommand(uintptr_t id);
    // Compares the largest Level 1 or Level 2 queue with the thresholds.
    void CheckQueueAlert(const std::vector<CClientStats>& records);
    void ListenOnAdminPort();
    void ListenOnLevel1Port();
    void ListenOnLevel2Port();
    void ListenOnDerivativePort();
    void ListenLookupPort();
    std::string ListenFailureText(const char* what, const char* port, unsigned number, int error) const;
    void ConnectQuoteServer();
    void ConnectDepthServer();
    bool ShouldConnectDepthServer();
    void FillAuthorizations();
    // Counts the local connections, sums their traffic and sends the
    // client statistics lines to the subscribers.
    int CheckDataQueue(double& localTotalKB);
    void RunShutdownCountdowns(int connections, bool exiting);
    void ShutDown();
    void OnLoginDialogClosed();
    // Shows the status window with the status refresh running.
    void ShowMainWindow(bool bringToFront);
    static int WholeSeconds(const COleDateTime& from, const COleDateTime& to);

    CTwconnectApp& m_app;
    CEventLoop& m_loop;
    CLogMux m_log;

    int m_heavyThreshold = 1000;
    int m_lightThreshold = 1;
    bool m_dataQueueMonitoring = false;
    bool m_connectInProgress = false;
    COleDateTime m_connectStartTime;
    int32_t m_connectStartBytes = 0; // level 1 bytes received when the attempt began
    std::vector<std::string> m_authorizations;
    sStatusTexts m_texts;
    std::unique_ptr<CLoginDlg> m_loginDlg;
    bool m_secondLoginStop = false;
    std::unique_ptr<CLookupServerListenSocket> m_lookup;
    int m_clientStatsSubscribers = 0;
    int m_countdown = -1;
    bool m_userStopped = false;
    bool m_timeChanged = false;
    COleDateTime m_loginStartTime;
    // The login thread reported that the login server refused the current
    // attempt: the watchdog tries again after the reconnection delay.
    bool m_loginServerUnreachable = false;
    double m_previousInternetKB = 0;
    double m_previousLocalKB = 0;
    int32_t m_previousRequestCount = 0;
    COleDateTime m_previousSample;
    bool m_statusRefreshed = false; // RefreshStatus has made the status texts at least once
    COleDateTime m_averagingStart;
    CAdminServerListenSocket m_admin;
    CQuoteServer m_level1;
    CQuoteServer m_level2;
    // After the links: destroyed before them.
    CClientManager m_level1Clients;
    CClientManagerDepth m_level2Clients;
    CTWLStreamSocket m_level1Listener;
    CTWLStreamSocket m_level2Listener;
    CClientAsyncSocket m_derivativeListener{"\r\n"};
    bool m_quitPosted = false;
    bool m_destroyed = false;
    bool m_shownOnce = false;
    // The fatal login failure's self-closing dialog is up: its loop keeps
    // dispatching, but no login starts and no second dialog stacks on it
    // while it counts down to the end of the program.
    bool m_fatalLoginShown = false;
    // Other starts of the program announce themselves with this message.
    uint32_t m_anotherInstanceMessage = 0;
    CMessageBroadcastReceiver m_broadcasts;
    CDataQueueAlert m_queueAlert;
    IStatsDlgUi* m_ui = nullptr;
    bool m_verificationStarted = false;
    CAccountVerification::ProgressFactory m_verificationProgress;
    std::unique_ptr<CProgramLauncher> m_launcher;
    DesktopOpener m_opener;
    void EnsureVerificationWorker();
    // Last: its thread ends first when the dialog goes.
    std::unique_ptr<CAccountVerificationWorker> m_verificationWorker;
};

} // namespace tw
