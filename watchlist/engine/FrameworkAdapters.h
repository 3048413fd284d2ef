// The engine's seams filled with the client framework's own pieces: the
// settings store behind IWatchlistSettings, the listed-markets and
// security-types tables behind IReferenceNames, and the framework's price
// text as the cell formatter. The program hands these to the store and the
// document; the framework objects they wrap must outlive them.
#pragma once

#include "watchlist/engine/CellText.h"
#include "client_framework/marketdata/ReferenceNames.h"
#include "watchlist/engine/WatchlistSettings.h"

#include <array>
#include <bitset>
#include <string>

namespace tw {
class SettingsStore;
class CListedMarkets;
class CSecurityTypes;
} // namespace tw

namespace tw::watchlist {

using namespace tw::marketdata;

class CStoreSettings final : public IWatchlistSettings {
public:
    explicit CStoreSettings(SettingsStore& store) : m_store(store) {}
    bool GetBool(const std::string& key) override;
    void SetBool(const std::string& key, bool value) override;
    std::string GetString(const std::string& key) override;
    void SetString(const std::string& key, const std::string& value) override;

private:
    SettingsStore& m_store;
};

// The tables load on first use from the Lookup port, the security types
// once per run (one "SST" request, whatever it brought); an id they do not
// hold gives the empty name.
class CReferenceTables final : public IReferenceNames {
public:
    CReferenceTables(CListedMarkets& markets, CSecurityTypes& types) : m_markets(markets), m_types(types) {}
    std::string ListedMarketShortName(int id) const override;
    std::string SecurityTypeDescription(int id) const override;

private:
    // Whether the listed-markets table is to be asked now while it is not
    // loaded: a flood of lines would otherwise take the table's lock and
    // clock for every market field, so it is asked at most once in a run of
    // calls close together (every call when they are sparse).
    bool AskUnloadedMarkets() const;

    CListedMarkets& m_markets;
    CSecurityTypes& m_types;
    // The short names read from the loaded listed-markets table, which never
    // changes once loaded: a market field of every line names its market
    // without the table's lock.
    mutable std::array<std::string, 256> m_shortNames;
    mutable std::bitset<256> m_shortNameKept;
    mutable bool m_typesRequested = false;
    mutable int m_callsSinceAsked = 0;
    mutable long long m_askedAtMs = 0; // coarse monotonic clock
};

// The framework's FormatPrice as the cell texts' price formatter.
PriceFormatter FrameworkPriceFormatter();

} // namespace tw::watchlist
