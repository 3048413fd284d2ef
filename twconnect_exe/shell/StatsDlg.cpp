#include "twconnect_exe/shell/StatsDlg.h"

#include "common/PortOwner.h"
#include "common/TextUtil.h"
#include "platform/NamedEvent.h"
#include "platform/Registry.h"
#include "twconnect_exe/lookup/LookupServerInfo.h"
#include "twconnect_exe/client_services/StreamingBarClient.h"
#include "twconnect_exe/lookup/LookupServerListenSocket.h"
#include "twconnect_exe/shell/AuthenticationThread.h"
#include "twconnect_exe/shell/LoginDlg.h"
#include "twconnect_exe/shell/MessageBox.h"
#include "twconnect_exe/core/ProgramVersion.h"
#include "twconnect_exe/shell/StartupReg.h"
#include "twconnect_exe/shell/TwconnectApp.h"
#include "common/VersionText.h"
#include "twconnect_exe/shell/WebPages.h"
#include "common/WorkspaceRegistry.h"

#include <fmt/format.h>

#include <cstdio>
#include <ctime>
#include <cstdlib>

namespace tw {

namespace {

constexpr const char* kConnected = "Connected";
constexpr const char* kNotConnected = "Not Connected";
// The hour without a leading zero.
constexpr const char* kStartTimeFormat = "%b %d %-I:%M%p";
constexpr const char* kMarketTimeFormat = "%b %d %I:%M%p";

std::string KBText(double kb)
{
    return kb > 0 ? fmt::format("{:.2f}", kb) : std::string("0.0");
}

// The application's answers for the Lookup port's connection threads.
class CAppLookupServerInfo : public CLookupServerInfo {
public:
    explicit CAppLookupServerInfo(CTwconnectApp& app) : m_app(app) {}
    sServerAddress GetServerAddress(int kind) const override { return m_app.GetServerAddress(kind); }
    std::string GetServerLoginString(int kind) const override { return m_app.GetServerLoginString(kind); }
    std::string GetUserLogin() const override { return m_app.GetUserLogin(); }

private:
    CTwconnectApp& m_app;
};

} // namespace

CStatsDlg::CStatsDlg(CTwconnectApp& app, CEventLoop& loop)
    : m_app(app), m_loop(loop), m_admin(*this),
      m_launcher(std::make_unique<CProgramLauncher>(CWorkspaceRegistry::ProgramNames())),
      m_opener([](const std::string& target) {
          return target.rfind("http", 0) == 0 ? OpenWebPage(target) : OpenFolder(target);
      })
{
    m_connectStartTime.SetStatus(COleDateTime::invalid);
    m_loginStartTime.SetStatus(COleDateTime::invalid);
    m_previousSample.SetStatus(COleDateTime::invalid);
    m_averagingStart.SetStatus(COleDateTime::invalid);

    sQuoteServerHooks hooks;
    hooks.GetServerLoginString = [this](int kind) { return m_app.GetServerLoginString(kind); };
    hooks.OnServerToken = [this](const std::string& token) { m_app.OnServerToken(token); };
    hooks.StoreServerAddress = [this](const std::string& host, int port, int kind) {
        m_app.StoreServerAddress(host, port, kind);
    };
    hooks.PostToMainWindow = [this](uint32_t message, uintptr_t wParam) { Post(message, wParam); };
    m_level1.SetHooks(hooks);
    m_level2.SetHooks(hooks);

    sClientManagerHooks clientHooks;
    clientHooks.GetSymbolLimit = [this] { return m_app.GetSymbolLimit(); };
    clientHooks.GetClientGreeting = [this] { return m_app.GetClientGreeting(); };
    clientHooks.PostToMainWindow = [this](uint32_t message, uintptr_t wParam) { Post(message, wParam); };
    clientHooks.IsLoginWindowOpen = [this] { return IsLoginDialogOpen(); };
    m_level1Clients.SetHooks(clientHooks);
    m_level1Clients.SetLink(&m_level1);
    m_level1.AddObserver(&m_level1Clients);
    m_level2Clients.SetHooks(clientHooks);
    m_level2Clients.SetLink(&m_level2);
    m_level2.AddObserver(&m_level2Clients);

    m_loop.SetMessageHandler([this](const sThreadMessage& message) { OnMessage(message); });
    m_app.SetMainDialog(this);
}

CStatsDlg::~CStatsDlg()
{
    DestroyWindow();
    m_level1.RemoveObserver(&m_level1Clients);
    m_level1Clients.SetLink(nullptr);
    m_level2.RemoveObserver(&m_level2Clients);
    m_level2Clients.SetLink(nullptr);
    m_loop.SetMessageHandler({});
    if (m_app.MainDialog() == this) {
        m_app.SetMainDialog(nullptr);
    }
}

int CStatsDlg::DoModal()
{
    OnInitDialog();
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
        m_dataQueueMonitoring = reg.GetDataQueueMonitoring();
        m_lightThreshold = reg.GetLightThreshold();
        m_heavyThreshold = reg.GetHeavyThreshold();
    }
    if (m_ui != nullptr) {
        m_ui->OnInitDialog(*this);
    }
    m_loop.SetTimer(kStatusTimer, std::chrono::milliseconds(1000));
    m_anotherInstanceMessage = RegisterWindowMessage(CTwconnectApp::kInstanceName);
    if (m_anotherInstanceMessage == 0 || !m_broadcasts.Start(m_loop)) {
        m_log.LogInformation("Other starts of the program cannot reach this one's window.");
    }
    // The links read as their data arrives; what that gave the clients
    // leaves once per round of the loop, before it waits again.
    m_loop.SetBeforeSleep([this] { FlushClients(); });
    ListenOnAdminPort();

    m_loginDlg = std::make_unique<CLoginDlg>(m_app, m_loop, [this] { OnLoginDialogClosed(); });
    if (m_ui != nullptr) {
        m_ui->OnLoginDialogCreated(*m_loginDlg);
    }
    if (m_loginDlg->Create()) {
        const sProductEntry product = m_app.GetLatestProduct();
        if (CStartupReg().GetAutoConnect() && product.id[0] != '\0' && product.version[0] != '\0' &&
            m_app.HasValidCredentials()) {
            m_loginDlg->OnConnect();
        }
    }
    ListenOnDerivativePort();
    ListenOnLevel1Port();
    ListenOnLevel2Port();
    return true;
}

void CStatsDlg::DestroyWindow()
{
    if (m_destroyed) {
        return;
    }
    m_destroyed = true;
    m_loop.KillTimer(kStatusTimer);
    m_broadcasts.Stop();
    m_loop.SetBeforeSleep({});
    m_loop.KillTimer(kSlowTimer);
    // Deleting the Lookup listener ends its connection threads.
    m_lookup.reset();
    // No new bar threads from here on; the running ones are stopped and
    // waited for (they own their connections and need nothing of this thread).
    m_derivativeListener.Close();
    if (!StreamingBarClient::WaitForAllToExit()) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Streaming bars threads still running at shutdown: {}",
                  StreamingBarClient::GetRunningCount());
    }
    m_loginDlg.reset();
    if (m_ui != nullptr) {
        m_ui->OnDestroyWindow();
    }
}

void CStatsDlg::Post(uint32_t message, uintptr_t wParam, intptr_t target)
{
    m_loop.Post(message, wParam, target);
}

void CStatsDlg::PostQuitMessage(int code)
{
    m_quitPosted = true;
    m_loop.PostQuit(code);
}

void CStatsDlg::OnMessage(const sThreadMessage& message)
{
    if (message.lParam == kLoginWindow) {
        if (message.message == WM_START_FEED && IsLoginDialogOpen()) {
            m_loginDlg->OnStartFeed();
        }
        return;
    }
    if (message.message == sLoginPost::StatusUpdateMessage()) {
        if (message.wParam == kStatusLoginServerUnreachable) {
            m_loginServerUnreachable = m_loginStartTime.IsValid();
        }
        if (IsLoginDialogOpen()) {
            m_loginDlg->SetStep(static_cast<int>(message.wParam));
        }
        return;
    }
    if (m_anotherInstanceMessage != 0 && message.message == m_anotherInstanceMessage) {
        OnAnotherInstance();
        return;
    }
    switch (message.message) {
    case WM_TIMER:
        OnTimer(message.wParam);
        break;
    case WM_TIMECHANGE:
        m_timeChanged = true;
        break;
    case WM_COMMAND:
        switch (message.wParam) {
        case ID_EXIT:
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
            OnAccountVerification();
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
        m_clientStatsSubscribers += message.wParam == 1 ? 1 : -1;
        break;
    default:
        break;
    }
}

void CStatsDlg::FlushClients()
{
    m_level1Clients.FlushClients();
    m_level2Clients.FlushClients();
    m_admin.FlushClients();
}

void CStatsDlg::OnTimer(uintptr_t id)
{
    if (id != kStatusTimer) {
        return;
    }
    RefreshStatus(false);
    m_level1Clients.PurgeClients();
    m_level2Clients.PurgeClients();
    if (m_loginDlg && !m_loginDlg->IsOpen()) {
        m_loginDlg.reset();
    }
    if (ShouldConnectDepthServer()) {
        ConnectDepthServer();
    }
}

// ---- listeners ----

std::string CStatsDlg::ListenFailureText(const char* what, const char* port, unsigned number, int error) const
{
    std::string text = fmt::format("Unable to {} {} port ({}).  Error Code:{}", what, port, number, error);
    const std::string owner = GetLocalPortOwnerName(static_cast<uint16_t>(number));
    if (owner != "Unknown") {
        text += fmt::format(".  Port is in use by process name: {}", owner);
    }
    return text;
}

void CStatsDlg::ListenOnAdminPort()
{
    const unsigned port = m_app.GetPort("Admin");
    bool createFailed = false;
    if (m_admin.ListenLocal(port, &createFailed)) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Listening on Admin port ({}).", port);
        return;
    }
    const int error = CAsyncSocket::GetLastError();
    const std::string text = createFailed ? ListenFailureText("create listening socket for", "Admin", port, error)
                                          : ListenFailureText("Listen on", "Admin", port, error);
    m_log.LogText(LOG_CONNECTIVITY, LOG_STATUS, text);
    ShowOperationAlert(text);
}

void CStatsDlg::ListenOnLevel1Port()
{
    const unsigned port = m_app.GetPort("Level1");
    if (m_level1Listener.ListenLocal(port, &m_level1Clients)) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Listening on Level1 port ({}).", port);
        return;
    }
    const std::string text = ListenFailureText("Listen on", "Level1", port, m_level1Listener.GetLastSocketError());
    m_log.LogText(LOG_CONNECTIVITY, LOG_STATUS, text);
    ShowOperationAlert(text);
}

void CStatsDlg::ListenOnLevel2Port()
{
    const unsigned port = m_app.GetPort("Level2");
    if (m_level2Listener.ListenLocal(port, &m_level2Clients)) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Listening on Level2 port ({}).", port);
        return;
    }
    const std::string text = ListenFailureText("Listen on", "Level2", port, m_level2Listener.GetLastSocketError());
    m_log.LogText(LOG_CONNECTIVITY, LOG_STATUS, text);
    ShowOperationAlert(text);
}

void CStatsDlg::ListenOnDerivativePort()
{
    const unsigned port = m_app.GetPort("Derivative");
    if (m_derivativeListener.ListenLocal(port, StreamingBarClient::ThreadStarter())) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Listening on Derivative port ({}).", port);
        return;
    }
    const std::string text = ListenFailureText("Listen on", "Derivative", port, CAsyncSocket::GetLastError());
    m_log.LogText(LOG_CONNECTIVITY, LOG_STATUS, text);
    ShowOperationAlert(text);
}

void CStatsDlg::ListenLookupPort()
{
    const unsigned port = m_app.GetPort("Lookup");
    auto listener = std::make_unique<CLookupServerListenSocket>(std::make_shared<CAppLookupServerInfo>(m_app));
    if (listener->ListenLocal(port)) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Listening on Lookup port ({}).", port);
    } else {
        const std::string text = ListenFailureText("Listen on", "Lookup", port, CAsyncSocket::GetLastError());
        m_log.LogText(LOG_CONNECTIVITY, LOG_STATUS, text);
        ShowOperationAlert(text);
    }
    // The listener stays even when it could not listen: the port is not
    // tried again, and its statistics are still asked for.
    m_lookup = std::move(listener);
}

void CStatsDlg::ShowOperationAlert(const std::string& text)
{
    // The tray balloon of a display; without one, standard error.
    if (m_ui != nullptr) {
        m_ui->SetTrayIcon(kOperationAlertIcon);
        m_ui->ShowBalloon(kOperationAlertBalloon, text, "Tidewell Operation Alert", std::chrono::seconds(10));
        return;
    }
    std::fprintf(stderr, "twconnect: Tidewell Operation Alert: %s\n", text.c_str());
    std::fflush(stderr);
}

// ---- feed ----

std::string CStatsDlg::GetStatusText() const
{
    return m_level1.GetStatus();
}

void CStatsDlg::OnAnotherInstance()
{
    ShowMainWindow(true);
}

void CStatsDlg::StartFeed(bool user)
{
    const std::string status = GetStatusText();
    if (m_secondLoginStop) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS,
                  "Ignoring command to start feed since feed was disconnected due to exceeding max active sessions. "
                  ": {} : {}",
                  user, status);
        return;
    }
    if (status == kConnected) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS,
                  "Ignoring command to start feed since feed already connected. : {} : {}", user, status);
        return;
    }
    if (m_fatalLoginShown) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS,
                  "Ignoring command to start feed since the program is closing after a failed login. : {} : {}", user,
                  status);
        return;
    }
    m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Starting Feed ({}:{})", user ? 1 : 0, m_userStopped ? 1 : 0);
    if (user) {
        m_userStopped = false;
    } else if (m_userStopped) {
        return;
    }
    m_app.InitiateLogin();
}

void CStatsDlg::StopFeed(bool user)
{
    const std::string status = GetStatusText();
    if (!m_userStopped && status != kNotConnected) {
        if (user) {
            m_userStopped = true;
        }
        m_level1.Disconnect();
        m_level2.Disconnect();
        m_connectInProgress = false;
        m_connectStartTime.SetStatus(COleDateTime::invalid);
        m_texts.status = kNotConnected;
        CRegKey tidewell;
        if (tidewell.Open(HKEY_CURRENT_USER, "Software\\Korvex\\Tidewell", KEY_READ | KEY_WRITE) == ERROR_SUCCESS) {
            tidewell.RecurseDeleteKey("ServersIPAndPorts");
        }
        return;
    }
    m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Stop called while feed was already disconnected. : {} :{} : {}",
              m_userStopped ? 1 : 0, user ? 1 : 0, status);
    m_connectInProgress = false;
}

void CStatsDlg::OnFeedNotAuthorized(bool notAuthorized)
{
    StopFeed(true);
    if (notAuthorized) {
        ShowMessageBox(m_log, fmt::format("The user id {} is not authorized for this action.", m_app.GetUserLogin()),
                       MB_ICONWARNING);
    } else {
        m_secondLoginStop = true;
        ShowMessageBox(m_log,
                       "TWConnect has been disconnected from the server.  Please make sure you are logging in only once.",
                       MB_ICONWARNING);
    }
    PostQuitMessage(-1);
}

void CStatsDlg::ConnectQuoteServer()
{
    const sServerAddress address = m_app.GetServerAddress(kServerLevel1);
    m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Connecting to quote server ({}, {}).", address.host, address.port);
    if (m_level1.GetSocketHandle() != INVALID_SOCKET) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS,
                  "Ignoring connection attempt to quote server because socket is already in use.");
        return;
    }
    if (m_level1.Connect(address.host, static_cast<unsigned>(std::max(address.port, 0)))) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Connected to quote server.");
        return;
    }
    const int error = m_level1.GetLastSocketError();
    if (m_level1.GetSocketHandle() == INVALID_SOCKET) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Unable to create quote server socket.({}, {}).  Error code {}",
                  address.host, address.port, error);
        return;
    }
    if (error == WSAEWOULDBLOCK) {
        m_connectInProgress = true;
        m_connectStartTime = COleDateTime::GetCurrentTime();
        m_connectStartBytes = m_level1.GetStats() != nullptr ? m_level1.GetStats()->BytesReceived.Value : 0;
        return;
    }
    m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Unable to connect to quote server ({}, {}).  Error code {}", address.host,
              address.port, error);
    m_level1.ShutDown(SD_SEND);
    m_level1.Close();
}

void CStatsDlg::ConnectDepthServer()
{
    const sServerAddress address = m_app.GetServerAddress(kServerLevel2);
    if (address.host.empty() || address.port <= 0) {
        return;
    }
    m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Connecting to depth quote server ({}, {}).", address.host, address.port);
    if (m_level2.GetSocketHandle() != INVALID_SOCKET) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS,
                  "Ignoring connection attempt to depth quote server because socket is already in use.");
        return;
    }
    if (m_level2.Connect(address.host, static_cast<unsigned>(address.port))) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Connected to depth quote server.");
        return;
    }
    const int error = m_level2.GetLastSocketError();
    if (m_level2.GetSocketHandle() == INVALID_SOCKET) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Unable to create depth quote server socket.({}, {}).  Error code {}",
                  address.host, address.port, error);
        return;
    }
    if (error != WSAEWOULDBLOCK) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Unable to connect to depth quote server ({}, {}).  Error code {}",
                  address.host, address.port, error);
        m_level2.ShutDown(SD_SEND);
        m_level2.Close();
    }
}

bool CStatsDlg::ShouldConnectDepthServer()
{
    return m_level2.GetSocketHandle() == INVALID_SOCKET && m_level2Clients.GetClientCount() > 0 &&
           m_level1.GetSocketHandle() != INVALID_SOCKET && m_level1.GetConnectTime().IsValid();
}

void CStatsDlg::FillAuthorizations()
{
    SplitString(' ', m_app.GetAuthorizationCodes(), m_authorizations, false, '"');
}

// ---- login verdict and watchdog ----

bool CStatsDlg::IsLoginDialogOpen() const
{
    return m_loginDlg && m_loginDlg->IsOpen();
}

void CStatsDlg::OnLoginDialogClosed()
{
    // The object goes on the next status tick; from now on it counts as closed.
}

void CStatsDlg::OnAuthComplete(int code)
{
    m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Authentication Complete - Debug value = {}", code);
    const bool success = code == 1 || code > 3;
    if (success) {
        m_loginStartTime.SetStatus(COleDateTime::invalid);
        m_loginServerUnreachable = false;
        m_app.FirstLoginPending = false;
        if (IsLoginDialogOpen()) {
            m_loginDlg->OnOK();
        }
        if (m_ui != nullptr) {
            m_ui->OnLoggedIn();
        }
        ShowVersionNotice();
        StartAccountVerification();
        if (m_level1.GetSocketHandle() == INVALID_SOCKET) {
            ConnectQuoteServer();
        }
        if (!m_lookup) {
            ListenLookupPort();
        }
        if (ShouldConnectDepthServer()) {
            ConnectDepthServer();
        }
        FillAuthorizations();
        m_texts.maximumSymbols = fmt::format("{}", m_app.GetSymbolLimit());
        CNamedEvent startupEvent;
        if (startupEvent.Open("TidewellStartupEvent") && startupEvent.Set()) {
            m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "SetTidewellStartupEvent.");
        } else {
            m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Login Initiated without TW32.dll");
        }
        return;
    }
    const sAuthenticationResult result = m_app.GetAuthenticationResult();
    const std::string text = fmt::format("{} : {}", result.text, code);
    m_log.LogText(LOG_CONNECTIVITY, LOG_STATUS, text);
    if (IsLoginDialogOpen()) {
        m_loginDlg->ShowError(text);
        if (code == 3) {
            m_loginDlg->DisableConnect();
        }
        return;
    }
    if (code == 2) {
        if (m_fatalLoginShown) {
            return; // the dialog already up ends the program
        }
        // The self-closing message dialog: shown (without a display: logged)
        // and closed, then the program ends. Its modal loop goes on serving
        // the ports, so the flag keeps the watchdog and the start commands
        // from trying (and failing) again meanwhile.
        m_fatalLoginShown = true;
        if (m_ui != nullptr) {
            m_ui->ShowMessageDialog(text);
        } else {
            ShowMessageBox(m_log, text, MB_OK);
        }
        PostQuitMessage(0);
    }
}

int CStatsDlg::WholeSeconds(const COleDateTime& from, const COleDateTime& to)
{
    return static_cast<int>(to.GetTime() - from.GetTime());
}

void CStatsDlg::CheckReconnection(COleDateTime now)
{
    if (m_fatalLoginShown) {
        return; // the program ends when the failure's dialog closes
    }
    if (!now.IsValid()) {
        now = COleDateTime::GetCurrentTime();
    }
    // A link that came up, received and went down again between two ticks
    // never showed as connected here; its attempt is over all the same, and
    // the lost link is handled as any other rather than after the connect
    // time limit.
    if (m_connectInProgress && m_level1.GetSocketHandle() == INVALID_SOCKET && m_level1.GetStats() != nullptr &&
        m_level1.GetStats()->BytesReceived.Value != m_connectStartBytes) {
        m_connectInProgress = false;
        m_connectStartTime.SetStatus(COleDateTime::invalid);
    }
    if (m_secondLoginStop || m_connectInProgress) {
        if (m_connectInProgress && m_connectStartTime.IsValid() &&
            WholeSeconds(m_connectStartTime, now) > kConnectTimeLimitSeconds) {
            m_log.Log(LOG_CONNECTIVITY, LOG_STATUS,
                      "Quote server connection attempt has been in progress for {}s.  Forcing reconnection.",
                      WholeSeconds(m_connectStartTime, now));
            m_connectInProgress = false;
            m_connectStartTime.SetStatus(COleDateTime::invalid);
        } else {
            m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Ignoring attempts to reconnect due to {}.",
                      m_connectInProgress ? "a connection attempt already in progress" : "pending shutdown");
            return;
        }
    } else {
        const int delay = m_app.GetDelaySetting("Reconnection");
        COleDateTime dataTime = m_level1.GetLastActivityTime();
        if (!dataTime.IsValid()) {
            dataTime = m_level1.GetConnectTime();
        }
        if (m_timeChanged) {
            m_log.Log(LOG_INFORMATION, LOG_STATUS,
                      "System time changed to {}.  Ignoring disconnection logic until next check.",
                      now.Format("%Y%m%d %H%M%S"));
            m_texts.secondsSinceUpdate.assign(1, '0');
            m_timeChanged = false;
            return;
        }
        if (m_userStopped) {
            m_log.Log(LOG_INFORMATION, LOG_STATUS,
                      "User has stopped the feed.  Ignoring disconnection logic until next check.");
            m_texts.secondsSinceUpdate.assign(1, '0');
            return;
        }
        if (dataTime.IsValid()) {
            const int age = WholeSeconds(dataTime, now);
            m_texts.secondsSinceUpdate = fmt::format("{}", age);
            if (age <= delay || IsLoginDialogOpen()) {
                return;
            }
            m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "No data from Level 1 server in {}s.  Reconnecting", age);
        } else if (m_loginStartTime.IsValid()) {
            const int age = WholeSeconds(m_loginStartTime, now);
            // An attempt the login server refused is over at once: the next
            // one follows after the reconnection delay, not the time limit
            // of an attempt still under way, so a server that comes back is
            // found within seconds.
            const bool refused = m_loginServerUnreachable && age > delay;
            if ((age <= kLoginTimeLimitSeconds && !refused) || IsLoginDialogOpen()) {
                return;
            }
            if (refused) {
                m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Login server could not be reached {}s ago.  Reconnecting",
                          age);
            } else {
                m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Login has not been successfull in {}s.  Reconnecting", age);
            }
            m_app.AbortLogin();
        } else {
            if (IsLoginDialogOpen()) {
                return;
            }
            m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Unknown connection state.  Initiating reconnection.");
        }
    }
    StopFeed(false);
    m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Feed Stopped");
    m_loginStartTime = now;
    m_loginServerUnreachable = false;
    StartFeed(false);
    m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Connection Initiated");
}

void CStatsDlg::CountReconnectionAttempt()
{
    m_texts.attemptedReconnections = fmt::format("{}", AtoiText(m_texts.attemptedReconnections) + 1);
}

void CStatsDlg::CountReconnection()
{
    m_texts.reconnections = fmt::format("{}", AtoiText(m_texts.reconnections) + 1);
}

// ---- status refresh ----

int CStatsDlg::CheckDataQueue(double& localTotalKB)
{
    std::vector<CClientStats> records;
    m_level1Clients.GetClientStats(records);
    localTotalKB += m_level1Clients.GetClosedClientsKBSent();
    m_level2Clients.GetClientStats(records);
    localTotalKB += m_level2Clients.GetClosedClientsKBSent();
    if (m_lookup) {
        m_lookup->CollectClientStats(&records, false);
        localTotalKB += m_lookup->GetClosedKBSent();
    }
    m_admin.GetClientStats(&records, false);
    // Only Level 1 and Level 2 queues count; the others are passed over.
    CheckQueueAlert(records);
    int connections = 0;
    std::string lines;
    for (const auto& record : records) {
        ++connections;
        localTotalKB += static_cast<uint32_t>(record.BytesSent.Value) / 1024.0;
        if (m_clientStatsSubscribers > 0 &&
            (record.ClientType == CLIENT_TYPE_ADMIN || record.ClientType == CLIENT_TYPE_LEVEL2 ||
             record.ClientType == CLIENT_TYPE_LOOKUP)) {
            lines += record.FormatAdminLine();
        }
    }
    if (m_clientStatsSubscribers > 0) {
        m_level1Clients.FormatClientStatsLines(lines);
        m_admin.BroadcastClientStats(lines);
    }
    return connections;
}

void CStatsDlg::RefreshStatus(bool exiting)
{
    // Read without waiting for the store's worker: under load that wait
    // held the loop, and every client's lines with it, for tens of ms.
    const sServerAddress quote = m_app.PeekServerAddress(kServerLevel1);
    m_texts.numberOfSymbols = fmt::format("{}", m_level1.GetSymbolCount());
    m_texts.loginId = m_app.PeekUserLogin();
    m_texts.version = std::string(kProgramVersion);

    const std::string oldStatus = m_texts.status;
    const bool connected = GetStatusText() == kConnected;
    m_texts.status = connected ? kConnected : kNotConnected;

    const COleDateTime now = COleDateTime::GetCurrentTime();
    m_texts.ip.clear();
    m_texts.port.clear();
    m_texts.marketTime.clear();
    if (connected) {
        m_texts.ip = quote.host;
        m_texts.port = fmt::format("{}", quote.port);
        if (m_texts.status != oldStatus) {
            m_connectInProgress = false;
            m_connectStartTime.SetStatus(COleDateTime::invalid);
            m_texts.startTime = now.Format(kStartTimeFormat);
            CountReconnection();
        }
        const auto& t = m_level1Clients.GetMarketTime();
        if (t[5] != 0) {
            std::tm market{};
            market.tm_sec = t[0];
            market.tm_min = t[1];
            market.tm_hour = t[2];
            market.tm_mday = t[3];
            market.tm_mon = t[4];
            market.tm_year = t[5] - 1900;
            char text[64];
            if (std::strftime(text, sizeof text, "%b %d %I:%M%p", &market) > 0) {
                m_texts.marketTime = text;
            }
        }
    }

    CheckReconnection(now);

    double internetKB = 0;
    if (connected) {
        internetKB = (m_lookup ? m_lookup->GetTotalKBReceived() : 0.0) +
                     static_cast<double>(m_level1.GetBytesReceived() + m_level2.GetBytesReceived()) / 1024.0;
        m_texts.internetTotal = KBText(internetKB);
    }

    double localKB = 0;
    const int connections = CheckDataQueue(localKB);
    m_texts.localTotal = KBText(localKB);

    const int32_t requests = m_lookup ? m_lookup->GetTotalRequestCount() : 0;
    double requestRate = 0;
    if (!m_previousSample.IsValid()) {
        m_texts.internetRate = "0.0";
        m_texts.localRate = "0.0";
    } else {
        const int s = WholeSeconds(m_previousSample, now);
        if (s > 0) {
            requestRate = static_cast<double>(static_cast<uint32_t>(requests - m_previousRequestCount)) / s;
            m_previousRequestCount = requests;
            m_texts.internetRate = KBText((internetKB - m_previousInternetKB) / s);
            m_texts.localRate = KBText((localKB - m_previousLocalKB) / s);
            m_previousInternetKB = internetKB;
            m_previousLocalKB = localKB;
        } else {
            m_texts.internetRate = "0.0";
            m_texts.localRate = "0.0";
        }
    }
    if (!m_averagingStart.IsValid()) {
        m_texts.internetAverage = "0.0";
        m_texts.localAverage = "0.0";
        m_averagingStart = now;
    } else {
        const int a = WholeSeconds(m_averagingStart, now);
        m_texts.internetAverage = a > 0 ? KBText(internetKB / a) : "0.0";
        m_texts.localAverage = a > 0 ? KBText(localKB / a) : "0.0";
    }
    if (requestRate > 0) {
        m_log.Log(LOG_DEBUG, LOG_STATUS, "Total requests to lookup servers:{} Most recent burst speed:{:.1f}/s",
                  requests, requestRate);
    }
    m_previousSample = now;

    RunShutdownCountdowns(connections, exiting);

    m_texts.clientsConnected = fmt::format("{}", connections);
    if (m_app.MaxClients < connections) {
        m_app.MaxClients = connections;
    }
    m_statusRefreshed = true;
    const std::string stats = FormatStatsLine();
    m_level1Clients.SetStatusLine(stats); // for a Level1 client's "S,REQUEST STATS"
    m_admin.Broadcast(stats);
    if (m_ui != nullptr) {
        m_ui->OnStatusRefreshed();
    }
}

void CStatsDlg::RunShutdownCountdowns(int connections, bool exiting)
{
    const int previous = AtoiText(m_texts.clientsConnected);
    if (connections > 0) {
        if (m_countdown >= 0) {
            m_countdown = -1;
            m_log.Log(LOG_INFORMATION, LOG_STATUS, "ABORTING SHUTDOWN PROCESS");
        }
        return;
    }
    if (previous > 0) {
        m_countdown = m_app.GetDelaySetting("LastClientShutdown");
        m_log.Log(LOG_INFORMATION, LOG_STATUS, "LAST CLIENT DISCONNECTED.  SHUTTING DOWN IN {} SEC.", m_countdown);
    } else if (previous == 0 && m_countdown < 0) {
        if (!IsLoginDialogOpen()) {
            m_countdown = m_app.GetDelaySetting("NoClientStartup");
            m_log.Log(LOG_INFORMATION, LOG_STATUS, "NO CLIENTS CONNECTED SINCE STARTUP.  SHUTTING DOWN IN {} SEC.",
                      m_countdown);
        }
    } else if (previous == 0) {
        --m_countdown;
        if (m_countdown > 0) {
            m_log.Log(LOG_INFORMATION, LOG_STATUS, "SHUTTING DOWN IN {} SEC.", m_countdown);
        } else {
            ShutDown();
            return;
        }
    }
    if (exiting) {
        ShutDown();
    }
}

void CStatsDlg::ShutDown()
{
    m_log.Log(LOG_INFORMATION, LOG_STATUS, "SHUTTING DOWN.");
    SendUsageReport();
    PostQuitMessage(0);
}

std::string CStatsDlg::FormatStatsLine() const
{
    const sStatusTexts& t = m_texts;
    const std::string& reconnections = t.reconnections == "-1" ? std::string("0") : t.reconnections;
    return fmt::format("S,STATS,{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},\n", t.ip, t.port,
                       t.maximumSymbols, t.numberOfSymbols, t.clientsConnected, t.secondsSinceUpdate, reconnections,
                       t.attemptedReconnections, t.startTime, t.marketTime, t.status, t.version, t.loginId,
                       t.internetTotal, t.internetRate, t.internetAverage, t.localTotal, t.localRate, t.localAverage);
}

// ---- IAdminHost ----

bool CStatsDlg::SetUserLogin(std::string_view login)
{
    return m_app.SetUserLogin(login);
}

bool CStatsDlg::StoreProtectedPassword(const std::vector<uint8_t>& protectedBytes)
{
    return m_app.SaveProtectedPassword(protectedBytes);
}

void CStatsDlg::SetSaveLoginInfo(bool on)
{
    CStartupReg().SetSaveLoginPassword(on ? 1 : 0);
}

void CStatsDlg::SetAutoConnect(bool on)
{
    CStartupReg().SetAutoConnect(on);
}

void CStatsDlg::ProcessCommandLine(std::string_view text)
{
    m_app.ProcessCommandLine(text);
}

void CStatsDlg::PostToMainWindow(uint32_t message, uintptr_t wParam)
{
    Post(message, wParam, kMainWindow);
}

bool CStatsDlg::PostToLoginWindow(uint32_t message, uintptr_t wParam)
{
    if (!IsLoginDialogOpen()) {
        return false;
    }
    Post(message, wParam, kLoginWindow);
    return true;
}

} // namespace tw
