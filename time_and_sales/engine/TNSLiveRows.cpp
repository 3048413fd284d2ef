// What a live Level1 line does to the time and sales list once the shared
// live step (CHistoryLiveStep) has chosen it: a trade or quote row, or the
// newest minute or daily bar extended or opened.
#include "client_framework/HistoryDateTime.h"
#include "time_and_sales/engine/TNSHistoryEngine.h"
#include "time_and_sales/engine/TradeConditions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tw {

namespace {

// Time and sales shows an empty (or unreadable) number as no value.
constexpr sLiveNoValue kNoValue{std::numeric_limits<double>::quiet_NaN(), CTNSHistRequest::kNoValue32,
                                CTNSHistRequest::kNoValue64};

} // namespace

// A line needs 32 fields because the two read here are numbers 30 and 31, counted from 0. The lock
// covers the two store fields passed to be set.
void CTNSHistoryEngine::OnFundamentalLine(const CHistoryLiveLine& line)
{
    // Only a complete fundamental line sets the price format.
    if (line.Count() >= 32) {
        std::lock_guard lock(m_store.Lock());
        DisplayCodeOfFundamental(line[30], line[31], line.Count(), m_store.exchangeFormat, m_store.displayCode);
    }
}

// Turns one line into at most one row. C or S is enough by itself, E or O counts when
// extendedTrades is on, and b or a when quoteRows is on. A line that holds both C and b still adds
// a single row, filled as a trade.
void CTNSHistoryEngine::AddLiveTick(const CHistoryLiveLine& line)
{
    if (line.Count() < kLevel1Fields) {
        return;
    }
    bool extended = false;
    bool quotes = false;
    {
        // Both switches are copied under one lock, so the tests below work on a matching pair even
        // if a new request changes them meanwhile.
        std::lock_guard lock(m_store.Lock());
        extended = m_store.extendedTrades;
        quotes = m_store.quoteRows;
    }
    const bool trade = line.Holds('C') || line.Holds('S');
    const bool other = line.Holds('E') || line.Holds('O');
    const bool quote = line.Holds('b') || line.Holds('a');
    if (!trade && !(extended && other) && !(quotes && quote)) {
        return;
    }
    sTICK record;
    line.ReadTick(record, kNoValue);
    // With none of C, S, E and O the row is a pure quote: trade price and size are blanked
    // whatever ReadTick set, and the market center names the bid and ask markets with a slash
    // between.
    if (!trade && !other) {
        record.last = std::numeric_limits<double>::quiet_NaN();
        record.lastSize = CTNSHistRequest::kNoValue32;
        record.marketCenter = Market(line[kL1BidMarket]) + "/" + Market(line[kL1AskMarket]);
        // A line with both codes, an empty bid and a filled ask ends up as "CLR_BID/ASK".
        if (line.Holds('b')) {
            record.tradeConditions = line[kL1Bid].empty() ? "CLR_BID" : "BID";
        }
        if (line.Holds('a')) {
            if (!record.tradeConditions.empty()) {
                record.tradeConditions += "/";
            }
            record.tradeConditions += line[kL1Ask].empty() ? "CLR_ASK" : "ASK";
        }
    } else {
        record.last = line.Price(kL1TradePrice, kNoValue);
        record.lastSize = line.U32(kL1TradeSize, kNoValue);
        record.marketCenter = line[kL1TradeMarket].empty() ? std::string() : Market(line[kL1TradeMarket]);
        record.tradeConditions = Conditions(line[kL1TradeConditions]);
    }
    m_store.AddRecord(record);
}

// Either folds the trade into the newest bar through update, or builds a label and appends a new
// bar. The interval and the time of day are both in seconds.
void CTNSHistoryEngine::UpdateLiveBar(const CHistoryLiveLine& line)
{
    if (line.Count() < kLevel1Fields || line[kL1TradeDate].size() < 10 || line[kL1TradeTime].size() < 8) {
        return;
    }
    int interval = 0;
    {
        std::lock_guard lock(m_store.Lock());
        interval = m_store.interval;
    }
    // An interval of 0 or less means there are no timed bars to keep, and a line without C or E
    // never touches one.
    if (interval <= 0 || (!line.Holds('C') && !line.Holds('E'))) {
        return;
    }
    const double price = line.Price(kL1TradePrice, kNoValue);
    const uint32_t tradeSize = line.U32(kL1TradeSize, kNoValue);
    const uint64_t volume = line.U64(kL1TotalVolume, kNoValue);
    const int t = line.TradeSeconds();
    if (t < 0) {
        return;
    }
    const bool labelAtBeginning = !m_settings || m_settings().labelAtBeginning;
    const int lastIndex = m_store.GetLastTickIndex();
    sTICK bar;
    // The copy serves both paths: it is changed and written back, or relabelled and appended. The
    // index is below 0 when the list is empty, which noBar records.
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
            // Sizes add up in 64 bits and stop one below kNoValue32, so a very large sum neither
            // wraps nor reads as "no value". An unset size counts as 0: unset plus 300 gives 300,
            // and a further 200 gives 500.
            const uint64_t sum = uint64_t(b.lastSize == CTNSHistRequest::kNoValue32 ? 0 : b.lastSize) + tradeSize;
            b.lastSize = static_cast<uint32_t>(std::min<uint64_t>(sum, CTNSHistRequest::kNoValue32 - 1));
        }
        // Unlike the size, the volume is replaced, since the line's figure is already a total.
        if (volume != CTNSHistRequest::kNoValue64) {
            b.volume = volume;
        }
        m_store.ReplaceRecord(lastIndex, b);
    };

    // The day a new bar is dated on: the newest bar's, or the trade's on
    // another day (or with no bar yet).
    COleDateTime day = bar.time;
    // On the newest bar's own date, a trade outside that bar keeps the date and goes on to a new
    // label. Otherwise the date comes from the trade, and an unreadable one drops the line.
    if (!noBar && bar.time.IsValid() && line.OnTradeDateOf(bar.time)) {
        if (LiveTradeInBar(t, SecondsOfDay(bar.time), interval, labelAtBeginning)) {
            update(bar);
            return;
        }
    } else {
        day = line.TradeStamp();
        if (!day.IsValid()) {
            return;
        }
    }
    const int barSecond = LiveBarSecond(t, interval, labelAtBeginning);
    sDateParts parts;
    SplitDateTime(day, parts);
    const COleDateTime label = LiveBarLabel(parts, barSecond);
    // A second trade in the day's last bar, labelled the next midnight.
    if (barSecond >= 86400 && !noBar && label == bar.time) {
        update(bar);
        return;
    }
    if (!label.IsValid()) {
        return;
    }
    bar.time = label;
    // The first trade sets all four prices: a bar opened at 101.5 has open, high, low and close
    // 101.5.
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

// Works on type P and Q lines and needs a stored bar to start from. The day code decides at the
// end between rewriting the newest bar and appending one; code 0 counts as the newest bar's day.
void CTNSHistoryEngine::UpdateLiveDailyBar(const CHistoryLiveLine& line)
{
    const bool summary = line.Type() == 'P';
    if (line.Count() < kLevel1Fields || (!summary && line.Type() != 'Q')) {
        return;
    }
    const int lastIndex = m_store.GetLastTickIndex();
    if (lastIndex < 0) {
        return;
    }
    sTICK bar;
    m_store.GetRecord(lastIndex, bar);
    const uint8_t k = line.DayCode();
    COleDateTime date;
    date.SetStatus(COleDateTime::invalid);
    const bool trade = line.Holds('C');
    // Without C or S, a Q line is dropped, while a P line may still refresh the bar. If its day
    // code differs, its date must be later than the newest bar's, so a summary of an older day is
    // not appended after a newer one.
    if (!trade && !line.Holds('S')) {
        if (!summary) {
            return;
        }
        if (k != 0 && k != bar.dayCode) {
            date = line.TradeDay();
            if (!date.IsValid() || !bar.time.IsValid() || date.GetTime() <= bar.time.GetTime()) {
                return;
            }
        }
    }
    const double price = line.Price(kL1TradePrice, kNoValue);
    bar.close = price;
    bar.volume = line.U64(kL1TotalVolume, kNoValue);
    bar.openInterest = line.U32(kL1OpenInterest, kNoValue);
    if (trade) {
        bar.high = line.Price(kL1High, kNoValue);
        bar.low = line.Price(kL1Low, kNoValue);
        bar.open = line.Price(kL1Open, kNoValue);
        auto unset = [](double v) { return v == 0 || std::isnan(v); };
        // The trade price stands in only when high, low and open are all zero or missing: 0, 0, 0
        // with a trade at 25.1 makes all three 25.1.
        if (unset(bar.high) && unset(bar.low) && unset(bar.open) && !std::isnan(price) && price != 0) {
            bar.high = bar.low = bar.open = price;
        }
    } else {
        // Without C the line's own high, low and open are not used; the price can only widen the
        // range. A missing price is NaN, so both comparisons fail and the range stays.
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
        date = line.TradeDay();
    }
    if (!date.IsValid()) {
        return; // a new day without a readable date would be stored undated
    }
    bar.time = date;
    bar.dayCode = k;
    m_store.AddRecord(bar);
}

} // namespace tw
