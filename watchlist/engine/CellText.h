// The text of every quote and fundamental cell of a watchlist, by the column
// table's value kind and printf-style pattern, with the cell's change state
// (0 none, 1 down, 2 unchanged, 3 up) that picks its colours.
//
// Texts are built at their full length (no fixed buffer cuts them) and
// independently of the process locale.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "watchlist/engine/ColumnCatalogue.h"
#include "client_framework/marketdata/L1Records.h"

namespace tw::watchlist {

using namespace tw::marketdata;

// The framework's price text: a value in the display code's fractions or
// decimals (codes 11 to 19: code - 10 decimals, 0 a whole number).
using PriceFormatter = std::function<std::string(double value, int displayCode)>;

// What a cell's formatting contributes.
struct CellFormat {
    int precision = 6;
    bool useExchangeFormatting = false;
    bool trendColumn = false; // the Tick Trend column: signs drawn as arrows
};

// One printf-style pattern ("%+0.*lf%%", "%d min", "%s" ...) applied to one
// value; "*" takes precision. Unknown conversions give the empty text.
std::string FormatPattern(std::string_view pattern, const ColumnValue& value, int kind, int precision);

// The arrows and bullet the trend column shows for "+", "-" and ".".
std::string TrendArrows(std::string_view signs);

// The text of quote table entry (0 to 90) and its state; state is left
// alone where the kind keeps the default 2.
std::string GetQuoteCellText(const sQuoteData& quote, int entry, const CellFormat& format, int& state,
                             const PriceFormatter& formatPrice);
// The state alone that GetQuoteCellText gives for entry (no text made).
int GetQuoteCellState(const sQuoteData& quote, int entry);
// The text of fundamental table entry (0 to 57).
std::string GetFundamentalCellText(const sFundamentalData& fundamentals, int entry, const CellFormat& format,
                                   int& state, const PriceFormatter& formatPrice);
// The state alone that GetFundamentalCellText gives for entry.
int GetFundamentalCellState(const sFundamentalData& fundamentals, int entry);

} // namespace tw::watchlist
