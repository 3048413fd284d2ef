// The daily close walk of one symbol: a mean-reverting walk in log space
// around the symbol's base price, one step per day from a fixed anchor day,
// each step drawn from the seed, the symbol and the day. Both the market
// model (which caches the closes) and the symbol universe (which places
// option strikes around the price of the session's eve) walk it, so they
// agree on every close.
#pragma once

#include "vendor_sim/SimSymbol.h"

#include <cstdint>

namespace tw::vsim {

// The first day of the walk and the last one the model computes.
int64_t WalkAnchorDay();
int64_t WalkLastDay();
// The close of the anchor day, in price units (10^-precision).
int64_t WalkFirstClose(const sSimSymbol& s);
// The close of `day` from the close of the day before.
int64_t WalkNextClose(uint64_t seed, const sSimSymbol& s, int64_t previousClose, int64_t day);
// The close of `day` walked from the anchor (clamped to the model's days).
int64_t WalkCloseOf(uint64_t seed, const sSimSymbol& s, int64_t day);

} // namespace tw::vsim
