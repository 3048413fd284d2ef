#include "twconnect_exe/shell/LoginDlg.h"

#include "twconnect_exe/shell/TwconnectApp.h"

#include <cstdio>

namespace tw {

namespace {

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

bool CLoginDlg::Create()
{
    m_step = 0;
    m_loginId = m_app.GetUserLogin();
    m_passwordShown = m_app.HasValidCredentials();
    m_open = true;
    if (ProductKnown()) {
        SetStatus(m_texts[0]);
    } else {
        m_timerRunning = m_loop.SetTimer(kProductTimerId, std::chrono::milliseconds(1000),
                                         [this](uintptr_t) { OnProductTimer(); });
        m_connectEnabled = false;
        SetStatus(m_texts[kAwaitingProductStep]);
    }
    return true;
}

bool CLoginDlg::ProductKnown()
{
    const sProductEntry product = m_app.GetLatestProduct();
    return product.id[0] != '\0' && product.version[0] != '\0';
}

void CLoginDlg::OnProductTimer()
{
    if (!m_open || !ProductKnown()) {
        return;
    }
    m_connectEnabled = true;
    SetStatus(m_texts[0]);
    m_loop.KillTimer(kProductTimerId);
    m_timerRunning = false;
}

void CLoginDlg::SetStatus(const std::string& text)
{
    m_status = text;
    m_log.Log(LOG_INFORMATION, LOG_STATUS, "Login status: {}", text);
}

void CLoginDlg::SetStep(int step)
{
    if (step < 0 || step >= kSteps || !m_open) {
        return;
    }
    SetStatus(m_texts[step]);
    m_step = step;
    if (step == 9) {
        OnOK();
    }
}

void CLoginDlg::ShowError(const std::string& text)
{
    // Without a display the error goes where an operator sees it.
    std::fprintf(stderr, "twconnect: %s\n", text.c_str());
    std::fflush(stderr);
    m_texts[kErrorStep] = text;
    SetStep(kErrorStep);
}

void CLoginDlg::OnConnect()
{
    if (!m_open) {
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
    SetStep(1);
    m_app.InitiateLogin();
}

void CLoginDlg::OnStartFeed()
{
    if (!m_open || !m_app.HasValidCredentials() || LoginUnderWay()) {
        return;
    }
    SetStep(1);
    m_app.InitiateLogin();
}

void CLoginDlg::OnOK()
{
    if (!m_open) {
        return;
    }
    m_open = false;
    if (m_timerRunning) {
        m_loop.KillTimer(kProductTimerId);
        m_timerRunning = false;
    }
    if (m_onClosed) {
        m_onClosed();
    }
}

} // namespace tw
