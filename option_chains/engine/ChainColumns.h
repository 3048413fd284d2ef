// The option chains grids' column catalogue: the 31 columns a calls or puts
// grid can show, in their default order, how rows are compared when sorted
// by each, and the record of where each catalogue column stands in the
// current column list (ChainColumns), through which every reader of a named
// cell finds its grid column. Plain data; no state beyond the record.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Catalogue columns, in catalogue (default list) order.
enum class ChainColumn : int {
    Symbol,
    ExpDate,
    Strike,
    TTime,
    Last,
    TickVol,
    Change,
    Volume,
    OpenInt,
    Bid,
    Ask,
    High,
    Low,
    Close,
    Open,
    Delta,
    Gamma,
    Theta,
    Vega,
    Rho,
    FairValue,
    ImpliedVolatility,
    Diff,
    DaysToExp,
    TradeDate,
    Settle,
    PrevVol,
    ASize,
    BSize,
    PremiumMultiplier,
    MultipleDeliverable,
    kCount
};

inline constexpr int kChainColumnCount = static_cast<int>(ChainColumn::kCount);

// The catalogue name of a column ("Exp Date", "Diff (FairValue - Last)").
const char* ChainColumnName(ChainColumn column);
// The 31 names in catalogue order.
const std::vector<std::string>& ChainCatalogueNames();
// The same joined by "," (the default of "CallsPutsColumnList").
std::string DefaultChainColumnList();

// How rows compare by a column, decided by its heading text.
enum class SortType : int { Integer = 1, Decimal = 2, Date = 3, Text = 4 };
SortType GetSortType(std::string_view heading);

// Where each catalogue column stands in the column list. A column whose name
// is not in the list keeps the position it had (0 at first).
struct ChainColumns {
    std::array<int, kChainColumnCount> position{};

    int operator[](ChainColumn column) const { return position[static_cast<size_t>(column)]; }
    // Maps every name of the list that is a catalogue name (exact,
    // case-sensitive) to its index.
    void Map(const std::vector<std::string>& columnList);
};

} // namespace tw
