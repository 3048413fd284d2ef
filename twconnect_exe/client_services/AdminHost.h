// What the Admin port (and later the Level1 port's system commands) needs of
// the program around it: the credential services of the application and a
// way to reach the main window and the login window with their messages.
// CAdminRequests (twconnect_exe/shell) implements it; every call comes on
// the main thread.
#pragma once

#include "twconnect_exe/core/FeedIds.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class IAdminHost {
public:
    virtual ~IAdminHost() = default;

    // True when the credential store took the login id (it is then also
    // saved as the Startup value "Login"); false for an empty id.
    virtual bool SetUserLogin(std::string_view login) = 0;
    // True when the credential store took the protected password (it is then
    // also saved as the Startup value "Password").
    virtual bool StoreProtectedPassword(const std::vector<uint8_t>& protectedBytes) = 0;
    // The Startup values "SaveLoginPassword" and "AutoConnect".
    virtual void SetSaveLoginInfo(bool on) = 0;
    virtual void SetAutoConnect(bool on) = 0;
    // The text as command-line options ("-product %s -version %s").
    virtual void ProcessCommandLine(std::string_view text) = 0;
    virtual void PostToMainWindow(uint32_t message, uintptr_t wParam) = 0;
    // False when no login window is open (nothing is posted then).
    virtual bool PostToLoginWindow(uint32_t message, uintptr_t wParam) = 0;
    // The status line ("S,STATS,...") as the last refresh made it, which a
    // new Admin client gets at once; empty: none yet.
    virtual std::string CurrentStatusLine() const { return {}; }
};

} // namespace tw
