// Level1 lines keeping the list current: tick rows, minute bars, daily bars.
#include "client_framework/HistoryDateTime.h"
#include "client_framework/HistoryFields.h"
#include "client_framework/HistoryLevel1.h"
#include "common/TextUtil.h"
#include "time_and_sales/engine/TNSFields.h"
#include "time_and_sales/engine/TNSHistoryEngine.h"
#include "time_and_sales/engine/TradeConditions.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace tw {

namespace {

using Views = std::vector<std::string_view>;

bool Has(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }

// The trade's date and time as a date-time; invalid when either is unreadable.
COleDateTime TradeStamp(std::string_view date, std::string_view time)
{
    sDateParts parts;
    const int seconds = ParseTradeSeconds(time);
    if (!ParseTradeDate(date, parts) || seconds < 0) {
        COleDateTime invalid;
        invalid.SetStatus(COleDateTime::invalid);
        return invalid;
    }
    parts.hour = seconds / 3600;
    parts.minute = seconds / 60 % 60;
    parts.second = seconds % 60;
    return MakeDateTime(parts);
}

COleDateTime DayOf(std::string_view date)
{
    sDateParts parts;
    if (!ParseTradeDate(date, parts)) {
        COleDateTime invalid;
        invalid.SetStatus(COleDateTime::invalid);
        return invalid;
    }
    return MakeDateTime(parts);
}

} // namespace

bool CTNSHistoryEngine::IsLoadedSymbol(std::string_view symbol)
{
    std::lock_guard lock(m_store.Lock());
    return IsLoadedHistorySymbol(symbol, m_store.symbol);
}

void CTNSHistoryEngine::OnLevel1Update(std::string_view raw)
{
    const std::string_view line = StripLineEnd(raw);
    Views f;
    SplitViews(line, f);
    // Only the loaded symbol's lines: a watch ended with "r" may still have
    // lines in flight.
    if (f.size() < 2 || f[0].empty() || !IsLoadedSymbol(f[kL1Symbol])) {
        return;
    }
    if (f[0][0] == 'F') {
        // Only a complete fundamental line sets the price format.
        if (f.size() >= 32) {
            std::lock_guard lock(m_store.Lock());
            DisplayCodeOfFundamental(f[30], f[31], f.size(), m_store.exchangeFormat, m_store.displayCode);
        }
        return;
    }
    int kind = -1;
    {
        std::lock_guard lock(m_store.Lock());
        if (!m_store.viewAlive) {
            return;
        }
        if (!m_store.replyComplete) {
            HoldLevel1Line(line);
            return;
        }
        kind = m_store.requestKind;
    }
    if (f.size() < kLevel1Fields) {
        return;
    }
    switch (kind) {
    case 0:
    case 1:
    case 2:
        AddLiveTick(f);
        break;
    case 3:
    case 4:
    case 5:
        UpdateLiveBar(f);
        break;
    case 6:
    case 7:
        UpdateLiveDailyBar(f);
        break;
    default:
        break; // weekly and monthly data are not updated live
    }
}

bool CTNSHistoryEngine::PassesTimeOfDay(const Views& f)
{
    std::lock_guard lock(m_store.Lock());
    return InTimeOfDayFilter(f[kL1TradeTime], m_store.beginFilterTime, m_store.endFilterTime);
}

bool CTNSHistoryEngine::PassesDateRange(const Views& f)
{
    std::lock_guard lock(m_store.Lock());
    return InDateTimeRange(f[kL1TradeDate], f[kL1TradeTime], m_store.beginDate, m_store.beginTime, m_store.endDate,
                           m_store.endTime);
}

void CTNSHistoryEngine::AddLiveTick(const Views& f)
{
    int kind = 0;
    bool extended = false;
    bool quotes = false;
    {
        std::lock_guard lock(m_store.Lock());
        kind = m_store.requestKind;
        extended = m_store.extendedTrades;
        quotes = m_store.quoteRows;
    }
    if ((kind == 1 || kind == 2) && !PassesTimeOfDay(f)) {
        return;
    }
    if (kind == 2 && !PassesDateRange(f)) {
        return;
    }
    if (!f[0].starts_with('Q')) {
        return;
    }
    const std::string_view contents = f[kL1MessageContents];
    const bool trade = Has(contents, 'C') || Has(contents, 'S');
    const bool other = Has(contents, 'E') || Has(contents, 'O');
    const bool quote = Has(contents, 'b') || Has(contents, 'a');
    if (!trade && !(extended && other) && !(quotes && quote)) {
        return;
    }
    sTICK record;
    record.basis = std::string(contents);
    if (!trade && !other) {
        record.last = std::numeric_limits<double>::quiet_NaN();
        record.lastSize = CTNSHistRequest::kNoValue32;
        record.marketCenter = Market(f[kL1BidMarket]) + "/" + Market(f[kL1AskMarket]);
        if (Has(contents, 'b')) {
            record.tradeConditions = f[kL1Bid].empty() ? "CLR_BID" : "BID";
        }
        if (Has(contents, 'a')) {
            if (!record.tradeConditions.empty()) {
                record.tradeConditions += "/";
            }
            record.tradeConditions += f[kL1Ask].empty() ? "CLR_ASK" : "ASK";
        }
    } else {
        record.last = PriceField(f[kL1TradePrice]);
        record.lastSize = U32Field(f[kL1TradeSize]);
        record.marketCenter = f[kL1TradeMarket].empty() ? std::string() : Market(f[kL1TradeMarket]);
        record.tradeConditions = Conditions(f[kL1TradeConditions]);
    }
    record.volume = U64Field(f[kL1TotalVolume]);
    record.bid = PriceField(f[kL1Bid]);
    record.ask = PriceField(f[kL1Ask]);
    record.tickId = U32Field(f[kL1TickId]);
    record.bidSize = U32Field(f[kL1BidSize]);
    record.askSize = U32Field(f[kL1AskSize]);
    const std::string_view aggressor = f[kL1Aggressor];
    record.aggressor = aggressor == "1" ? 1 : aggressor == "2" ? 2 : aggressor == "3" ? 3 : 0;
    record.dayCode = static_cast<uint8_t>(AtoiText(f[kL1DayCode]));
    record.time = TradeStamp(f[kL1TradeDate], f[kL1TradeTime]);
    record.microseconds = ParseTradeMicroseconds(f[kL1TradeTime]);
    m_store.AddRecord(record);
}

void CTNSHistoryEngine::UpdateLiveBar(const Views& f)
{
    if (f[kL1TradeDate].size() < 10 || f[kL1TradeTime].size() < 8) {
        return;
    }
    int kind = 0;
    int interval = 0;
    {
        std::lock_guard lock(m_store.Lock());
        kind = m_store.requestKind;
        interval = m_store.interval;
    }
    if ((kind == 4 || kind == 5) && !PassesTimeOfDay(f)) {
        return;
    }
    if (kind == 5 && !PassesDateRange(f)) {
        return;
    }
    if (!f[0].starts_with('Q') || interval <= 0) {
        return;
    }
    const double price = PriceField(f[kL1TradePrice]);
    const uint32_t tradeSize = U32Field(f[kL1TradeSize]);
    const uint64_t volume = U64Field(f[kL1TotalVolume]);
    const std::string_view contents = f[kL1MessageContents];
    if (!Has(contents, 'C') && !Has(contents, 'E')) {
        return;
    }
    const int t = ParseTradeSeconds(f[kL1TradeTime]);
    if (t < 0) {
        return;
    }
    const bool labelAtBeginning = !m_settings || m_settings().labelAtBeginning;
    const int lastIndex = m_store.GetLastTickIndex();
    sTICK bar;
    m_store.GetRecord(lastIndex, bar);
    const bool noBar = lastIndex < 0;

    auto update = [&](sTICK& b) {
        if (!std::isnan(price)) {
            if (price > b.high) {
                b.high = price;
            }
            if (price < b.low) {
                b.low = price;
            }
            b.close = price;
        }
        if (tradeSize != CTNSHistRequest::kNoValue32) {
            const uint64_t sum = uint64_t(b.lastSize == CTNSHistRequest::kNoValue32 ? 0 : b.lastSize) + tradeSize;
            b.lastSize = static_cast<uint32_t>(std::min<uint64_t>(sum, CTNSHistRequest::kNoValue32 - 1));
        }
        if (volume != CTNSHistRequest::kNoValue64) {
            b.volume = volume;
        }
        m_store.ReplaceRecord(lastIndex, b);
    };

    // The day a new bar is dated on: the newest bar's, or the trade's on
    // another day (or with no bar yet).
    COleDateTime day = bar.time;
    bool extend = false;
    if (!noBar && bar.time.IsValid() && bar.time.Format("%m/%d/%Y") == f[kL1TradeDate]) {
        const int start = SecondsOfDay(bar.time);
        extend = labelAtBeginning ? t < start + interval : t < start;
    } else {
        day = TradeStamp(f[kL1TradeDate], f[kL1TradeTime].substr(0, 8));
        if (!day.IsValid()) {
            return;
        }
    }
    if (extend) {
        update(bar);
        return;
    }
    const int barSecond = labelAtBeginning ? t / interval * interval : (t / interval + 1) * interval;
    COleDateTime label;
    if (barSecond >= 86400) {
        // Labelled at its end, the day's last bar is the next day at 00:00:00.
        sDateParts next;
        SplitDateTime(COleDateTime(DayOf(f[kL1TradeDate]).GetTime() + 36 * 3600), next);
        next.hour = next.minute = next.second = 0;
        label = MakeDateTime(next);
        if (!noBar && label == bar.time) {
            update(bar);
            return;
        }
    } else {
        sDateParts parts;
        SplitDateTime(day, parts);
        parts.hour = barSecond / 3600;
        parts.minute = barSecond % 3600 / 60;
        parts.second = barSecond % 60;
        label = MakeDateTime(parts);
    }
    if (!label.IsValid()) {
        return;
    }
    bar.time = label;
    if (!std::isnan(price)) {
        bar.open = bar.high = bar.low = bar.close = price;
    }
    if (tradeSize != CTNSHistRequest::kNoValue32) {
        bar.lastSize = tradeSize;
    }
    if (volume != CTNSHistRequest::kNoValue64) {
        bar.volume = volume;
    }
    m_store.AddRecord(bar);
}

void CTNSHistoryEngine::UpdateLiveDailyBar(const Views& f)
{
    {
        std::lock_guard lock(m_store.Lock());
        if (m_store.requestKind == 7 && m_store.endDate != -1) {
            return;
        }
    }
    const bool summary = f[0].starts_with('P');
    if (!summary && !f[0].starts_with('Q')) {
        return;
    }
    const std::string_view contents = f[kL1MessageContents];
    const int lastIndex = m_store.GetLastTickIndex();
    if (lastIndex < 0) {
        return;
    }
    sTICK bar;
    m_store.GetRecord(lastIndex, bar);
    const uint8_t k = static_cast<uint8_t>(AtoiText(f[kL1DayCode]));
    COleDateTime date;
    date.SetStatus(COleDateTime::invalid);
    const bool trade = Has(contents, 'C');
    if (!trade && !Has(contents, 'S')) {
        if (!summary) {
            return;
        }
        if (k != 0 && k != bar.dayCode) {
            date = DayOf(f[kL1TradeDate]);
            if (!date.IsValid() || !bar.time.IsValid() || date.GetTime() <= bar.time.GetTime()) {
                return;
            }
        }
    }
    const double price = PriceField(f[kL1TradePrice]);
    bar.close = price;
    bar.volume = U64Field(f[kL1TotalVolume]);
    bar.openInterest = U32Field(f[kL1OpenInterest]);
    if (trade) {
        bar.high = PriceField(f[kL1High]);
        bar.low = PriceField(f[kL1Low]);
        bar.open = PriceField(f[kL1Open]);
        auto unset = [](double v) { return v == 0 || std::isnan(v); };
        if (unset(bar.high) && unset(bar.low) && unset(bar.open) && !std::isnan(price) && price != 0) {
            bar.high = bar.low = bar.open = price;
        }
    } else {
        if (price > bar.high) {
            bar.high = price;
        }
        if (price < bar.low) {
            bar.low = price;
        }
    }
    if (k == 0 || k == bar.dayCode) {
        m_store.ReplaceRecord(lastIndex, bar);
        return;
    }
    if (!date.IsValid()) {
        date = DayOf(f[kL1TradeDate]);
    }
    if (!date.IsValid()) {
        return; // a new day without a readable date would be stored undated
    }
    bar.time = date;
    bar.dayCode = k;
    m_store.AddRecord(bar);
}

} // namespace tw
