// The chain request line on the Lookup port for the current settings: "CEO"
// for index and equity options, "CFU" futures, "CFO" future options, "CFS"
// future spreads, each with the request id "LookupChains", and the status
// text that goes with it. Qt-free; reads the settings store.
#pragma once

#include <string>
#include <string_view>

namespace tw {

class SettingsStore;

inline constexpr const char* kChainRequestId = "LookupChains";

struct sChainRequest {
    std::string line;   // empty for a security type that has no request
    std::string status; // "Requesting ... symbols..."
};

// The line for "CurrentSymbol" by "SecurityType" and the criteria settings.
sChainRequest BuildChainRequest(const SettingsStore& settings);

// The last digit of each year from "StartExpirationYear" to
// "EndExpirationYear" (empty values count as 0): 2024 to 2026 give "456";
// an end before the start gives the start's digit alone.
std::string GetExpirationYearDigits(const SettingsStore& settings);

} // namespace tw
