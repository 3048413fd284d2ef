#include "option_chains/OptionGreeks.h"

#include <limits>
#include <utility>

namespace tw {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

OptionGreeks::OptionGreeks(std::string optionSymbol)
    : symbol(std::move(optionSymbol)),
      underlyingPrice(kNaN),
      marketPrice(kNaN),
      strikePrice(kNaN),
      fairValue(kNaN),
      impliedVolatility(kNaN),
      delta(kNaN),
      gamma(kNaN),
      vega(kNaN),
      theta(kNaN),
      rho(kNaN)
{
    cache.fill(kNaN);
}

void OptionGreeks::SetDaysToExpiration(int days)
{
    daysToExpiration = days;
    // Also with the cache off: a time kept from the old days would be read.
    cache[kTime] = kNaN;
}

} // namespace tw
