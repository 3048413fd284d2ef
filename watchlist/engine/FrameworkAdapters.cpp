/*
 * Passes the engine's requests for settings, reference names and price text on to the client
 * framework. Settings calls go straight through, while market names are cached by identifier once
 * the table is loaded. Until then a throttle limits how often the table is asked, and the market's
 * number stands in for its name.
 */
#include "watchlist/engine/FrameworkAdapters.h"

#include "client_framework/KorvexMainFrame.h"
#include "client_framework/LookupSystemInfo.h"
#include "client_framework/PriceText.h"
#include "client_framework/SettingsStore.h"

#include <ctime>

namespace tw::watchlist {

bool CStoreSettings::GetBool(const std::string& key)
{
    return m_store.GetBool(key);
}

void CStoreSettings::SetBool(const std::string& key, bool value)
{
    m_store.SetBool(key, value);
}

std::string CStoreSettings::GetString(const std::string& key)
{
    return m_store.GetString(key);
}

void CStoreSettings::SetString(const std::string& key, const std::string& value)
{
    m_store.SetString(key, value);
}

std::string CReferenceTables::ListedMarketShortName(int id) const
{
    if (id < 0 || id > 255) {
        return {};
    }
    const auto index = static_cast<size_t>(id);
    // A separate flag marks a kept name, so an empty name from the loaded table is remembered too.
    if (m_shortNameKept[index]) {
        return m_shortNames[index];
    }
    // Until the table could be loaded the field shows the market's code.
    const bool loaded = m_markets.IsLoaded();
    if (!loaded && !AskUnloadedMarkets()) {
        return std::to_string(id);
    }
    std::string name = m_markets.GetShortName(id);
    if (loaded) {
        // Read from the table as loaded before the look-up: final.
        m_shortNames[index] = name;
        m_shortNameKept[index] = true;
    }
    // The look-up may have loaded the table meanwhile, so it is checked again: an empty name from
    // a loaded table is an answer, otherwise identifier 7 shows as "7".
    return name.empty() && !m_markets.IsLoaded() ? std::to_string(id) : name;
}

bool CReferenceTables::AskUnloadedMarkets() const
{
    constexpr int kCallsPerAsk = 64;
    constexpr long long kAskGapMs = 50;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const long long ms = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    // After an ask, calls 1 to 63 within 50 ms are refused; the 64th, or any call after the gap,
    // asks again.
    if (++m_callsSinceAsked < kCallsPerAsk && ms - m_askedAtMs < kAskGapMs) {
        return false;
    }
    m_callsSinceAsked = 0;
    m_askedAtMs = ms;
    return true;
}

std::string CReferenceTables::SecurityTypeDescription(int id) const
{
    if (id < 0 || id > 255) {
        return {};
    }
    if (!m_typesRequested) {
        // Set before loading, so a failed load is not repeated.
        m_typesRequested = true;
        m_types.Load();
    }
    return m_types.GetEntry(id).description;
}

PriceFormatter FrameworkPriceFormatter()
{
    return [](double value, int displayCode) { return tw::FormatPrice(value, displayCode); };
}

} // namespace tw::watchlist
