/*
 * Passes requests on to the parts that carry them out: the application object, the startup
 * settings in the registry, the posting functions of two windows and the statistics object. Apart
 * from the check for an open login window it decides nothing itself, and results come straight
 * from the part that was called.
 */
#include "twconnect_exe/shell/AdminRequests.h"

#include "twconnect_exe/shell/StartupReg.h"
#include "twconnect_exe/shell/StatsBroadcast.h"
#include "twconnect_exe/shell/TwconnectApp.h"

namespace tw {

CAdminRequests::CAdminRequests(CTwconnectApp& app, WindowPost postToMainWindow, WindowPost postToLoginWindow,
                               const CStatsBroadcast& stats, std::function<bool()> loginWindowOpen)
    : m_app(app), m_postToMainWindow(std::move(postToMainWindow)), m_postToLoginWindow(std::move(postToLoginWindow)),
      m_stats(stats), m_loginWindowOpen(std::move(loginWindowOpen))
{
}

bool CAdminRequests::SetUserLogin(std::string_view login)
{
    return m_app.SetUserLogin(login);
}

bool CAdminRequests::StoreProtectedPassword(const std::vector<uint8_t>& protectedBytes)
{
    return m_app.SaveProtectedPassword(protectedBytes);
}

void CAdminRequests::SetSaveLoginInfo(bool on)
{
    CStartupReg().SetSaveLoginPassword(on ? 1 : 0);
}

void CAdminRequests::SetAutoConnect(bool on)
{
    CStartupReg().SetAutoConnect(on);
}

void CAdminRequests::ProcessCommandLine(std::string_view text)
{
    m_app.ProcessCommandLine(text);
}

void CAdminRequests::PostToMainWindow(uint32_t message, uintptr_t wParam)
{
    m_postToMainWindow(message, wParam);
}

bool CAdminRequests::PostToLoginWindow(uint32_t message, uintptr_t wParam)
{
    // An unset function counts as a closed window. True means that the message was handed to the
    // posting function, not that the window has acted on it.
    if (!m_loginWindowOpen || !m_loginWindowOpen()) {
        return false;
    }
    m_postToLoginWindow(message, wParam);
    return true;
}

std::string CAdminRequests::CurrentStatusLine() const
{
    return m_stats.CurrentStatusLine();
}

} // namespace tw
