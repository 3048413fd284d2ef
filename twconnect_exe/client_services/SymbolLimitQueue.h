// CSymbolLimitQueue: the account's symbol limit of one quote link and the
// watches it holds back. The link's records count against the limit, and so
// do the watches sent but not answered yet (pending); a watch that would pass
// the limit waits in a queue, in the order it came, and is tried again once
// room may have been freed. The client manager decides when to retry and
// what to tell the clients; this only keeps the figures.
//
// UI thread only, like the manager; no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <string_view>

namespace tw {

class CSymbolLimitQueue {
public:
    using PendingSet = std::set<std::string, std::less<>>;

    // Negative: no limit.
    int32_t Limit() const { return m_limit; }
    void SetLimit(int32_t limit) { m_limit = limit; }

    // The link's records plus the pending watches.
    size_t EffectiveCount(size_t linkSymbols) const { return linkSymbols + m_pending.size(); }
    // Whether a watch of the symbol must wait: the effective count reached
    // the limit and the symbol is not pending already.
    bool AtLimit(size_t linkSymbols, std::string_view symbol) const
    {
        return m_limit >= 0 && EffectiveCount(linkSymbols) >= static_cast<size_t>(m_limit) && !IsPending(symbol);
    }

    // ---- watches sent, not answered yet ----
    void MarkPending(std::string_view symbol) { m_pending.emplace(symbol); }
    // False when the symbol was not pending.
    bool ClearPending(std::string_view symbol);
    bool IsPending(std::string_view symbol) const { return m_pending.find(symbol) != m_pending.end(); }
    const PendingSet& Pending() const { return m_pending; }

    // ---- watches waiting for room ----
    void Enqueue(std::string_view symbol) { m_queue.emplace_back(symbol); }
    // The oldest waiting watch, taken out of the queue; the queue must not be empty.
    std::string Dequeue();
    const std::deque<std::string>& Queued() const { return m_queue; }
    void ClearQueue() { m_queue.clear(); }

    // Forgets the pending and the waiting watches (a new stream starts); the limit stays.
    void Clear()
    {
        m_pending.clear();
        m_queue.clear();
    }

private:
    int32_t m_limit = -1;
    PendingSet m_pending;
    std::deque<std::string> m_queue;
};

} // namespace tw
