// CLoginDlg: the login dialog's behaviour ("ZE Doredoz Login"): the login
// steps the login thread reports, the error text of a failed login, the
// Connect action (hand the login id to the credential store and start a
// login) and the Connect that an Admin client's "S,CONNECT" causes.
//
// With no display the dialog is not shown: its status texts are logged and
// its Connect is pressed only by the program (auto-connect) or by an Admin
// client. The main dialog creates it at start-up; it is "open" until the
// first successful login closes it (or step 9 does), and the main dialog
// learns of that through the callback given at construction. While it is
// open the reconnection watchdog and the start-up shut-down countdown wait.
//
// UI thread only. The event loop and the application must outlive it.
#pragma once

#include "common/LogMux.h"
#include "platform/EventLoop.h"

#include <functional>
#include <string>

namespace tw {

class CTwconnectApp;

class CLoginDlg {
public:
    static constexpr int kSteps = 25;
    static constexpr int kErrorStep = 23;
    static constexpr int kAwaitingProductStep = 24;
    // Timer id on the UI thread's loop (clear of the main dialog's ids).
    static constexpr uintptr_t kProductTimerId = 0x4C01;
    static constexpr const char* kTitle = "ZE Doredoz Login";

    CLoginDlg(CTwconnectApp& app, CEventLoop& loop, std::function<void()> onClosed);
    ~CLoginDlg();
    CLoginDlg(const CLoginDlg&) = delete;
    CLoginDlg& operator=(const CLoginDlg&) = delete;

    // Initialisation: reads the flags and the stored login; waits for the
    // product (Connect disabled) when none is known yet.
    bool Create();
    bool IsOpen() const { return m_open; }

    // The status text of step n (0 to 24); step 9 closes the dialog.
    void SetStep(int step);
    void ShowError(const std::string& text);
    void DisableConnect() { m_connectEnabled = false; }
    bool IsConnectEnabled() const { return m_connectEnabled; }
    // The Connect button (also pressed by the main dialog for auto-connect).
    void OnConnect();
    // WM_START_FEED sent to this window (an Admin client's "S,CONNECT").
    void OnStartFeed();
    // OK: the window goes; the main dialog is told.
    void OnOK();

    int Step() const { return m_step; }
    bool LoginUnderWay() const { return m_step >= 1 && m_step <= 11; }
    const std::string& StatusText() const { return m_status; }

private:
    void SetStatus(const std::string& text);
    bool ProductKnown();
    void OnProductTimer();

    CTwconnectApp& m_app;
    CEventLoop& m_loop;
    std::function<void()> m_onClosed;
    std::string m_texts[kSteps];
    std::string m_loginId;
    bool m_passwordShown = false; // the masked password box holds the placeholder
    bool m_connectEnabled = true;
    bool m_open = false;
    bool m_timerRunning = false;
    int m_step = 0;
    std::string m_status;
    CLogMux m_log;
};

} // namespace tw
