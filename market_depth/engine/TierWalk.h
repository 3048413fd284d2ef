// The walk a bid or ask pane makes over one side of a book at each paint:
// which entries get a row (stale entries may be left out), the colour code
// of each row, and the size and entry count of each of the first 20 price
// levels for the bar strips. Qt-free, so the panes' rules are tested by
// feeding books.
#pragma once

#include "market_depth/engine/DepthBook.h"

#include <array>
#include <set>
#include <string>
#include <vector>

namespace tw::market_depth {

inline constexpr int kTierLevels = 20;
// Row codes kept per pane.
inline constexpr size_t kMaxRowCodes = 1000;

struct sTierOptions {
    char side = 'B';
    int sortOrder = kSortPriceSizeUp;
    bool showStale = false;     // "ShowStaleOrders"
    bool showHighlight = false; // "ShowMMIDHighlight"
    bool showBanding = false;   // "ShowBandingLevel2"
    // The level 1 bid (bid pane) or ask (ask pane); 0 or less: unknown.
    double level1Price = 0.0;
    const std::set<std::string, std::less<>>* highlighted = nullptr;
};

struct sTierWalk {
    std::vector<const CDepthRecord*> rows; // the entry of each shown row
    std::vector<int> codes;                // its TierColorCode
    std::array<long long, kTierLevels> sizes{};
    std::array<long long, kTierLevels> counts{};
    long long totalSize = 0;
    long long totalCount = 0;
};

// The market maker column's text: the id, or "MD" and a number of at least
// two digits for an entry without one.
std::string MarketMakerText(const CDepthRecord& entry, long long number);
// An entry better than the level 1 quote of its side (never in a market
// maker book, never without a level 1 price).
bool IsStale(const CDepthBook& book, const CDepthRecord& entry, char side, double level1Price);

sTierWalk ComputeTiers(const CDepthBook& book, const sTierOptions& options);

// One bar strip: the width of each level's segment in a strip of the given
// width (value / total of it, truncated); all zero for a total of 0.
std::array<int, kTierLevels> BarSegments(const std::array<long long, kTierLevels>& values, long long total, int width);

} // namespace tw::market_depth
