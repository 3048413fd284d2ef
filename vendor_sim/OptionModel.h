// How the simulator values its equity options: from the underlying's price,
// the strike, the time left to the expiration (16:00 on the expiration day,
// in years of 365 days) and the underlying's yearly volatility, by
// Black-Scholes. The simulated market pays no interest and no dividends, so
// early exercise is never worth anything and no option is worth less than
// its intrinsic value. Pure functions.
#pragma once

#include "vendor_sim/SimTime.h"
#include "vendor_sim/SimSymbol.h"

namespace tw::vsim {

constexpr double kOptionInterestRate = 0.0;

// The yearly volatility the options of an underlying are valued with: the
// daily volatility of the underlying's walk over 252 trading days.
double OptionVolatility(const sSimSymbol& underlying);
// Years from t to the option's expiration; 0 or less once it has expired.
double OptionYears(const sSimSymbol& option, SimTime t);
// The option's value per share; its intrinsic value once expired.
double OptionValue(char right, double underlyingPrice, double strike, double years, double volatility);

} // namespace tw::vsim
