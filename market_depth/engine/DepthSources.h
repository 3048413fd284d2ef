// What the printed report and the export read of the symbol on display:
// its level 1 record (quote, fundamentals, trades), its depth book and the
// level 2 store's latest time; and the live rows of one side of a book in
// one order, ending at the first removed entry. Nothing is owned.
#pragma once

#include "client_framework/marketdata/L1DataStore.h"
#include "client_framework/marketdata/L2DataStore.h"
#include "market_depth/engine/DepthIntake.h"

#include <cstring>
#include <string>
#include <vector>

namespace tw::market_depth {

struct sDepthSources {
    const marketdata::CL1DataStore& level1;
    const marketdata::CL2DataStore& level2;
    const CDepthIntake& intake;
};

inline std::vector<const CDepthRecord*> BookRows(const CDepthBook& book, char side, int order)
{
    std::vector<const CDepthRecord*> rows;
    for (std::int64_t r = 0; r < book.GetRowCount(side, order); ++r) {
        const CDepthRecord* row = book.GetRow(side, order, r);
        if (row == nullptr || row->Removed != 0) {
            break;
        }
        rows.push_back(row);
    }
    return rows;
}

inline std::string MarketMakerId(const CDepthRecord& row)
{
    return std::string(row.MarketMaker, strnlen(row.MarketMaker, sizeof row.MarketMaker));
}

inline std::string DescriptionOf(const CDepthRecord& row)
{
    return std::string(row.Description, strnlen(row.Description, sizeof row.Description));
}

} // namespace tw::market_depth
