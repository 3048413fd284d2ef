// The level 1 pane's columns and the time and sales pane's rows as texts:
// 41 quote columns then 36 fundamental columns, each with its caption,
// printf format and display kind, and the colour code of each cell from the
// way its value last moved. Qt-free: the panes draw what this gives.
#pragma once

#include "client_framework/marketdata/L1DataStore.h"

#include <array>
#include <string>
#include <vector>

namespace tw::market_depth {

inline constexpr int kQuoteColumns = 41;
inline constexpr int kFundamentalColumns = 36;
inline constexpr int kLevel1Columns = kQuoteColumns + kFundamentalColumns;

// Display kinds of a column: 0 empty, 1 date, 2 number without colour,
// 3 text, 4 number, 5 integer, 6 unsigned integer, 7 tick trend, 9 trade type.
struct sLevel1Column {
    const char* caption;
    const char* format;
    int kind;
};
const std::array<sLevel1Column, kLevel1Columns>& Level1Columns();

struct sLevel1Cell {
    std::string text;
    int code = 20; // TierColorCode
};

// The row of the pane for a record: every column's text and code.
std::vector<sLevel1Cell> Level1Row(const marketdata::CL1SymbolRec& record, const std::string& symbol);

// What each cell of that row is made from (its value, change code and the
// quote's precision): cells of equal sources have equal texts and codes,
// so a row is made again only where its sources changed.
struct sLevel1Source {
    double number = 0.0;
    long long integer = 0;
    std::string text;
    marketdata::OleDate date;
    int code = 0;
    int precision = 0;
    bool operator==(const sLevel1Source& other) const; // numbers compared bit for bit
};
std::vector<sLevel1Source> Level1Sources(const marketdata::CL1SymbolRec& record, const std::string& symbol);
// The same into sources, whose room (and its texts') is used again.
void Level1Sources(const marketdata::CL1SymbolRec& record, const std::string& symbol,
                   std::vector<sLevel1Source>& sources);
// The cell of column made from its source.
sLevel1Cell Level1CellOf(int column, const sLevel1Source& source);

// Every column's caption with its value as the printed report shows it:
// the column's own format without the quote's decimal precision, "N/A" for
// a date without value, nothing for the tick trend and the trade type.
struct sLevel1Value {
    const char* caption;
    std::string text;
};
std::vector<sLevel1Value> Level1ReportValues(const marketdata::CL1SymbolRec& record, const std::string& symbol);

// The tick trend's signs as the arrow face's up arrow, down arrow, bullet
// (0xAD, 0xAF, 0xB7).
std::string TickTrendText(const std::string& tick);

// One row of the time and sales pane.
struct sTradeRow {
    std::int32_t sequence = 0;
    std::array<std::string, 6> texts; // Time, Price, Size, Bid, Ask, Change
    int code = 20;                    // up tick, down tick or default
};
// The trade against the next older one (none for the oldest).
sTradeRow TradeRow(const marketdata::sTimeAndSalesRec& trade, const marketdata::sTimeAndSalesRec* older);

} // namespace tw::market_depth
