// Operations on a record's depth book: price-level lookup and creation, and
// the level 2 steps that run after every depth line (orders touched by the
// line are attached to their price levels; touched levels are recomputed from
// their orders). UI thread only.
#pragma once

#include "twconnect_exe/core/SymbolData.h"

namespace tw {

// The level of side ('B' or 'A') at price, created in descending price order
// when absent; entered in TouchedLevels when markTouched. nullptr for another
// side, or when the side already holds sSymbolData::kMaxLevelsPerSide levels.
CDepthMBPriceQuoteInformation* FindOrCreatePriceLevel(sSymbolData& record, char side, double price,
                                                      bool markTouched);

// Skipped while the price-level book is active.
void AttachTouchedOrders(sSymbolData& record);

// Skipped while the price-level book is active or market-maker quotes are kept.
void RecomputeTouchedLevels(sSymbolData& record);

// Size, order count, date and time of a level from the orders it lists;
// orders that left the level (deleted, other price or side) are dropped from
// it; a level left without orders is marked deleted.
void RecomputeLevel(CDepthMBPriceQuoteInformation& level);

} // namespace tw
