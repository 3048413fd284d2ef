/*
 * Passes tasks to the loop's thread through a locked deque and a nonblocking eventfd: Post appends
 * and writes the counter, and OnFdEvents drains both and runs what it took.
 */
#include "diagnostics/engine/LoopMailbox.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tw::diagnostics {

CLoopMailbox::CLoopMailbox(CEventLoop& loop) : m_loop(&loop)
{
    m_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_fd >= 0 && !m_loop->AddFd(m_fd, EPOLLIN, this)) {
        ::close(m_fd);
        m_fd = -1;
    }
}

CLoopMailbox::~CLoopMailbox()
{
    if (m_fd >= 0) {
        if (m_loop != nullptr) {
            m_loop->RemoveFd(m_fd);
        }
        ::close(m_fd);
    }
}

bool CLoopMailbox::Post(std::function<void()> task)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_fd < 0 || m_tasks.size() >= kMaxTasks) {
            return false;
        }
        m_tasks.push_back(std::move(task));
    }
    const uint64_t one = 1;
    return ::write(m_fd, &one, sizeof one) == sizeof one;
}

void CLoopMailbox::OnFdEvents(uint32_t)
{
    uint64_t count = 0;
    // Drained before the swap: a task pushed after the swap writes the counter again, so its
    // wake-up is not lost.
    while (::read(m_fd, &count, sizeof count) == sizeof count) {
    }
    std::deque<std::function<void()>> tasks;
    {
        // Swapping under the lock lets the tasks run unlocked, so a task may itself call Post.
        const std::lock_guard lock(m_mutex);
        tasks.swap(m_tasks);
    }
    for (auto& task : tasks) {
        task();
    }
}

// With the pointer cleared, the destructor skips RemoveFd and only closes the descriptor.
void CLoopMailbox::OnLoopClosing() { m_loop = nullptr; }

} // namespace tw::diagnostics
