/*
 * Builds a book of one kind in the constructor and then changes it one random event at a time.
 * Snapshot lists the current state without changing it; PeekTime gives the time of the waiting
 * event, and Next applies that event, appends its lines and schedules the following one. The book
 * kind decides which one of orders_, levels_ and makers_ is filled, while the others stay empty.
 * The draws all come from rng_ in a fixed order, so adding, removing or moving one changes what
 * the stream produces after it.
 */
#include "vendor_sim/DepthStream.h"

#include <algorithm>
#include <cmath>

namespace tw::vsim {

namespace {

// Limits on the entries of one side, counted as orders or as price levels; maker books are not
// held to them.
const size_t kMaxPerSide = 40;
const size_t kMinPerSide = 3;

} // namespace

CDepthStream::CDepthStream(CMarketModel& model, const sSimSymbol& symbol, SimTime start)
    : model_(model), symbol_(symbol),
      rng_(SeedOf(model.Seed(), HashText(symbol.symbol), static_cast<uint64_t>(DayOf(start)),
                  static_cast<uint64_t>(MinuteOfDay(start)), 0xDE97u))
{
    // Spreads the starting ids by symbol: a hash remainder of 42 starts the counter at 1000042000,
    // so the first order gets an id from 1000042001 to 1000042007.
    nextOrderId_ = 1000000000ULL + (HashText(symbol.symbol) % 1000000ULL) * 1000ULL;
    const int64_t mid = model_.ReferencePrice(symbol_, start);
    const int64_t bestBid = std::max<int64_t>(1, mid - rng_.Range(0, 1));
    // The spread opens at one or two units: a mid of 100 gives a best bid of 99 or 100 and a best
    // ask of 100 to 102.
    const int64_t bestAsk = bestBid + rng_.Range(1, 2);
    switch (symbol_.book) {
    case eBookKind::Orders:
        for (int k = 0; k < 10; ++k) {
            for (char side : {'B', 'A'}) {
                int64_t price = side == 'B' ? bestBid - k : bestAsk + k;
                // A low-priced symbol gets fewer bids: with a best bid of 5, the steps from k = 5
                // on would reach 0 or less and are skipped.
                if (price < 1) {
                    continue;
                }
                int n = static_cast<int>(rng_.Range(1, 3));
                for (int i = 0; i < n; ++i) {
                    sDepthOrder o;
                    // Moves the counter on first and then copies it, so ids rise with gaps of 1 to
                    // 7 and the map's id order is also the order of creation.
                    o.id = nextOrderId_ += static_cast<uint64_t>(rng_.Range(1, 7));
                    o.side = side;
                    o.price = price;
                    o.size = static_cast<uint32_t>(rng_.Range(1, 20)) * 100;
                    o.time = start - rng_.Range(0, 300) * kMicrosPerSecond;
                    o.priority = nextPriority_++;
                    orders_[o.id] = o;
                }
            }
        }
        break;
    case eBookKind::PriceLevels:
        for (int k = 0; k < 10; ++k) {
            for (char side : {'B', 'A'}) {
                int64_t price = side == 'B' ? bestBid - k : bestAsk + k;
                if (price < 1) {
                    continue;
                }
                sDepthLevel l;
                l.side = side;
                l.price = price;
                l.count = static_cast<uint32_t>(rng_.Range(1, 8));
                // Size is a multiple of the order count, so a level of 3 orders holds between 300
                // and 3600.
                l.size = l.count * static_cast<uint32_t>(rng_.Range(1, 12)) * 100;
                l.time = start;
                levels_[{side, price}] = l;
            }
        }
        break;
    case eBookKind::MarketMakers: {
        const auto& all = CSymbolUniverse::MarketMakers();
        // Takes 6 to 9 neighbours from the maker list, starting at a place fixed by the symbol's
        // hash and wrapping at the end. The loop's second bound keeps a short list from yielding
        // the same maker twice. The list must not be empty, because its size is the divisor.
        size_t first = HashText(symbol_.symbol) % all.size();
        size_t count = 6 + HashText(symbol_.symbol) % 4;
        for (size_t i = 0; i < count && i < all.size(); ++i) {
            sMakerQuote q;
            q.id = all[(first + i) % all.size()].id;
            q.bid = std::max<int64_t>(1, bestBid - rng_.Range(0, 4));
            q.ask = bestAsk + rng_.Range(0, 4);
            q.bidSize = static_cast<uint32_t>(rng_.Range(1, 10)) * 100;
            q.askSize = static_cast<uint32_t>(rng_.Range(1, 10)) * 100;
            q.bidTime = q.askTime = start;
            makers_.push_back(q);
        }
        break;
    }
    case eBookKind::None:
        // Leaves nextTime_ at kNever, so Next reports no events for a symbol without a book.
        return;
    }
    double gap = MeanGap(start);
    // The extra microsecond puts the first event after start even when the draw rounds down to 0.
    nextTime_ = gap > 0 ? start + 1 + static_cast<SimTime>(rng_.Exponential(gap)) : kNever;
}

// Average time between events, taken from the symbol's activity, the model's rate scale and the
// session weight at t. A combined rate of 120 a minute gives half a second. A result of 0 stands
// for no events, and callers must test for it before drawing.
double CDepthStream::MeanGap(SimTime t) const
{
    double perMinute = symbol_.activity * model_.RateScale() * CMarketModel::SessionWeight(MinuteOfDay(t));
    if (perMinute <= 0) {
        return 0;
    }
    return static_cast<double>(kMicrosPerMinute) / perMinute;
}

// The sum equals the size of the one container in use.
size_t CDepthStream::EntryCount() const
{
    return orders_.size() + levels_.size() + makers_.size();
}

// Counts by walking the whole container, so the cost grows with the book. Maker quotes have no
// side of their own, and a maker book yields 0.
size_t CDepthStream::SideCount(char side) const
{
    size_t n = 0;
    if (symbol_.book == eBookKind::Orders) {
        for (const auto& [id, o] : orders_) {
            n += o.side == side ? 1 : 0;
        }
    } else {
        for (const auto& [key, l] : levels_) {
            n += key.first == side ? 1 : 0;
        }
    }
    return n;
}

// Copies the book into summary lines. Order and level books close with a BookComplete entry under
// their own letter, even when empty; maker books have no closing entry, and a symbol without a
// book gives an empty list.
std::vector<sDepthChange> CDepthStream::Snapshot() const
{
    std::vector<sDepthChange> out;
    sDepthChange done;
    done.what = sDepthChange::BookComplete;
    switch (symbol_.book) {
    case eBookKind::Orders:
        for (const auto& [id, o] : orders_) {
            sDepthChange c;
            c.letter = '6';
            c.what = sDepthChange::Order;
            c.order = o;
            out.push_back(c);
        }
        done.letter = '6';
        out.push_back(done);
        break;
    case eBookKind::PriceLevels:
        // An empty order summary tells the client the book comes as levels.
        done.letter = '6';
        out.push_back(done);
        // Keys sort by side and then price, with 'A' before 'B', so walking backwards gives bids
        // first and each side from its highest price down: B99, B98, A102, A101.
        for (auto it = levels_.rbegin(); it != levels_.rend(); ++it) {
            sDepthChange c;
            c.letter = '7';
            c.what = sDepthChange::Level;
            c.level = it->second;
            out.push_back(c);
        }
        done.letter = '7';
        out.push_back(done);
        break;
    case eBookKind::MarketMakers:
        for (const auto& m : makers_) {
            sDepthChange c;
            c.letter = 'Z';
            c.what = sDepthChange::Maker;
            c.maker = m;
            out.push_back(c);
        }
        break;
    case eBookKind::None:
        break;
    }
    return out;
}

// Puts one order or one level's worth of size on the given side and reports it. A price below 1
// adds nothing and appends no line, so callers cannot count on the book having grown.
void CDepthStream::AddEntry(char side, int64_t price, SimTime t, std::vector<sDepthChange>& out)
{
    if (price < 1) {
        return;
    }
    sDepthChange c;
    if (symbol_.book == eBookKind::Orders) {
        sDepthOrder o;
        o.id = nextOrderId_ += static_cast<uint64_t>(rng_.Range(1, 7));
        o.side = side;
        o.price = price;
        o.size = static_cast<uint32_t>(rng_.Range(1, 20)) * 100;
        o.time = t;
        o.priority = nextPriority_++;
        orders_[o.id] = o;
        c.letter = '3';
        c.what = sDepthChange::Order;
        c.order = o;
    } else {
        auto key = std::make_pair(side, price);
        auto it = levels_.find(key);
        uint32_t add = static_cast<uint32_t>(rng_.Range(1, 12)) * 100;
        // A price already in the book joins its level and goes out as change '4'; a second add '3'
        // for the same key would not match the single level kept here.
        if (it == levels_.end()) {
            sDepthLevel l{side, price, add, 1, t};
            levels_[key] = l;
            c.letter = '3';
            c.level = l;
        } else {
            it->second.size += add;
            it->second.count += 1;
            it->second.time = t;
            c.letter = '4';
            c.level = it->second;
        }
        c.what = sDepthChange::Level;
    }
    out.push_back(c);
}

// Deletes the order and reports its last contents, stamped with the time of deletion. The copy
// must be taken before the erase. An unknown id is ignored without a line.
void CDepthStream::RemoveOrder(uint64_t id, SimTime t, std::vector<sDepthChange>& out)
{
    auto it = orders_.find(id);
    if (it == orders_.end()) {
        return;
    }
    sDepthChange c;
    c.letter = '5';
    c.what = sDepthChange::Order;
    c.order = it->second;
    c.order.time = t;
    orders_.erase(it);
    out.push_back(c);
}

void CDepthStream::RemoveLevel(char side, int64_t price, SimTime t, std::vector<sDepthChange>& out)
{
    auto it = levels_.find({side, price});
    if (it == levels_.end()) {
        return;
    }
    sDepthChange c;
    c.letter = '5';
    c.what = sDepthChange::Level;
    c.level = it->second;
    c.level.time = t;
    levels_.erase(it);
    out.push_back(c);
}

// Applies the event waiting at nextTime_ and appends to out without clearing it. Prices outside
// the current reference are dealt with first, then one random action follows, then the size limit.
// True means an event was consumed, not that it made lines: an add whose price falls below 1 makes
// none.
bool CDepthStream::Next(std::vector<sDepthChange>& out)
{
    if (nextTime_ == kNever) {
        return false;
    }
    const SimTime t = nextTime_;
    const int64_t mid = model_.ReferencePrice(symbol_, t);
    // Bids stay at or below the reference price, asks above it.
    if (symbol_.book == eBookKind::MarketMakers) {
        auto& q = makers_[static_cast<size_t>(rng_.Range(0, static_cast<int64_t>(makers_.size()) - 1))];
        q.bid = std::max<int64_t>(1, mid - rng_.Range(0, 4));
        q.ask = mid + 1 + rng_.Range(0, 4);
        q.bidSize = static_cast<uint32_t>(rng_.Range(1, 10)) * 100;
        q.askSize = static_cast<uint32_t>(rng_.Range(1, 10)) * 100;
        q.bidTime = q.askTime = t;
        sDepthChange c;
        c.letter = '2';
        c.what = sDepthChange::Maker;
        c.maker = q;
        out.push_back(c);
        // Others left crossed by the move re-quote too.
        for (auto& o : makers_) {
            // Pulls in just the crossing side and leaves sizes alone: when mid drops to 95, a
            // 98/103 quote becomes 95/103. The maker just re-quoted is skipped because its line is
            // already out.
            if (&o != &q && (o.bid > mid || o.ask <= mid)) {
                o.bid = std::min(o.bid, mid);
                o.ask = std::max(o.ask, mid + 1);
                o.bidTime = o.askTime = t;
                sDepthChange r;
                r.letter = '2';
                r.what = sDepthChange::Maker;
                r.maker = o;
                out.push_back(r);
            }
        }
    } else {
        if (symbol_.book == eBookKind::Orders) {
            // Ids are gathered before anything is removed, since RemoveOrder erases from the map
            // this loop is walking. With mid at 100, a bid at 100 stays and an ask at 100 goes.
            std::vector<uint64_t> crossed;
            for (const auto& [id, o] : orders_) {
                if ((o.side == 'B' && o.price > mid) || (o.side == 'A' && o.price <= mid)) {
                    crossed.push_back(id);
                }
            }
            for (uint64_t id : crossed) {
                RemoveOrder(id, t, out);
            }
        } else {
            std::vector<std::pair<char, int64_t>> crossed;
            for (const auto& [key, l] : levels_) {
                if ((key.first == 'B' && key.second > mid) || (key.first == 'A' && key.second <= mid)) {
                    crossed.push_back(key);
                }
            }
            for (const auto& key : crossed) {
                RemoveLevel(key.first, key.second, t, out);
            }
        }
        for (char side : {'B', 'A'}) {
            while (SideCount(side) < kMinPerSide) {
                AddEntry(side, side == 'B' ? mid - rng_.Range(0, 3) : mid + 1 + rng_.Range(0, 3), t, out);
            }
        }
        const char side = rng_.Chance(0.5) ? 'B' : 'A';
        const double action = rng_.Uniform();
        // One draw picks the action: below 0.45 adds, below 0.7 removes and the rest resizes. A
        // side holding three entries or fewer gets an add whatever the draw, so the removals below
        // cannot take it under the minimum, and the lists of candidates are not empty.
        if (action < 0.45 || SideCount(side) <= kMinPerSide) {
            AddEntry(side, side == 'B' ? mid - rng_.Range(0, 9) : mid + 1 + rng_.Range(0, 9), t, out);
        } else if (symbol_.book == eBookKind::Orders) {
            std::vector<uint64_t> ids;
            for (const auto& [id, o] : orders_) {
                if (o.side == side) {
                    ids.push_back(id);
                }
            }
            uint64_t id = ids[static_cast<size_t>(rng_.Range(0, static_cast<int64_t>(ids.size()) - 1))];
            if (action < 0.7) {
                RemoveOrder(id, t, out);
            } else {
                // A resize keeps the order's id, price and priority.
                auto& o = orders_[id];
                o.size = static_cast<uint32_t>(rng_.Range(1, 20)) * 100;
                o.time = t;
                sDepthChange c;
                c.letter = '4';
                c.what = sDepthChange::Order;
                c.order = o;
                out.push_back(c);
            }
        } else {
            std::vector<std::pair<char, int64_t>> keys;
            for (const auto& [key, l] : levels_) {
                if (key.first == side) {
                    keys.push_back(key);
                }
            }
            auto key = keys[static_cast<size_t>(rng_.Range(0, static_cast<int64_t>(keys.size()) - 1))];
            auto& l = levels_[key];
            // A level's last order takes the level with it, so no level stays in the book with a
            // count of 0.
            if (action < 0.7 && l.count <= 1) {
                RemoveLevel(key.first, key.second, t, out);
            } else {
                if (action < 0.7) {
                    l.count -= 1;
                    // The count is already lowered, so count + 1 is the old count and one average
                    // order leaves: 1200 over 4 orders becomes 900 over 3. The size does not fall
                    // below 100.
                    l.size = std::max<uint32_t>(100, l.size - l.size / (l.count + 1));
                } else {
                    l.size = l.count * static_cast<uint32_t>(rng_.Range(1, 12)) * 100;
                }
                l.time = t;
                sDepthChange c;
                c.letter = '4';
                c.what = sDepthChange::Level;
                c.level = l;
                out.push_back(c);
            }
        }
        // Keep each side bounded: drop the entry farthest from the market.
        for (char s : {'B', 'A'}) {
            while (SideCount(s) > kMaxPerSide) {
                if (symbol_.book == eBookKind::Orders) {
                    uint64_t far = 0;
                    int64_t farPrice = 0;
                    for (const auto& [id, o] : orders_) {
                        // Zero can mark "none yet" because ids start above 1000000000. The strict
                        // comparison keeps the lowest id, the oldest order, among those at the
                        // farthest price.
                        if (o.side == s && (far == 0 || (s == 'B' ? o.price < farPrice : o.price > farPrice))) {
                            far = id;
                            farPrice = o.price;
                        }
                    }
                    RemoveOrder(far, t, out);
                } else {
                    // Since 'A' sorts before 'B' and prices are at least 1, the bound is the
                    // lowest bid and the entry just before it is the highest ask.
                    auto it = s == 'B' ? levels_.lower_bound({'B', 0}) : std::prev(levels_.lower_bound({'B', 0}));
                    RemoveLevel(it->first.first, it->first.second, t, out);
                }
            }
        }
    }
    double gap = MeanGap(t);
    // The gap is measured at this event's time, and the extra microsecond keeps event times
    // strictly rising. A gap of 0 ends the stream for good, because Next does nothing at kNever.
    nextTime_ = gap > 0 ? t + 1 + static_cast<SimTime>(rng_.Exponential(gap)) : kNever;
    return true;
}

} // namespace tw::vsim
