// CClientTextRegistrations: a client's registrations in its port's text cache.
#include "twconnect_exe/client_services/ClientTextRegistrations.h"

#include "twconnect_exe/client_services/QuoteClientCurrent.h"

namespace tw {

// Keeps the client's own set of symbols in step with the registrations in its port's text cache.
// Release goes by the set, so an unheld symbol never reaches the cache.
void CClientTextRegistrations::Register(std::string_view symbol)
{
    m_user->Fanout().Texts().Register(symbol, m_user->GetProtocolVersion(), m_user);
    m_symbols.emplace(symbol);
}

void CClientTextRegistrations::Release(std::string_view symbol)
{
    auto it = m_symbols.find(symbol);
    if (it == m_symbols.end()) {
        return;
    }
    m_user->Fanout().Texts().Release(symbol, m_user->GetProtocolVersion(), m_user);
    m_symbols.erase(it);
}

void CClientTextRegistrations::ReleaseAll()
{
    FieldTextCache& cache = m_user->Fanout().Texts();
    const std::string_view version = m_user->GetProtocolVersion();
    for (const std::string& symbol : m_symbols) {
        cache.Release(symbol, version, m_user);
    }
    m_symbols.clear();
}

// Each symbol is released here before the other client registers it. The loop needs a copy, since
// Release erases from m_symbols and would invalidate the iterator of a loop over it.
void CClientTextRegistrations::MoveTo(CClientTextRegistrations& other)
{
    const Symbols symbols = m_symbols;
    for (const std::string& symbol : symbols) {
        Release(symbol);
        other.Register(symbol);
    }
}

} // namespace tw
