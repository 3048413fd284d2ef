/*
 * Values one share of an option from its right, the underlying's price, the strike, the time left
 * and the volatility. OptionYears and OptionVolatility yield the last two inputs of OptionValue,
 * which chooses between Black-Scholes and the bare intrinsic value. No state is kept between
 * calls.
 */
#include "vendor_sim/OptionModel.h"

#include <algorithm>
#include <cmath>

namespace tw::vsim {

namespace {

double NormalCdf(double x)
{
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

double BlackScholes(char right, double s, double k, double t, double r, double v)
{
    const double root = v * std::sqrt(t);
    const double d1 = (std::log(s / k) + (r + 0.5 * v * v) * t) / root;
    const double d2 = d1 - root;
    const double discounted = k * std::exp(-r * t);
    return right == 'C' ? s * NormalCdf(d1) - discounted * NormalCdf(d2)
                        : discounted * NormalCdf(-d2) - s * NormalCdf(-d1);
}

} // namespace

double OptionVolatility(const sSimSymbol& underlying)
{
    return underlying.volatility * std::sqrt(252.0);
}

double OptionYears(const sSimSymbol& option, SimTime t)
{
    int64_t day = 0;
    if (!DaysFromDateNumber(option.expiration, day)) {
        return 0.0;
    }
    const SimTime expires = day * kMicrosPerDay + 16 * 60 * kMicrosPerMinute;
    return static_cast<double>(expires - t) / static_cast<double>(365 * kMicrosPerDay);
}

double OptionValue(char right, double underlyingPrice, double strike, double years, double volatility)
{
    const double intrinsic = std::max(right == 'C' ? underlyingPrice - strike : strike - underlyingPrice, 0.0);
    // Written as !(x > 0) so that a NaN also ends here. The formula takes log(s / k) and divides
    // by root, so it needs all four above zero.
    if (!(years > 0) || !(volatility > 0) || !(underlyingPrice > 0) || !(strike > 0)) {
        return intrinsic;
    }
    return std::max(BlackScholes(right, underlyingPrice, strike, years, kOptionInterestRate, volatility), intrinsic);
}

} // namespace tw::vsim
