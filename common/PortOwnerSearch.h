// CPortOwnerSearch: names the programs behind local TCP connections on a
// worker thread of its own, so that the search of the processes (tens of
// milliseconds on a busy machine, more for a crowd) never holds up the
// thread that accepts and greets clients.
//
// The owner asks (Ask) and takes the answers that have arrived whenever it
// likes (TakeAnswers, which never waits). Questions are gathered for a
// moment (kGatherTime), and those asked meanwhile or while a search runs are
// answered by one search. Names are those of GetSocketOwnerNames (by the
// inode the kernel gave for the peer's socket) or, for a peer whose inode is
// not known (0), of the socket the TCP table has with the connection's two
// ends (no ends, or none in the table: "Unknown"): one read of the table and
// one search of the processes answer a whole batch. A question for a client
// that has gone meanwhile is taken back (Forget) and costs nothing.
//
// Only the owner thread (the one that constructs it) may call its members.
// The destructor stops the worker after the search under way and drops the
// answers not yet taken.
#pragma once

#include "common/PortOwner.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tw {

class CPortOwnerSearch {
public:
    struct sQuestion {
        int64_t key = 0;    // the caller's, handed back with the answer; keys grow with each question
        uint64_t inode = 0; // the peer's socket; 0 when not known
        sConnectionPair ends; // looked up in the table when inode is 0
    };
    struct sAnswer {
        int64_t key = 0;
        std::string name;
    };

    // Questions waiting at most; more are answered "Unknown" at once rather
    // than letting a flood of connections grow the queue without end.
    static constexpr size_t kMaxWaiting = 1 << 16;
    // How long the worker gathers questions before a search: one search
    // costs about the same for one connection as for a crowd.
    static constexpr std::chrono::milliseconds kGatherTime{50};
    // The worker's nice value: below the threads that serve the clients.
    static constexpr int kWorkerNice = 10;
    // The worker thread's name (as /proc/PID/task/TID/comm shows it).
    static constexpr const char* kWorkerName = "tw-portowner";

    // gatherTime: kGatherTime but in tests.
    explicit CPortOwnerSearch(std::chrono::milliseconds gatherTime = kGatherTime) : m_gatherTime(gatherTime) {}
    ~CPortOwnerSearch();
    CPortOwnerSearch(const CPortOwnerSearch&) = delete;
    CPortOwnerSearch& operator=(const CPortOwnerSearch&) = delete;

    // Starts the worker at the first call.
    void Ask(const std::vector<sQuestion>& questions);
    // The answers that have arrived and not yet been taken, in the order
    // they came.
    std::vector<sAnswer> TakeAnswers();
    // Takes back the question with key while it waits: no answer comes for
    // it. One the worker has taken already is answered as usual.
    void Forget(int64_t key);
    // Questions asked whose answers have not been taken yet.
    size_t Outstanding() const { return m_outstanding; }

private:
    void Work();

    const std::chrono::milliseconds m_gatherTime;
    size_t m_outstanding = 0; // owner thread only

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<int64_t, sQuestion> m_waiting; // by key, so in the order asked; guarded by m_mutex
    std::vector<sAnswer> m_answers;   // guarded by m_mutex
    bool m_stop = false;              // guarded by m_mutex
    std::thread m_worker;
};

} // namespace tw
