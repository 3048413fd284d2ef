// OptionGreeks: one option's inputs, the pricing engine's scratch values and
// its results. A caller builds a fresh record for every computation (one
// option, one set of inputs), sets the kind, the three prices and the days to
// expiration, and hands it to PricingEngine, which fills the results.
//
// The cache lets one tree valuation serve the fair value, delta, gamma and
// theta: slots hold NaN until computed and are written only while useCache is
// set. The time (slot 11) and d1 (slot 9) are read back whenever present, so
// a record must not be reused for other inputs or another volatility once
// they were filled. Plain data; no ownership beyond its own members.
#pragma once

#include <array>
#include <string>

namespace tw {

struct OptionGreeks {
    // Cache slots that carry something.
    static constexpr int kTreeRoot = 0;     // tree value at time 0
    static constexpr int kTreeDown = 1;     // after one step: down node
    static constexpr int kTreeUp = 2;       //                 up node
    static constexpr int kTreeDownDown = 3; // after two steps
    static constexpr int kTreeUpDown = 4;
    static constexpr int kTreeUpUp = 5;
    static constexpr int kUpFactor = 6; // u of the tree
    static constexpr int kD1 = 9;
    static constexpr int kTime = 11; // years to expiration
    static constexpr int kCacheSlots = 12;

    // Every cache slot, price and result NaN; a put with no expiration.
    explicit OptionGreeks(std::string optionSymbol = {});

    // Sets the days and forgets a time cached from the old ones.
    void SetDaysToExpiration(int days);

    std::array<double, kCacheSlots> cache;
    bool useCache = true;
    int daysToExpiration = -1; // -1: no expiration known
    std::string symbol;
    bool isPut = true;
    double underlyingPrice;
    double marketPrice;
    double strikePrice;
    double fairValue;
    double impliedVolatility; // a fraction: 0.25 is 25 %
    double delta;
    double gamma;
    double vega;
    double theta;
    double rho;
};

} // namespace tw
