// CLoginClient: runs the login thread's logic (CAuthenticationThread) in the
// calling thread over blocking sockets: the blocking client of the login
// host's two exchanges (address list, login dialogue).
//
// It is the thread's host: it queues the thread's own messages, ticks its
// 250 ms timer, connects its one socket (name resolution and a bounded
// connect wait included), splits what arrives into lines (CR or LF ends a
// line, empty lines are skipped, a line longer than 4096 bytes ends the
// connection with an error) and records what the thread posts to the
// requester. Nothing happens outside RunUntil.
//
// Post may be called from any thread; everything else from the thread that
// calls RunUntil.
#pragma once

#include "twconnect_exe/shell/AuthenticationThread.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tw {

class CLoginClient : public ILoginThreadHost {
public:
    using sPosted = sLoginPost;
    static constexpr size_t kMaxLineLength = 4096;
    static constexpr std::chrono::milliseconds kConnectTimeout{5000};

    explicit CLoginClient(std::string readyEventName = "TidewellAuthEvent");
    ~CLoginClient() override;

    // Runs the thread's InitInstance (the credential store starts).
    bool Start();
    CAuthenticationThread& Thread() { return *m_thread; }

    // Any thread: a message for the login thread.
    void Post(uint32_t message, uintptr_t wParam);

    // Delivers messages, socket lines and timer ticks until done() holds or
    // the time runs out; returns done().
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    // What the thread posted to its requester so far.
    std::vector<sPosted> Posted();
    // The code of the first WM_AUTH_COMPLETE posted, or -1.
    int CompletionCode();

    // ILoginThreadHost
    std::unique_ptr<ILoginLink> CreateLink(int& error) override;
    void PostToSelf(uint32_t message, uintptr_t wParam) override { Post(message, wParam); }
    void PostStatus(uintptr_t window, int step) override;
    void PostToWindow(uintptr_t window, uint32_t message, uintptr_t wParam) override;
    void PostToThread(uint32_t threadId, uint32_t message, uintptr_t wParam) override;
    uintptr_t SetTimer(uintptr_t requestedId, std::chrono::milliseconds period) override;
    void KillTimer(uintptr_t id) override;
    void Sleep(std::chrono::milliseconds duration) override;

private:
    class CLink;
    friend class CLink;

    bool DeliverOneMessage();
    void ReadLink(std::chrono::milliseconds wait);

    std::unique_ptr<CAuthenticationThread> m_thread;
    std::mutex m_mutex;
    std::deque<std::pair<uint32_t, uintptr_t>> m_queue;
    std::vector<sPosted> m_posted;
    CLink* m_link = nullptr; // the thread's current socket, owned by the thread
    uintptr_t m_timerId = 0;
    std::chrono::milliseconds m_timerPeriod{0};
    std::chrono::steady_clock::time_point m_nextTick;
};

} // namespace tw
