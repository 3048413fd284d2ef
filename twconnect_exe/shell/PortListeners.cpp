/*
 * Opens the program's local listening ports and keeps trying the ones that fail. The ListenOn
 * methods store a port's number in its m_missing entry and call Listen, which lets TryListen make
 * one attempt and records the outcome in that entry. A failure arms a single loop timer shared by
 * the ports, and its callback RetryMissing runs Listen again for entries still marked missing.
 * MissingPorts builds its text from the same entries. Close sets m_closed before it stops the
 * timer and the threads, so a later failure cannot arm the timer again.
 */
#include "twconnect_exe/shell/PortListeners.h"

#include "common/PortOwner.h"
#include "twconnect_exe/client_services/StreamingBarClient.h"
#include "twconnect_exe/core/QuoteServer.h"
#include "twconnect_exe/lookup/LookupServerInfo.h"
#include "twconnect_exe/lookup/LookupServerListenSocket.h"
#include "twconnect_exe/shell/TwconnectApp.h"

#include <fmt/format.h>

namespace tw {

namespace {

// The application's answers for the Lookup port's connection threads.
class CAppLookupServerInfo : public CLookupServerInfo {
public:
    explicit CAppLookupServerInfo(CTwconnectApp& app) : m_app(app) {}
    sServerAddress GetServerAddress(int kind) const override { return m_app.GetServerAddress(kind); }
    std::string GetServerLoginString(int kind) const override { return m_app.GetServerLoginString(kind); }
    std::string GetUserLogin() const override { return m_app.GetUserLogin(); }

private:
    // A reference, not a copy: the application object must outlive the connection threads that ask
    // through this.
    CTwconnectApp& m_app;
};

} // namespace

CPortListeners::CPortListeners(CTwconnectApp& app, CEventLoop& loop, MainWindowPost postToMainWindow, IAdminHost& adminHost,
                               CQuoteServer& level1, CQuoteServer& level2, std::function<bool()> loginWindowOpen,
                               AlertSink alert)
    : m_loop(loop), m_app(app), m_level1(level1), m_level2(level2), m_alert(std::move(alert)), m_admin(adminHost)
{
    sClientManagerHooks hooks;
    // The lambdas ask m_app at each call, so a limit or greeting that changes later is picked up.
    // They capture this, so they must not be called once this object is gone.
    hooks.GetSymbolLimit = [this] { return m_app.GetSymbolLimit(); };
    hooks.GetClientGreeting = [this] { return m_app.GetClientGreeting(); };
    hooks.PostToMainWindow = std::move(postToMainWindow);
    hooks.IsLoginWindowOpen = std::move(loginWindowOpen);
    // Both managers get the same hooks, which is why the local is passed on here and not moved.
    m_level1Clients.SetHooks(hooks);
    m_level1Clients.SetLink(&m_level1);
    m_level1.AddObserver(&m_level1Clients);
    m_level2Clients.SetHooks(hooks);
    m_level2Clients.SetLink(&m_level2);
    m_level2.AddObserver(&m_level2Clients);
}

CPortListeners::~CPortListeners()
{
    // Close comes first, so the timer and the threads have been dealt with before the links lose
    // their observers. The links outlive this object while the managers are its members: without
    // RemoveObserver a link would keep a pointer to a destroyed manager.
    Close();
    m_level1.RemoveObserver(&m_level1Clients);
    m_level1Clients.SetLink(nullptr);
    m_level2.RemoveObserver(&m_level2Clients);
    m_level2Clients.SetLink(nullptr);
}

namespace {

// Indexed by ePort, so the order must match the enum. The same texts serve as the names given to
// GetPort in ListenOnClientPorts.
constexpr const char* kPortNames[] = {"Admin", "Derivative", "Level1", "Level2", "Lookup"};

// The retry timer's id on the loop: the object's address, unique among the
// ids the main window uses (small numbers).
uintptr_t RetryTimerId(const CPortListeners* listeners)
{
    return reinterpret_cast<uintptr_t>(listeners);
}

} // namespace

// With "Listen on", "Level1", 5009, error 98 and no known holder this gives "Unable to Listen on
// Level1 port (5009).  Error Code:98"; a known holder adds the process sentence. Listen compares
// the whole text to detect a change, so anything added here that varies per attempt would make the
// report repeat every round.
std::string CPortListeners::ListenFailureText(const char* what, const char* port, unsigned number, int error,
                                              const std::string& holder) const
{
    std::string text = fmt::format("Unable to {} {} port ({}).  Error Code:{}", what, port, number, error);
    if (!holder.empty()) {
        text += fmt::format(".  Port is in use by process name: {}", holder);
    }
    return text;
}

void CPortListeners::ReportListenFailure(const std::string& text)
{
    m_log.LogText(LOG_CONNECTIVITY, LOG_STATUS, text);
    if (m_alert) {
        m_alert(text);
    }
}

// The port number comes from m_missing, so it must be stored there before the call. On success
// error is 0; createFailed can become true for the Admin port alone.
bool CPortListeners::TryListen(ePort port, int& error, bool& createFailed)
{
    const unsigned number = m_missing[port].number;
    createFailed = false;
    bool listening = false;
    switch (port) {
    case kAdmin:
        listening = m_admin.ListenLocal(number, &createFailed);
        // Fetched straight after the failed call, before another socket call can replace the last
        // error. The two quote listeners keep their own error and are asked for it instead.
        error = listening ? 0 : CAsyncSocket::GetLastError();
        break;
    case kDerivative:
        listening = m_derivativeListener.ListenLocal(number, StreamingBarClient::ThreadStarter());
        error = listening ? 0 : CAsyncSocket::GetLastError();
        break;
    case kLevel1:
        listening = m_level1Listener.ListenLocal(number, &m_level1Clients);
        error = listening ? 0 : m_level1Listener.GetLastSocketError();
        break;
    case kLevel2:
        listening = m_level2Listener.ListenLocal(number, &m_level2Clients);
        error = listening ? 0 : m_level2Listener.GetLastSocketError();
        break;
    case kLookup:
        listening = m_lookup && m_lookup->ListenLocal(number);
        error = listening ? 0 : CAsyncSocket::GetLastError();
        break;
    case kPortCount:
        break;
    }
    return listening;
}

// Used for both the first attempt and the retries. Success clears holder and reported, so if the
// entry failed again later, the same text would count as new and be reported again.
void CPortListeners::Listen(ePort port)
{
    sMissing& state = m_missing[port];
    int error = 0;
    bool createFailed = false;
    if (TryListen(port, error, createFailed)) {
        state.missing = false;
        state.holder.clear();
        state.reported.clear();
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Listening on {} port ({}).", kPortNames[port], state.number);
        return;
    }
    state.missing = true;
    state.holder = DescribePortHolder(FindPortHolder(static_cast<uint16_t>(state.number)));
    const bool adminCreate = port == kAdmin && createFailed;
    const std::string text = ListenFailureText(adminCreate ? "create listening socket for" : "Listen on",
                                               kPortNames[port], state.number, error, state.holder);
    // Tried again every round: said again only when something changed.
    if (text != state.reported) {
        state.reported = text;
        ReportListenFailure(text);
    }
    // One timer serves all ports, so a second failing port does not set another. If SetTimer
    // fails, m_retryArmed stays false and the next failed Listen tries to arm it again.
    if (!m_retryArmed && !m_closed) {
        m_retryArmed = m_loop.SetTimer(RetryTimerId(this), kRetryInterval, [this](uintptr_t) { RetryMissing(); });
    }
}

void CPortListeners::RetryMissing()
{
    bool anyMissing = false;
    // m_closed is tested before each port because Listen can call the alert sink; should that lead
    // to Close, the rest of the round is dropped.
    for (int port = 0; port < kPortCount && !m_closed; ++port) {
        if (m_missing[static_cast<size_t>(port)].missing) {
            Listen(static_cast<ePort>(port));
            anyMissing = anyMissing || m_missing[static_cast<size_t>(port)].missing;
        }
    }
    // The timer repeats until killed here. With Level1 and Lookup missing and only Level1
    // recovering, anyMissing stays true through Lookup and the timer runs on.
    if (!anyMissing || m_closed) {
        m_loop.KillTimer(RetryTimerId(this));
        m_retryArmed = false;
    }
}

std::string CPortListeners::MissingPorts() const
{
    std::string text;
    for (int port = 0; port < kPortCount; ++port) {
        const sMissing& state = m_missing[static_cast<size_t>(port)];
        if (!state.missing) {
            continue;
        }
        // The line break goes between entries, never after the last, so the result can be split on
        // it without an empty tail.
        if (!text.empty()) {
            text += "\n";
        }
        text += state.holder.empty()
                    ? fmt::format("{} port {} is not available", kPortNames[port], state.number)
                    : fmt::format("{} port {} is held by {}", kPortNames[port], state.number, state.holder);
    }
    return text;
}

void CPortListeners::ListenOnAdminPort()
{
    m_missing[kAdmin].number = m_app.GetPort("Admin");
    Listen(kAdmin);
}

void CPortListeners::ListenOnClientPorts()
{
    for (const ePort port : {kDerivative, kLevel1, kLevel2}) {
        m_missing[port].number = m_app.GetPort(kPortNames[port]);
        Listen(port);
    }
}

void CPortListeners::ListenOnLookupPort()
{
    // The pointer doubles as the "already done" mark. It has to be set before Listen, since
    // TryListen counts a null m_lookup as a failure.
    if (m_lookup) {
        return;
    }
    m_missing[kLookup].number = m_app.GetPort("Lookup");
    // The listener stays even while it cannot listen: it is tried again,
    // and its statistics are asked for meanwhile.
    m_lookup = std::make_unique<CLookupServerListenSocket>(std::make_shared<CAppLookupServerInfo>(m_app));
    Listen(kLookup);
}

void CPortListeners::SendWaiting()
{
    m_level1Clients.FlushClients();
    m_level2Clients.FlushClients();
    m_admin.FlushClients();
}

void CPortListeners::PurgeClosedClients()
{
    m_level1Clients.PurgeClients();
    m_level2Clients.PurgeClients();
}

void CPortListeners::Close()
{
    if (m_closed) {
        return;
    }
    // Set before anything is stopped: Listen tests it before arming the timer and RetryMissing
    // before each port.
    m_closed = true;
    if (m_retryArmed) {
        m_loop.KillTimer(RetryTimerId(this));
        m_retryArmed = false;
    }
    // Deleting the Lookup listener ends its connection threads.
    m_lookup.reset();
    // No new bar threads from here on; the running ones are stopped and
    // waited for (they own their connections and need nothing of this thread).
    m_derivativeListener.Close();
    // False means some threads did not end; that is logged with their number and the shutdown goes
    // on.
    if (!StreamingBarClient::WaitForAllToExit()) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Streaming bars threads still running at shutdown: {}",
                  StreamingBarClient::GetRunningCount());
    }
}

} // namespace tw
