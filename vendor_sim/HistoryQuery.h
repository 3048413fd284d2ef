// CHistoryQuery: turns one decoded history request into the records of the
// history server's reply, read from a CHistorySource. Ticks, bars of N
// seconds, N shares or N trades, and daily, weekly and monthly bars; the
// most recent MaxDatapoints of them within the request's window, newest
// first (DataDirection 0) or oldest first (1).
//
// The window: begin and end date/time when given (the end never later than
// the market's clock), MaxDays counting today as the first day, and the
// time-of-day filter. A request without any of them looks back a bounded
// number of days (kTickLookbackDays, kEodLookbackDays) and, without
// MaxDatapoints either, covers today only (ticks and bars).
//
// Records are written in the history server's record form (type 17 data
// records with coded fields) and handed to the sink one at a time; a sink
// that returns false stops the query (the client went away).
#pragma once

#include "vendor_sim/HistorySource.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tw::vsim {

struct sHistoryQuery {
    int kind = 1;            // 1 ticks, 2 seconds bars, 3 day/week/month, 4 volume bars, 5 tick bars
    std::string symbol;
    int32_t interval = 0;    // bars: seconds, shares or trades; kind 3: period 1 days, 2 weeks, 3 months
    uint32_t maxDatapoints = 0;
    uint32_t maxDays = 0;
    std::optional<int64_t> beginDay, endDay;          // day numbers
    std::optional<int64_t> beginTime, endTime;        // microseconds of the day
    std::optional<int64_t> filterBegin, filterEnd;    // microseconds of the day
    bool oldestFirst = false;
    bool labelAtBeginning = false;
    bool includeToday = true; // kind 3: the end-of-day flag (1: today's bar as it stands)
};

class CHistoryQuery {
public:
    static constexpr int64_t kTickLookbackDays = 400;
    static constexpr int64_t kEodLookbackDays = 3660;

    // Returns false to stop.
    using RecordSink = std::function<bool(const std::string& record)>;

    CHistoryQuery(CHistorySource& source, const sHistoryQuery& query, const sHistorySymbolInfo& info);

    // Produces every record; false when the sink stopped it.
    bool Run(const RecordSink& sink);

private:
    struct sWindow {
        int64_t firstDay = 0;
        int64_t lastDay = -1;
        SimTime begin = 0; // inclusive
        SimTime end = 0;   // exclusive
    };
    struct sDayData;
    struct sBar;

    sWindow MakeWindow(int64_t lookbackDays) const;
    // The part of a day inside the window and the filter: [lo, hi).
    bool DayRange(int64_t day, SimTime& lo, SimTime& hi) const;
    bool RunTicks(const RecordSink& sink);
    bool RunBars(const RecordSink& sink);
    bool RunEndOfDay(const RecordSink& sink);
    // Ticks of a day in [lo, hi), in time order, with running totals. The
    // first `skip` of them are counted but not made into records; minutes
    // that lie wholly inside them are not realized at all.
    void DayTicks(int64_t day, SimTime lo, SimTime hi, std::vector<std::string>* records, size_t& count,
                  bool countOnly, size_t skip = 0);
    void BuildDayBars(int64_t day, std::vector<sBar>& bars);
    std::string TickRecord(const sHistoryTrade& trade, uint64_t totalVolume, uint32_t tickId, int dayOfMonth);
    std::string BarRecord(const sBar& bar, bool eod);

    CHistorySource& m_source;
    sHistoryQuery m_query;
    sHistorySymbolInfo m_info;
    SimTime m_now = 0;
    sWindow m_window;
    bool m_precisionSent = false;
};

} // namespace tw::vsim
