// Level1 lines extending the loaded history: ticks, interval bars, daily bars.
#include "charts/app/ChartDateTime.h"
#include "charts/app/ChartFields.h"
#include "charts/app/ChartHistoryEngine.h"
#include "common/TextUtil.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <limits>

namespace tw::charts {

namespace {

// Field positions of a 'Q' or 'P' line (the update fields the frame selects).
enum Field : size_t {
    // Positions count from 0, and position 0 holds the line's type letter, so the symbol is the
    // second field.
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
    kMessageContents = 21,
    kAggressor = 23,
    kDayCode = 24,
    // One more than the highest position read (kDayCode, 24). A line with at least this many
    // fields can be indexed by any name above without a further check.
    kUpdateFields = 25,
};

// 'F' line: the display format code, and the number of decimals.
constexpr size_t kFormatCode = 30;
// An 'F' line numbers its fields differently from the update fields above, so these two positions
// apply to OnFundamentalLine alone.
constexpr size_t kDecimals = 31;

bool Contains(const std::string& text, char c) { return text.find(c) != std::string::npos; }

} // namespace

// The comparison ignores case and runs under the store's lock because it reads the stored symbol.
// The sizes are compared first: std::equal gets no end for the second string and would read past a
// shorter one.
bool CChartHistoryEngine::IsLoadedSymbol(const std::string& symbol)
{
    std::lock_guard lock(m_store.Lock());
    return symbol.size() == m_store.symbol.size() &&
           std::equal(symbol.begin(), symbol.end(), m_store.symbol.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
           });
}

// Sorts a line by type and by the store's request kind. Fundamental lines are handled at once;
// other lines wait until the history reply is complete, then become a tick, an interval bar or a
// daily bar.
void CChartHistoryEngine::OnLevel1Update(std::string_view raw)
{
    const std::string_view line = StripLineEnd(raw);
    if (line.empty()) {
        return;
    }
    const Fields fields = SplitFields(line, ',');
    // Only the loaded symbol's lines extend its chart.
    if (fields.size() < 2 || !IsLoadedSymbol(fields[kSymbol])) {
        return;
    }
    const char type = line.front();
    // Handled before the ViewAlive and ReplyComplete tests, so the display code is set even while
    // the history is still loading.
    if (type == 'F') {
        OnFundamentalLine(fields);
        return;
    }
    if (!m_store.ViewAlive) {
        return;
    }
    // Until the reply is complete, lines queue in arrival order. At the limit the front one is
    // dropped for each new one, so the newest m_pendingLimit lines remain.
    if (!m_store.ReplyComplete) {
        if (m_pending.size() >= m_pendingLimit) {
            m_pending.pop_front();
            // The flag limits the warning to one; without it each further line over the limit
            // would log again.
            if (!m_pendingFullLogged) {
                spdlog::warn("Chart history: {} Level1 lines wait for the reply; the oldest are dropped",
                             m_pendingLimit);
                m_pendingFullLogged = true;
            }
        }
        m_pending.emplace_back(line);
        return;
    }
    // Ticks and interval bars take only 'Q' lines. Any other type that gets this far matters only
    // to the daily kinds, where it is passed on as a summary.
    const bool update = type == 'Q';
    switch (m_store.RequestKind) {
    // Kinds 0 to 2 add ticks and 3 to 5 build interval bars. In both groups the first kind has no
    // check, the second adds the time filter and the third also the date range.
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
        // A unique_lock, so that it can be released before UpdateDailyBar goes back to the store.
        // An endDate of -1 means an open range; a range with an end gets no live daily bars.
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

void CChartHistoryEngine::OnFundamentalLine(const Fields& fields)
{
    // With the exchange format the line's own code is used as it stands; otherwise the code is
    // derived from the decimals. A line too short for its field leaves the code unchanged.
    if (m_store.UseExchangeFormat) {
        if (fields.size() > kFormatCode) {
            m_store.DisplayCode = AtoiText(fields[kFormatCode]);
        }
        return;
    }
    if (fields.size() <= kDecimals) {
        return;
    }
    // Decimals 1 to 9 are codes 11 to 19 and 0 a whole number; a missing or
    // impossible count keeps the code (10 would show 256ths).
    const int decimals = DigitsAt(fields[kDecimals], 0, 1);
    if (fields[kDecimals].size() != 1 || decimals < 0) {
        return;
    }
    // For example, "2" gives code 12 and "0" gives code 0.
    m_store.DisplayCode = decimals == 0 ? 0 : 10 + decimals;
}

// Tests the trade's time of day against a window that includes both ends. An end of -1 means no
// filter; a missing or unreadable time fails once a filter is set.
bool CChartHistoryEngine::PassesFilter(const Fields& fields)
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
    if (fields.size() <= kTradeTime) {
        return false;
    }
    const std::string& time = fields[kTradeTime];
    const int hour = DigitsAt(time, 0, 2);
    const int minute = DigitsAt(time, 3, 2);
    const int second = DigitsAt(time, 6, 2);
    if (hour < 0 || minute < 0 || second < 0) {
        return false;
    }
    // Packed as HHMMSS, so 14:05:09 becomes 140509 and plain integer comparison follows clock
    // order.
    const int t = hour * 10000 + minute * 100 + second;
    return t >= begin && t <= end;
}

bool CChartHistoryEngine::PassesRange(const Fields& fields)
{
    int64_t begin = 0;
    int64_t end = 0;
    {
        std::lock_guard lock(m_store.Lock());
        // Without an end date the range is open and the begin is not tested either.
        if (m_store.endDate == -1) {
            return true;
        }
        begin = int64_t(m_store.beginDate) * 1000000 + m_store.beginTime;
        end = int64_t(m_store.endDate) * 1000000 + m_store.endTime;
    }
    // kTradeDate lies after kTradeTime, so one size check covers both fields. The lengths demand a
    // full MM/DD/YYYY and at least HH:MM:SS.
    if (fields.size() <= kTradeDate || fields[kTradeDate].size() != 10 || fields[kTradeTime].size() <= 7) {
        return false;
    }
    const std::string& date = fields[kTradeDate];
    const std::string& time = fields[kTradeTime];
    const int parts[] = {DigitsAt(date, 6, 4), DigitsAt(date, 0, 2), DigitsAt(date, 3, 2),
                         DigitsAt(time, 0, 2), DigitsAt(time, 3, 2), DigitsAt(time, 6, 2)};
    if (std::any_of(std::begin(parts), std::end(parts), [](int p) { return p < 0; })) {
        return false;
    }
    // Packed as YYYYMMDDHHMMSS: 03/07/2024 14:05:09 becomes 20240307140509, which needs 64 bits.
    // begin and end have the same layout, so the order is chronological.
    const int64_t stamp = int64_t(parts[0]) * 10000000000LL + int64_t(parts[1]) * 100000000 +
                          int64_t(parts[2]) * 1000000 + parts[3] * 10000 + parts[4] * 100 + parts[5];
    return stamp >= begin && stamp <= end;
}

void CChartHistoryEngine::AddLiveTick(const Fields& f)
{
    if (f.size() < kUpdateFields) {
        return;
    }
    const std::string& contents = f[kMessageContents];
    // A 'C' in the contents is enough; 'E' or 'O' count only with ExtendedTrades on. Lines with
    // none of these, such as pure quote changes, add no tick.
    if (!Contains(contents, 'C') && !(m_store.ExtendedTrades && (Contains(contents, 'E') || Contains(contents, 'O')))) {
        return;
    }
    sTICK record;
    record.Basis = contents;
    record.High = record.Low = record.Close = AtofText(f[kTradePrice]);
    record.Size = AtouText(f[kTradeSize]);
    record.TotalVolume = Atoi64Text(f[kTotalVolume]);
    record.Bid = AtofText(f[kBid]);
    record.Ask = AtofText(f[kAsk]);
    record.TickId = AtouText(f[kTickId]);
    record.BidSize = AtouText(f[kBidSize]);
    record.AskSize = AtouText(f[kAskSize]);
    record.Aggressor = static_cast<uint8_t>(AtoiText(f[kAggressor]));
    record.DayCode = static_cast<uint8_t>(AtoiText(f[kDayCode]));
    // "MM/DD/YYYY" and "HH:MM:SS.ffffff"; the fraction may be missing.
    sDateParts parts;
    // A negative result marks an unreadable time. It must be tested before the split below: 51909
    // gives 14:25:09.
    const int seconds = ParseTradeSeconds(f[kTradeTime]);
    if (ParseTradeDate(f[kTradeDate], parts) && seconds >= 0) {
        parts.hour = seconds / 3600;
        parts.minute = seconds / 60 % 60;
        parts.second = seconds % 60;
        record.DateTime = MakeDateTime(parts);
        record.Microseconds = ParseTradeMicroseconds(f[kTradeTime]);
    } else {
        record.DateTime.SetStatus(COleDateTime::invalid);
    }
    m_store.AddRecord(record);
}

// Puts a trade into the last bar while it belongs there, and otherwise starts a new bar aligned to
// the interval.
void CChartHistoryEngine::UpdateIntervalBar(const Fields& f)
{
    if (f.size() <= kMessageContents) {
        return;
    }
    const std::string& contents = f[kMessageContents];
    if (!Contains(contents, 'C') && !Contains(contents, 'E')) {
        return;
    }
    int interval = 0;
    {
        std::lock_guard lock(m_store.Lock());
        interval = m_store.interval;
    }
    // The interval is a divisor further down, so zero must stop here.
    if (interval <= 0) {
        return;
    }
    const bool labelAtBeginning = m_settings && m_settings().labelAtBeginning;
    const int lastIndex = m_store.GetLastTickIndex();
    sTICK last;
    m_store.GetRecord(lastIndex, last);
    const double price = AtofText(f[kTradePrice]);
    // An unreadable time counts as midnight.
    const int t = std::max(ParseTradeSeconds(f[kTradeTime]), 0);
    const int b = SecondsOfDay(last.DateTime);
    sDateParts tradeDay;
    const bool tradeDateValid = ParseTradeDate(f[kTradeDate], tradeDay);
    sDateParts lastDay;
    const bool lastValid = SplitDateTime(last.DateTime, lastDay);

    bool extend = false;
    if (lastIndex >= 0) {
        if (last.DateTime.Format("%m/%d/%Y") == f[kTradeDate]) {
            // With 60 second bars, one labelled 10:00:00 at its beginning takes trades up to
            // 10:00:59; one labelled 10:01:00 at its end takes the same trades. Earlier trades of
            // that day also go into the last bar.
            extend = labelAtBeginning ? t < b + interval : t < b;
        } else {
            // Only a later day starts a new bar. A bar labelled at its end may already carry the
            // next day's date at 00:00:00 and still takes trades of the day before.
            extend = !(tradeDateValid && lastValid && IsLaterDay(tradeDay, lastDay));
        }
    }
    if (extend) {
        last.High = std::max(last.High, price);
        last.Low = std::min(last.Low, price);
        last.Close = price;
        // Summed in 64 bits and capped at the 32 bit maximum, since a wrapped sum would show a
        // tiny volume.
        const uint64_t size = uint64_t(last.Size) + AtouText(f[kTradeSize]);
        last.Size = static_cast<uint32_t>(std::min<uint64_t>(size, std::numeric_limits<uint32_t>::max()));
        last.TotalVolume = Atoi64Text(f[kTotalVolume]);
        m_store.SetRecord(lastIndex, last);
        return;
    }
    sTICK bar = last; // the default record when the store is empty
    bar.Open = bar.High = bar.Low = bar.Close = price;
    bar.Size = AtouText(f[kTradeSize]);
    bar.TotalVolume = Atoi64Text(f[kTotalVolume]);
    // Integer division rounds down to the interval's start: 09:31:05 is 34265, which with 60 gives
    // 34260 or 09:31:00. Labelled at the end, the bar becomes 09:32:00.
    const int start = t / interval * interval;
    int barTime = labelAtBeginning ? start : start + interval;
    sDateParts stamp = tradeDay;
    if (!tradeDateValid) {
        stamp = sDateParts{}; // no date: an invalid stamp, refused by the store
    } else if (barTime >= 86400) {
        // Labelled at its end, the day's last bar is dated the next day 00:00:00.
        COleDateTime nextDay(MakeDateTime(tradeDay).GetTime() + 36 * 3600);
        // 36 hours from midnight is about noon of the next day, so a day of 23 or 25 hours still
        // gives the right date.
        SplitDateTime(nextDay, stamp);
        barTime = 0;
    }
    stamp.hour = barTime / 3600;
    stamp.minute = barTime / 60 % 60;
    stamp.second = barTime % 60;
    bar.DateTime = MakeDateTime(stamp);
    m_store.AddRecord(bar);
}

// Replaces the last bar's values with the day's figures from the line, or adds a bar when the
// trade date is later. An empty store stays empty.
void CChartHistoryEngine::UpdateDailyBar(const Fields& f, bool summary)
{
    const int lastIndex = m_store.GetLastTickIndex();
    if (lastIndex < 0 || f.size() < kUpdateFields) {
        return;
    }
    sTICK bar;
    m_store.GetRecord(lastIndex, bar);
    sDateParts day;
    const bool dayValid = ParseTradeDate(f[kTradeDate], day);
    if (!Contains(f[kMessageContents], 'C')) {
        return;
    }
    sDateParts lastDay;
    const bool newDay = dayValid && SplitDateTime(bar.DateTime, lastDay) && IsLaterDay(day, lastDay);
    // A summary may open a new day but never overwrites the bar of the current one.
    if (summary && !newDay) {
        return;
    }
    const double price = AtofText(f[kTradePrice]);
    bar.High = AtofText(f[kHigh]);
    bar.Low = AtofText(f[kLow]);
    bar.Open = AtofText(f[kOpen]);
    // Before the day's figures are filled in, the trade price stands in for them, so the bar does
    // not reach down to zero.
    if (bar.High == 0 && bar.Low == 0 && bar.Open == 0 && price != 0) {
        bar.High = bar.Low = bar.Open = price;
    }
    bar.Close = price;
    bar.TotalVolume = Atoi64Text(f[kTotalVolume]);
    bar.OpenInterest = AtouText(f[kOpenInterest]);
    bar.DayCode = static_cast<uint8_t>(AtoiText(f[kDayCode]));
    if (newDay) {
        bar.DateTime = MakeDateTime(day);
        m_store.AddRecord(bar);
    } else {
        m_store.SetRecord(lastIndex, bar);
    }
}

} // namespace tw::charts
