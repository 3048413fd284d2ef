/*
 * Collects symbol hashes in an ordered set under one mutex and hands them out one at a time, with
 * the lock released around each repaint.
 */
#include "client_framework/marketdata/SymbolUpdateMap.h"

namespace tw::marketdata {

bool CSymbolUpdateMap::Mark(std::uint32_t hash)
{
    std::lock_guard guard(m_lock);
    return m_keys.insert(static_cast<std::int64_t>(hash)).second;
}

void CSymbolUpdateMap::Drain(const std::function<void(std::uint32_t)>& repaint)
{
    std::int64_t key = 0;
    {
        std::lock_guard guard(m_lock);
        if (m_keys.empty()) {
            return;
        }
        key = *m_keys.begin();
    }
    // The key stays in the set while its repaint runs, so Contains still finds it. The next key is
    // looked up afresh: if the repaint of 5 marks 3, then 3 comes next.
    for (;;) {
        repaint(static_cast<std::uint32_t>(key & 0xFFFFFFFF));
        // The mark is removed and the next one taken under one lock.
        std::lock_guard guard(m_lock);
        m_keys.erase(key);
        if (m_keys.empty()) {
            return;
        }
        key = *m_keys.begin();
    }
}

size_t CSymbolUpdateMap::GetCount() const
{
    std::lock_guard guard(m_lock);
    return m_keys.size();
}

bool CSymbolUpdateMap::Contains(std::uint32_t hash) const
{
    std::lock_guard guard(m_lock);
    return m_keys.count(static_cast<std::int64_t>(hash)) != 0;
}

} // namespace tw::marketdata
