/*
 * Keeps the map of shared text entries and remembers the entry found last, so that repeated
 * lookups of one symbol skip the map search. Find sets that memory, Release drops it when the
 * remembered entry goes, and Register leaves it alone because inserting into a std::map
 * invalidates no iterators. Searches of the map join symbol and version in one scratch string,
 * which the next search overwrites.
 */
#include "twconnect_exe/client_services/FieldTextCache.h"

#include <algorithm>

namespace tw {

FieldTextEntry::FieldTextEntry()
{
    // The texts start empty and every other member at its reset value: only
    // the "," of every text is missing (one per watched symbol, so cheaply).
    for (std::string& text : FundamentalTexts) {
        text.push_back(',');
    }
    for (std::string& text : MarketTexts) {
        text.push_back(',');
    }
}

void FieldTextEntry::ResetTexts()
{
    FundamentalTexts.fill(",");
    MarketTexts.fill(",");
    StaleMarket = {};
    StaleFundamental = {};
    RecordSerial = 0;
    MarketLine = 0;
    FundamentalLine = 0;
    for (sBuiltLine& built : Built) {
        built.line = 0;
    }
}

const std::string& FieldTextCache::Key(std::string_view symbol, std::string_view version)
{
    m_key.assign(symbol);
    m_key.append(version);
    return m_key;
}

bool FieldTextCache::IsKey(const std::string& key, std::string_view symbol, std::string_view version)
{
    // The length test comes first: it keeps the second compare's start position inside the key,
    // where std::string would otherwise throw. "IBM" with "6.2" needs 6 characters.
    return key.size() == symbol.size() + version.size() && key.compare(0, symbol.size(), symbol) == 0 &&
           key.compare(symbol.size(), version.size(), version) == 0;
}

FieldTextEntry* FieldTextCache::Find(std::string_view symbol, std::string_view version)
{
    if (m_last != m_entries.end() && IsKey(m_last->first, symbol, version)) {
        return &m_last->second;
    }
    auto it = m_entries.find(Key(symbol, version));
    if (it == m_entries.end()) {
        return nullptr;
    }
    m_last = it;
    return &it->second;
}

FieldTextEntry& FieldTextCache::Register(std::string_view symbol, std::string_view version,
                                         CQuoteClientCurrent* user)
{
    auto it = m_entries.find(Key(symbol, version));
    if (it == m_entries.end()) {
        // m_key still holds the text that Key joined for the search above.
        it = m_entries.try_emplace(m_key).first; // made in place: an entry is large
    }
    auto& users = it->second.Users;
    if (std::find(users.begin(), users.end(), user) == users.end()) {
        users.push_back(user);
    }
    return it->second;
}

bool FieldTextCache::Release(std::string_view symbol, std::string_view version, CQuoteClientCurrent* user)
{
    auto it = m_entries.find(Key(symbol, version));
    if (it == m_entries.end()) {
        return false;
    }
    auto& users = it->second.Users;
    auto found = std::find(users.begin(), users.end(), user);
    if (found == users.end()) {
        return false;
    }
    users.erase(found);
    if (users.empty()) {
        // Compared before the erase, which invalidates the iterator.
        if (it == m_last) {
            m_last = m_entries.end();
        }
        m_entries.erase(it);
        ++m_erasures;
    }
    return true;
}

size_t FieldTextCache::UserCount(std::string_view symbol, std::string_view version)
{
    const FieldTextEntry* entry = Find(symbol, version);
    return entry ? entry->Users.size() : 0;
}

} // namespace tw
