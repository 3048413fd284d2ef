/*
 * Keeps pointers to the live connections beside running totals for the ended ones, so that a grand
 * total is the closed part plus a pass over the live part. Remove moves a connection from one part
 * to the other within a single hold of the lock, so a reader counts its figures once, either as
 * live or as closed. Received bytes and requests come from a connection's service counters, sent
 * bytes from its client record.
 */
#include "twconnect_exe/lookup/LookupConnectionList.h"

#include <algorithm>

#include "twconnect_exe/lookup/LookupClientThread.h"

namespace tw {

void CLookupConnectionList::Add(CLookupClientThread* thread)
{
    std::lock_guard lock(m_mutex);
    m_live.push_back(thread);
}

void CLookupConnectionList::Remove(CLookupClientThread* thread)
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find(m_live.begin(), m_live.end(), thread);
    // The pointer is only compared up to here. Leaving now keeps a second call from adding the
    // same figures to the totals again.
    if (it == m_live.end()) {
        return;
    }
    const CSocketStats services = thread->GetServiceStats();
    // Dividing by 1024.0 keeps fractions: 1536 bytes add 1.5.
    m_closedKBReceived += services.BytesReceived.Value / 1024.0;
    m_closedRequests += services.MessagesSent.Value;
    const CClientStats stats = thread->GetClientStatsCopy();
    m_closed.push_back(stats);
    // The 101st record pushes out the oldest; the totals are kept apart and lose nothing.
    while (m_closed.size() > kMaxClosedStats) {
        m_closed.pop_front();
    }
    m_closedKBSent += stats.BytesSent.Value / 1024.0;
    m_live.erase(it);
}

bool CLookupConnectionList::Contains(const CLookupClientThread* thread) const
{
    std::lock_guard lock(m_mutex);
    return std::find(m_live.begin(), m_live.end(), thread) != m_live.end();
}

size_t CLookupConnectionList::LiveCount() const
{
    std::lock_guard lock(m_mutex);
    return m_live.size();
}

void CLookupConnectionList::CollectClientStats(std::vector<CClientStats>& list, bool closed) const
{
    std::lock_guard lock(m_mutex);
    if (closed) {
        // Copies are appended, so whatever the caller's vector already holds stays.
        list.insert(list.end(), m_closed.begin(), m_closed.end());
        return;
    }
    for (const CLookupClientThread* thread : m_live) {
        list.push_back(thread->GetClientStatsCopy());
    }
}

double CLookupConnectionList::GetTotalKBReceived() const
{
    std::lock_guard lock(m_mutex);
    double total = m_closedKBReceived;
    for (const CLookupClientThread* thread : m_live) {
        total += thread->GetServiceStats().BytesReceived.Value / 1024.0;
    }
    return total;
}

int32_t CLookupConnectionList::GetTotalRequestCount() const
{
    std::lock_guard lock(m_mutex);
    int32_t total = m_closedRequests;
    for (const CLookupClientThread* thread : m_live) {
        total += thread->GetServiceStats().MessagesSent.Value;
    }
    return total;
}

double CLookupConnectionList::GetClosedKBSent() const
{
    std::lock_guard lock(m_mutex);
    return m_closedKBSent;
}

} // namespace tw
