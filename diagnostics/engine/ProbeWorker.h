// CProbeWorker: runs one Connectivity procedure on a thread of its own and
// hands its texts to the page through a mailbox that outlives the page.
//
// The page gives a sink (called on the worker thread; it must pass the text
// on to the page's own thread, by posting) and a done callback (called on
// the worker thread once, after the closing text "\r\n\r\n"). Stop detaches
// both under the mailbox's lock, so once it returns nothing reaches the
// page any more; it then sets the stop flag and joins the thread. The
// procedures check the flag between steps and every wait they make is
// bounded, so the join is too. A page calls Stop from its destructor.
//
// Start, Stop, Busy and Reap belong to the page's thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tw::diagnostics {

class CProbeWorker {
public:
    using Post = std::function<void(std::string)>;
    using Job = std::function<void(const Post& post, const std::atomic<bool>& stop)>;

    CProbeWorker() = default;
    ~CProbeWorker();
    CProbeWorker(const CProbeWorker&) = delete;
    CProbeWorker& operator=(const CProbeWorker&) = delete;

    // False (and nothing started) while a thread is still held.
    bool Start(Job job, Post sink, std::function<void()> done);
    // Joins a thread that reported done.
    void Reap();
    void Stop();
    bool Running() const { return m_thread.joinable(); }

private:
    struct sMailbox {
        std::mutex lock;
        Post sink;
        std::function<void()> done;
    };

    std::shared_ptr<sMailbox> m_mailbox;
    std::shared_ptr<std::atomic<bool>> m_stop;
    std::thread m_thread;
};

} // namespace tw::diagnostics
