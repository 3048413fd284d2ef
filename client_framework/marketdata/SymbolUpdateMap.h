// The symbols waiting for a repaint: the paint notices of the level 1 store
// only mark a symbol hash here; the view's timer drains the marks, so any
// number of updates of a symbol between two ticks cost one repaint.
//
// The lock (the document lock) is re-entrant: the alert check takes it again
// from inside a drain on the same thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

namespace tw::marketdata {

class CSymbolUpdateMap {
public:
    CSymbolUpdateMap() = default;
    CSymbolUpdateMap(const CSymbolUpdateMap&) = delete;
    CSymbolUpdateMap& operator=(const CSymbolUpdateMap&) = delete;

    // Marks the hash; true when it was not marked yet.
    bool Mark(std::uint32_t hash);
    // Under the lock: calls repaint(hash) for every mark, each mark removed
    // after its call.
    void Drain(const std::function<void(std::uint32_t)>& repaint);
    size_t GetCount() const;
    bool Contains(std::uint32_t hash) const;
    std::recursive_mutex& GetLock() { return m_lock; }

private:
    mutable std::recursive_mutex m_lock;
    std::set<std::int64_t> m_keys;
};

} // namespace tw::marketdata
