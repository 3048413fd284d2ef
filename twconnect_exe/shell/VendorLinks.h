// CVendorLinks: the connection manager's two quote links to the vendor (the
// level 1 and the level 2 CQuoteServer) and their supervision. It owns the
// links for the program's life, starts and stops the feed (a start is a
// login through the application object; the links connect once the login
// succeeded), connects the level 2 link only while a Level2 client waits
// for it, and runs the reconnection watchdog: once a second it checks that
// the level 1 link receives, that a connect or a login under way has not
// run past its time limit, and when one of them fails it stops the feed and
// starts it again.
//
// It promises:
//  - a stop by the user holds until the user starts again; a stop because
//    the account logged in elsewhere, or while the program closes after a
//    failed login, holds for good (no start, no watchdog retry);
//  - at most one connect attempt per link at a time; a level 1 attempt
//    still under way after kConnectTimeLimitSeconds is given up and retried;
//  - a login that did not succeed within kLoginTimeLimitSeconds, or that the
//    login server refused longer than the "Reconnection" delay ago, is
//    aborted and started again; nothing is retried while the login window
//    is open (the user is at it);
//  - a change of the system clock skips one check rather than counting the
//    jump as silence.
//
// What it shows goes into the status texts it is given (the status, the
// seconds since the last data and both reconnection counters); the stats
// broadcast reads them from there. Its link messages (WM_STOP_FEED and the
// others of FeedIds.h) go to the main window through the post it is given.
// Every method runs on the main loop's thread. The application object and
// the texts must outlive it; the links' observers are removed before it
// goes.
#pragma once

#include "common/LogMux.h"
#include "platform/OleDateTime.h"
#include "platform/RegistryWatch.h"
#include "twconnect_exe/core/QuoteServer.h"
#include "twconnect_exe/shell/StatusTexts.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tw {

class CTwconnectApp;

class CVendorLinks {
public:
    static constexpr int kLoginTimeLimitSeconds = 15;
    static constexpr int kConnectTimeLimitSeconds = 15;

    // Posts one of the main window's messages to the main loop.
    using MainWindowPost = std::function<void(uint32_t message, uintptr_t wParam)>;

    // postToMainWindow: how the links' messages reach the main window;
    // loginWindowOpen: true while the login window is open.
    CVendorLinks(CTwconnectApp& app, MainWindowPost postToMainWindow, sStatusTexts& texts,
                 std::function<bool()> loginWindowOpen);
    CVendorLinks(const CVendorLinks&) = delete;
    CVendorLinks& operator=(const CVendorLinks&) = delete;

    CQuoteServer& Level1() { return m_level1; }
    CQuoteServer& Level2() { return m_level2; }
    // The level 1 link's status: exactly "Connected" or "Not Connected".
    std::string Level1Status() const { return m_level1.GetStatus(); }

    // user: the user (or an Admin client) asked, rather than the watchdog
    // or a link.
    void StartFeed(bool user);
    void StopFeed(bool user);
    // The account is in use elsewhere: the feed stays stopped for good.
    void StopForSecondLogin() { m_secondLoginStop = true; }
    // The program ends after a failed login: no more starts or retries.
    void StopForFatalLogin() { m_fatalLoginStop = true; }
    bool StoppedForFatalLogin() const { return m_fatalLoginStop; }

    // A login succeeded: the level 1 link connects (when it is not
    // already), and the level 2 link when depthClientsWaiting.
    void OnLoggedIn();
    void ConnectLevel2IfWanted(bool depthClientsWaiting);
    // The login thread's step: the login server could not be reached.
    void OnLoginServerUnreachable() { m_loginServerUnreachable = m_loginStartTime.IsValid(); }
    // The system clock was set.
    void OnTimeChanged() { m_timeChanged = true; }
    // The status refresh saw the level 1 link become connected: the
    // attempt is over and it counts as a reconnection.
    void OnLevel1Connected();

    // The watchdog, once a second with the current time (invalid: now).
    void CheckReconnection(COleDateTime now);
    void CountReconnectionAttempt();

    static int WholeSeconds(const COleDateTime& from, const COleDateTime& to);

private:
    void ConnectLevel1();
    void ConnectLevel2();
    void EndConnectAttempt();
    // The reconnection delay setting (seconds), read from the store only
    // after it changed, not on every tick of the watchdog.
    int ReconnectionDelay();

    CTwconnectApp& m_app;
    sStatusTexts& m_texts;
    std::function<bool()> m_loginWindowOpen;
    CLogMux m_log;
    bool m_connectInProgress = false;
    COleDateTime m_connectStartTime;
    int32_t m_connectStartBytes = 0; // level 1 bytes received when the attempt began
    bool m_secondLoginStop = false;
    bool m_fatalLoginStop = false;
    bool m_userStopped = false;
    bool m_timeChanged = false;
    COleDateTime m_loginStartTime;
    // The login thread reported that the login server refused the current
    // attempt: the watchdog tries again after the reconnection delay.
    bool m_loginServerUnreachable = false;
    CQuoteServer m_level1;
    CQuoteServer m_level2;
    CRegistryWatch m_settingsWatch;
    int m_reconnectionDelay = 0;
};

} // namespace tw
