#include "common/PortOwnerSearch.h"

#include "common/PortOwner.h"

#include <pthread.h>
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
                m_waiting.insert_or_assign(question.key, question);
            } else {
                m_answers.push_back({question.key, "Unknown"});
            }
        }
    }
    m_outstanding += questions.size();
    m_wake.notify_one();
}

void CPortOwnerSearch::Forget(int64_t key)
{
    std::lock_guard lock(m_mutex);
    if (m_waiting.erase(key) > 0) {
        m_outstanding -= std::min<size_t>(m_outstanding, 1);
    }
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
    // Named, so that its share of the processor can be told apart.
    ::pthread_setname_np(::pthread_self(), kWorkerName);
    std::vector<sQuestion> questions;
    std::vector<sConnectionPair> pairs;
    std::vector<uint64_t> inodes;
    std::vector<sAnswer> answers;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || !m_waiting.empty(); });
            // The questions of a crowd arrive in batches of accepts: they
            // are gathered for a moment, so that one search answers them.
            m_wake.wait_for(lock, m_gatherTime, [&] { return m_stop; });
            if (m_stop) {
                return;
            }
            questions.clear();
            questions.reserve(m_waiting.size());
            for (auto& [key, question] : m_waiting) {
                questions.push_back(std::move(question));
            }
            m_waiting.clear();
        }
        // Peers the kernel gave no socket for are found in one read of the
        // connection table; then every socket in one search of the
        // processes.
        pairs.clear();
        for (const sQuestion& question : questions) {
            if (question.inode == 0) {
                pairs.push_back(question.ends);
            }
        }
        const std::vector<uint64_t> found = FindPeerInodes(pairs);
        inodes.clear();
        size_t next = 0;
        for (const sQuestion& question : questions) {
            inodes.push_back(question.inode != 0 ? question.inode : found[next++]);
        }
        const std::vector<std::string> names = GetSocketOwnerNames(inodes);
        answers.clear();
        for (size_t i = 0; i < questions.size(); ++i) {
            answers.push_back({questions[i].key, names[i]});
        }
        questions.clear();
        std::lock_guard lock(m_mutex);
        m_answers.insert(m_answers.end(), std::make_move_iterator(answers.begin()),
                         std::make_move_iterator(answers.end()));
    }
}

} // namespace tw
