// CEventLoop: one event loop per thread, the stand-in for a thread's message
// queue. It delivers, on the thread that owns it:
//  - posted messages (id, wParam, lParam), in the order they were posted,
//    from any thread: Post on the loop, or PostThreadMessage by thread id;
//  - timers by id (SetTimer/KillTimer; setting an id again replaces it);
//  - readiness of file descriptors to a CFdHandler (CAsyncSocket uses it);
//  - WM_QUIT, which ends Run and is never handed to the message handler;
//  - and once per round, after the round's work and before the next wait,
//    a before-sleep hook (the place to flush output gathered in the round).
//
// A loop belongs to the thread that constructs it: that thread becomes its
// owner, CEventLoop::Current() on that thread returns it, and its thread id
// is registered so PostThreadMessage reaches it. Only the owner thread may
// run it, set timers, or add and remove descriptors (those calls return
// false on any other thread); Post and PostThreadMessage are safe from any
// thread. A loop must outlive the handlers registered with it, except that
// its destructor tells each remaining handler (OnLoopClosing) so nothing
// dangles.
//
// Run() blocks until WM_QUIT. A thread that has another main loop (Qt) can
// instead watch GetFd() for readability and call PumpOnce(0) when it fires:
// the descriptor is readable whenever the loop has work.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace tw {

using ThreadId = uint32_t;

// Message ids with the values the rest of the system expects.
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_TIMER = 0x0113; // wParam: timer id (timers without a callback)
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_APP = 0x8000;

struct sThreadMessage {
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// Receives readiness of one descriptor; events are EPOLL* bits.
class CFdHandler {
public:
    virtual void OnFdEvents(uint32_t events) = 0;
    // The loop is being destroyed while this handler is still registered.
    virtual void OnLoopClosing() {}

protected:
    ~CFdHandler() = default;
};

class CEventLoop {
public:
    using MessageHandler = std::function<void(const sThreadMessage&)>;
    using TimerCallback = std::function<void(uintptr_t timerId)>;

    // Shortest timer period; shorter requests (0 ms) are raised to it, so a
    // timer cannot turn a thread into a busy loop.
    static constexpr std::chrono::milliseconds kMinimumTimerPeriod{1};
    // Posted messages waiting at most; Post fails beyond it.
    static constexpr size_t kMaxPostedMessages = 100000;

    CEventLoop();
    ~CEventLoop();
    CEventLoop(const CEventLoop&) = delete;
    CEventLoop& operator=(const CEventLoop&) = delete;

    // The loop constructed most recently on the calling thread (and not yet
    // destroyed), or nullptr.
    static CEventLoop* Current();

    // False when the kernel objects could not be made; such a loop does nothing.
    bool IsValid() const { return m_epollFd >= 0; }
    ThreadId GetThreadId() const { return m_threadId; }
    bool IsOwnerThread() const;
    int GetFd() const { return m_epollFd; }

    // Called for every message except WM_QUIT; messages with no handler are dropped.
    void SetMessageHandler(MessageHandler handler) { m_handler = std::move(handler); }

    // Called by every PumpOnce that delivered its round (not by one that took
    // WM_QUIT), after messages, descriptors and timers, on the owner thread.
    // Work it creates (a post, a descriptor turning ready) wakes the next
    // round rather than running now. Empty: none.
    void SetBeforeSleep(std::function<void()> hook) { m_beforeSleep = std::move(hook); }

    // Any thread. False when the loop is invalid or its queue is full.
    bool Post(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
    // Any thread: posts WM_QUIT with the exit code.
    bool PostQuit(int exitCode = 0) { return Post(WM_QUIT, static_cast<uintptr_t>(exitCode), 0); }

    // Starts or replaces timer id: it fires every period from now on. Without
    // a callback the message handler receives WM_TIMER with wParam = id.
    // A late timer fires once, not once per missed period.
    bool SetTimer(uintptr_t id, std::chrono::milliseconds period, TimerCallback callback = {});
    bool KillTimer(uintptr_t id);

    // Descriptor readiness (level-triggered). AddFd fails for a descriptor
    // already registered. A handler removed or replaced while events are
    // being delivered receives none of the events already collected.
    bool AddFd(int fd, uint32_t events, CFdHandler* handler);
    bool ModifyFd(int fd, uint32_t events);
    bool RemoveFd(int fd);

    // Waits up to timeout (negative: without limit) for work, then delivers
    // what is ready: posted messages, descriptor events, due timers. Work
    // that arises while delivering waits for the next call. False when
    // WM_QUIT was taken; messages behind it stay queued.
    bool PumpOnce(std::chrono::milliseconds timeout);
    // Pumps until the time has passed; false when WM_QUIT was taken.
    bool RunFor(std::chrono::milliseconds duration);
    // Pumps until WM_QUIT; returns its exit code.
    int Run();
    // The exit code of the WM_QUIT taken last (0 before any).
    int ExitCode() const { return m_exitCode; }

private:
    struct sFdEntry {
        CFdHandler* handler = nullptr;
        uint32_t serial = 0; // 0: no registration
        uint32_t events = 0;
    };
    struct sTimer {
        std::chrono::milliseconds period{};
        std::chrono::steady_clock::time_point due;
        TimerCallback callback;
        uint64_t serial = 0;
    };

    bool DeliverMessages();
    void DeliverTimers();
    void ArmTimerFd();
    void Drain(int fd);

    int m_epollFd = -1;
    int m_wakeFd = -1;  // eventfd: a message was posted
    int m_timerFd = -1; // timerfd: armed at the earliest timer
    ThreadId m_threadId = 0;
    CEventLoop* m_previous = nullptr; // Current() before this loop existed

    std::mutex m_queueMutex;
    std::deque<sThreadMessage> m_queue;

    MessageHandler m_handler;
    std::function<void()> m_beforeSleep;
    std::vector<sFdEntry> m_fds; // indexed by descriptor
    uint32_t m_nextFdSerial = 1;
    std::map<uintptr_t, sTimer> m_timers;
    uint64_t m_nextTimerSerial = 1;
    std::chrono::steady_clock::time_point m_armedFor{}; // zero: timerfd not armed
    int m_exitCode = 0;
};

// The calling thread's id (the number PostThreadMessage takes).
ThreadId GetCurrentThreadId();

// Posts to the loop owned by the thread; false when that thread has no loop.
bool PostThreadMessage(ThreadId threadId, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Posts WM_QUIT to the calling thread's loop.
bool PostQuitMessage(int exitCode);

} // namespace tw
