// The symbols waiting for a repaint: the paint notices of the level 1 store
// only mark a symbol hash here; the view's timer drains the marks, so any
// number of updates of a symbol between two ticks cost one repaint.
//
// The lock is held only inside these calls, never while a repaint runs, so
// a repaint may mark symbols (the alert check does).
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
    // Calls repaint(hash) for every mark, lowest hash first, each mark
    // removed after its call: a mark made again during its own repaint is
    // dropped with it, other marks made meanwhile are drained as well.
    void Drain(const std::function<void(std::uint32_t)>& repaint);
    size_t GetCount() const;
    bool Contains(std::uint32_t hash) const;

private:
    mutable std::mutex m_lock;
    std::set<std::int64_t> m_keys;
};

} // namespace tw::marketdata
