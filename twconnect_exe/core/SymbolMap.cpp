#include "twconnect_exe/core/SymbolMap.h"

namespace tw {

sSymbolData* CSymbolMap::FindSymbol(std::string_view symbol, bool create)
{
    auto it = m_records.find(symbol);
    if (it != m_records.end()) {
        return it->second.get();
    }
    if (!create || m_records.size() >= kMaxSymbols) {
        return nullptr;
    }
    auto record = std::make_unique<sSymbolData>();
    record->Reset();
    record->KeyData.Symbol.assign(symbol);
    sSymbolData* raw = record.get();
    m_records.emplace(std::string(symbol), std::move(record));
    return raw;
}

sSymbolData* CSymbolMap::FindSymbolNoCreate(std::string_view symbol) const
{
    auto it = m_records.find(symbol);
    return it == m_records.end() ? nullptr : it->second.get();
}

bool CSymbolMap::RemoveSymbol(std::string_view symbol)
{
    auto it = m_records.find(symbol);
    if (it == m_records.end()) {
        return false;
    }
    m_records.erase(it);
    return true;
}

} // namespace tw
