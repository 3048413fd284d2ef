/*
 * Steps a symbol's close from one day to the next, starting from the rounded close before it. The
 * generator is seeded afresh for each day, so stepping with WalkNextClose from a stored close
 * gives the same values as the full walk in WalkCloseOf.
 */
#include "vendor_sim/DailyWalk.h"

#include "vendor_sim/SimRandom.h"
#include "vendor_sim/SimTime.h"

#include <algorithm>
#include <cmath>

namespace tw::vsim {

namespace {

const double kReversion = 0.005; // pull of the daily walk back to the base price
const uint64_t kSaltDaily = 0xDA11;

double Scale(const sSimSymbol& s)
{
    return std::pow(10.0, s.precision);
}

// The floor of 1 keeps the next step from taking the logarithm of 0.
int64_t WalkAtLeastOne(int64_t v)
{
    return v < 1 ? 1 : v;
}

} // namespace

int64_t WalkAnchorDay()
{
    static const int64_t day = DaysFromCivil(2000, 1, 3);
    return day;
}

int64_t WalkLastDay()
{
    static const int64_t day = DaysFromCivil(2199, 12, 31);
    return day;
}

int64_t WalkFirstClose(const sSimSymbol& s)
{
    return WalkAtLeastOne(std::llround(s.basePrice * Scale(s)));
}

int64_t WalkNextClose(uint64_t seed, const sSimSymbol& s, int64_t previousClose, int64_t day)
{
    // The walk continues in log space from the stored (rounded) close.
    const double base = s.basePrice * Scale(s);
    double x = std::log(static_cast<double>(previousClose) / base);
    CSimRandom rng(SeedOf(seed, HashText(s.symbol), day, kSaltDaily));
    // With base 10000, a previous close of 11000 and a draw of 0, x shrinks from 0.09531 to
    // 0.09483 and the close becomes 10995.
    x = x * (1.0 - kReversion) + s.volatility * rng.Normal();
    return WalkAtLeastOne(std::llround(base * std::exp(x)));
}

int64_t WalkCloseOf(uint64_t seed, const sSimSymbol& s, int64_t day)
{
    day = std::clamp(day, WalkAnchorDay(), WalkLastDay());
    int64_t close = WalkFirstClose(s);
    for (int64_t d = WalkAnchorDay() + 1; d <= day; ++d) {
        close = WalkNextClose(seed, s, close, d);
    }
    return close;
}

} // namespace tw::vsim
