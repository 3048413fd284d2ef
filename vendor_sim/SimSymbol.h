// One symbol the simulated vendor knows, as the universe lists it
// (SymbolUniverse.h) and as the daily walk and the option model price it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tw::vsim {

enum class eSecurityKind { Equity = 1, Option = 2, Index = 6 };

// How the level 2 server presents a symbol's book.
enum class eBookKind { None, Orders, PriceLevels, MarketMakers };

struct sSimSymbol {
    std::string symbol;
    eSecurityKind kind = eSecurityKind::Equity;
    std::string name;
    int listedMarket = 1;     // market center id of the listing exchange
    int precision = 2;        // decimal places of every price of the symbol
    double basePrice = 10.0;  // long-run price level the daily walk reverts to
    double activity = 10.0;   // trades per minute in the regular session
    double volatility = 0.02; // daily standard deviation of log returns
    eBookKind book = eBookKind::None;
    int sic = 0;
    int naics = 0;
    int64_t sharesOutstanding = 0;
    // Options only.
    std::string root;
    int expiration = 0; // YYYYMMDD
    double strike = 0.0;
    char right = 0; // 'C' or 'P'
    // An adjusted contract (after a split or merger): its own premium
    // multiplier and a multiple deliverable; sent in a chain only on request.
    bool nonStandard = false;
    int premiumMultiplier = 100;
    size_t index = 0; // position in the universe
};

} // namespace tw::vsim
