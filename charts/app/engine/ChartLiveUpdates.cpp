// Level1 lines extending the loaded history: ticks, interval bars, daily bars.
#include "charts/base/ChartDateTime.h"
#include "charts/app/engine/ChartFields.h"
#include "charts/app/engine/ChartHistoryEngine.h"
#include "client_framework/HistoryLevel1.h"
#include "common/TextUtil.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <limits>

namespace tw::charts {

namespace {

bool Contains(const std::string& text, char c) { return text.find(c) != std::string::npos; }

} // namespace

bool CChartHistoryEngine::IsLoadedSymbol(const std::string& symbol)
{
    std::lock_guard lock(m_store.Lock());
    return IsLoadedHistorySymbol(symbol, m_store.symbol);
}

void CChartHistoryEngine::OnLevel1Update(std::string_view raw)
{
    const std::string_view line = StripLineEnd(raw);
    if (line.empty()) {
        return;
    }
    const Level1Fields fields = SplitFields(line, ',');
    // Only the loaded symbol's lines extend its chart.
    if (fields.size() < 2 || !IsLoadedSymbol(fields[kL1Symbol])) {
        return;
    }
    const char type = line.front();
    if (type == 'F') {
        OnFundamentalLine(fields);
        return;
    }
    if (!m_store.ViewAlive) {
        return;
    }
    if (!m_store.ReplyComplete) {
        HoldLevel1Line(line);
        return;
    }
    const bool update = type == 'Q';
    switch (m_store.RequestKind) {
    case 0:
        if (update) {
            AddLiveTick(fields);
        }
        break;
    case 1:
        if (update && PassesFilter(fields)) {
            AddLiveTick(fields);
        }
        break;
    case 2:
        if (update && PassesFilter(fields) && PassesRange(fields)) {
            AddLiveTick(fields);
        }
        break;
    case 3:
        if (update) {
            UpdateIntervalBar(fields);
        }
        break;
    case 4:
        if (update && PassesFilter(fields)) {
            UpdateIntervalBar(fields);
        }
        break;
    case 5:
        if (update && PassesFilter(fields) && PassesRange(fields)) {
            UpdateIntervalBar(fields);
        }
        break;
    case 6:
        UpdateDailyBar(fields, !update);
        break;
    case 7: {
        std::unique_lock lock(m_store.Lock());
        const bool open = m_store.endDate == -1;
        lock.unlock();
        if (open) {
            UpdateDailyBar(fields, !update);
        }
        break;
    }
    default:
        break;
    }
}

void CChartHistoryEngine::OnFundamentalLine(const Level1Fields& fields)
{
    DisplayCodeOfFundamental(fields.size() > 30 ? fields[30] : std::string(), fields.size() > 31 ? fields[31] : std::string(),
                             fields.size(), m_store.UseExchangeFormat, m_store.DisplayCode);
}

bool CChartHistoryEngine::PassesFilter(const Level1Fields& fields)
{
    std::lock_guard lock(m_store.Lock());
    if (fields.size() <= kL1TradeTime) {
        return m_store.endFilterTime == -1;
    }
    return InTimeOfDayFilter(fields[kL1TradeTime], m_store.beginFilterTime, m_store.endFilterTime);
}

bool CChartHistoryEngine::PassesRange(const Level1Fields& fields)
{
    std::lock_guard lock(m_store.Lock());
    if (fields.size() <= kL1TradeDate) {
        return m_store.endDate == -1;
    }
    return InDateTimeRange(fields[kL1TradeDate], fields[kL1TradeTime], m_store.beginDate, m_store.beginTime,
                           m_store.endDate, m_store.endTime);
}

void CChartHistoryEngine::AddLiveTick(const Level1Fields& f)
{
    if (f.size() < kL1UpdateFields) {
        return;
    }
    const std::string& contents = f[kL1MessageContents];
    if (!Contains(contents, 'C') && !(m_store.ExtendedTrades && (Contains(contents, 'E') || Contains(contents, 'O')))) {
        return;
    }
    sTICK record;
    record.basis = contents;
    record.high = record.low = record.close = AtofText(f[kL1TradePrice]);
    record.lastSize = AtouText(f[kL1TradeSize]);
    record.volume = Atoi64Text(f[kL1TotalVolume]);
    record.bid = AtofText(f[kL1Bid]);
    record.ask = AtofText(f[kL1Ask]);
    record.tickId = AtouText(f[kL1TickId]);
    record.bidSize = AtouText(f[kL1BidSize]);
    record.askSize = AtouText(f[kL1AskSize]);
    record.aggressor = static_cast<uint8_t>(AtoiText(f[kL1Aggressor]));
    record.dayCode = static_cast<uint8_t>(AtoiText(f[kL1DayCode]));
    // "MM/DD/YYYY" and "HH:MM:SS.ffffff"; the fraction may be missing.
    sDateParts parts;
    const int seconds = ParseTradeSeconds(f[kL1TradeTime]);
    if (ParseTradeDate(f[kL1TradeDate], parts) && seconds >= 0) {
        parts.hour = seconds / 3600;
        parts.minute = seconds / 60 % 60;
        parts.second = seconds % 60;
        record.time = MakeDateTime(parts);
        record.microseconds = ParseTradeMicroseconds(f[kL1TradeTime]);
    } else {
        record.time.SetStatus(COleDateTime::invalid);
    }
    m_store.AddRecord(record);
}

void CChartHistoryEngine::UpdateIntervalBar(const Level1Fields& f)
{
    if (f.size() <= kL1MessageContents) {
        return;
    }
    const std::string& contents = f[kL1MessageContents];
    if (!Contains(contents, 'C') && !Contains(contents, 'E')) {
        return;
    }
    int interval = 0;
    {
        std::lock_guard lock(m_store.Lock());
        interval = m_store.interval;
    }
    if (interval <= 0) {
        return;
    }
    const bool labelAtBeginning = m_settings && m_settings().labelAtBeginning;
    const int lastIndex = m_store.GetLastTickIndex();
    sTICK last;
    m_store.GetRecord(lastIndex, last);
    const double price = AtofText(f[kL1TradePrice]);
    const int t = std::max(ParseTradeSeconds(f[kL1TradeTime]), 0);
    const int b = SecondsOfDay(last.time);
    sDateParts tradeDay;
    const bool tradeDateValid = ParseTradeDate(f[kL1TradeDate], tradeDay);
    sDateParts lastDay;
    const bool lastValid = SplitDateTime(last.time, lastDay);

    bool extend = false;
    if (lastIndex >= 0) {
        if (last.time.Format("%m/%d/%Y") == f[kL1TradeDate]) {
            extend = labelAtBeginning ? t < b + interval : t < b;
        } else {
            extend = !(tradeDateValid && lastValid && IsLaterDay(tradeDay, lastDay));
        }
    }
    if (extend) {
        last.high = std::max(last.high, price);
        last.low = std::min(last.low, price);
        last.close = price;
        const uint64_t size = uint64_t(last.lastSize) + AtouText(f[kL1TradeSize]);
        last.lastSize = static_cast<uint32_t>(std::min<uint64_t>(size, std::numeric_limits<uint32_t>::max()));
        last.volume = Atoi64Text(f[kL1TotalVolume]);
        m_store.SetRecord(lastIndex, last);
        return;
    }
    sTICK bar = last; // the default record when the store is empty
    bar.open = bar.high = bar.low = bar.close = price;
    bar.lastSize = AtouText(f[kL1TradeSize]);
    bar.volume = Atoi64Text(f[kL1TotalVolume]);
    const int start = t / interval * interval;
    int barTime = labelAtBeginning ? start : start + interval;
    sDateParts stamp = tradeDay;
    if (!tradeDateValid) {
        stamp = sDateParts{}; // no date: an invalid stamp, refused by the store
    } else if (barTime >= 86400) {
        // Labelled at its end, the day's last bar is dated the next day 00:00:00.
        COleDateTime nextDay(MakeDateTime(tradeDay).GetTime() + 36 * 3600);
        SplitDateTime(nextDay, stamp);
        barTime = 0;
    }
    stamp.hour = barTime / 3600;
    stamp.minute = barTime / 60 % 60;
    stamp.second = barTime % 60;
    bar.time = MakeDateTime(stamp);
    m_store.AddRecord(bar);
}

void CChartHistoryEngine::UpdateDailyBar(const Level1Fields& f, bool summary)
{
    const int lastIndex = m_store.GetLastTickIndex();
    if (lastIndex < 0 || f.size() < kL1UpdateFields) {
        return;
    }
    sTICK bar;
    m_store.GetRecord(lastIndex, bar);
    sDateParts day;
    const bool dayValid = ParseTradeDate(f[kL1TradeDate], day);
    if (!Contains(f[kL1MessageContents], 'C')) {
        return;
    }
    sDateParts lastDay;
    const bool newDay = dayValid && SplitDateTime(bar.time, lastDay) && IsLaterDay(day, lastDay);
    if (summary && !newDay) {
        return;
    }
    const double price = AtofText(f[kL1TradePrice]);
    bar.high = AtofText(f[kL1High]);
    bar.low = AtofText(f[kL1Low]);
    bar.open = AtofText(f[kL1Open]);
    if (bar.high == 0 && bar.low == 0 && bar.open == 0 && price != 0) {
        bar.high = bar.low = bar.open = price;
    }
    bar.close = price;
    bar.volume = Atoi64Text(f[kL1TotalVolume]);
    bar.openInterest = AtouText(f[kL1OpenInterest]);
    bar.dayCode = static_cast<uint8_t>(AtoiText(f[kL1DayCode]));
    if (newDay) {
        bar.time = MakeDateTime(day);
        m_store.AddRecord(bar);
    } else {
        m_store.SetRecord(lastIndex, bar);
    }
}

} // namespace tw::charts
