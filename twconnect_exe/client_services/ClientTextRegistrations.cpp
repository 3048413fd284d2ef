#include "twconnect_exe/client_services/ClientTextRegistrations.h"

namespace tw {

void CClientTextRegistrations::Release(FieldTextCache& cache, std::string_view symbol, std::string_view ownVersion)
{
    auto it = m_symbols.find(symbol);
    if (it == m_symbols.end()) {
        return;
    }
    cache.Release(symbol, ownVersion, m_user);
    m_symbols.erase(it);
}

void CClientTextRegistrations::ReleaseAll(FieldTextCache& cache, std::string_view ownVersion)
{
    for (const std::string& symbol : m_symbols) {
        cache.Release(symbol, ownVersion, m_user);
    }
    m_symbols.clear();
}

} // namespace tw
