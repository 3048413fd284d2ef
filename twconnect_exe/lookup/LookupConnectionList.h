// CLookupConnectionList: the live Lookup connections and what is kept of the
// ended ones (copies of the last 100 connections' CClientStats and the
// traffic totals), behind the one lookup list lock.
//
// Shared (std::shared_ptr) by the listener and every connection thread, so a
// thread that outlives the listener still finds it. Lock order: the list
// lock first, then a connection's stats mutex; a connection never takes the
// list lock while holding its stats mutex.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "common/ClientStats.h"

namespace tw {

class CLookupClientThread;

class CLookupConnectionList {
public:
    static constexpr size_t kMaxClosedStats = 100;

    void Add(CLookupClientThread* thread);
    // On the connection's thread as it ends: folds its figures into the
    // totals and keeps a copy of its record. A repeat does nothing.
    void Remove(CLookupClientThread* thread);
    bool Contains(const CLookupClientThread* thread) const;
    size_t LiveCount() const;

    // Copies of the live connections' records, or of the kept closed ones.
    void CollectClientStats(std::vector<CClientStats>& list, bool closed) const;
    double GetTotalKBReceived() const;
    int32_t GetTotalRequestCount() const;
    double GetClosedKBSent() const;

private:
    mutable std::mutex m_mutex;
    std::vector<CLookupClientThread*> m_live; // accept order; not owned
    std::deque<CClientStats> m_closed;        // oldest first
    double m_closedKBSent = 0;
    double m_closedKBReceived = 0;
    int32_t m_closedRequests = 0;
};

} // namespace tw
