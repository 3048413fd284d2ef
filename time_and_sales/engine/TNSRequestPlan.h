// What the time and sales view hands the history store before a request,
// without windows: the per-data-type request lists read from the settings,
// the store's request fields for the chosen request kind, the "Request
// Info" text describing it, the progress texts, and the symbol check.
//
// The per-type lists hold one entry per data type (Tick, Minute, Daily,
// Weekly, Monthly); a list with fewer entries keeps the current value for
// each missing one, so a shortened setting never shifts another type's
// entries.
#pragma once

#include "client_framework/HistoryRequestLines.h"
#include "time_and_sales/engine/TNSHistRequest.h"

#include <array>
#include <string>

namespace tw {

class CTNSSettings;

inline constexpr int kDataTypeCount = 5;
// The stored data type is read as it is: only 0 to 4 name a data type with
// its own entries, columns and texts.
inline constexpr bool IsDataType(int dataType) { return dataType >= 0 && dataType < kDataTypeCount; }
inline constexpr const auto& kIntervalMinutes = kHistoryIntervalMinutes;
inline constexpr const auto& kDataTypeNames = kHistoryDataTypeNames;
inline constexpr const auto& kIntervalNames = kHistoryIntervalNames;

struct sTNSPerType {
    int datapoints = 1000;
    int days = 0;
    std::string beginDate; // YYYYMMDD; today until the settings are read
    std::string beginTime = "093000";
    std::string beginFilterTime = "093000";
    std::string endDate;
    std::string endTime = "160000";
    std::string endFilterTime = "160000";
    bool timeFilter = false;
    bool quoteUpdates = false;
};
using TNSPerTypeArray = std::array<sTNSPerType, kDataTypeCount>;

// The view's defaults: today's date as begin and end date.
TNSPerTypeArray DefaultPerType();
// Reads the ten per-type lists into perType (missing entries kept).
void ReadPerTypeLists(const CTNSSettings& settings, TNSPerTypeArray& perType);

struct sTNSRequestChoice {
    int requestType = 0;    // request kind 0 to 9
    int dataType = 0;       // 0 Tick ... 4 Monthly
    int intervalIndex = 0;  // into the interval table
    bool extendedTrades = false;
    bool exchangeFormat = true;
};

// Writes the request fields of the chosen kind into the store (symbol
// already set) and returns the "Request Info" text (empty for a kind
// outside 0-9, and for kind 1 without the tick time filter). The time
// filter and the quote rows follow the data type's entries; a data type
// outside 0-4 has none, so it sets neither.
std::string PrepareRequest(CTNSHistRequest& store, const TNSPerTypeArray& perType, const sTNSRequestChoice& choice);

// The main pane's text while a reply arrives (empty for a data type outside
// 0-4), and once it is complete.
std::string ProgressText(int dataType, int count, bool complete);

// A symbol that can go into a request line: not empty, no comma and no
// control character (either would add fields or lines to the request).
bool IsUsableSymbol(const std::string& symbol);

} // namespace tw
