// CAdminRequests: what the Admin port's clients may ask of the program (the
// IAdminHost of AdminHost.h): the login id and protected password go to the
// application's credential store, the "SaveLoginPassword" and
// "AutoConnect" Startup values to the registry, command-line text to the
// application, messages to the main window and the login window as posts
// through the main loop, and a new client's first "S,STATS," line from the
// stats broadcast.
//
// It promises that nothing is posted to the login window while none is open
// (PostToLoginWindow says false then), and that a request never runs inside
// the main window: every window message is posted and handled by the loop.
// Every call comes on the main loop's thread. The application object and
// the stats broadcast must outlive it.
#pragma once

#include "twconnect_exe/client_services/AdminHost.h"

#include <cstdint>
#include <functional>

namespace tw {

class CStatsBroadcast;
class CTwconnectApp;

class CAdminRequests : public IAdminHost {
public:
    // Posts one of a window's messages to the main loop.
    using WindowPost = std::function<void(uint32_t message, uintptr_t wParam)>;

    // postToMainWindow and postToLoginWindow: how messages reach the two
    // windows; loginWindowOpen: true while the login window is open.
    CAdminRequests(CTwconnectApp& app, WindowPost postToMainWindow, WindowPost postToLoginWindow,
                   const CStatsBroadcast& stats, std::function<bool()> loginWindowOpen);

    bool SetUserLogin(std::string_view login) override;
    bool StoreProtectedPassword(const std::vector<uint8_t>& protectedBytes) override;
    void SetSaveLoginInfo(bool on) override;
    void SetAutoConnect(bool on) override;
    void ProcessCommandLine(std::string_view text) override;
    void PostToMainWindow(uint32_t message, uintptr_t wParam) override;
    bool PostToLoginWindow(uint32_t message, uintptr_t wParam) override;
    std::string CurrentStatusLine() const override;

private:
    CTwconnectApp& m_app;
    WindowPost m_postToMainWindow;
    WindowPost m_postToLoginWindow;
    const CStatsBroadcast& m_stats;
    std::function<bool()> m_loginWindowOpen;
};

} // namespace tw
