/*
 * Answers history queries by computing them from the market model on demand. A query finds the
 * symbol in the model's universe, asks the model for that day's plan, realized minute or daily
 * bar, and copies the result into the history types. An unknown symbol is no error: it gives
 * false, an empty list or a default day. This class keeps no results between calls.
 */
#include "vendor_sim/ModelHistorySource.h"

#include "vendor_sim/SimRandom.h"

namespace tw::vsim {

CModelHistorySource::CModelHistorySource(CMarketModel& model, std::function<SimTime()> now)
    : m_model(model)
    , m_now(std::move(now))
{
}

bool CModelHistorySource::FindSymbol(const std::string& symbol, sHistorySymbolInfo& info)
{
    const sSimSymbol* s = m_model.Universe().Find(symbol);
    if (!s) {
        return false;
    }
    info.precision = s->precision;
    info.options = s->kind == eSecurityKind::Option;
    return true;
}

int64_t CModelHistorySource::FirstDay()
{
    // The model's walk starts on 2000-01-03.
    return DaysFromCivil(2000, 1, 3);
}

void CModelHistorySource::DayMinutes(const std::string& symbol, int64_t day, std::vector<sHistoryMinute>& minutes)
{
    // Cleared before the lookup, so an unknown symbol leaves an empty list and not the caller's
    // old bars.
    minutes.clear();
    const sSimSymbol* s = m_model.Universe().Find(symbol);
    if (!s) {
        return;
    }
    const auto plan = m_model.DayPlan(*s, day);
    minutes.reserve(plan->minutes.size());
    for (const auto& m : plan->minutes) {
        minutes.push_back({m.open, m.high, m.low, m.close, m.volume, m.trades});
    }
}

void CModelHistorySource::MinuteTrades(const std::string& symbol, int64_t day, int minute,
                                       std::vector<sHistoryTrade>& trades)
{
    trades.clear();
    const sSimSymbol* s = m_model.Universe().Find(symbol);
    if (!s) {
        return;
    }
    const auto plan = m_model.DayPlan(*s, day);
    // The minute is realized from the day's plan; its other events are dropped and the model's
    // order is kept.
    for (const auto& e : m_model.RealizeMinute(*s, *plan, minute)) {
        if (e.kind != sRawEvent::Trade) {
            continue;
        }
        sHistoryTrade t;
        t.time = e.time;
        t.price = e.price;
        t.size = e.size;
        t.center = e.center;
        t.aggressor = e.aggressor;
        t.conditions = e.conditions;
        // Index values count as regular at any hour; other kinds only inside the regular session.
        t.regular = s->kind == eSecurityKind::Index || CMarketModel::InRegularSession(e.time);
        t.basis = CMarketModel::TradeBasis(*s, e);
        trades.push_back(std::move(t));
    }
}

sHistoryDay CModelHistorySource::Day(const std::string& symbol, int64_t day)
{
    sHistoryDay d;
    const sSimSymbol* s = m_model.Universe().Find(symbol);
    if (!s) {
        return d;
    }
    const sDailyBar bar = m_model.DailyBar(*s, day);
    d.open = bar.open;
    d.high = bar.high;
    d.low = bar.low;
    d.close = bar.close;
    d.volume = bar.volume;
    d.trades = bar.trades;
    if (s->kind == eSecurityKind::Option) {
        // The same open interest the live stream shows for the day.
        CSimRandom rng(SeedOf(m_model.Seed(), HashText(s->symbol), static_cast<uint64_t>(day), 0x4F49u));
        // The seed mixes model seed, symbol and day, so asking again, in whatever order, gives the
        // same number.
        d.openInterest = static_cast<uint32_t>(rng.Range(50, 25000));
    }
    return d;
}

} // namespace tw::vsim
