// CStatsDlg: the connection manager's main dialog: its window and the
// commands of its window and tray menu. Its message loop (the UI thread's
// CEventLoop, run by DoModal) is the program's main loop; it handles the
// loop's messages and timers and hands each job to the part that does it:
//  - the local ports' listeners and client managers: CPortListeners
//    (PortListeners.h), listening on the Admin port at start-up, on the
//    Derivative, Level1 and Level2 ports after the login dialog was made,
//    on the Lookup port after the first login;
//  - the two vendor quote links, the start and stop of the feed and the
//    reconnection watchdog: CVendorLinks (VendorLinks.h);
//  - the status texts, the once-a-second "S,STATS," line and the client
//    statistics lines to the Admin clients: CStatsBroadcast
//    (StatsBroadcast.h);
//  - the Admin clients' requests: CAdminRequests (AdminRequests.h).
// The dialog itself owns the login dialog and reacts to the login thread's
// verdict, has the tray tell the user of alerts and a new release
// (TrayNotices.h), runs the account verification and ends the program when
// no local client uses it. The parts below it reach it
// only through posts to the loop and the callbacks it gives them.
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
#pragma once

#include "common/LogMux.h"
#include "platform/EventLoop.h"
#include "platform/OleDateTime.h"
#include "platform/RegisteredMessage.h"
#include "twconnect_exe/shell/AccountVerification.h"
#include "twconnect_exe/shell/AdminRequests.h"
#include "twconnect_exe/shell/DesktopCommands.h"
#include "twconnect_exe/shell/PortListeners.h"
#include "twconnect_exe/shell/StatsBroadcast.h"
#include "twconnect_exe/shell/StatsDlgIds.h"
#include "twconnect_exe/shell/StatsDlgUi.h"
#include "twconnect_exe/shell/StatusTexts.h"
#include "twconnect_exe/shell/TrayNotices.h"
#include "twconnect_exe/shell/VendorLinks.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tw {

class CLoginDlg;
class CTwconnectApp;

class CStatsDlg : public sStatsDlgIds {
public:
    CStatsDlg(CTwconnectApp& app, CEventLoop& loop);
    ~CStatsDlg();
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

    // Another start of the program happened (the registered message of the
    // single-instance name): shows the window and brings it to the front.
    void OnAnotherInstance();
    void StartFeed(bool user) { m_links.StartFeed(user); }
    void StopFeed(bool user) { m_links.StopFeed(user); }
    void OnAuthComplete(int code);
    // A login found the password held unreadable (it is dropped): removed
    // from the settings and asked for (login window) or said (a box).
    void OnSavedPasswordUnreadable();
    void OnFeedNotAuthorized(bool notAuthorized);
    // The watchdog, once a second with the current time.
    void CheckReconnection(COleDateTime now) { m_links.CheckReconnection(now); }
    void RefreshStatus(bool exiting);
    std::string FormatStatsLine() const { return m_stats.FormatStatsLine(); }
    // The level 1 link's status: exactly "Connected" or "Not Connected".
    std::string GetStatusText() const { return m_links.Level1Status(); }
    void CountReconnectionAttempt() { m_links.CountReconnectionAttempt(); }

    // The window side; null (the default) runs without one.
    void SetUi(IStatsDlgUi* ui)
    {
        m_ui = ui;
        m_tray.SetUi(ui);
    }
    const std::vector<std::string>& Authorizations() const { return m_stats.Authorizations(); }
    bool DataQueueMonitoring() const { return m_tray.QueueAlert().Monitoring(); }
    uint32_t DataQueueState() const { return m_tray.QueueAlert().State(); }
    int ClientStatsSubscribers() const { return m_stats.Subscribers(); }
    // The progress window of the account verification's menu runs, set by
    // the window side before the first one.
    void SetVerificationProgressFactory(CAccountVerification::ProgressFactory factory)
    {
        m_verification.SetProgressFactory(std::move(factory));
    }
    // The menu's programs, web pages, folders and workspaces (DesktopCommands.h).
    static const char* ClientProgramOf(uintptr_t id) { return CDesktopCommands::ClientProgramOf(id); }
    CDesktopCommands& Desktop() { return m_desktop; }
    void SetProgramLauncher(std::unique_ptr<CProgramLauncher> launcher)
    {
        m_desktop.SetProgramLauncher(std::move(launcher));
    }
    void SetDesktopOpener(CDesktopCommands::DesktopOpener opener) { m_desktop.SetDesktopOpener(std::move(opener)); }

    bool IsLoginDialogOpen() const;
    CLoginDlg* LoginDialog() const { return m_loginDlg.get(); }
    const sStatusTexts& Texts() const { return m_stats.Texts(); }
    CAdminServerListenSocket& AdminListener() { return m_ports.Admin(); }
    bool QuitPosted() const { return m_quitPosted; }
    int ShutdownCountdown() const { return m_countdown; }

private:
    // Posts to one window (kMainWindow or kLoginWindow): what the parts are
    // given to reach the windows.
    std::function<void(uint32_t message, uintptr_t wParam)> PostTo(intptr_t target);
    void PostQuitMessage(int code);
    // The menu and window commands of the window side (StatsDlgWindow.cpp).
    void OnWindowCommand(uintptr_t id);
    void RunShutdownCountdowns(int connections, bool exiting);
    void ShutDown();
    // Shows the status window with the status refresh running.
    void ShowMainWindow(bool bringToFront);

    CTwconnectApp& m_app;
    CEventLoop& m_loop;
    CLogMux m_log;
    // The parts, made in this order and gone in the reverse one: the links
    // write the texts of the stats broadcast (which reads the links and the
    // ports only in its methods), the ports hand Admin requests on and
    // observe the links.
    CStatsBroadcast m_stats;
    CVendorLinks m_links;
    CAdminRequests m_adminRequests;
    CPortListeners m_ports;
    CDesktopCommands m_desktop;
    CTrayNotices m_tray;
    std::unique_ptr<CLoginDlg> m_loginDlg;
    int m_countdown = -1;
    bool m_quitPosted = false;
    bool m_destroyed = false;
    bool m_shownOnce = false;
    // Other starts of the program announce themselves with this message.
    uint32_t m_anotherInstanceMessage = 0;
    CMessageBroadcastReceiver m_broadcasts;
    IStatsDlgUi* m_ui = nullptr;
    // Last: its thread ends first when the dialog goes.
    CAccountVerificationRuns m_verification;
};

} // namespace tw
