// sBar_Watch: one bar watch of a Derivative port connection, and also the
// record a "BW" request is parsed into. The request part comes first (as
// the client asked), then the symbol's Level1 facts, the history state and
// the bar being built. Plain values, owned by the watch table of one
// CStreamingBarSession and touched only by that session's thread.
//
// Times are HHMMSS and dates YYYYMMDD, both as decimal numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tw {

enum eBarType : int32_t {
    BAR_TYPE_SECONDS = 0,
    BAR_TYPE_TICKS = 1,
    BAR_TYPE_VOLUME = 2,
};

// One live trade held back while the history of its watch loads.
struct sIncomingTradeData {
    int32_t date = 0;
    int32_t time = 0;
    double price = 0;
    uint32_t size = 0;
    uint64_t totalVolume = 0;
};

// The last history bar received for a watch; continued by live trades.
struct sHistoryBar {
    bool present = false;
    int32_t date = 0;
    int32_t time = 0;
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    uint32_t tradeCount = 0;
    uint32_t barVolume = 0;
    uint64_t totalVolume = 0;
};

struct sBar_Watch {
    // ---- the request ----
    int32_t watchNumber = 0; // from the session's watch counter
    std::string symbol;
    int32_t interval = 60; // seconds, trades or volume per bar, by type
    int32_t days = 0;
    int32_t maxDataPoints = 0;
    int32_t beginFilterTime = 0;
    int32_t endFilterTime = 235959;
    std::string requestId; // echoed before every line of the watch
    int32_t type = BAR_TYPE_SECONDS;
    int32_t requestTime = 0;         // request field 10: kept in place, unused
    int32_t updateInterval = 86400;  // time stamp lines between 'U' lines
    int32_t beginDate = 0;
    int32_t beginTime = 0;

    // ---- from the symbol's Level1 summary line ----
    int32_t delay = 0;     // minutes
    int32_t precision = 6; // digits after the point of bar prices

    // ---- history ----
    bool summarySeen = false;       // a summary line arrived for the watch
    bool historyRequested = false;
    bool historyComplete = false;
    sHistoryBar lastHistoryBar;
    uint64_t historyTotal = 0; // the last history bar's total, until the first live trade
    std::vector<sIncomingTradeData> queuedTrades;
    bool queueOverflowLogged = false;

    // ---- the bar being built ----
    bool barDirty = false;
    int32_t waitCounter = 0;
    bool barOpen = false;
    int32_t barDate = 0;
    int32_t barTime = 0;
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    uint32_t tradeCount = 0;
    uint32_t barVolume = 0;
    // Seconds and tick bars: the symbol's total after the bar's last trade.
    // Volume bars: the total before the bar's first trade.
    uint64_t totalVolume = 0;
};

} // namespace tw
