// What a live Level1 line does to the chart once the shared live step
// (CHistoryLiveStep) has chosen it: a trade adds a tick, extends the last
// interval or daily bar, or opens the next one.
#include "charts/base/ChartDateTime.h"
#include "charts/app/engine/ChartHistoryEngine.h"

#include <algorithm>
#include <limits>

namespace tw::charts {

namespace {

// The chart reads an empty number field as 0.
constexpr sLiveNoValue kZero{0, 0, 0};

} // namespace

void CChartHistoryEngine::OnFundamentalLine(const CHistoryLiveLine& line)
{
    DisplayCodeOfFundamental(line[30], line[31], line.Count(), m_store.UseExchangeFormat, m_store.DisplayCode);
}

void CChartHistoryEngine::AddLiveTick(const CHistoryLiveLine& line)
{
    if (line.Count() < kL1UpdateFields) {
        return;
    }
    if (!line.Holds('C') && !(m_store.ExtendedTrades && (line.Holds('E') || line.Holds('O')))) {
        return;
    }
    // A trade without a readable price would be drawn at 0.
    if (!line.HasPrice(kL1TradePrice)) {
        return;
    }
    sTICK record;
    line.ReadTick(record, kZero);
    record.high = record.low = record.close = line.Price(kL1TradePrice, kZero);
    record.lastSize = line.U32(kL1TradeSize, kZero);
    if (!record.time.IsValid()) {
        record.microseconds = 0; // the fraction only of a stamp that reads
    }
    m_store.AddRecord(record);
}

void CChartHistoryEngine::UpdateLiveBar(const CHistoryLiveLine& line)
{
    if (line.Count() <= kL1MessageContents || (!line.Holds('C') && !line.Holds('E'))) {
        return;
    }
    int interval = 0;
    {
        std::lock_guard lock(m_store.Lock());
        interval = m_store.interval;
    }
    if (interval <= 0 || !line.HasPrice(kL1TradePrice)) {
        return;
    }
    const bool labelAtBeginning = m_settings && m_settings().labelAtBeginning;
    const int lastIndex = m_store.GetLastTickIndex();
    sTICK last;
    m_store.GetRecord(lastIndex, last);
    const double price = line.Price(kL1TradePrice, kZero);
    const uint32_t size = line.U32(kL1TradeSize, kZero);
    const int t = std::max(line.TradeSeconds(), 0);
    sDateParts tradeDay;
    const bool tradeDateValid = line.TradeDate(tradeDay);
    sDateParts lastDay;
    const bool lastValid = SplitDateTime(last.time, lastDay);

    // A trade of an older day (or of no readable day) joins the last bar.
    bool extend = false;
    if (lastIndex >= 0) {
        extend = line.OnTradeDateOf(last.time)
                     ? LiveTradeInBar(t, SecondsOfDay(last.time), interval, labelAtBeginning)
                     : !(tradeDateValid && lastValid && IsLaterDay(tradeDay, lastDay));
    }
    if (extend) {
        last.high = std::max(last.high, price);
        last.low = std::min(last.low, price);
        last.close = price;
        const uint64_t sum = uint64_t(last.lastSize) + size;
        last.lastSize = static_cast<uint32_t>(std::min<uint64_t>(sum, std::numeric_limits<uint32_t>::max()));
        last.volume = line.U64(kL1TotalVolume, kZero);
        m_store.SetRecord(lastIndex, last);
        return;
    }
    sTICK bar = last; // the default record when the store is empty
    bar.open = bar.high = bar.low = bar.close = price;
    bar.lastSize = size;
    bar.volume = line.U64(kL1TotalVolume, kZero);
    // No date: an invalid stamp, refused by the store.
    bar.time = LiveBarLabel(tradeDateValid ? tradeDay : sDateParts{}, LiveBarSecond(t, interval, labelAtBeginning));
    m_store.AddRecord(bar);
}

void CChartHistoryEngine::UpdateLiveDailyBar(const CHistoryLiveLine& line)
{
    const int lastIndex = m_store.GetLastTickIndex();
    if (lastIndex < 0 || line.Count() < kL1UpdateFields || !line.Holds('C') || !line.HasPrice(kL1TradePrice)) {
        return;
    }
    sTICK bar;
    m_store.GetRecord(lastIndex, bar);
    sDateParts day;
    sDateParts lastDay;
    const bool newDay = line.TradeDate(day) && SplitDateTime(bar.time, lastDay) && IsLaterDay(day, lastDay);
    // A summary counts only when it brings a newer day.
    if (line.Type() != 'Q' && !newDay) {
        return;
    }
    const double price = line.Price(kL1TradePrice, kZero);
    bar.high = line.Price(kL1High, kZero);
    bar.low = line.Price(kL1Low, kZero);
    bar.open = line.Price(kL1Open, kZero);
    if (bar.high == 0 && bar.low == 0 && bar.open == 0 && price != 0) {
        bar.high = bar.low = bar.open = price;
    }
    bar.close = price;
    bar.volume = line.U64(kL1TotalVolume, kZero);
    bar.openInterest = line.U32(kL1OpenInterest, kZero);
    bar.dayCode = line.DayCode();
    if (newDay) {
        bar.time = MakeDateTime(day);
        m_store.AddRecord(bar);
    } else {
        m_store.SetRecord(lastIndex, bar);
    }
}

} // namespace tw::charts
