// WatchParams: what a client manager keeps for one watcher of one symbol in
// one of its watch maps. Plain, regional, trades-only and market-maker
// watches store a level count of 0 and nothing else; the depth maps use the
// rest (the price-level window and the order filters).
#pragma once

#include <cstdint>
#include <limits>

namespace tw {

struct WatchParams {
    int32_t LevelCount = 0;
    double BidBound = 0;
    double AskBound = 0;
    double PriceFilter = std::numeric_limits<double>::quiet_NaN(); // NaN: none
    char SideFilter = 0;                                            // 0: none
};

} // namespace tw
