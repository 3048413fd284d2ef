#include "option_chains/engine/OptionGreeks.h"

#include <limits>
#include <utility>

namespace tw {

namespace {
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
}

OptionGreeks::OptionGreeks(std::string optionSymbol)
    : symbol(std::move(optionSymbol)),
      underlyingPrice(kNoValue),
      marketPrice(kNoValue),
      strikePrice(kNoValue),
      fairValue(kNoValue),
      impliedVolatility(kNoValue),
      delta(kNoValue),
      gamma(kNoValue),
      vega(kNoValue),
      theta(kNoValue),
      rho(kNoValue)
{
    cache.fill(kNoValue);
}

void OptionGreeks::SetDaysToExpiration(int days)
{
    daysToExpiration = days;
    // Also with the cache off: a time kept from the old days would be read.
    cache[kTime] = kNoValue;
}

} // namespace tw
