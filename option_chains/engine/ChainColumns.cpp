/*
 * Everything here rests on one table of headings, indexed by the number of a ChainColumn; the name
 * list and the default list are read from it in the same order. Sort types are looked up by
 * heading text in separate lists, so a renamed heading must change there too. Map goes the other
 * way, from heading text to table index.
 */
#include "option_chains/engine/ChainColumns.h"

namespace tw {

namespace {

// Must keep the order of the enum: Strike is number 2, so its name has to be the third entry.
constexpr std::array<const char*, kChainColumnCount> kNames = {
    "Symbol", "Exp Date", "Strike", "T Time", "Last", "Tick Vol", "Change", "Volume", "Open Int", "Bid", "Ask",
    "High", "Low", "Close", "Open", "Delta", "Gamma", "Theta", "Vega", "Rho", "FairValue", "ImpliedVolatility",
    "Diff (FairValue - Last)", "Days to Exp", "Trade Date", "Settle", "Prev Vol", "A Size", "B Size",
    "Premium Multiplier", "Multiple Deliverable"};

constexpr std::array<const char*, 8> kIntegerHeadings = {"Tick Vol", "Volume", "Open Int", "Days to Exp",
                                                         "Prev Vol", "A Size", "B Size", "Multiple Deliverable"};
constexpr std::array<const char*, 19> kDecimalHeadings = {
    "Change", "Strike", "Bid",  "Ask", "High", "Low", "Open", "Close", "Last", "Delta", "Gamma", "Theta", "Vega",
    "Rho",    "FairValue", "ImpliedVolatility", "Diff (FairValue - Last)", "Settle", "Premium Multiplier"};

} // namespace

const char* ChainColumnName(ChainColumn column) { return kNames[static_cast<size_t>(column)]; }

const std::vector<std::string>& ChainCatalogueNames()
{
    static const std::vector<std::string> names(kNames.begin(), kNames.end());
    return names;
}

std::string DefaultChainColumnList()
{
    std::string text;
    for (const char* name : kNames) {
        if (!text.empty()) {
            text += ',';
        }
        text += name;
    }
    return text;
}

SortType GetSortType(std::string_view heading)
{
    for (const char* name : kIntegerHeadings) {
        if (heading == name) {
            return SortType::Integer;
        }
    }
    for (const char* name : kDecimalHeadings) {
        if (heading == name) {
            return SortType::Decimal;
        }
    }
    if (heading == "Exp Date" || heading == "Trade Date") {
        return SortType::Date;
    }
    // Whatever no list names, such as "Symbol", "T Time" or an unknown heading, compares as text.
    return SortType::Text;
}

void ChainColumns::Map(const std::vector<std::string>& columnList)
{
    for (size_t p = 0; p < columnList.size(); ++p) {
        for (size_t c = 0; c < kNames.size(); ++c) {
            if (columnList[p] == kNames[c]) {
                // No early exit, so the last of duplicate names wins: "Bid,Last,Bid" puts Bid at 2
                // and Last at 1.
                position[c] = static_cast<int>(p);
            }
        }
    }
}

} // namespace tw
