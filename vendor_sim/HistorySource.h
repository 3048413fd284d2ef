// CHistorySource: what the simulated history server reads its answers from.
// The market model stands behind it in twvendorsim (CModelHistorySource), so
// history and the live quote stream tell the same story; tests can put a
// small fixed market behind it instead.
//
// Implementations are called from several server threads at once and must
// be safe for that. Prices are integers in units of 10^-precision.
#pragma once

#include "vendor_sim/SimTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tw::vsim {

struct sHistorySymbolInfo {
    int precision = 2;
    bool options = false; // carries open interest
};

// One trade as the market made it.
struct sHistoryTrade {
    SimTime time = 0;
    int64_t price = 0;
    uint32_t size = 0;
    int center = 0;
    int aggressor = 0;      // 0 unknown, 1 buyer, 2 seller
    std::string conditions; // upper-case hexadecimal condition codes, two digits each
    bool regular = true;    // inside the regular session
    char basis = 'C';       // 'C' regular, 'E' extended hours, 'O' other trade, 'S' the session's settle
};

// One minute of a day: its trades summed up (all 0 when it had none).
struct sHistoryMinute {
    int64_t open = 0, high = 0, low = 0, close = 0;
    int64_t volume = 0;
    int trades = 0;
};

struct sHistoryDay {
    int64_t open = 0, high = 0, low = 0, close = 0;
    int64_t volume = 0;
    int trades = 0;
    uint32_t openInterest = 0;
};

class CHistorySource {
public:
    virtual ~CHistorySource() = default;

    // False for a symbol the market does not know.
    virtual bool FindSymbol(const std::string& symbol, sHistorySymbolInfo& info) = 0;
    // The market's clock: nothing after it is history yet.
    virtual SimTime Now() = 0;
    // The first day with history.
    virtual int64_t FirstDay() = 0;
    // The 1440 minutes of a day.
    virtual void DayMinutes(const std::string& symbol, int64_t day, std::vector<sHistoryMinute>& minutes) = 0;
    // The trades of one minute in time order; they add up to its minute.
    virtual void MinuteTrades(const std::string& symbol, int64_t day, int minute, std::vector<sHistoryTrade>& trades) = 0;
    // A whole day (only asked for days that are over).
    virtual sHistoryDay Day(const std::string& symbol, int64_t day) = 0;
};

} // namespace tw::vsim
