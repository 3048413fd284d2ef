#include "platform/WinThread.h"

#include <system_error>

namespace tw {

CWinThread::~CWinThread()
{
    if (!m_thread.joinable()) {
        return;
    }
    if (m_thread.get_id() == std::this_thread::get_id()) {
        // Auto-delete: the thread is deleting its own object on its way out.
        m_thread.detach();
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        if (!m_resumed) {
            m_cancelled = true;
            m_changed.notify_all();
        } else if (m_loop) {
            m_loop->PostQuit(0);
        }
    }
    m_thread.join();
}

bool CWinThread::CreateThread(bool suspended)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_created) {
            return false;
        }
        m_created = true;
    }
    try {
        m_thread = std::thread(&CWinThread::Main, this);
    } catch (const std::system_error&) {
        std::lock_guard lock(m_mutex);
        m_created = false;
        return false;
    }
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_started; });
        if (!m_loop) {
            lock.unlock();
            m_thread.join();
            return false;
        }
    }
    // The thread always starts held and is let go only here, after this
    // function is done with the object: an auto-delete thread may delete
    // it as soon as it runs.
    return suspended || ResumeThread();
}

bool CWinThread::ResumeThread()
{
    std::lock_guard lock(m_mutex);
    if (!m_created || m_resumed || m_cancelled) {
        return false;
    }
    m_resumed = true;
    m_changed.notify_all();
    return true;
}

bool CWinThread::PostThreadMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Through the loop pointer rather than the thread id: the pointer is
    // cleared under this lock before the loop goes, while a thread id may
    // already belong to another thread.
    std::lock_guard lock(m_mutex);
    return m_loop && m_loop->Post(message, wParam, lParam);
}

bool CWinThread::Join(std::chrono::milliseconds timeout)
{
    {
        std::unique_lock lock(m_mutex);
        if (!m_created) {
            return true;
        }
        if (!m_changed.wait_for(lock, timeout, [this] { return m_ended; })) {
            return false;
        }
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    return true;
}

bool CWinThread::HasEnded() const
{
    std::lock_guard lock(m_mutex);
    return m_ended;
}

int CWinThread::GetExitCode() const
{
    std::lock_guard lock(m_mutex);
    return m_exitCode;
}

int CWinThread::Run()
{
    m_quitCode = m_loop->Run();
    return ExitInstance();
}

void CWinThread::Main()
{
    int code = 0;
    bool cancelled = false;
    {
        CEventLoop loop;
        {
            std::unique_lock lock(m_mutex);
            if (loop.IsValid()) {
                m_loop = &loop;
                m_threadId = loop.GetThreadId();
            }
            m_started = true;
            m_changed.notify_all();
            if (!loop.IsValid()) {
                return; // CreateThread reports the failure and joins
            }
            m_changed.wait(lock, [this] { return m_resumed || m_cancelled; });
            cancelled = m_cancelled;
        }
        if (!cancelled) {
            loop.SetMessageHandler([this](const sThreadMessage& msg) { OnThreadMessage(msg); });
            if (m_runFunction) {
                code = m_runFunction(*this);
            } else {
                code = InitInstance() ? Run() : ExitInstance();
            }
        }
        std::lock_guard lock(m_mutex);
        m_loop = nullptr;
    }
    if (m_bAutoDelete && !cancelled) {
        delete this;
        return;
    }
    std::lock_guard lock(m_mutex);
    m_exitCode = code;
    m_ended = true;
    m_changed.notify_all();
}

} // namespace tw
