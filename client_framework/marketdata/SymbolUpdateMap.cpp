#include "client_framework/marketdata/SymbolUpdateMap.h"

namespace tw::marketdata {

bool CSymbolUpdateMap::Mark(std::uint32_t hash)
{
    std::lock_guard guard(m_lock);
    return m_keys.insert(static_cast<std::int64_t>(hash)).second;
}

void CSymbolUpdateMap::Drain(const std::function<void(std::uint32_t)>& repaint)
{
    std::lock_guard guard(m_lock);
    while (!m_keys.empty()) {
        const auto first = m_keys.begin();
        repaint(static_cast<std::uint32_t>(*first & 0xFFFFFFFF));
        m_keys.erase(first);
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
