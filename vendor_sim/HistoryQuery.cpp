/*
 * Run reads the clock once, derives the day span and time limits from it, and hands over to one of
 * three runners: ticks, intraday bars, or day, week and month bars. The tick and bar runners walk
 * the span day by day and take each day's usable part from DayRange; the third uses just the first
 * and last day. Minute summaries stand in for single trades where a minute counts as a whole,
 * because realizing trades is the costly step. Results become byte strings in TickRecord or
 * BarRecord and leave through one wrapper around the sink.
 */
#include "vendor_sim/HistoryQuery.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <map>

namespace tw::vsim {

namespace {

constexpr int64_t kDay = kMicrosPerDay;
// The regular session's minutes of the day: 09:30 up to 16:00.
constexpr int kSessionOpenMinute = 570;
// The close minute is itself outside the session: 959 is the last regular minute, and DayTicks
// puts the settle record at the start of minute 960.
constexpr int kSessionCloseMinute = 960;

// Writes the lowest byte first, whatever the host's byte order: 0x01020304 goes out as 04 03 02
// 01.
void Put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

// The low half goes first, so the eight bytes together are lowest byte first as well.
void Put64(std::string& out, uint64_t v)
{
    Put32(out, static_cast<uint32_t>(v));
    Put32(out, static_cast<uint32_t>(v >> 32));
}

// A price in the 4-byte field when it fits, else in the 8-byte one.
void PutPrice(std::string& out, uint8_t code4, uint8_t code8, int64_t price)
{
    // The field code tells the reader the width, so code and width must change together. A price
    // of 3,000,000,000 is above the 32-bit maximum of 2,147,483,647 and takes code8 with eight
    // bytes; negative prices keep their two's complement form in either width.
    if (price >= std::numeric_limits<int32_t>::min() && price <= std::numeric_limits<int32_t>::max()) {
        out += static_cast<char>(code4);
        Put32(out, static_cast<uint32_t>(static_cast<int32_t>(price)));
    } else {
        out += static_cast<char>(code8);
        Put64(out, static_cast<uint64_t>(price));
    }
}

// Writes a date field and a time field, each with its own code byte. The year is split into
// century and rest, so 2024-03-05 becomes 20, 24, 3, 5. The microseconds follow the time without a
// code of their own, so the reader has to know from the kind of record whether they are there:
// ticks carry them, bars do not.
void PutDateTime(std::string& out, SimTime t, bool micros)
{
    int year = 0, month = 0, day = 0;
    CivilFromDays(DayOf(t), year, month, day);
    const int64_t inDay = MicrosOfDay(t);
    const int64_t seconds = inDay / kMicrosPerSecond;
    out += '\x01';
    out += static_cast<char>(year / 100);
    out += static_cast<char>(year % 100);
    out += static_cast<char>(month);
    out += static_cast<char>(day);
    out += '\x02';
    out += static_cast<char>(seconds / 3600);
    out += static_cast<char>((seconds / 60) % 60);
    out += static_cast<char>(seconds % 60);
    if (micros) {
        Put32(out, static_cast<uint32_t>(inDay % kMicrosPerSecond));
    }
}

// Reads two hex digits, so "1F" gives 31; a character that is no hex digit counts as 0. The caller
// must make sure that pos + 1 is still inside the text.
uint8_t HexByte(const std::string& text, size_t pos)
{
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return 0;
    };
    return static_cast<uint8_t>(digit(text[pos]) * 16 + digit(text[pos + 1]));
}

// Monday-based week number and calendar month of a day.
int64_t WeekKey(int64_t day)
{
    const int64_t shifted = day + 3; // 1970-01-01 was a Thursday
    // Division rounds toward zero, so days before the epoch's week need the shift by 6 to round
    // down. Day 4, a Monday, gives 7 / 7 = 1; day -3, also a Monday, gives 0; day -4 gives (-1 -
    // 6) / 7 = -1.
    return shifted >= 0 ? shifted / 7 : (shifted - 6) / 7;
}

// Consecutive months get consecutive keys across a year's end: December 2024 is 24300 and January
// 2025 is 24301.
int64_t MonthKey(int64_t day)
{
    int year = 0, month = 0, dom = 0;
    CivilFromDays(day, year, month, dom);
    return year * 12LL + month;
}

// Calls visit(m, bar, start, end) for the day's minute bars in order, up to
// the first that begins at or after hi.
template <typename Visit>
void ForEachMinuteBefore(const std::vector<sHistoryMinute>& minutes, int64_t day, SimTime hi, Visit&& visit)
{
    // Starts at midnight even when the caller's range begins later, because callers add up the
    // day's running totals from the earlier minutes. The minute that contains hi is still visited,
    // so its end can lie beyond hi and the visitor must check for that. A shorter vector ends the
    // walk early.
    for (int m = 0; m < 1440 && m < static_cast<int>(minutes.size()); ++m) {
        const SimTime start = day * kDay + m * kMicrosPerMinute;
        if (start >= hi) {
            break;
        }
        visit(m, minutes[static_cast<size_t>(m)], start, start + kMicrosPerMinute);
    }
}

} // namespace

// Accumulates one bar from trades or from smaller bars fed to Add in time order. Which fields
// carry meaning depends on the request: start and end are set for seconds bars only, while volume
// and tick bars take their label from firstTrade and lastTrade.
struct CHistoryQuery::sBar {
    SimTime start = 0;
    SimTime end = 0;       // exclusive
    SimTime firstTrade = 0;
    SimTime lastTrade = 0;
    int64_t open = 0, high = 0, low = 0, close = 0;
    int64_t volume = 0;
    // The day's running volume up to and including the bar's last trade, not the volume of the bar
    // itself.
    uint64_t totalVolume = 0;
    int trades = 0;
    uint32_t openInterest = 0;
    int64_t day = 0;

    void Add(SimTime t, int64_t o, int64_t h, int64_t l, int64_t c, int64_t v, int n, uint64_t total)
    {
        // A zero trade count marks a fresh bar, so the first call must bring at least one trade.
        // Otherwise the next call would overwrite open, high and low again.
        if (trades == 0) {
            open = o;
            high = h;
            low = l;
            firstTrade = t;
        }
        high = std::max(high, h);
        low = std::min(low, l);
        close = c;
        volume += v;
        trades += n;
        totalVolume = total;
        lastTrade = t;
    }
};

CHistoryQuery::CHistoryQuery(CHistorySource& source, const sHistoryQuery& query, const sHistorySymbolInfo& info)
    : m_source(source)
    , m_query(query)
    , m_info(info)
{
}

bool CHistoryQuery::Run(const RecordSink& sink)
{
    // The clock is read once, before MakeWindow uses it, so the window and today's bar agree on
    // the same moment even while the source's clock moves on.
    m_now = m_source.Now();
    // Precision goes in front of the first record's fields.
    auto emit = [&](const std::string& record) {
        // The flag belongs to the object, so the precision field goes out once per CHistoryQuery.
        // The first two bytes of a record are its lead; the field is slipped in right behind them
        // and the rest follows unchanged.
        if (m_precisionSent) {
            return sink(record);
        }
        m_precisionSent = true;
        std::string first = record.substr(0, 2);
        first += '\x03';
        first += static_cast<char>(m_info.precision);
        first += record.substr(2);
        return sink(first);
    };
    switch (m_query.kind) {
    case 1:
        m_window = MakeWindow(kTickLookbackDays);
        return RunTicks(emit);
    case 3:
        m_window = MakeWindow(kEodLookbackDays);
        return RunEndOfDay(emit);
    default:
        m_window = MakeWindow(kTickLookbackDays);
        return RunBars(emit);
    }
}

CHistoryQuery::sWindow CHistoryQuery::MakeWindow(int64_t lookbackDays) const
{
    sWindow w;
    const int64_t today = DayOf(m_now);
    // The end is exclusive, so one microsecond is added to let a trade stamped exactly at the
    // current time in. An end time in the request is inclusive in the same way; without one, the
    // end day runs to its midnight.
    w.end = m_now + 1;
    if (m_query.endDay) {
        w.end = std::min(w.end, *m_query.endDay * kDay + (m_query.endTime ? *m_query.endTime + 1 : kDay));
    }
    w.begin = std::numeric_limits<SimTime>::min();
    if (m_query.beginDay) {
        w.begin = *m_query.beginDay * kDay + m_query.beginTime.value_or(0);
    }
    // An exclusive end at midnight belongs to the day before it, hence the step back by one
    // microsecond. For a request with just an end day this gives that day and not the next.
    w.lastDay = DayOf(w.end - 1);
    if (m_query.kind == 3 && !m_query.includeToday && w.lastDay >= today) {
        w.lastDay = today - 1;
    }
    if (m_query.beginDay) {
        w.firstDay = *m_query.beginDay;
    } else if (m_query.maxDays > 0) {
        // Today is the first of the counted days: maxDays 1 gives today alone, and 5 reaches back
        // four more days.
        w.firstDay = today - static_cast<int64_t>(m_query.maxDays) + 1;
    } else if (m_query.maxDatapoints > 0 || m_query.kind == 3) {
        // The lookback is counted from lastDay and includes it: with lastDay 1000 and 400 days the
        // walk reaches back to 601.
        w.firstDay = w.lastDay - lookbackDays + 1;
    } else {
        w.firstDay = w.lastDay;
    }
    if (m_query.maxDays > 0) {
        // When a begin day and maxDays are both given, the later start wins. The limit to the
        // source's first day then applies in every case. firstDay may end up after lastDay; the
        // runners' loops then do nothing and the reply has no records.
        w.firstDay = std::max(w.firstDay, today - static_cast<int64_t>(m_query.maxDays) + 1);
    }
    w.firstDay = std::max(w.firstDay, m_source.FirstDay());
    return w;
}

bool CHistoryQuery::DayRange(int64_t day, SimTime& lo, SimTime& hi) const
{
    lo = std::max(m_window.begin, day * kDay + m_query.filterBegin.value_or(0));
    // The filter's end takes in its whole second: 16:00:00 admits trades up to, but not at,
    // 16:00:01. The result is false when window and filter leave nothing of the day.
    hi = std::min(m_window.end, day * kDay + (m_query.filterEnd ? *m_query.filterEnd + kMicrosPerSecond : kDay));
    return lo < hi;
}

std::string CHistoryQuery::TickRecord(const sHistoryTrade& trade, uint64_t totalVolume, uint32_t tickId,
                                      int dayOfMonth)
{
    // Built from a list of characters because a string literal would end at the zero byte and lose
    // half of the two-byte lead.
    std::string r{'\x11', '\0'};
    PutDateTime(r, trade.time, true);
    PutPrice(r, 4, 26, trade.price);
    r += '\x05';
    Put32(r, trade.size);
    r += '\x23';
    Put64(r, totalVolume);
    // The quote of the trade's center right after it, as the live stream makes it.
    const int64_t bid = trade.aggressor == 2 ? trade.price : std::max<int64_t>(1, trade.price - 1);
    // Aggressor 1 puts the trade at the ask and 2 at the bid; for other values the price lies
    // between the two. A price of 500 gives 499/500, 500/501 or 499/501.
    int64_t ask = trade.aggressor == 1 ? trade.price : trade.price + 1;
    if (ask <= bid) {
        // The bid is held at 1 or more, which can make both sides equal: price 1 with aggressor 1
        // gives bid 1 and ask 1, so the ask moves to 2.
        ask = bid + 1;
    }
    PutPrice(r, 7, 27, bid);
    PutPrice(r, 9, 28, ask);
    r += '\x06';
    Put32(r, tickId);
    r += '\x12';
    r += trade.basis;
    r += '\x18';
    r += static_cast<char>(trade.center);
    r += '\x13';
    for (size_t i = 0; i < 4; ++i) {
        // Exactly four condition bytes are written. A pair is read only when both of its digits
        // exist, and missing pairs become 0: "0A1" gives 10, 0, 0, 0.
        r += static_cast<char>(2 * i + 1 < trade.conditions.size() ? HexByte(trade.conditions, 2 * i) : 0);
    }
    r += '\x22';
    r += static_cast<char>(trade.aggressor);
    r += '\x21';
    r += static_cast<char>(dayOfMonth);
    return r;
}

std::string CHistoryQuery::BarRecord(const sBar& bar, bool eod)
{
    std::string r{'\x11', '\0'};
    SimTime label = 0;
    if (eod) {
        // For a week or month, day is the newest day with trades in the period, since RunEndOfDay
        // creates the entry from that day.
        label = bar.day * kDay;
    } else if (m_query.kind == 2) {
        label = m_query.labelAtBeginning ? bar.start : bar.end;
    } else {
        label = m_query.labelAtBeginning ? bar.firstTrade : bar.lastTrade;
    }
    PutDateTime(r, label, false);
    PutPrice(r, 11, 29, bar.open);
    PutPrice(r, 12, 30, bar.high);
    PutPrice(r, 13, 31, bar.low);
    PutPrice(r, 14, 32, bar.close);
    r += '\x23';
    // The same field code carries the period's own volume in end-of-day records and the day's
    // running volume in the others, whose own volume follows under a separate code.
    Put64(r, eod ? static_cast<uint64_t>(bar.volume) : bar.totalVolume);
    if (eod) {
        r += '\x10';
        Put32(r, bar.openInterest);
    } else {
        r += '\x11';
        Put32(r, static_cast<uint32_t>(bar.volume));
        r += '\x19';
        Put32(r, static_cast<uint32_t>(bar.trades));
    }
    return r;
}

void CHistoryQuery::DayTicks(int64_t day, SimTime lo, SimTime hi, std::vector<std::string>* records, size_t& count,
                             bool countOnly, size_t skip)
{
    std::vector<sHistoryMinute> minutes;
    m_source.DayMinutes(m_query.symbol, day, minutes);
    int year = 0, month = 0, dom = 0;
    CivilFromDays(day, year, month, dom);
    // Both totals grow through every visited minute, also those before lo, so a record's total
    // volume and tick id count from midnight and do not depend on where the request's range
    // begins.
    uint64_t cumVolume = 0;
    uint32_t cumTrades = 0;
    int64_t sessionLast = 0; // the regular session's last trade price
    std::vector<sHistoryTrade> trades;
    ForEachMinuteBefore(minutes, day, hi, [&](int m, const sHistoryMinute& bar, SimTime start, SimTime end) {
        // A session without trades has no settle. The settle counts as a tick in the counting pass
        // as well as in the record pass; if just one of them saw it, skip would be off by one. It
        // has no size and leaves the totals alone, so it repeats the tick id of the trade before
        // it.
        if (m == kSessionCloseMinute && sessionLast > 0 && start >= lo) {
            // The session's settle prints at the close: no size, the last
            // regular price, before the first extended-hours trade.
            ++count;
            if (!countOnly && skip > 0) {
                --skip;
            } else if (!countOnly) {
                sHistoryTrade settle;
                settle.time = start;
                settle.price = sessionLast;
                settle.basis = 'S';
                records->push_back(TickRecord(settle, cumVolume, cumTrades, dom));
            }
        }
        if (m >= kSessionOpenMinute && m < kSessionCloseMinute && bar.trades > 0) {
            sessionLast = bar.close;
        }
        if (end > lo && bar.trades > 0) {
            const auto barTrades = static_cast<size_t>(bar.trades);
            // With skip at 250 and minutes of 100 trades each, two minutes are passed over whole
            // and leave skip at 50; the third is realized and its first 50 trades are dropped. A
            // minute cut by lo or hi must be realized even when counting, as its bar cannot tell
            // how many trades fall inside.
            if ((countOnly || barTrades <= skip) && start >= lo && end <= hi) {
                // Counted from the minute's bar: the whole day realized trade
                // by trade costs seconds at a busy rate.
                count += barTrades;
                skip -= countOnly ? 0 : barTrades;
            } else {
                m_source.MinuteTrades(m_query.symbol, day, m, trades);
                uint64_t running = cumVolume;
                uint32_t index = cumTrades;
                for (const auto& t : trades) {
                    // Running totals move on before the range check, so trades of this minute that
                    // lie before lo still count toward the totals of the later ones.
                    running += t.size;
                    ++index;
                    if (t.time >= lo && t.time < hi) {
                        ++count;
                        if (!countOnly && skip > 0) {
                            --skip;
                        } else if (!countOnly) {
                            records->push_back(TickRecord(t, running, index, dom));
                        }
                    }
                }
            }
        }
        cumVolume += static_cast<uint64_t>(bar.volume);
        cumTrades += static_cast<uint32_t>(bar.trades);
    });
}

bool CHistoryQuery::RunTicks(const RecordSink& sink)
{
    const size_t limit = m_query.maxDatapoints;
    size_t sent = 0;
    if (!m_query.oldestFirst) {
        for (int64_t day = m_window.lastDay; day >= m_window.firstDay; --day) {
            SimTime lo = 0, hi = 0;
            if (!DayRange(day, lo, hi)) {
                continue;
            }
            std::vector<std::string> records;
            size_t count = 0;
            // A day is built in time order, because the running totals need that, and is then sent
            // from its back.
            DayTicks(day, lo, hi, &records, count, false);
            for (auto it = records.rbegin(); it != records.rend(); ++it) {
                if (limit != 0 && sent >= limit) {
                    // Reaching the limit is a normal end and returns true; false is kept for a
                    // sink that stopped the query.
                    return true;
                }
                if (!sink(*it)) {
                    return false;
                }
                ++sent;
            }
        }
        return true;
    }
    // Oldest first: find the day where the most recent `limit` ticks start.
    int64_t startDay = m_window.firstDay;
    size_t skip = 0;
    if (limit != 0) {
        size_t total = 0;
        for (int64_t day = m_window.lastDay; day >= m_window.firstDay; --day) {
            SimTime lo = 0, hi = 0;
            if (!DayRange(day, lo, hi)) {
                continue;
            }
            size_t count = 0;
            DayTicks(day, lo, hi, nullptr, count, true);
            startDay = day;
            // With a limit of 1000 and 600 ticks on the newest day, a day of 700 before it brings
            // 1300, so the sending starts on that day after skipping its first 300. If the limit
            // is never reached, startDay ends at the oldest day with a usable range and nothing is
            // skipped.
            if (total + count >= limit) {
                skip = total + count - limit;
                break;
            }
            total += count;
        }
    }
    for (int64_t day = startDay; day <= m_window.lastDay; ++day) {
        SimTime lo = 0, hi = 0;
        if (!DayRange(day, lo, hi)) {
            continue;
        }
        std::vector<std::string> records;
        size_t count = 0;
        DayTicks(day, lo, hi, &records, count, false, day == startDay ? skip : 0);
        for (const std::string& record : records) {
            if (!sink(record)) {
                return false;
            }
        }
    }
    return true;
}

void CHistoryQuery::BuildDayBars(int64_t day, std::vector<sBar>& bars)
{
    // Cleared before the range check, as callers reuse one vector and would otherwise see the
    // previous day's bars again for a day outside the window.
    bars.clear();
    SimTime lo = 0, hi = 0;
    if (!DayRange(day, lo, hi)) {
        return;
    }
    std::vector<sHistoryMinute> minutes;
    m_source.DayMinutes(m_query.symbol, day, minutes);
    const int64_t interval = std::max<int64_t>(1, m_query.interval);
    const bool seconds = m_query.kind == 2;
    const int64_t barMicros = interval * kMicrosPerSecond;
    // Bars of whole minutes can be built from minute summaries; at 90 seconds a bar would start in
    // the middle of a minute, so those need the single trades.
    const bool wholeMinutes = seconds && interval % 60 == 0;
    uint64_t cumVolume = 0;
    std::vector<sHistoryTrade> trades;

    auto add = [&](SimTime t, int64_t o, int64_t h, int64_t l, int64_t c, int64_t v, int n, uint64_t total) {
        if (seconds) {
            // Buckets are anchored at midnight, not at the first trade: with 300 seconds, a trade
            // at 09:33:20 falls into the bar that starts at 09:30. Stretches without trades
            // produce no bar.
            const SimTime start = day * kDay + ((t - day * kDay) / barMicros) * barMicros;
            if (bars.empty() || bars.back().start != start) {
                sBar bar;
                bar.start = start;
                bar.end = start + barMicros;
                bar.day = day;
                bars.push_back(bar);
            }
            bars.back().Add(t, o, h, l, c, v, n, total);
            return;
        }
        // A full bar is closed only when the next trade arrives, and trades are not split. With
        // 100 shares per bar, trades of 60, 60 and 50 give a first bar of 120 and start a second
        // with 50. As each day begins with no bars, its last one may stay short.
        if (bars.empty() || (m_query.kind == 4 ? bars.back().volume >= interval : bars.back().trades >= interval)) {
            sBar bar;
            bar.day = day;
            bars.push_back(bar);
        }
        bars.back().Add(t, o, h, l, c, v, n, total);
    };

    ForEachMinuteBefore(minutes, day, hi, [&](int m, const sHistoryMinute& bar, SimTime start, SimTime end) {
        if (end > lo && bar.trades > 0) {
            if (wholeMinutes && start >= lo && end <= hi) {
                add(start, bar.open, bar.high, bar.low, bar.close, bar.volume, bar.trades,
                    cumVolume + static_cast<uint64_t>(bar.volume));
            } else {
                m_source.MinuteTrades(m_query.symbol, day, m, trades);
                uint64_t running = cumVolume;
                for (const auto& t : trades) {
                    running += t.size;
                    if (t.time >= lo && t.time < hi) {
                        add(t.time, t.price, t.price, t.price, t.price, t.size, 1, running);
                    }
                }
            }
        }
        cumVolume += static_cast<uint64_t>(bar.volume);
    });
}

bool CHistoryQuery::RunBars(const RecordSink& sink)
{
    const size_t limit = m_query.maxDatapoints;
    std::vector<sBar> bars;
    if (!m_query.oldestFirst) {
        size_t sent = 0;
        for (int64_t day = m_window.lastDay; day >= m_window.firstDay; --day) {
            BuildDayBars(day, bars);
            for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
                if (limit != 0 && sent >= limit) {
                    return true;
                }
                if (!sink(BarRecord(*it, false))) {
                    return false;
                }
                ++sent;
            }
        }
        return true;
    }
    // Oldest first: collect days backwards until enough bars, then send forwards.
    std::deque<std::vector<sBar>> days;
    size_t total = 0;
    for (int64_t day = m_window.lastDay; day >= m_window.firstDay; --day) {
        BuildDayBars(day, bars);
        // Whole days are collected, so the total can pass the limit. With a limit of 100, days of
        // 60 and 70 bars give 130, and the oldest 30 are skipped when sending.
        total += bars.size();
        days.push_front(bars);
        if (limit != 0 && total >= limit) {
            break;
        }
    }
    size_t skip = limit != 0 && total > limit ? total - limit : 0;
    for (const auto& dayBars : days) {
        for (const auto& bar : dayBars) {
            if (skip > 0) {
                --skip;
                continue;
            }
            if (!sink(BarRecord(bar, false))) {
                return false;
            }
        }
    }
    return true;
}

bool CHistoryQuery::RunEndOfDay(const RecordSink& sink)
{
    const size_t limit = m_query.maxDatapoints;
    const int64_t today = DayOf(m_now);
    const int period = m_query.interval;
    auto keyOf = [&](int64_t day) {
        return period == 2 ? WeekKey(day) : period == 3 ? MonthKey(day) : day;
    };
    // Newest first, one entry per period.
    std::vector<sBar> periods;
    for (int64_t day = m_window.lastDay; day >= m_window.firstDay; --day) {
        // The walk goes on until one period more than the limit has begun, since only then is the
        // last wanted week or month known to be complete. The surplus entry is cut off after the
        // loop.
        if (limit != 0 && periods.size() > limit) {
            break;
        }
        sBar dayBar;
        dayBar.day = day;
        if (day >= today) {
            // Today as far as it went: the finished minutes and the trades of
            // the current one.
            std::vector<sHistoryMinute> minutes;
            m_source.DayMinutes(m_query.symbol, day, minutes);
            const int current = MinuteOfDay(m_now);
            // The current minute is left out here because its bar may hold trades later than the
            // clock; they are added one by one below.
            for (int m = 0; m < current && m < static_cast<int>(minutes.size()); ++m) {
                const auto& b = minutes[static_cast<size_t>(m)];
                if (b.trades > 0) {
                    dayBar.Add(0, b.open, b.high, b.low, b.close, b.volume, b.trades, 0);
                }
            }
            std::vector<sHistoryTrade> trades;
            m_source.MinuteTrades(m_query.symbol, day, current, trades);
            for (const auto& t : trades) {
                if (t.time <= m_now) {
                    dayBar.Add(0, t.price, t.price, t.price, t.price, t.size, 1, 0);
                }
            }
            if (m_info.options) {
                dayBar.openInterest = m_source.Day(m_query.symbol, day).openInterest;
            }
        } else {
            const sHistoryDay d = m_source.Day(m_query.symbol, day);
            if (d.trades > 0) {
                dayBar.Add(0, d.open, d.high, d.low, d.close, d.volume, d.trades, 0);
                dayBar.openInterest = d.openInterest;
            }
        }
        if (dayBar.trades == 0) {
            continue;
        }
        if (!periods.empty() && keyOf(periods.back().day) == keyOf(day)) {
            // Walking backwards: this day comes before the period's others.
            sBar& p = periods.back();
            // Only the open is replaced. Close, day and open interest stay as the period's newest
            // day set them.
            p.open = dayBar.open;
            p.high = std::max(p.high, dayBar.high);
            p.low = std::min(p.low, dayBar.low);
            p.volume += dayBar.volume;
            p.trades += dayBar.trades;
        } else {
            periods.push_back(dayBar);
        }
    }
    if (limit != 0 && periods.size() > limit) {
        periods.resize(limit);
    }
    if (m_query.oldestFirst) {
        std::reverse(periods.begin(), periods.end());
    }
    for (const auto& p : periods) {
        if (!sink(BarRecord(p, true))) {
            return false;
        }
    }
    return true;
}

} // namespace tw::vsim
