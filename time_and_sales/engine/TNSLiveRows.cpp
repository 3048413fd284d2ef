// Level1 lines keeping the list current: tick rows, minute bars, daily bars.
#include "client_framework/HistoryDateTime.h"
#include "client_framework/HistoryFields.h"
#include "common/TextUtil.h"
#include "time_and_sales/engine/TNSHistoryEngine.h"
#include "time_and_sales/engine/TradeConditions.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace tw {

namespace {

// Field positions of a 'Q' or 'P' line (the update fields the frame selects).
enum Field : size_t {
    kSymbol = 1,
    kTotalVolume = 2,
    kTradeSize = 3,
    kHigh = 4,
    kLow = 5,
    kBid = 6,
    kAsk = 7,
    kBidSize = 8,
    kAskSize = 9,
    kTradeTime = 10,
    kOpenInterest = 11,
    kOpen = 12,
    kTradeDate = 14,
    kTradePrice = 15,
    kTickId = 17,
    kTradeMarket = 18,
    kBidMarket = 19,
    kAskMarket = 20,
    kMessageContents = 21,
    kTradeConditions = 22,
    kAggressor = 23,
    kDayCode = 24,
};

// 'F' line: the exchange's display format code, and the number of decimals.
constexpr size_t kFormatCode = 30;
constexpr size_t kDecimals = 31;

using Views = std::vector<std::string_view>;

bool Has(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }
double PriceField(std::string_view text)
{
    return text.empty() ? std::numeric_limits<double>::quiet_NaN() : AtofText(text);
}
uint32_t U32Field(std::string_view text) { return text.empty() ? CTNSHistRequest::kNoValue32 : AtouText(text); }
uint64_t U64Field(std::string_view text)
{
    return text.empty() ? CTNSHistRequest::kNoValue64 : static_cast<uint64_t>(std::max<int64_t>(Atoi64Text(text), 0));
}

// HHMMSS of a trade time "HH:MM:SS...", -1 when it is not one.
int TimeOfDayNumber(std::string_view time)
{
    const int seconds = time.size() >= 8 ? ParseTradeSeconds(time) : -1;
    return seconds < 0 ? -1 : seconds / 3600 * 10000 + seconds / 60 % 60 * 100 + seconds % 60;
}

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
    return symbol.size() == m_store.symbol.size() &&
           std::equal(symbol.begin(), symbol.end(), m_store.symbol.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
           });
}

void CTNSHistoryEngine::OnLevel1Update(std::string_view raw)
{
    const std::string_view line = StripLineEnd(raw);
    Views f;
    SplitViews(line, f);
    // Only the loaded symbol's lines: a watch ended with "r" may still have
    // lines in flight.
    if (f.size() < 2 || f[0].empty() || !IsLoadedSymbol(f[kSymbol])) {
        return;
    }
    if (f[0][0] == 'F') {
        if (f.size() <= kDecimals) {
            return;
        }
        std::lock_guard lock(m_store.Lock());
        if (m_store.exchangeFormat) {
            m_store.displayCode = AtoiText(f[kFormatCode]);
            return;
        }
        // Decimals 1 to 9 are codes 11 to 19 and 0 a whole number; an
        // impossible count keeps the code (10 would show 256ths).
        const int decimals = DigitsAt(f[kDecimals], 0, 1);
        if (f[kDecimals].size() == 1 && decimals >= 0) {
            m_store.displayCode = decimals == 0 ? 0 : 10 + decimals;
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
            if (m_pending.size() >= m_pendingLimit) {
                m_pending.pop_front();
                if (!m_pendingFullLogged) {
                    spdlog::warn("Time and sales: {} Level1 lines wait for the reply; the oldest are dropped",
                                 m_pendingLimit);
                    m_pendingFullLogged = true;
                }
            }
            m_pending.emplace_back(line);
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
    int begin = 0;
    int end = 0;
    {
        std::lock_guard lock(m_store.Lock());
        begin = m_store.beginFilterTime;
        end = m_store.endFilterTime;
    }
    if (end == -1) {
        return true;
    }
    const int t = TimeOfDayNumber(f[kTradeTime]);
    return t >= 0 && t >= begin && t <= end;
}

bool CTNSHistoryEngine::PassesDateRange(const Views& f)
{
    int64_t begin = 0;
    int64_t end = 0;
    {
        std::lock_guard lock(m_store.Lock());
        if (m_store.endDate == -1) {
            return true;
        }
        begin = int64_t(m_store.beginDate) * 1000000 + m_store.beginTime;
        end = int64_t(m_store.endDate) * 1000000 + m_store.endTime;
    }
    const std::string_view date = f[kTradeDate];
    const int t = TimeOfDayNumber(f[kTradeTime]);
    if (date.size() != 10 || t < 0) {
        return false;
    }
    const int year = DigitsAt(date, 6, 4);
    const int month = DigitsAt(date, 0, 2);
    const int day = DigitsAt(date, 3, 2);
    if (year < 0 || month < 0 || day < 0) {
        return false;
    }
    const int64_t stamp = (int64_t(year) * 10000 + month * 100 + day) * 1000000 + t;
    return stamp >= begin && stamp <= end;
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
    const std::string_view contents = f[kMessageContents];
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
        record.marketCenter = Market(f[kBidMarket]) + "/" + Market(f[kAskMarket]);
        if (Has(contents, 'b')) {
            record.tradeConditions = f[kBid].empty() ? "CLR_BID" : "BID";
        }
        if (Has(contents, 'a')) {
            if (!record.tradeConditions.empty()) {
                record.tradeConditions += "/";
            }
            record.tradeConditions += f[kAsk].empty() ? "CLR_ASK" : "ASK";
        }
    } else {
        record.last = PriceField(f[kTradePrice]);
        record.lastSize = U32Field(f[kTradeSize]);
        record.marketCenter = f[kTradeMarket].empty() ? std::string() : Market(f[kTradeMarket]);
        record.tradeConditions = Conditions(f[kTradeConditions]);
    }
    record.volume = U64Field(f[kTotalVolume]);
    record.bid = PriceField(f[kBid]);
    record.ask = PriceField(f[kAsk]);
    record.tickId = U32Field(f[kTickId]);
    record.bidSize = U32Field(f[kBidSize]);
    record.askSize = U32Field(f[kAskSize]);
    const std::string_view aggressor = f[kAggressor];
    record.aggressor = aggressor == "1" ? 1 : aggressor == "2" ? 2 : aggressor == "3" ? 3 : 0;
    record.dayCode = static_cast<uint8_t>(AtoiText(f[kDayCode]));
    record.time = TradeStamp(f[kTradeDate], f[kTradeTime]);
    record.microseconds = ParseTradeMicroseconds(f[kTradeTime]);
    m_store.AddRecord(record);
}

void CTNSHistoryEngine::UpdateLiveBar(const Views& f)
{
    if (f[kTradeDate].size() < 10 || f[kTradeTime].size() < 8) {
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
    const double price = PriceField(f[kTradePrice]);
    const uint32_t tradeSize = U32Field(f[kTradeSize]);
    const uint64_t volume = U64Field(f[kTotalVolume]);
    const std::string_view contents = f[kMessageContents];
    if (!Has(contents, 'C') && !Has(contents, 'E')) {
        return;
    }
    const int t = ParseTradeSeconds(f[kTradeTime]);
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
    if (!noBar && bar.time.IsValid() && bar.time.Format("%m/%d/%Y") == f[kTradeDate]) {
        const int start = SecondsOfDay(bar.time);
        extend = labelAtBeginning ? t < start + interval : t < start;
    } else {
        day = TradeStamp(f[kTradeDate], f[kTradeTime].substr(0, 8));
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
        SplitDateTime(COleDateTime(DayOf(f[kTradeDate]).GetTime() + 36 * 3600), next);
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
    const std::string_view contents = f[kMessageContents];
    const int lastIndex = m_store.GetLastTickIndex();
    if (lastIndex < 0) {
        return;
    }
    sTICK bar;
    m_store.GetRecord(lastIndex, bar);
    const uint8_t k = static_cast<uint8_t>(AtoiText(f[kDayCode]));
    COleDateTime date;
    date.SetStatus(COleDateTime::invalid);
    const bool trade = Has(contents, 'C');
    if (!trade && !Has(contents, 'S')) {
        if (!summary) {
            return;
        }
        if (k != 0 && k != bar.dayCode) {
            date = DayOf(f[kTradeDate]);
            if (!date.IsValid() || !bar.time.IsValid() || date.GetTime() <= bar.time.GetTime()) {
                return;
            }
        }
    }
    const double price = PriceField(f[kTradePrice]);
    bar.close = price;
    bar.volume = U64Field(f[kTotalVolume]);
    bar.openInterest = U32Field(f[kOpenInterest]);
    if (trade) {
        bar.high = PriceField(f[kHigh]);
        bar.low = PriceField(f[kLow]);
        bar.open = PriceField(f[kOpen]);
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
        date = DayOf(f[kTradeDate]);
    }
    if (!date.IsValid()) {
        return; // a new day without a readable date would be stored undated
    }
    bar.time = date;
    bar.dayCode = k;
    m_store.AddRecord(bar);
}

} // namespace tw
