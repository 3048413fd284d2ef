// CModelHistorySource: the market model as the history server's source, so
// that history is the same market the live quote stream shows: the same
// trades minute by minute, the same minute bars and the same days.
//
// The model and the universe must outlive it. Now() comes from the clock
// function given (twvendorsim passes a clock of its own, started with the
// quote servers' clock, since those run on another thread).
#pragma once

#include "vendor_sim/HistorySource.h"
#include "vendor_sim/MarketModel.h"

#include <functional>

namespace tw::vsim {

class CModelHistorySource : public CHistorySource {
public:
    CModelHistorySource(CMarketModel& model, std::function<SimTime()> now);

    bool FindSymbol(const std::string& symbol, sHistorySymbolInfo& info) override;
    SimTime Now() override { return m_now(); }
    int64_t FirstDay() override;
    void DayMinutes(const std::string& symbol, int64_t day, std::vector<sHistoryMinute>& minutes) override;
    void MinuteTrades(const std::string& symbol, int64_t day, int minute, std::vector<sHistoryTrade>& trades) override;
    sHistoryDay Day(const std::string& symbol, int64_t day) override;

private:
    CMarketModel& m_model;
    std::function<SimTime()> m_now;
};

} // namespace tw::vsim
