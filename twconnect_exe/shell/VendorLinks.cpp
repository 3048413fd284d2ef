/*
 * Keeps the links to the two quote servers up: it starts and stops the feed, opens the sockets and
 * watches for silence. A start only begins a login; OnLoggedIn then connects Level 1, and Level 2
 * follows when depth clients wait and Level 1 has a valid connect time. CheckReconnection is the
 * watchdog: it judges the state from the start times and stop flags the other methods leave
 * behind, and restarts by StopFeed followed by StartFeed. The user's stop, a second-login stop and
 * a fatal login each hold that restart back.
 */
#include "twconnect_exe/shell/VendorLinks.h"

#include "common/SocketStats.h"
#include "common/TextUtil.h"
#include "platform/Registry.h"
#include "twconnect_exe/shell/TwconnectApp.h"

#include <fmt/format.h>

#include <algorithm>

namespace tw {

// Both links get a copy of the same hooks. These capture this, so the object must stay at its
// address and outlive any call the links make through them.
CVendorLinks::CVendorLinks(CTwconnectApp& app, MainWindowPost postToMainWindow, sStatusTexts& texts,
                           std::function<bool()> loginWindowOpen)
    : m_app(app), m_texts(texts), m_loginWindowOpen(std::move(loginWindowOpen))
{
    // An invalid time means that nothing is being timed; the watchdog tests for it before it works
    // out an age.
    m_connectStartTime.SetStatus(COleDateTime::invalid);
    m_loginStartTime.SetStatus(COleDateTime::invalid);

    sQuoteServerHooks hooks;
    hooks.GetServerLoginString = [this](int kind) { return m_app.GetServerLoginString(kind); };
    hooks.OnServerToken = [this](const std::string& token) { m_app.OnServerToken(token); };
    hooks.StoreServerAddress = [this](const std::string& host, int port, int kind) {
        m_app.StoreServerAddress(host, port, kind);
    };
    hooks.PostToMainWindow = std::move(postToMainWindow);
    m_level1.SetHooks(hooks);
    m_level2.SetHooks(hooks);
}

// The result is negative when the clock was set back between the two times, and such an age passes
// no limit.
int CVendorLinks::WholeSeconds(const COleDateTime& from, const COleDateTime& to)
{
    return static_cast<int>(to.GetTime() - from.GetTime());
}

// Flag and start time go together, so a later check cannot measure a new attempt from an old
// start.
void CVendorLinks::EndConnectAttempt()
{
    m_connectInProgress = false;
    m_connectStartTime.SetStatus(COleDateTime::invalid);
}

// ---- feed ----

void CVendorLinks::StartFeed(bool user)
{
    const std::string status = Level1Status();
    // This stop holds for the user's own start as well, unlike m_userStopped, which such a start
    // clears.
    if (m_secondLoginStop) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS,
                  "Ignoring command to start feed since feed was disconnected due to exceeding max active sessions. "
                  ": {} : {}",
                  user, status);
        return;
    }
    if (status == CSocketStats::kConnected) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS,
                  "Ignoring command to start feed since feed already connected. : {} : {}", user, status);
        return;
    }
    if (m_fatalLoginStop) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS,
                  "Ignoring command to start feed since the program is closing after a failed login. : {} : {}", user,
                  status);
        return;
    }
    m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Starting Feed ({}:{})", user ? 1 : 0, m_userStopped ? 1 : 0);
    // A start by the user lifts an earlier stop, while an automatic one respects it. This is what
    // keeps the watchdog from bringing back a feed the user ended.
    if (user) {
        m_userStopped = false;
    } else if (m_userStopped) {
        return;
    }
    // Only the login begins here; the Level 1 socket is opened later, from OnLoggedIn.
    m_app.InitiateLogin();
}

// The full stop runs only if the user has not stopped the feed already and Level 1 is not shown as
// unconnected. Otherwise the call is logged and just the attempt flag is cleared.
void CVendorLinks::StopFeed(bool user)
{
    const std::string status = Level1Status();
    if (!m_userStopped && status != CSocketStats::kNotConnected) {
        // Only a stop by the user is remembered. If the watchdog's stop set the flag too, the
        // StartFeed(false) that follows it would return without a login.
        if (user) {
            m_userStopped = true;
        }
        m_level1.Disconnect();
        m_level2.Disconnect();
        EndConnectAttempt();
        m_texts.status = CSocketStats::kNotConnected;
        CRegKey tidewell;
        // The stored server addresses go with the links. If the key cannot be opened, this step is
        // skipped without a word.
        if (tidewell.Open(HKEY_CURRENT_USER, "Software\\Korvex\\Tidewell", KEY_READ | KEY_WRITE).Ok()) {
            tidewell.RecurseDeleteKey("ServersIPAndPorts");
        }
        return;
    }
    m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Stop called while feed was already disconnected. : {} :{} : {}",
              m_userStopped ? 1 : 0, user ? 1 : 0, status);
    // The start time may stay behind; CheckReconnection looks at it only while the flag is set.
    m_connectInProgress = false;
}

void CVendorLinks::OnLoggedIn()
{
    // The login is over, so its time limit must no longer run; from here the watchdog goes by the
    // link's own times.
    m_loginStartTime.SetStatus(COleDateTime::invalid);
    m_loginServerUnreachable = false;
    if (m_level1.GetSocketHandle() == INVALID_SOCKET) {
        ConnectLevel1();
    }
}

// Connect may succeed at once, fail without a socket, be still under way, or fail with a socket
// left to close. The last error is read before any clean-up so that it belongs to the attempt.
void CVendorLinks::ConnectLevel1()
{
    const sServerAddress address = m_app.GetServerAddress(kServerLevel1);
    m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Connecting to quote server ({}, {}).", address.host, address.port);
    if (m_level1.GetSocketHandle() != INVALID_SOCKET) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS,
                  "Ignoring connection attempt to quote server because socket is already in use.");
        return;
    }
    // A negative port becomes 0; cast as it is, -1 would turn into 4294967295.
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
    // The connect goes on in the background. Its start time lets the watchdog limit it, and the
    // byte count lets it notice a link that received data and closed again between two checks.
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

// Level 2 waits for Level 1 to have both a socket and a valid connect time, so an attempt still
// under way does not bring it up.
void CVendorLinks::ConnectLevel2IfWanted(bool depthClientsWaiting)
{
    if (m_level2.GetSocketHandle() == INVALID_SOCKET && depthClientsWaiting &&
        m_level1.GetSocketHandle() != INVALID_SOCKET && m_level1.GetConnectTime().IsValid()) {
        ConnectLevel2();
    }
}

void CVendorLinks::ConnectLevel2()
{
    const sServerAddress address = m_app.GetServerAddress(kServerLevel2);
    // Without a usable address this returns silently, before anything is logged.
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
    // An attempt still under way is left alone and not timed: m_connectInProgress and its start
    // time belong to Level 1.
    if (error != WSAEWOULDBLOCK) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Unable to connect to depth quote server ({}, {}).  Error code {}",
                  address.host, address.port, error);
        m_level2.ShutDown(SD_SEND);
        m_level2.Close();
    }
}

void CVendorLinks::OnLevel1Connected()
{
    // Ends the timing first, so the watchdog does not treat a link that is up as an overdue
    // attempt.
    EndConnectAttempt();
    // The count is kept as the text shown: "2" is read, raised and written back as "3".
    m_texts.reconnections = fmt::format("{}", AtoiText(m_texts.reconnections) + 1);
}

void CVendorLinks::CountReconnectionAttempt()
{
    m_texts.attemptedReconnections = fmt::format("{}", AtoiText(m_texts.attemptedReconnections) + 1);
}

// ---- watchdog ----

int CVendorLinks::ReconnectionDelay()
{
    // The setting is read again only after a change is reported; between changes the kept value
    // serves each check.
    if (m_settingsWatch.Changed()) {
        m_reconnectionDelay = m_app.GetDelaySetting("Reconnection");
    }
    return m_reconnectionDelay;
}

// Each path either returns, leaving things as they are, or falls through to the restart at the
// end. A caller may pass the time to judge by; an invalid one means the present.
void CVendorLinks::CheckReconnection(COleDateTime now)
{
    if (m_fatalLoginStop) {
        return; // the program ends when the failure's dialog closes
    }
    if (!now.IsValid()) {
        now = COleDateTime::GetCurrentTime();
    }
    const bool loginWindowOpen = m_loginWindowOpen && m_loginWindowOpen();
    // A link that came up, received and went down again between two ticks
    // never showed as connected here; its attempt is over all the same, and
    // the lost link is handled as any other rather than after the connect
    // time limit.
    if (m_connectInProgress && m_level1.GetSocketHandle() == INVALID_SOCKET && m_level1.GetStats() != nullptr &&
        m_level1.GetStats()->BytesReceived.Value != m_connectStartBytes) {
        EndConnectAttempt();
    }
    if (m_secondLoginStop || m_connectInProgress) {
        // An attempt at exactly the limit still waits; one second more ends it and goes on to the
        // restart. Under a second-login stop StartFeed still refuses to log in again.
        if (m_connectInProgress && m_connectStartTime.IsValid() &&
            WholeSeconds(m_connectStartTime, now) > kConnectTimeLimitSeconds) {
            m_log.Log(LOG_CONNECTIVITY, LOG_STATUS,
                      "Quote server connection attempt has been in progress for {}s.  Forcing reconnection.",
                      WholeSeconds(m_connectStartTime, now));
            EndConnectAttempt();
        } else {
            m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Ignoring attempts to reconnect due to {}.",
                      m_connectInProgress ? "a connection attempt already in progress" : "pending shutdown");
            return;
        }
    } else {
        const int delay = ReconnectionDelay();
        // A link that has come up but sent nothing yet has no activity time, so its silence is
        // counted from the connect.
        COleDateTime dataTime = m_level1.GetLastActivityTime();
        if (!dataTime.IsValid()) {
            dataTime = m_level1.GetConnectTime();
        }
        // The kept times come from the old clock and would give false ages, so one check is passed
        // over and the flag cleared.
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
            // With a delay of 10, an age of 10 still waits and 11 reconnects. An open login window
            // holds the restart back, though the age is still shown.
            if (age <= delay || loginWindowOpen) {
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
            // With a delay of 10, a refused login is retried at 11 seconds, while one still
            // unanswered has until kLoginTimeLimitSeconds has passed.
            if ((age <= kLoginTimeLimitSeconds && !refused) || loginWindowOpen) {
                return;
            }
            if (refused) {
                m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Login server could not be reached {}s ago.  Reconnecting",
                          age);
            } else {
                m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Login has not been successfull in {}s.  Reconnecting", age);
            }
            // The old login is ended before StartFeed below begins another.
            m_app.AbortLogin();
        } else {
            // Neither a link nor a login has a valid time, so there is no age to measure and the
            // restart follows at once unless the login window is open.
            if (loginWindowOpen) {
                return;
            }
            m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Unknown connection state.  Initiating reconnection.");
        }
    }
    // The stop has to come first, since StartFeed ignores the call while Level 1 still counts as
    // connected.
    StopFeed(false);
    m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Feed Stopped");
    // Set before StartFeed, so the new login is timed from this check and an OnLoggedIn reached
    // during that call can still clear it.
    m_loginStartTime = now;
    m_loginServerUnreachable = false;
    StartFeed(false);
    m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Connection Initiated");
}

} // namespace tw
