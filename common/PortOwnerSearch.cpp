#include "common/PortOwnerSearch.h"

#include "common/PortOwner.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace tw {

CPortOwnerSearch::~CPortOwnerSearch()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void CPortOwnerSearch::Ask(const std::vector<sQuestion>& questions)
{
    if (questions.empty()) {
        return;
    }
    if (!m_worker.joinable()) {
        m_worker = std::thread([this] { Work(); });
    }
    {
        std::lock_guard lock(m_mutex);
        for (const sQuestion& question : questions) {
            if (m_waiting.size() < kMaxWaiting) {
                m_waiting.push_back(question);
            } else {
                m_answers.push_back({question.key, "Unknown"});
            }
        }
    }
    m_outstanding += questions.size();
    m_wake.notify_one();
}

std::vector<CPortOwnerSearch::sAnswer> CPortOwnerSearch::TakeAnswers()
{
    std::vector<sAnswer> answers;
    {
        std::lock_guard lock(m_mutex);
        answers.swap(m_answers);
    }
    m_outstanding -= std::min(m_outstanding, answers.size());
    return answers;
}

void CPortOwnerSearch::Work()
{
    // Background work: on a busy machine the thread that accepts and
    // greets clients goes first.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkerNice);
    std::vector<sQuestion> questions;
    std::vector<uint64_t> inodes;
    std::vector<sAnswer> answers;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || !m_waiting.empty(); });
            // The questions of a crowd arrive in batches of accepts: they
            // are gathered for a moment, so that one search answers them.
            m_wake.wait_for(lock, kGatherTime, [&] { return m_stop; });
            if (m_stop) {
                return;
            }
            questions.swap(m_waiting);
        }
        // Every question waiting is answered by one search of the
        // processes; peers the kernel gave no socket for are looked for in
        // the connection table, each alone.
        inodes.clear();
        for (const sQuestion& question : questions) {
            inodes.push_back(question.inode);
        }
        const std::vector<std::string> names = GetSocketOwnerNames(inodes);
        answers.clear();
        for (size_t i = 0; i < questions.size(); ++i) {
            const sQuestion& question = questions[i];
            if (question.inode != 0) {
                answers.push_back({question.key, names[i]});
            } else {
                answers.push_back(
                    {question.key, question.peerPort != 0 ? GetLocalPortOwnerName(question.peerPort) : "Unknown"});
            }
        }
        questions.clear();
        std::lock_guard lock(m_mutex);
        m_answers.insert(m_answers.end(), std::make_move_iterator(answers.begin()),
                         std::make_move_iterator(answers.end()));
    }
}

} // namespace tw
