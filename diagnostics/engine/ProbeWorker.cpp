/*
 * Runs one job on its own thread; the thread shares ownership of the mailbox and the stop flag,
 * and calls the page's callbacks only while holding the mailbox's lock and finding them still set.
 */
#include "diagnostics/engine/ProbeWorker.h"

namespace tw::diagnostics {

CProbeWorker::~CProbeWorker()
{
    Stop();
}

bool CProbeWorker::Start(Job job, Post sink, std::function<void()> done)
{
    // A finished thread stays joinable, so this also refuses until Reap or Stop has joined it.
    if (m_thread.joinable()) {
        return false;
    }
    m_mailbox = std::make_shared<sMailbox>();
    m_mailbox->sink = std::move(sink);
    m_mailbox->done = std::move(done);
    m_stop = std::make_shared<std::atomic<bool>>(false);
    m_thread = std::thread([mailbox = m_mailbox, stop = m_stop, job = std::move(job)] {
        const Post post = [mailbox](std::string text) {
            // The sink runs under this lock, so it must not call Stop.
            std::lock_guard guard(mailbox->lock);
            if (mailbox->sink) {
                mailbox->sink(std::move(text));
            }
        };
        job(post, *stop);
        post("\r\n\r\n");
        std::lock_guard guard(mailbox->lock);
        if (mailbox->done) {
            mailbox->done();
        }
    });
    return true;
}

void CProbeWorker::Reap()
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CProbeWorker::Stop()
{
    if (m_mailbox) {
        std::lock_guard guard(m_mailbox->lock);
        m_mailbox->sink = nullptr;
        m_mailbox->done = nullptr;
    }
    if (m_stop) {
        *m_stop = true;
    }
    Reap();
}

} // namespace tw::diagnostics
