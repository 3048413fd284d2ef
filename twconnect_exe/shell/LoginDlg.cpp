/*
 * Carries a login from the Connect press to the closing of the dialog, with m_step as the state
 * that ties the methods together. Each way to start a login checks LoginUnderWay (steps 1 to 11),
 * clears the notice and m_handedOver, sets step 1 and then calls InitiateLogin. Reports come back
 * through SetStep and ShowError as a status text and a progress position. Create must run first,
 * because SetStep and the methods that start a login do nothing until m_open is set.
 */
#include "twconnect_exe/shell/LoginDlg.h"

#include "platform/NamedEvent.h"
#include "platform/Registry.h"
#include "common/PasswordProtection.h"
#include "twconnect_exe/shell/StartupReg.h"
#include "twconnect_exe/shell/TwconnectApp.h"

#include <cstdio>

namespace tw {

namespace {

// Indexed by step number, so the order and the blank entries must stay: a missing line would shift
// each later text by one. Entry 23 is blank because ShowError fills it at run time.
const char* const kStepTexts[CLoginDlg::kSteps] = {
    "Idle",
    "Retrieving IP information",
    "Retrieved IP information",
    "",
    "Connecting to login server",
    "Received response from login server",
    "Sending user id",
    "Sending password / pin",
    "Received authorizations",
    "Completed login server tasks",
    "Connecting to quote server",
    "Login complete",
    "",
    "",
    "Failure retrieving IP information",
    "Unable to connect to IP list server",
    "Failure retrieving login information",
    "Failure to create login socket",
    "Unable to connect to login server",
    "Bad password/id combination",
    "Bad authorization string",
    "Failure connecting to quote server",
    "",
    "",
    "Awaiting product ID and version",
};

} // namespace

CLoginDlg::CLoginDlg(CTwconnectApp& app, CEventLoop& loop, std::function<void()> onClosed)
    : m_app(app), m_loop(loop), m_onClosed(std::move(onClosed))
{
    for (int i = 0; i < kSteps; ++i) {
        m_texts[i] = kStepTexts[i];
    }
}

CLoginDlg::~CLoginDlg()
{
    if (m_timerRunning) {
        m_loop.KillTimer(kProductTimerId);
    }
}

void CLoginDlg::SetUi(std::unique_ptr<ILoginDlgUi> ui)
{
    m_ui = std::move(ui);
}

void CLoginDlg::ShowStoredFields()
{
    m_loginId = m_app.GetUserLogin();
    m_passwordShown = m_app.HasValidCredentials();
    if (m_ui) {
        CStartupReg reg;
        m_ui->ShowFields(m_loginId, m_passwordShown, reg.GetSaveLoginPassword(), reg.GetAutoConnect());
    }
}

bool CLoginDlg::Create()
{
    m_step = 0;
    m_open = true;
    ShowStoredFields();
    if (m_app.SavedPasswordUnreadable) {
        m_notice = std::string(kUnreadablePasswordText);
        if (!m_ui) {
            std::fprintf(stderr, "twconnect: %s\n", m_notice.c_str());
            std::fflush(stderr);
        }
    }
    // Both branches use SetStatus, not SetStep, so m_step stays 0 while the product is awaited.
    // The timer then looks once a second until the application names a product.
    if (ProductKnown()) {
        SetStatus(IdleText());
    } else {
        m_timerRunning = m_loop.SetTimer(kProductTimerId, std::chrono::milliseconds(1000),
                                         [this](uintptr_t) { OnProductTimer(); });
        DisableConnect();
        SetStatus(m_texts[kAwaitingProductStep]);
    }
    if (m_ui) {
        m_ui->SetProgress(0);
    }
    return true;
}

void CLoginDlg::DisableConnect()
{
    m_connectEnabled = false;
    if (m_ui) {
        m_ui->EnableConnect(false);
    }
}

bool CLoginDlg::ProductKnown()
{
    const sProductEntry product = m_app.GetLatestProduct();
    return product.id[0] != '\0' && product.version[0] != '\0';
}

// A tick that finds no product just waits for the next one. The tick that finds it enables Connect
// and stops the timer before trying the automatic login, so that login is tried once from here.
void CLoginDlg::OnProductTimer()
{
    if (!m_open || !ProductKnown()) {
        return;
    }
    m_connectEnabled = true;
    if (m_ui) {
        m_ui->EnableConnect(true);
    }
    SetStatus(IdleText());
    m_loop.KillTimer(kProductTimerId);
    m_timerRunning = false;
    ConnectIfAutomatic();
}

void CLoginDlg::ConnectIfAutomatic()
{
    if (m_open && CStartupReg().GetAutoConnect() && ProductKnown() && m_app.HasValidCredentials()) {
        OnConnect();
    }
}

void CLoginDlg::SetStatus(const std::string& text)
{
    m_status = text;
    m_log.Log(LOG_INFORMATION, LOG_STATUS, "Login status: {}", text);
    if (m_ui) {
        m_ui->ShowStatus(text);
    }
}

void CLoginDlg::SetStep(int step)
{
    // Late reports after the dialog has closed, and numbers outside 0 to 24, are dropped here.
    if (step < 0 || step >= kSteps || !m_open) {
        return;
    }
    SetStatus(m_texts[step]);
    m_step = step;
    // Step 9 closes the dialog in place of moving the bar. Failure and waiting steps empty the
    // bar: step 8 shows 8, step 18 shows 0.
    if (step == 9) {
        OnOK();
    } else if (m_ui) {
        m_ui->SetProgress(step > 11 ? 0 : step);
    }
}

void CLoginDlg::ShowError(const std::string& text)
{
    if (!m_ui) {
        // Without a display the error goes where an operator sees it.
        std::fprintf(stderr, "twconnect: %s\n", text.c_str());
        std::fflush(stderr);
    }
    // The text goes into slot 23 first because SetStep reads the status from there. Step 23 also
    // ends LoginUnderWay, so Connect works again.
    m_texts[kErrorStep] = text;
    SetStep(kErrorStep);
    if (m_ui) {
        m_ui->AskUser();
    }
}

void CLoginDlg::AskUserUnlessConnecting()
{
    if (m_open && m_ui && !LoginUnderWay()) {
        m_ui->AskUser();
    }
}

void CLoginDlg::OnConnect()
{
    if (!m_open) {
        return;
    }
    if (m_ui) {
        OnConnectWithWindow();
        return;
    }
    // The dialog's own fields: the login id the store held at start, or the
    // one a client has given since.
    if (m_loginId.empty()) {
        m_loginId = m_app.GetUserLogin();
    }
    if (!m_passwordShown) {
        m_passwordShown = m_app.HasValidCredentials();
    }
    if (m_loginId.empty() || !m_passwordShown) {
        SetStatus("Please enter a Login and Password before clicking connect.");
        return;
    }
    if (LoginUnderWay()) {
        return;
    }
    m_app.SetUserLogin(m_loginId);
    m_notice.clear();
    m_handedOver = false;
    // Set before InitiateLogin so that a second Connect during that call already finds a login
    // under way.
    SetStep(1);
    m_app.InitiateLogin();
}

void CLoginDlg::OnConnectWithWindow()
{
    m_loginId = m_ui->LoginId();
    if (m_loginId.empty() || m_ui->PasswordEmpty()) {
        SetStatus("Please enter a Login and Password before clicking connect.");
        return;
    }
    if (LoginUnderWay()) {
        return;
    }
    {
        // The login and its new password are one save: a crash between them
        // never pairs the new login with the old password.
        WriteSettingsToldByStore([&] {
            m_app.SetUserLogin(m_loginId);
            // An unedited box holds at most the placeholder, which must not be saved as a
            // password.
            if (m_ui->PasswordChanged()) {
                std::vector<uint8_t> bytes;
                // A refused password is not stored; the login goes on with what
                // the store holds.
                if (m_ui->GetProtectedPassword(bytes) && !bytes.empty() && !m_app.SaveProtectedPassword(bytes)) {
                    m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "The credential store did not take the new password.");
                }
                // Wiped also when the store refused the bytes or none were read.
                WipeBlock(bytes);
            }
            return true;
        });
    }
    m_notice.clear();
    m_handedOver = false;
    SetStep(1);
    m_app.InitiateLogin();
}

// Starts from the stored credentials alone: it reads no field of the window and saves nothing.
void CLoginDlg::OnStartFeed()
{
    if (!m_open || !m_app.HasValidCredentials() || LoginUnderWay()) {
        return;
    }
    m_notice.clear();
    m_handedOver = false;
    SetStep(1);
    m_app.InitiateLogin();
}

void CLoginDlg::OnSavedPasswordUnreadable()
{
    if (!m_open) {
        return;
    }
    m_notice = std::string(kUnreadablePasswordText);
    m_passwordShown = false;
    ShowStoredFields();
    if (!m_ui) {
        std::fprintf(stderr, "twconnect: %s\n", m_notice.c_str());
        std::fflush(stderr);
    }
    // Step 0 ends a login that was under way, so the Connect that follows the typed password is
    // not turned away.
    m_step = 0;
    SetStatus(m_notice);
    if (m_ui) {
        m_ui->SetProgress(0);
        m_ui->AskUser();
    }
}

void CLoginDlg::TakeHandedOverPassword()
{
    if (!m_open || LoginUnderWay() || !m_settingsWatch.Changed()) {
        return;
    }
    if (!m_app.HasValidCredentials()) {
        std::vector<uint8_t> saved = CStartupReg().GetPassword();
        // The probe only proves that the value can be decoded; its plain text is dropped at once
        // and the protected bytes go to the store.
        CSecureText probe;
        // An unreadable value was said and removed at start; one met now is
        // left to the login that would use it.
        const bool readable = !saved.empty() && UnprotectPassword(saved, probe);
        probe.Reset();
        if (readable && AnswerAs<CAuthRequest>(m_app.StoreProtectedPassword(saved), kAuthSetUserPassword)) {
            m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Using the password saved by another start of the program.");
            m_handedOver = true;
            m_notice.clear();
            // Showing the stored fields refills the box and clears its changed flag, so it is
            // skipped while the user has typed a password there.
            if (!m_ui || !m_ui->PasswordChanged()) {
                ShowStoredFields();
            }
            if (m_step == 0 || m_step > 11) {
                SetStatus(IdleText());
            }
        }
        WipeBlock(saved);
    }
    // "AutoConnect" may come after the password (a forwarded start writes
    // it later): each change of the settings looks again, until a login starts.
    if (m_handedOver && m_app.HasValidCredentials()) {
        ConnectIfAutomatic();
    }
}

void CLoginDlg::OnOK()
{
    if (!m_open) {
        return;
    }
    // Cleared first so that a nested or second call returns at the top and the owner is told once.
    m_open = false;
    if (m_timerRunning) {
        m_loop.KillTimer(kProductTimerId);
        m_timerRunning = false;
    }
    if (m_ui) {
        m_ui->CloseWindow();
    }
    if (m_onClosed) {
        m_onClosed();
    }
}

// The quit is posted before OnOK, whose callback to the owner still runs. An event that cannot be
// opened is simply passed over.
void CLoginDlg::OnQuit()
{
    if (!m_open) {
        return;
    }
    CNamedEvent startupEvent;
    if (startupEvent.Open("TidewellStartupEvent")) {
        startupEvent.Set();
    }
    m_loop.PostQuit(0);
    OnOK();
}

void CLoginDlg::OnSaveLoginChanged(bool save)
{
    CStartupReg().SetSaveLoginPassword(save ? 1 : 0);
}

void CLoginDlg::OnAutoConnectChanged(bool autoConnect)
{
    CStartupReg().SetAutoConnect(autoConnect);
}

} // namespace tw
