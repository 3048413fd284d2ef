// CLoginThread: the login thread as a platform worker thread. It runs the
// logic of CAuthenticationThread on its own event loop: thread messages go
// to the logic, its one socket is a CTWLStreamSocket owned by this thread
// (lines arrive through OnSocketLine, connect and close as messages), its
// 250 ms timer is the loop's timer, and what it posts to the requester goes
// to the reply sink given at construction (called on this thread).
//
// The application creates it (CreateThread, suspended or not), waits on the
// ready event the credential store sets, and ends it with WM_QUIT; the
// destructor does the same when the thread still runs. Store() is usable
// from any thread once the thread has started.
#pragma once

#include "common/ThreadMux.h"
#include "twconnect_exe/shell/AuthenticationThread.h"

#include <functional>
#include <memory>

namespace tw {

class CLoginThread : public CThreadMux, public ILoginThreadHost {
public:
    using ReplySink = std::function<void(const sLoginPost&)>;

    explicit CLoginThread(ReplySink sink, std::string readyEventName = "TidewellAuthEvent");
    ~CLoginThread() override;

    // The logic; its cross-thread calls (SetLoginRequest, SetLoginPort, ...)
    // may be made from any thread.
    CAuthenticationThread& Logic() { return m_logic; }

    // ILoginThreadHost (on this thread)
    std::unique_ptr<ILoginLink> CreateLink(int& error) override;
    void PostToSelf(uint32_t message, uintptr_t wParam) override;
    void PostStatus(uintptr_t window, int step) override;
    void PostToWindow(uintptr_t window, uint32_t message, uintptr_t wParam) override;
    void PostToThread(uint32_t threadId, uint32_t message, uintptr_t wParam) override;
    uintptr_t SetTimer(uintptr_t requestedId, std::chrono::milliseconds period) override;
    void KillTimer(uintptr_t id) override;
    void Sleep(std::chrono::milliseconds duration) override;

protected:
    bool InitInstance() override;
    int ExitInstance() override;
    void OnThreadMessage(const sThreadMessage& message) override;
    void OnSocketLine(std::string_view line) override;

private:
    ReplySink m_sink;
    CAuthenticationThread m_logic;
};

} // namespace tw
