// CLoginDlg: the login dialog's behaviour ("ZE Doredoz Login"): the login
// steps the login thread reports, the error text of a failed login, the
// Connect action (hand the login id to the credential store and start a
// login) and the Connect that an Admin client's "S,CONNECT" causes.
//
// The window itself is an ILoginDlgUi attached before Create: the fields,
// the status box, the progress bar and the Connect button; the dialog reads
// the typed login id and password from it when Connect is pressed. With no
// display none is attached: the status texts are logged, the fields are
// what the credential store holds, and Connect is pressed only by the
// program (auto-connect) or by an Admin client. The main dialog creates it at start-up; it is "open" until the
// first successful login closes it (or step 9 does), and the main dialog
// learns of that through the callback given at construction. While it is
// open the reconnection watchdog and the start-up shut-down countdown wait.
//
// UI thread only. The event loop and the application must outlive it.
#pragma once

#include "common/LogMux.h"
#include "platform/EventLoop.h"
#include "platform/RegistryWatch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tw {

class CTwconnectApp;

// The login window's controls as the dialog drives them. UI thread only.
class ILoginDlgUi {
public:
    virtual ~ILoginDlgUi() = default;
    // The dialog data to the controls: the login id, the password box's
    // placeholder when a password is saved (else empty), the two check
    // boxes; the password box's changed flag is cleared afterwards.
    virtual void ShowFields(const std::string& loginId, bool passwordSaved, bool saveLogin, bool autoConnect) = 0;
    virtual void ShowStatus(const std::string& text) = 0;
    // The progress bar (0 to 11).
    virtual void SetProgress(int position) = 0;
    virtual void EnableConnect(bool enabled) = 0;
    // The window goes (the dialog's OK); the object stays until the dialog goes.
    virtual void CloseWindow() = 0;
    // The login waits for the user (nothing connects by itself, or a login
    // failed): a window that was kept out of sight comes where the user
    // finds it. Nothing for a window already shown.
    virtual void AskUser() {}
    // The dialog data from the controls.
    virtual std::string LoginId() = 0;
    virtual bool PasswordEmpty() = 0;
    // The password box was edited since the fields were shown.
    virtual bool PasswordChanged() = 0;
    // The typed password in its protected form; false when it could not be
    // copied or was refused (not printable ASCII).
    virtual bool GetProtectedPassword(std::vector<uint8_t>& bytes) = 0;
};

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

    // The window; owned from now on, called until the dialog goes.
    void SetUi(std::unique_ptr<ILoginDlgUi> ui);
    ILoginDlgUi* Ui() const { return m_ui.get(); }

    // Initialisation: reads the flags and the stored login; waits for the
    // product (Connect disabled) when none is known yet.
    bool Create();
    bool IsOpen() const { return m_open; }

    // The status text of step n (0 to 24); step 9 closes the dialog.
    void SetStep(int step);
    void ShowError(const std::string& text);
    void DisableConnect();
    bool IsConnectEnabled() const { return m_connectEnabled; }
    // The Connect button (also pressed by the main dialog for auto-connect).
    void OnConnect();
    // Presses Connect when "AutoConnect" is on, a product is known and the
    // credential store holds a valid login: at start-up, and again when a
    // product first arrives after a start that named none (a start by hand
    // that a display program's start then handed its product to).
    void ConnectIfAutomatic();
    // After Create and the automatic Connect: when no login started, the
    // window is brought to the user (see ILoginDlgUi::AskUser).
    void AskUserUnlessConnecting();
    // WM_START_FEED sent to this window (an Admin client's "S,CONNECT").
    void OnStartFeed();
    // The saved password could not be read (at start, or when a login
    // asked for it): the password box is emptied and the status says so
    // until the user acts; the login waits for a typed password.
    void OnSavedPasswordUnreadable();
    // Called once a second while open: a password that another start of
    // the program saved meanwhile ("-password-stdin") is taken when the
    // store holds none, and "AutoConnect" then connects with it.
    void TakeHandedOverPassword();
    // OK: the window goes; the main dialog is told.
    void OnOK();
    // Quit (also Escape and closing the window): the start-up event is set
    // for a waiting launcher, the program's loop is told to end, the window goes.
    void OnQuit();
    // The two check boxes: the settings are written at once.
    void OnSaveLoginChanged(bool save);
    void OnAutoConnectChanged(bool autoConnect);

    int Step() const { return m_step; }
    bool LoginUnderWay() const { return m_step >= 1 && m_step <= 11; }
    const std::string& StatusText() const { return m_status; }

private:
    void SetStatus(const std::string& text);
    // The idle status: "Idle", or the notice the user has not acted on yet.
    const std::string& IdleText() const { return m_notice.empty() ? m_texts[0] : m_notice; }
    void ShowStoredFields();
    void OnConnectWithWindow();
    bool ProductKnown();
    void OnProductTimer();

    CTwconnectApp& m_app;
    CEventLoop& m_loop;
    std::function<void()> m_onClosed;
    std::unique_ptr<ILoginDlgUi> m_ui;
    std::string m_texts[kSteps];
    std::string m_loginId;
    bool m_passwordShown = false; // the masked password box holds the placeholder
    bool m_connectEnabled = true;
    bool m_open = false;
    bool m_timerRunning = false;
    int m_step = 0;
    std::string m_status;
    std::string m_notice;
    // Tells when the settings changed, so the saved password is read again
    // only then.
    CRegistryWatch m_settingsWatch;
    // A handed-over password was taken and no login has started since.
    bool m_handedOver = false;
    CLogMux m_log;
};

} // namespace tw
