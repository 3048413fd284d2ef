// CClientTextRegistrations: the symbols one client is registered for in its
// port's text cache (FieldTextCache) under its own version, so that the
// cache keeps their formatted texts while the client watches them and lets
// them go with the client, and the cache entry the client found last.
//
// It promises:
// - A symbol is registered once however often it is watched, and released
//   once (Release of a symbol not held does nothing).
// - After ReleaseAll, or MoveTo another client's registrations, the cache
//   holds no registration of this client: the cache never points to a
//   client that is gone.
// - Noted gives the entry noted last only while it is still the entry of
//   the same record and the cache erased nothing since.
//
// The registrations are the client's watched symbols (the "S,WATCHES"
// list is made from the manager's watch maps, not from here). The cache is
// the client's fan-out's, the version the client's own; the client releases
// everything (ReleaseAll) before its fan-out can go.
//
// Plain data of one client object; UI thread only, like the client.
#pragma once

#include "twconnect_exe/client_services/FieldTextCache.h"
#include "twconnect_exe/core/SymbolData.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace tw {

class CQuoteClientCurrent;

class CClientTextRegistrations {
public:
    using Symbols = std::set<std::string, std::less<>>;

    // user: the client the registrations are made for.
    explicit CClientTextRegistrations(CQuoteClientCurrent* user) : m_user(user) {}
    CClientTextRegistrations(const CClientTextRegistrations&) = delete;
    CClientTextRegistrations& operator=(const CClientTextRegistrations&) = delete;

    // Registers the user for the symbol's texts under its version.
    void Register(std::string_view symbol);
    // Releases the registration of the symbol, when there is one.
    void Release(std::string_view symbol);
    // Releases every registration.
    void ReleaseAll();
    // Moves every registration to other's user, under that user's version.
    void MoveTo(CClientTextRegistrations& other);
    bool Holds(std::string_view symbol) const { return m_symbols.find(symbol) != m_symbols.end(); }
    const Symbols& All() const { return m_symbols; }

    // The text entry noted last, when it was noted for this record (the
    // same serial) and the cache erased no entry since; else nullptr. A
    // vendor line asks for its record's entry more than once.
    FieldTextEntry* Noted(const sSymbolData& record, const FieldTextCache& cache) const
    {
        return m_notedRecord == &record && m_notedSerial == record.Serial && m_notedErasures == cache.Erasures()
                   ? m_noted
                   : nullptr;
    }
    void Note(const sSymbolData& record, const FieldTextCache& cache, FieldTextEntry& entry)
    {
        m_notedRecord = &record;
        m_notedSerial = record.Serial;
        m_notedErasures = cache.Erasures();
        m_noted = &entry;
    }

private:
    CQuoteClientCurrent* m_user;
    Symbols m_symbols;
    const sSymbolData* m_notedRecord = nullptr;
    uint64_t m_notedSerial = 0;
    uint64_t m_notedErasures = 0;
    FieldTextEntry* m_noted = nullptr;
};

} // namespace tw
