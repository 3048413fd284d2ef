// CLoopMailbox: hands work from any thread to the thread of one event loop.
// Post queues a task and wakes the loop (an eventfd registered with it);
// the loop's thread runs the tasks in order. Tasks still queued when the
// mailbox is destroyed are dropped, so a task may use whatever the
// mailbox's owner owns. The queue is bounded: Post refuses beyond
// kMaxTasks. Made and destroyed on the loop's thread.
#pragma once

#include "platform/EventLoop.h"

#include <deque>
#include <functional>
#include <mutex>

namespace tw::diagnostics {

class CLoopMailbox final : private CFdHandler {
public:
    static constexpr size_t kMaxTasks = 4096;

    explicit CLoopMailbox(CEventLoop& loop);
    ~CLoopMailbox();
    CLoopMailbox(const CLoopMailbox&) = delete;
    CLoopMailbox& operator=(const CLoopMailbox&) = delete;

    // Any thread; false when the queue is full or the mailbox unusable.
    bool Post(std::function<void()> task);

private:
    void OnFdEvents(uint32_t events) override;
    void OnLoopClosing() override;

    CEventLoop* m_loop;
    int m_fd = -1;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
};

} // namespace tw::diagnostics
