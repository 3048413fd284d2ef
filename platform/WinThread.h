// CWinThread: a worker thread with its own CEventLoop (its message queue).
//
// CreateThread returns once the thread exists and its loop is registered,
// so messages can be posted to it at once, also while it is suspended
// (they wait in its queue). On the thread: InitInstance; when it returns
// true, Run (by default: the loop until WM_QUIT, then ExitInstance); when
// it returns false, ExitInstance alone. The result of that is the exit
// code. Posted messages other than WM_QUIT reach OnThreadMessage.
// Alternatively a run function given to the constructor replaces all three
// hooks (the loop still exists for it: CEventLoop::Current()).
//
// Ownership: by default the creator owns the object; the destructor asks a
// running thread to quit (WM_QUIT) and waits for it, and a suspended
// thread that never ran ends without running any hook. With
// m_bAutoDelete set before CreateThread, the thread deletes its own object
// when it ends (the creator must then not touch it after posting WM_QUIT).
// A thread cannot be killed: Join with a timeout tells whether it ended.
// A derived class whose hooks may still be running must end the thread in
// its own destructor (post WM_QUIT, Join): by the time the base destructor
// runs, the derived part is gone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/EventLoop.h"

namespace tw {

class CWinThread {
public:
    using RunFunction = std::function<int(CWinThread&)>;

    CWinThread() = default;
    explicit CWinThread(RunFunction run) : m_runFunction(std::move(run)) {}
    virtual ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // False when already created or when the thread or its loop cannot be made.
    bool CreateThread(bool suspended = false);
    bool ResumeThread();
    // False before CreateThread and after the thread's loop has gone.
    bool PostThreadMessage(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
    // True once the thread has ended (and has been joined); false on timeout.
    bool Join(std::chrono::milliseconds timeout);
    bool HasEnded() const;

    ThreadId GetThreadId() const { return m_threadId; }
    // Valid after the thread has ended.
    int GetExitCode() const;
    // The thread's loop; for use on the thread itself.
    CEventLoop* GetLoop() const { return m_loop; }

    bool m_bAutoDelete = false;

protected:
    virtual bool InitInstance() { return true; }
    // Default: the exit code WM_QUIT carried.
    virtual int ExitInstance() { return m_quitCode; }
    virtual int Run();
    virtual void OnThreadMessage(const sThreadMessage&) {}

private:
    void Main();

    RunFunction m_runFunction;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_created = false;
    bool m_started = false;  // the loop exists (or could not be made)
    bool m_resumed = false;
    bool m_cancelled = false; // destroyed while still suspended
    bool m_ended = false;
    int m_exitCode = 0;
    int m_quitCode = 0;
    ThreadId m_threadId = 0;
    CEventLoop* m_loop = nullptr;
};

} // namespace tw
