/*
 * Turns a model's day plan into a running level 1 state and a sequence of described changes. The
 * constructor builds the totals from the plan's minutes before the start, then applies the running
 * minute's events up to it. After that, PeekTime and Next both draw on Fill, which realizes one
 * minute at a time into queue_ and moves on to the next day when the plan runs out. Next pops one
 * event and passes it to the matching Apply method, which updates state_ and records the effect in
 * an sQuoteChange. Quote changes go to the regional quotes first, and UpdateBest must follow to
 * derive the best bid and ask from them.
 */
#include "vendor_sim/QuoteStream.h"

#include "vendor_sim/SimRandom.h"

#include <algorithm>
#include <iterator>

namespace tw::vsim {

namespace {

// Bounds recent_. ApplyCorrection reads the newest of these trades.
const size_t kRecentTrades = 8;
// Midnights one call of Fill may cross before it gives up.
const int kLookAheadDays = 3;

} // namespace

// StartDay has to run first, because it loads plan_ and clears the totals that the loop below adds
// to. Minutes before the start are summed from the plan, and the start minute itself is realized
// event by event at the end, so nothing is counted twice.
CQuoteStream::CQuoteStream(CMarketModel& model, const sSimSymbol& symbol, SimTime start)
    : model_(model), symbol_(symbol)
{
    const int64_t day = DayOf(start);
    const int startMinute = MinuteOfDay(start);
    StartDay(day, false);

    // Totals of the minutes already gone, straight from the day plan.
    int lastRegular = -1, lastExtended = -1;
    // The start minute is excluded: a start at 09:32 is minute 572, so this sums minutes 0 to 571.
    for (int m = 0; m < startMinute; ++m) {
        const sMinuteBar& bar = plan_->minutes[static_cast<size_t>(m)];
        state_.tickId += static_cast<uint64_t>(bar.trades + bar.quotes);
        if (bar.trades == 0) {
            continue;
        }
        state_.trades += bar.trades;
        state_.volume += bar.volume;
        // The plan has no single trade prices here, so the minute's volume is weighted with the
        // mean of its four prices. A volume of 200 at 100, 104, 98 and 102 adds 200 * 101 = 20200.
        state_.priceVolume += static_cast<double>(bar.volume) *
                              static_cast<double>(bar.open + bar.high + bar.low + bar.close) / 4.0;
        // Minutes 570 to 959 are 09:30 up to, but not including, 16:00. An index has no extended
        // session, so all its minutes count as regular.
        bool regular = symbol_.kind == eSecurityKind::Index || (m >= 570 && m < 960);
        if (regular) {
            // The first regular minute sets high and low outright; the zero left by StartDay would
            // otherwise win every minimum.
            if (!state_.hasOpen) {
                state_.hasOpen = true;
                state_.open = bar.open;
                state_.high = bar.high;
                state_.low = bar.low;
            }
            state_.high = std::max(state_.high, bar.high);
            state_.low = std::min(state_.low, bar.low);
            lastRegular = m;
        } else {
            lastExtended = m;
        }
    }
    // The exact last trades come from realizing just their minutes.
    auto lastTradeOf = [&](int minute, sTradeRecord& out) {
        const auto events = model_.RealizeMinute(symbol_, *plan_, minute);
        // Searched from the back, because quotes or corrections may follow the minute's last
        // trade. If there is no trade, the record keeps what it held, which for state_.last is the
        // previous close set by StartDay.
        const auto last = std::find_if(events.rbegin(), events.rend(),
                                       [](const sRawEvent& e) { return e.kind == sRawEvent::Trade; });
        if (last != events.rend()) {
            out = {last->time, last->price, last->size, last->center, last->conditions, state_.tickId};
        }
    };
    if (lastRegular >= 0) {
        state_.hasLast = true;
        lastTradeOf(lastRegular, state_.last);
    }
    if (lastExtended >= 0) {
        state_.hasExtended = true;
        lastTradeOf(lastExtended, state_.extended);
    }

    // Every quoting center starts with a quote around the walk.
    if (symbol_.kind != eSecurityKind::Index) {
        // The seed depends on the model, the symbol, the day and the start minute, so streams
        // started alike draw the same opening quotes. The order of the draws below is part of
        // that: adding or moving one changes all the later values.
        CSimRandom rng(SeedOf(model_.Seed(), HashText(symbol_.symbol), static_cast<uint64_t>(day),
                              static_cast<uint64_t>(startMinute), 0x5245u));
        const int64_t ref = model_.ReferencePrice(symbol_, start);
        const uint32_t unit = symbol_.kind == eSecurityKind::Option ? 1 : 100;
        sOptionMark mark;
        const bool priced = model_.OptionMark(symbol_, start, mark);
        for (int center : model_.QuotingCenters(symbol_)) {
            sRegionalQuote q;
            q.center = center;
            q.bid = std::max<int64_t>(1, ref - rng.Range(0, 2));
            q.ask = ref + rng.Range(1, 3);
            // An option with a mark is quoted around that mark instead of the reference price. The
            // bid never goes below the intrinsic value, and the ask stays at least one above the
            // bid.
            if (priced) {
                q.bid = std::max(mark.intrinsic, mark.floor - rng.Range(0, 2));
                q.ask = std::max(q.bid + 1, mark.ceil + rng.Range(0, 3));
            }
            q.bidSize = static_cast<uint32_t>(rng.Range(1, 30)) * unit;
            q.askSize = static_cast<uint32_t>(rng.Range(1, 30)) * unit;
            q.bidTime = q.askTime = start;
            state_.regionals.push_back(q);
        }
        sQuoteChange ignored;
        // hasQuote is still false, so this first call fills both sides. The change record is
        // dropped, since no event has been handed out yet.
        UpdateBest(ignored);
    }

    // The current minute: apply what already happened, keep the rest.
    nextMinute_ = startMinute;
    // Events at exactly the start time are applied here, so they belong to the initial state and
    // Next begins with a later one. The event is copied before the pop, which would leave a
    // reference dangling.
    while (Fill() && queue_.front().time <= start) {
        sRawEvent e = queue_.front();
        queue_.pop_front();
        sQuoteChange ignored;
        Apply(e, ignored);
    }
    dayStarted_ = false;
}

// Loads the plan and clears what belongs to a single day. Quotes, the extended trade and recent_
// carry over, and keepLast also carries over the last regular trade when the stream runs across
// midnight. Clearing hasOpen makes the next regular trade set open, high and low.
void CQuoteStream::StartDay(int64_t day, bool keepLast)
{
    plan_ = model_.DayPlan(symbol_, day);
    state_.day = day;
    state_.prevClose = plan_->prevClose;
    state_.prevVolume = model_.DailyBar(symbol_, day - 1).volume;
    state_.hasOpen = false;
    state_.open = state_.high = state_.low = 0;
    state_.volume = 0;
    state_.trades = 0;
    state_.tickId = 0;
    state_.priceVolume = 0;
    if (!keepLast) {
        // Before the first trade of the day, the last trade is yesterday's close.
        state_.hasLast = true;
        state_.last = {};
        state_.last.price = plan_->prevClose;
        state_.last.size = symbol_.kind == eSecurityKind::Index ? 0 : 100;
        // One second before 16:00 on the day before, which is 15:59:59.
        state_.last.time = (day - 1) * kMicrosPerDay + 960 * kMicrosPerMinute - kMicrosPerSecond;
        state_.last.center = symbol_.listedMarket;
    }
    if (symbol_.kind == eSecurityKind::Option) {
        // Seeded without a time of day, so the open interest is the same whenever in the day the
        // stream starts.
        CSimRandom rng(SeedOf(model_.Seed(), HashText(symbol_.symbol), static_cast<uint64_t>(day), 0x4F49u));
        state_.openInterest = rng.Range(50, 25000);
    }
    nextMinute_ = 0;
}

// Makes sure queue_ has an event, and returns false if none was found. It realizes minutes until
// one yields events, so queue_ holds events of one minute at most and nextMinute_ points past it.
// Crossing midnight resets the day's totals in state_ right here, before the new day's first event
// is applied.
bool CQuoteStream::Fill()
{
    if (queue_.empty() && symbol_.activity * model_.RateScale() <= 0) {
        return false; // no events ever; do not walk the days looking for one
    }
    int days = 0;
    while (queue_.empty()) {
        if (nextMinute_ >= 1440) {
            // The count starts anew with each call: three midnights may be crossed, and the fourth
            // attempt returns false.
            if (++days > kLookAheadDays) {
                return false;
            }
            StartDay(state_.day + 1, true);
            dayStarted_ = true;
        }
        const sMinuteBar& bar = plan_->minutes[static_cast<size_t>(nextMinute_)];
        // Minutes the plan shows as empty are passed over without the cost of realizing them.
        if (bar.trades + bar.quotes > 0) {
            auto events = model_.RealizeMinute(symbol_, *plan_, nextMinute_);
            queue_.insert(queue_.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
        }
        ++nextMinute_;
    }
    return true;
}

// Pops nothing, so the following Next returns the event whose time was given here. It can still
// realize a minute or start a new day through Fill.
SimTime CQuoteStream::PeekTime()
{
    return Fill() ? queue_.front().time : kNever;
}

// The guard limits how many corrections in a row can be skipped in one call. The record is reset
// for each event, so nothing from a skipped one remains in it.
bool CQuoteStream::Next(sQuoteChange& change)
{
    // Corrections with no trade to refer to produce nothing; skip them.
    for (int guard = 0; guard < 1000 && Fill(); ++guard) {
        sRawEvent e = queue_.front();
        queue_.pop_front();
        change = {};
        // Fill sets the flag when it starts a day; it is cleared on reading, so a single event
        // carries it.
        change.dayStarted = dayStarted_;
        dayStarted_ = false;
        // A correction is applied inside the condition, because its result decides whether there
        // is anything to report. The inner test keeps it from being applied a second time.
        if (e.kind != sRawEvent::Correction || ApplyCorrection(e, change)) {
            if (e.kind != sRawEvent::Correction) {
                Apply(e, change);
            }
            return true;
        }
    }
    return false;
}

void CQuoteStream::Apply(const sRawEvent& e, sQuoteChange& c)
{
    switch (e.kind) {
    case sRawEvent::Trade:
        ApplyTrade(e, c);
        break;
    case sRawEvent::Quote:
        ApplyQuote(e, c);
        break;
    case sRawEvent::Correction:
        ApplyCorrection(e, c);
        break;
    }
}

// Goes straight to ApplyTrade and leaves queue_ alone, so the model's own events still follow in
// their order.
void CQuoteStream::InjectTrade(int64_t price, uint32_t size, SimTime t, sQuoteChange& change)
{
    change = sQuoteChange{};
    sRawEvent e;
    e.kind = sRawEvent::Trade;
    e.time = t;
    e.price = price;
    e.size = size;
    e.center = symbol_.listedMarket;
    ApplyTrade(e, change, true);
}

// Books the trade into the day's totals, then into the regular or extended record, and finally
// moves the quotes around the print. Volume, trade count and the VWAP sum take in both sessions,
// while open, high and low follow regular trades.
void CQuoteStream::ApplyTrade(const sRawEvent& e, sQuoteChange& c, bool forceRegular)
{
    c.kind = sQuoteChange::Trade;
    c.time = e.time;
    c.aggressor = e.aggressor;
    // Other trades ('O') happen inside the session and move the day's
    // prices like regular ones; only their print differs. A trade forced
    // regular (the simulator's own commands) prints as one.
    c.block = forceRegular ? 'C' : CMarketModel::TradeBasis(symbol_, e);
    const bool regular = c.block != 'E';
    state_.tickId++;
    state_.trades++;
    state_.volume += e.size;
    state_.priceVolume += static_cast<double>(e.price) * static_cast<double>(e.size);
    // Built after the increment, so the record carries this trade's own tick id.
    sTradeRecord rec{e.time, e.price, e.size, e.center, e.conditions, state_.tickId};
    if (regular) {
        state_.last = rec;
        state_.hasLast = true;
        if (!state_.hasOpen) {
            state_.hasOpen = true;
            state_.open = state_.high = state_.low = e.price;
            c.openSet = c.highChanged = c.lowChanged = true;
        } else {
            if (e.price > state_.high) {
                state_.high = e.price;
                c.highChanged = true;
            }
            if (e.price < state_.low) {
                state_.low = e.price;
                c.lowChanged = true;
            }
        }
    } else {
        state_.extended = rec;
        state_.hasExtended = true;
    }
    recent_.push_back(rec);
    if (recent_.size() > kRecentTrades) {
        recent_.pop_front();
    }
    if (state_.regionals.empty() || model_.UnderlyingOf(symbol_) != nullptr) {
        return; // an option's quotes follow its value, not its trades
    }
    // The trade's center quotes around the print (touching it on the side
    // the aggressor took); every other center moves off the print, so the
    // best bid stays below the best ask.
    for (size_t i = 0; i < state_.regionals.size(); ++i) {
        auto& r = state_.regionals[i];
        int64_t bid = r.bid, ask = r.ask;
        if (r.center == e.center) {
            // A print at 5000 gives 4999/5000 when the aggressor is 1, 5000/5001 when it is 2, and
            // 4999/5001 otherwise. At price 1 with aggressor 1 the bid cannot go below 1, so both
            // sides would be 1 and the ask is raised to 2.
            bid = e.aggressor == 2 ? e.price : std::max<int64_t>(1, e.price - 1);
            ask = e.aggressor == 1 ? e.price : e.price + 1;
            if (ask <= bid) {
                ask = bid + 1;
            }
            QuoteCenter(i, bid, ask, r.bidSize, r.askSize, e.time, c);
            continue;
        }
        bool touched = false;
        // With a print at 5000, another center at 5001/5003 becomes 4999/5003. A side that does
        // not reach the print keeps its price and time.
        if (r.bid >= e.price) {
            r.bid = std::max<int64_t>(1, e.price - 1);
            r.bidTime = e.time;
            touched = true;
        }
        if (r.ask <= e.price) {
            r.ask = e.price + 1;
            r.askTime = e.time;
            touched = true;
        }
        // Each index is listed once, even if several steps of the same event touch that center.
        if (touched && std::find(c.touchedRegionals.begin(), c.touchedRegionals.end(), i) == c.touchedRegionals.end()) {
            c.touchedRegionals.push_back(i);
        }
    }
    UpdateBest(c);
}

// A bidFloor of zero or more marks a revaluation that requotes all centers; a negative one means a
// plain quote from a single center. If that center is not among the regionals, no quote changes.
void CQuoteStream::ApplyQuote(const sRawEvent& e, sQuoteChange& c)
{
    c.kind = sQuoteChange::Quote;
    c.time = e.time;
    if (e.bidFloor >= 0) {
        // An option's value moved: every center quotes around it, the
        // event's center best, so no stale quote stays on either side.
        for (size_t i = 0; i < state_.regionals.size(); ++i) {
            const auto& r = state_.regionals[i];
            // The extra width of 1 to 3 is hashed from time and center, so it repeats for the same
            // event without a generator's state. With price 250, offsets 2 and 3 and a width of 2,
            // the center quotes 246/255; a floor of 247 would lift the bid to 247.
            const int64_t wider =
                r.center == e.center ? 0 : 1 + static_cast<int64_t>(SeedOf(static_cast<uint64_t>(e.time), r.center) % 3);
            const int64_t bid = std::max(e.bidFloor, e.price - e.bidOffset - wider);
            const int64_t ask = std::max(bid + 1, e.price + e.askOffset + wider);
            const bool same = r.center == e.center;
            // The event's sizes belong to its own center; the others keep theirs.
            QuoteCenter(i, bid, ask, same ? e.bidSize : r.bidSize, same ? e.askSize : r.askSize, e.time, c);
        }
        UpdateBest(c);
        return;
    }
    for (size_t i = 0; i < state_.regionals.size(); ++i) {
        if (state_.regionals[i].center != e.center) {
            continue;
        }
        int64_t bid = std::max<int64_t>(1, e.price - e.bidOffset);
        int64_t ask = std::max(bid + 1, e.price + e.askOffset);
        QuoteCenter(i, bid, ask, e.bidSize, e.askSize, e.time, c);
        // Must come before UpdateBest, which would otherwise pick a best bid at or above the best
        // ask.
        Uncross(i, e.time, c);
        UpdateBest(c);
        return;
    }
}

// Describes a correction of the newest trade and leaves state_ as it is: totals, high, low and
// last trade do not change. Returns false if no trade has been applied yet. Types other than 'I'
// and 'C' fill in just the original.
bool CQuoteStream::ApplyCorrection(const sRawEvent& e, sQuoteChange& c)
{
    if (recent_.empty()) {
        return false;
    }
    c.kind = sQuoteChange::Correction;
    c.time = e.time;
    c.correction = e.correction;
    c.original = recent_.back();
    if (e.correction == 'I') {
        // A late report of a trade made a few seconds before.
        c.original.time = std::max<SimTime>(state_.day * kMicrosPerDay, c.original.time - 5 * kMicrosPerSecond);
    } else if (e.correction == 'C') {
        c.replacement = c.original;
        // Invented but repeatable values: a size of 500 becomes 400 and 100 becomes 200, so the
        // result is never below 100 for a size of at least 200. The price moves up one on an even
        // tick id and down one on an odd id; from 1 it goes to 2 instead of 0.
        c.replacement.size = c.original.size >= 200 ? c.original.size - 100 : c.original.size + 100;
        c.replacement.price = c.original.price + ((c.original.tickId % 2 == 0) ? 1 : -1);
        if (c.replacement.price < 1) {
            c.replacement.price = c.original.price + 1;
        }
    }
    return true;
}

// Stores the values unchecked, so callers pass an ask above the bid and call UpdateBest once they
// are done. Both times are set even if the prices stay the same.
void CQuoteStream::QuoteCenter(size_t index, int64_t bid, int64_t ask, uint32_t bidSize, uint32_t askSize, SimTime t,
                               sQuoteChange& c)
{
    auto& r = state_.regionals[index];
    r.bid = bid;
    r.ask = ask;
    r.bidSize = bidSize;
    r.askSize = askSize;
    r.bidTime = r.askTime = t;
    if (std::find(c.touchedRegionals.begin(), c.touchedRegionals.end(), index) == c.touchedRegionals.end()) {
        c.touchedRegionals.push_back(index);
    }
}

// Moves the other centers out of the way of the quote just made. If the kept quote is 5003/5005, a
// center at 5006/5008 gets the bid 5004, and one at 5000/5002 gets the ask 5004.
void CQuoteStream::Uncross(size_t keep, SimTime t, sQuoteChange& c)
{
    const auto k = state_.regionals[keep];
    for (size_t i = 0; i < state_.regionals.size(); ++i) {
        if (i == keep) {
            continue;
        }
        auto& r = state_.regionals[i];
        bool touched = false;
        if (r.bid >= k.ask) {
            r.bid = std::max<int64_t>(1, k.ask - 1);
            r.bidTime = t;
            touched = true;
        }
        if (r.ask <= k.bid) {
            r.ask = k.bid + 1;
            r.askTime = t;
            touched = true;
        }
        if (r.ask <= r.bid) {
            r.ask = r.bid + 1;
            touched = true;
        }
        if (touched && std::find(c.touchedRegionals.begin(), c.touchedRegionals.end(), i) == c.touchedRegionals.end()) {
            c.touchedRegionals.push_back(i);
        }
    }
}

// Derives the best quote from the regionals. The comparisons are strict, so on equal prices the
// center that comes first in the vector wins.
void CQuoteStream::UpdateBest(sQuoteChange& c)
{
    if (state_.regionals.empty()) {
        return;
    }
    const sRegionalQuote* bestBid = &state_.regionals[0];
    const sRegionalQuote* bestAsk = &state_.regionals[0];
    for (const auto& r : state_.regionals) {
        if (r.bid > bestBid->bid) {
            bestBid = &r;
        }
        if (r.ask < bestAsk->ask) {
            bestAsk = &r;
        }
    }
    // A new size or center counts as a change even at the same price. A newer time alone does not,
    // so bidTime stays at the moment the shown quote last changed.
    if (!state_.hasQuote || state_.bid != bestBid->bid || state_.bidSize != bestBid->bidSize ||
        state_.bidCenter != bestBid->center) {
        state_.bid = bestBid->bid;
        state_.bidSize = bestBid->bidSize;
        state_.bidCenter = bestBid->center;
        state_.bidTime = bestBid->bidTime;
        c.bidChanged = true;
    }
    if (!state_.hasQuote || state_.ask != bestAsk->ask || state_.askSize != bestAsk->askSize ||
        state_.askCenter != bestAsk->center) {
        state_.ask = bestAsk->ask;
        state_.askSize = bestAsk->askSize;
        state_.askCenter = bestAsk->center;
        state_.askTime = bestAsk->askTime;
        c.askChanged = true;
    }
    state_.hasQuote = true;
}

} // namespace tw::vsim
