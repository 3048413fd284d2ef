#include "twconnect_exe/core/SymbolMap.h"

namespace tw {

sSymbolData* CSymbolMap::FindSymbol(std::string_view symbol, bool create)
{
    if (sSymbolData* found = FindSymbolNoCreate(symbol)) {
        return found;
    }
    if (!create || m_records.size() >= kMaxSymbols) {
        return nullptr;
    }
    auto record = std::make_unique<sSymbolData>();
    record->Reset();
    record->KeyData.Symbol.assign(symbol);
    if (m_freeIndexes.empty()) {
        record->Index = m_indexBound++;
    } else {
        record->Index = m_freeIndexes.back();
        m_freeIndexes.pop_back();
    }
    sSymbolData* raw = record.get();
    auto it = m_records.emplace(std::string(symbol), std::move(record)).first;
    m_index.emplace(std::string_view(it->first), raw);
    return raw;
}

sSymbolData* CSymbolMap::FindSymbolNoCreate(std::string_view symbol) const
{
    auto it = m_index.find(symbol);
    return it == m_index.end() ? nullptr : it->second;
}

bool CSymbolMap::RemoveSymbol(std::string_view symbol)
{
    auto it = m_records.find(symbol);
    if (it == m_records.end()) {
        return false;
    }
    m_index.erase(std::string_view(it->first));
    m_freeIndexes.push_back(it->second->Index);
    m_records.erase(it);
    return true;
}

} // namespace tw
