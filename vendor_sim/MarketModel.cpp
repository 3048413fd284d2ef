/*
 * Makes up prices, trades and quotes from the seed, the symbol and the time, so the same question
 * gets the same answer whatever was asked before. DailyClose walks from day to day, BuildPlan
 * joins two closes by 1440 minute bars, and RealizeMinute turns one bar into events that add up to
 * it. DailyBar and ReferencePrice read the same bars. An option with a known underlying takes its
 * prices from the underlying's plan. The mutex guards the caches and is not held while a plan is
 * built, because building calls DailyClose, which locks it.
 */
#include "vendor_sim/MarketModel.h"

#include "vendor_sim/DailyWalk.h"
#include "vendor_sim/OptionModel.h"
#include "vendor_sim/SimRandom.h"

#include <algorithm>
#include <cmath>

namespace tw::vsim {

namespace {

const size_t kMaxPlans = 96;     // day plans kept (about 80 KiB each)
const size_t kMaxDailyBars = 400000;

// Salts that keep the random streams of different purposes apart.
enum : uint64_t { kSaltPlan = 0x91A4, kSaltMinute = 0x3141, kSaltFund = 0xF00D };

uint64_t SymbolKey(const sSimSymbol& s)
{
    return HashText(s.symbol);
}

// Prices are whole ticks and stay at 1 or more, since BuildPlan takes the logarithm of the closes.
int64_t AtLeastOne(int64_t v)
{
    return v < 1 ? 1 : v;
}

} // namespace

// A negative rate scale counts as 0.
CMarketModel::CMarketModel(uint64_t seed, const CSymbolUniverse& universe, double rateScale)
    : seed_(seed), universe_(universe), rateScale_(rateScale < 0 ? 0 : rateScale)
{
}

// Ticks per whole unit of price: with precision 2 the scale is 100, and 12.34 is held as 1234.
int64_t CMarketModel::PriceScale(const sSimSymbol& s)
{
    int64_t scale = 1;
    for (int i = 0; i < s.precision; ++i) {
        scale *= 10;
    }
    return scale;
}

// Relative activity of a minute of the day: full from 09:30 (570) to 16:00 (960), less from 04:00
// (240) to 20:00 (1200), least at night. Over a day the weights add up to 390 * 1 + 570 * 0.15 +
// 480 * 0.05 = 499.5.
double CMarketModel::SessionWeight(int minute)
{
    if (minute >= 570 && minute < 960) {
        return 1.0;
    }
    if (minute >= 240 && minute < 1200) {
        return 0.15;
    }
    return 0.05;
}

bool CMarketModel::InRegularSession(SimTime t)
{
    int m = MinuteOfDay(t);
    return m >= 570 && m < 960;
}

// The choice hashes the trade's own time, size and center instead of drawing a random number, so a
// trade gets the same letter each time it is looked at.
char CMarketModel::TradeBasis(const sSimSymbol& s, const sRawEvent& e)
{
    if (s.kind == eSecurityKind::Index) {
        return 'C';
    }
    if (!InRegularSession(e.time)) {
        return 'E';
    }
    // About one regular-session trade in 40 prints as an other trade.
    const uint64_t h = SeedOf(static_cast<uint64_t>(e.time), e.size, static_cast<uint64_t>(e.center), 0x4F54u);
    return h % 40 == 0 ? 'O' : 'C';
}

const sSimSymbol* CMarketModel::UnderlyingOf(const sSimSymbol& s) const
{
    if (s.kind != eSecurityKind::Option) {
        return nullptr;
    }
    const sSimSymbol* u = universe_.Find(s.root);
    // An underlying that is itself an option is refused; DailyClose and DayPlan call themselves
    // for the underlying and might otherwise never end.
    return u != nullptr && u->kind != eSecurityKind::Option ? u : nullptr;
}

int64_t CMarketModel::OptionTicks(const sSimSymbol& option, const sSimSymbol& underlying, int64_t underlyingPrice,
                                  SimTime t) const
{
    // Each side uses its own scale, as the two precisions may differ. A value of 1.237 for an
    // option with precision 2 becomes 124 ticks.
    const double value = OptionValue(option.right,
                                     static_cast<double>(underlyingPrice) / static_cast<double>(PriceScale(underlying)),
                                     option.strike, OptionYears(option, t), OptionVolatility(underlying));
    return AtLeastOne(std::llround(value * static_cast<double>(PriceScale(option))));
}

int64_t CMarketModel::DailyClose(const sSimSymbol& s, int64_t day)
{
    // Days outside the walk get its first or last close.
    day = std::clamp(day, WalkAnchorDay(), WalkLastDay());
    // Settled before the lock is taken: the call for the underlying locks the same mutex, which a
    // thread cannot lock twice.
    if (const sSimSymbol* u = UnderlyingOf(s)) {
        // An option closes at its value at the underlying's close.
        return OptionTicks(s, *u, DailyClose(*u, day), (day + 1) * kMicrosPerDay);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto& closes = closes_[s.index];
    if (closes.empty()) {
        closes.push_back(WalkFirstClose(s));
    }
    const size_t want = static_cast<size_t>(day - WalkAnchorDay());
    // closes[d] belongs to day anchor + d, and each close is made from the one before, so gaps
    // must be filled in order. With 3 closes held and index 5 wanted, 3, 4 and 5 are added.
    for (size_t d = closes.size(); d <= want; ++d) {
        closes.push_back(WalkNextClose(seed_, s, closes.back(), WalkAnchorDay() + static_cast<int64_t>(d)));
    }
    return closes[want];
}

// Values the option at the underlying's interpolated price at this very moment, while the plan's
// bars hold its value at minute ends. Without an underlying it returns false and leaves the mark
// untouched.
bool CMarketModel::OptionMark(const sSimSymbol& option, SimTime t, sOptionMark& mark)
{
    const sSimSymbol* u = UnderlyingOf(option);
    if (u == nullptr) {
        return false;
    }
    const double uscale = static_cast<double>(PriceScale(*u));
    const double scale = static_cast<double>(PriceScale(option));
    const double price = static_cast<double>(ReferencePrice(*u, t)) / uscale;
    const double value =
        OptionValue(option.right, price, option.strike, OptionYears(option, t), OptionVolatility(*u)) * scale;
    // The value is never below the intrinsic value, which is a whole number
    // of ticks; the small allowance keeps rounding from putting it one below.
    mark.value = value / scale;
    // The whole ticks on either side of the value: 123.4 gives 123 and 124, while 123.00000001
    // counts as exactly 123 on both sides.
    mark.floor = static_cast<int64_t>(std::floor(value + 1e-7));
    mark.ceil = std::max(mark.floor, static_cast<int64_t>(std::ceil(value - 1e-7)));
    const double intrinsic = option.right == 'C' ? price - option.strike : option.strike - price;
    // Zero when the option is out of the money, and never above the floor.
    mark.intrinsic = std::clamp<int64_t>(std::llround(intrinsic * scale), 0, mark.floor);
    return true;
}

std::shared_ptr<const sDayPlan> CMarketModel::DayPlan(const sSimSymbol& s, int64_t day)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = plans_.find({s.index, day});
        if (it != plans_.end()) {
            return it->second;
        }
    }
    // Built without the lock, so two threads may build the same plan; both results are equal and
    // the later one is stored. Callers hold a shared pointer, so a plan they use outlives the
    // clearing of the cache.
    auto plan = BuildPlan(s, day);
    std::lock_guard<std::mutex> lock(mutex_);
    if (plans_.size() >= kMaxPlans) {
        plans_.clear(); // plans are cheap to rebuild; a simple bound beats an LRU here
    }
    plans_[{s.index, day}] = plan;
    return plan;
}

std::shared_ptr<sDayPlan> CMarketModel::BuildPlan(const sSimSymbol& s, int64_t day)
{
    auto plan = std::make_shared<sDayPlan>();
    plan->day = day;
    plan->prevClose = DailyClose(s, day - 1);
    plan->close = DailyClose(s, day);
    plan->minutes.resize(1440);

    // One stream of random numbers serves the whole day. An added, removed or reordered draw
    // changes what comes after it in every plan.
    CSimRandom rng(SeedOf(seed_, SymbolKey(s), day, kSaltPlan));
    std::vector<double> weight(1440), cumWeight(1440), cumNoise(1440);
    double w = 0, n = 0;
    for (int m = 0; m < 1440; ++m) {
        weight[m] = SessionWeight(m);
        w += weight[m];
        // The square root makes the variance of a minute's step proportional to its weight, so
        // quiet hours move the price less.
        n += std::sqrt(weight[m]) * rng.Normal();
        cumWeight[m] = w;
        cumNoise[m] = n;
    }
    const double total = w;
    const double logStart = std::log(static_cast<double>(plan->prevClose));
    const double logMove = std::log(static_cast<double>(plan->close)) - logStart;
    const double rate = s.activity * rateScale_;
    const int64_t tick = 1;
    const sSimSymbol* underlying = UnderlyingOf(s);
    std::shared_ptr<const sDayPlan> underlyingPlan = underlying != nullptr ? DayPlan(*underlying, day) : nullptr;

    int64_t prevRef = plan->prevClose;
    for (int m = 0; m < 1440; ++m) {
        sMinuteBar& bar = plan->minutes[m];
        // Share of the day's activity that has passed, not of its time: after minute 569 it is
        // (240 * 0.05 + 330 * 0.15) / 499.5, about 0.12.
        double f = cumWeight[m] / total;
        // A Brownian bridge: the walk starts at the previous close and ends
        // exactly at the day's close.
        double logP = logStart + f * logMove + s.volatility * (cumNoise[m] - f * cumNoise[1439]) / std::sqrt(total);
        // The last minute takes the close itself, because going through the logarithm and back
        // could round to another tick.
        bar.ref = m == 1439 ? plan->close : AtLeastOne(std::llround(std::exp(logP)));
        if (underlyingPlan) {
            // An option's price is its value at the underlying's price.
            bar.ref = m == 1439 ? plan->close
                                : OptionTicks(s, *underlying, underlyingPlan->minutes[static_cast<size_t>(m)].ref,
                                              day * kMicrosPerDay + (m + 1) * kMicrosPerMinute);
        }

        double wm = weight[m];
        // The counts are drawn around the symbol's rate times the minute's weight. An index gets
        // no quotes; an option gets about six quotes per trade, other kinds one and a half.
        switch (s.kind) {
        case eSecurityKind::Index:
            bar.trades = rng.Poisson(rate * wm);
            break;
        case eSecurityKind::Option:
            bar.trades = rng.Poisson(rate * wm * 0.5);
            bar.quotes = rng.Poisson(rate * wm * 3.0);
            break;
        default:
            bar.trades = rng.Poisson(rate * wm);
            bar.quotes = rng.Poisson(rate * wm * 1.5);
            break;
        }
        // Gives every day at least one trade, so a daily bar is never empty and its close agrees
        // with DailyClose.
        if (m == 1439 && bar.trades == 0) {
            bar.trades = 1; // the day's last trade prints the day's close
        }
        if (bar.trades > 0) {
            // The first trade lies within a tick of where the last minute ended. A lone trade is
            // first and last at once, so it must print the minute's closing price.
            int64_t open = AtLeastOne(prevRef + rng.Range(-1, 1) * tick);
            if (bar.trades == 1) {
                open = bar.ref;
            }
            // How far the extremes reach beyond the open and the close. RealizeMinute has to print
            // every extreme with a real trade: two trades are used up by open and close, a third
            // can show one extreme, and from four on both fit.
            int64_t up = rng.Poisson(0.7) * tick;
            int64_t down = rng.Poisson(0.7) * tick;
            if (underlyingPlan) {
                // Options trade between the model's values, never through them.
                open = bar.trades == 1 ? bar.ref : prevRef;
                up = down = 0;
            } else if (bar.trades <= 2) {
                up = down = 0;
            } else if (bar.trades == 3) {
                (rng.Chance(0.5) ? up : down) = 0; // one middle trade can reach one extreme only
            }
            bar.open = open;
            bar.close = bar.ref;
            bar.high = std::max(open, bar.ref) + up;
            bar.low = AtLeastOne(std::min(open, bar.ref) - down);
            if (s.kind != eSecurityKind::Index) {
                // At least one lot per trade, which RealizeMinute relies on when it shares them
                // out. Ten trades with a normal draw of 0 give 10 + 20 = 30 lots.
                int64_t lots = bar.trades + std::llround(bar.trades * 2.0 * std::exp(0.6 * rng.Normal()));
                if (rng.Chance(0.005)) {
                    lots += rng.Range(50, 400); // a block print
                }
                // Shares missing from the last full lot: 30 lots with 37 odd shares give a volume
                // of 2963. Being below 100, they can be taken from a single trade.
                bar.oddShares = bar.trades >= 2 && rng.Chance(0.15) ? static_cast<int>(rng.Range(1, 99)) : 0;
                bar.volume = lots * 100 - bar.oddShares;
            }
        }
        // Moves on in minutes without trades too, so the next open starts from the walk and not
        // from an old trade.
        prevRef = bar.ref;
    }
    return plan;
}

sDailyBar CMarketModel::DailyBar(const sSimSymbol& s, int64_t day)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = dailyBars_.find({s.index, day});
        if (it != dailyBars_.end()) {
            return it->second;
        }
    }
    // Built without the plan cache so that long histories do not evict the
    // plans of the live stream.
    auto plan = BuildPlan(s, day);
    sDailyBar bar;
    bar.date = DateNumber(day);
    for (const auto& m : plan->minutes) {
        if (m.trades == 0) {
            continue;
        }
        // A trade count of 0 marks the bar as not yet started, so the first minute with trades
        // sets open, high and low. The close is overwritten each time, and the last one stays.
        if (bar.trades == 0) {
            bar.open = m.open;
            bar.high = m.high;
            bar.low = m.low;
        }
        bar.high = std::max(bar.high, m.high);
        bar.low = std::min(bar.low, m.low);
        bar.close = m.close;
        bar.volume += m.volume;
        bar.trades += m.trades;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (dailyBars_.size() >= kMaxDailyBars) {
        dailyBars_.clear();
    }
    dailyBars_[{s.index, day}] = bar;
    return bar;
}

// The result depends on the symbol alone, so its centers are the same all day. The first entry
// matters: RealizeMinute picks it more often than the others.
std::vector<int> CMarketModel::QuotingCenters(const sSimSymbol& s) const
{
    if (s.kind == eSecurityKind::Index) {
        return {7};
    }
    if (s.kind == eSecurityKind::Option) {
        return {4, 10};
    }
    std::vector<int> centers = {s.listedMarket};
    const int others[] = {1, 2, 3, 5, 6, 8, 9, 11};
    uint64_t h = HashText(s.symbol);
    // Three to five centers including the listed one, taken from a start within the list that
    // depends on the hash. Listed on 11 with 3 wanted and a start at position 6, the walk sees 9,
    // 11 and 1 and gives 11, 9, 1.
    size_t want = 3 + h % 3;
    for (size_t i = 0; i < std::size(others) && centers.size() < want; ++i) {
        int c = others[(i + (h >> 8)) % std::size(others)];
        if (std::find(centers.begin(), centers.end(), c) == centers.end()) {
            centers.push_back(c);
        }
    }
    return centers;
}

// Turns a bar into its trades, corrections and quotes in time order. The trades reproduce the
// bar's open, high, low, close and volume, so bars and live events tell the same story.
std::vector<sRawEvent> CMarketModel::RealizeMinute(const sSimSymbol& s, const sDayPlan& plan, int minute)
{
    std::vector<sRawEvent> events;
    if (minute < 0 || minute >= 1440) {
        return events;
    }
    const sMinuteBar& bar = plan.minutes[static_cast<size_t>(minute)];
    const int64_t prevRef = minute > 0 ? plan.minutes[static_cast<size_t>(minute) - 1].ref : plan.prevClose;
    const SimTime start = plan.day * kMicrosPerDay + minute * kMicrosPerMinute;
    // Seeded by day and minute, so a minute can be realized alone, in any order and repeatedly,
    // with the same events.
    CSimRandom rng(SeedOf(seed_, SymbolKey(s), plan.day, static_cast<uint64_t>(minute), kSaltMinute));
    const std::vector<int> centers = QuotingCenters(s);
    auto pickCenter = [&](bool trade) {
        if (trade && s.kind == eSecurityKind::Equity && rng.Chance(0.1)) {
            return 12; // off-exchange print
        }
        // The first center gets 40 percent plus its part of the rest: with 4 centers, 0.4 + 0.6 /
        // 4 = 0.55.
        return rng.Chance(0.4) ? centers[0] : centers[static_cast<size_t>(rng.Range(0, static_cast<int64_t>(centers.size()) - 1))];
    };

    const int n = bar.trades;
    // Trades, about one correction in 250 of them, quotes: room for all at
    // once, so a busy minute is not copied again and again while it grows.
    events.reserve(static_cast<size_t>(n) + static_cast<size_t>(n) / 128 + 8 + static_cast<size_t>(bar.quotes));
    std::vector<SimTime> times(static_cast<size_t>(n));
    for (auto& t : times) {
        t = start + rng.Range(0, kMicrosPerMinute - 1);
    }
    std::sort(times.begin(), times.end());
    // Every price starts as the close, so the last trade prints it without further work; the first
    // is then set to the open.
    std::vector<int64_t> prices(static_cast<size_t>(n), bar.close);
    if (n >= 2) {
        prices[0] = bar.open;
    }
    if (n == 3) {
        // The plan lets three trades go beyond open and close on one side at most; the middle
        // trade prints that side.
        prices[1] = bar.high > std::max(bar.open, bar.close) ? bar.high : bar.low;
    } else if (n >= 4) {
        size_t ih = static_cast<size_t>(rng.Range(1, n - 2));
        // Draws from one place fewer and steps over ih, so that high and low land on different
        // trades between the first and the last. With 5 trades, ih = 2 and il drawn as 2, il
        // becomes 3.
        size_t il = static_cast<size_t>(rng.Range(1, n - 3));
        if (il >= ih) {
            ++il;
        }
        for (int i = 1; i < n - 1; ++i) {
            // Other middle trades fall anywhere in the bar's range; the extremes are written
            // afterwards so that they are certain to be printed.
            prices[static_cast<size_t>(i)] = rng.Range(bar.low, bar.high);
        }
        prices[ih] = bar.high;
        prices[il] = bar.low;
    }
    std::vector<uint32_t> sizes(static_cast<size_t>(n), 0);
    // An index has no volume, and its trades keep size 0.
    if (n > 0 && bar.volume > 0) {
        // Adding the odd shares back gives whole lots again: (2963 + 37) / 100 = 30.
        int64_t lots = (bar.volume + bar.oddShares) / 100;
        std::vector<double> weights(static_cast<size_t>(n));
        double sum = 0;
        for (auto& wt : weights) {
            wt = rng.Exponential(1.0);
            sum += wt;
        }
        // Each trade has one lot for certain and the rest is split by weight. With 30 lots and 10
        // trades, 20 are split; if the rounded-down shares come to 17, the loop below hands out
        // the other 3, so the sum stays exact.
        int64_t extra = lots - n;
        int64_t given = 0;
        for (int i = 0; i < n; ++i) {
            int64_t share = static_cast<int64_t>(std::floor(static_cast<double>(extra) * weights[static_cast<size_t>(i)] / sum));
            sizes[static_cast<size_t>(i)] = static_cast<uint32_t>(1 + share);
            given += share;
        }
        for (int64_t r = given; r < extra; ++r) {
            sizes[static_cast<size_t>(rng.Range(0, n - 1))] += 1;
        }
        for (auto& sz : sizes) {
            sz *= 100;
        }
        if (bar.oddShares > 0) {
            // Every size is at least 100 here and the odd shares at most 99, so the unsigned size
            // cannot drop below 1.
            sizes[static_cast<size_t>(rng.Range(0, n - 1))] -= static_cast<uint32_t>(bar.oddShares);
        }
    }
    const bool regular = minute >= 570 && minute < 960;
    for (int i = 0; i < n; ++i) {
        sRawEvent e;
        e.kind = sRawEvent::Trade;
        e.time = times[static_cast<size_t>(i)];
        e.price = prices[static_cast<size_t>(i)];
        e.size = sizes[static_cast<size_t>(i)];
        e.center = pickCenter(true);
        e.aggressor = static_cast<int>(rng.Range(0, 2));
        if (s.kind == eSecurityKind::Equity) {
            if (!regular) {
                e.conditions = "8E";
            } else if (e.size % 100 != 0) {
                e.conditions = "8B";
            }
        }
        events.push_back(e);
        if (s.kind != eSecurityKind::Index && rng.Chance(1.0 / 250.0)) {
            sRawEvent c;
            c.kind = sRawEvent::Correction;
            // One to 50 milliseconds after the trade, but kept within the minute. If that leaves
            // both at the same time, the correction still follows its trade, because it is added
            // after it and the sort keeps that order.
            c.time = std::min(start + kMicrosPerMinute - 1, e.time + rng.Range(1000, 50000));
            double pick = rng.Uniform();
            // About 40 percent 'X', 20 percent 'I' and 40 percent 'C'.
            c.correction = pick < 0.4 ? 'X' : (pick < 0.6 ? 'I' : 'C');
            c.price = e.price;
            c.size = e.size;
            c.center = e.center;
            events.push_back(std::move(c));
        }
    }
    const int maxOffset = s.kind == eSecurityKind::Option ? 6 : 2;
    for (int q = 0; q < bar.quotes; ++q) {
        sRawEvent e;
        e.kind = sRawEvent::Quote;
        e.time = start + rng.Range(0, kMicrosPerMinute - 1);
        e.center = pickCenter(false);
        e.bidOffset = static_cast<int>(rng.Range(0, maxOffset));
        // With a bid offset of 0 the ask offset starts at 1, so the two are not drawn at the same
        // price.
        e.askOffset = static_cast<int>(rng.Range(e.bidOffset == 0 ? 1 : 0, maxOffset));
        uint32_t unit = s.kind == eSecurityKind::Option ? 1 : 100;
        e.bidSize = static_cast<uint32_t>(rng.Range(1, 30)) * unit;
        e.askSize = static_cast<uint32_t>(rng.Range(1, 30)) * unit;
        events.push_back(std::move(e));
    }
    // In time order, equal times in the order made. The (time, position)
    // keys are sorted rather than the events themselves: at a high rate a
    // minute holds tens of thousands of events, and moving them through a
    // sort is what kept the server from serving its connections.
    std::vector<std::pair<SimTime, uint32_t>> order(events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        order[i] = {events[i].time, static_cast<uint32_t>(i)};
    }
    std::sort(order.begin(), order.end());
    std::vector<sRawEvent> sorted;
    sorted.reserve(events.size());
    for (const auto& [time, index] : order) {
        // Each index occurs once, so every event is moved exactly once and none is read after its
        // move.
        sorted.push_back(std::move(events[index]));
    }
    events = std::move(sorted);
    // A quote is made around the last trade before it (or the walk); an
    // option's around its value at the moment of the quote.
    int64_t last = prevRef;
    // Options without a known underlying are quoted like the other kinds.
    const bool priced = UnderlyingOf(s) != nullptr;
    for (auto& e : events) {
        if (e.kind == sRawEvent::Trade) {
            last = e.price;
        } else if (e.kind == sRawEvent::Quote && priced) {
            sOptionMark mark;
            // The result need not be tested: priced already means that the underlying was found.
            OptionMark(s, e.time, mark);
            // Spread evenly about the value: the middle of the quote stays
            // within a tick of it.
            e.price = mark.floor;
            // With a bid offset of 3, a drawn ask offset of 6 and marks 123 and 124 this gives 3 +
            // 0 + 1 = 4. The ask offset thus exceeds the bid's by 2 at most.
            e.askOffset = e.bidOffset + e.askOffset % 2 + static_cast<int>(mark.ceil - mark.floor);
            e.bidFloor = mark.intrinsic;
        } else if (e.kind == sRawEvent::Quote) {
            // Used when the minute has no trades: halfway from 1000 to 1010 the quote is made
            // around 1005. Otherwise the last trade counts, or the previous minute's price until
            // the first one.
            double f = static_cast<double>(e.time - start) / static_cast<double>(kMicrosPerMinute);
            int64_t walk = prevRef + std::llround(static_cast<double>(bar.ref - prevRef) * f);
            e.price = n > 0 ? last : walk;
        }
    }
    return events;
}

// Interpolates in a straight line between the walk's prices at the two ends of the minute,
// ignoring the trades in it. In the day's first minute the line starts at the previous close.
int64_t CMarketModel::ReferencePrice(const sSimSymbol& s, SimTime t)
{
    auto plan = DayPlan(s, DayOf(t));
    int m = MinuteOfDay(t);
    int64_t prev = m > 0 ? plan->minutes[static_cast<size_t>(m) - 1].ref : plan->prevClose;
    int64_t next = plan->minutes[static_cast<size_t>(m)].ref;
    double f = static_cast<double>(MicrosOfDay(t) % kMicrosPerMinute) / static_cast<double>(kMicrosPerMinute);
    return AtLeastOne(prev + std::llround(static_cast<double>(next - prev) * f));
}

sFundamentals CMarketModel::Fundamentals(const sSimSymbol& s, int64_t day)
{
    sFundamentals f;
    // The day is not part of the seed, so a symbol's random factors are the same every day, and
    // figures based on price follow its previous close.
    CSimRandom rng(SeedOf(seed_, SymbolKey(s), kSaltFund));
    const double scale = static_cast<double>(PriceScale(s));
    const double price = static_cast<double>(DailyClose(s, day - 1)) / scale;
    if (s.kind == eSecurityKind::Equity) {
        // Earnings are the price divided by 8 to 38, to the cent. At a price of 50 and a draw of
        // 0.5 this is 50 / 23 = 2.17, and the ratio below comes to 23.0.
        f.currentEps = std::round(price / (8.0 + 30.0 * rng.Uniform()) * 100.0) / 100.0;
        f.nextEps = std::round(f.currentEps * (0.9 + 0.3 * rng.Uniform()) * 100.0) / 100.0;
        f.pe = f.currentEps > 0 ? std::round(price / f.currentEps * 10.0) / 10.0 : 0;
        if (rng.Chance(0.6)) {
            f.dividendYield = std::round((0.5 + 4.0 * rng.Uniform()) * 100.0) / 100.0;
            // The yield is a percentage, so rounding price times yield and dividing by 100 gives a
            // rate in whole cents: 50 at 2.5 percent is 1.25 a year, and a quarter of it 0.31.
            f.dividendRate = std::round(price * f.dividendYield) / 100.0;
            f.dividendAmount = std::round(f.dividendRate / 4.0 * 100.0) / 100.0;
            int y = 0, m = 0, d = 0;
            CivilFromDays(day + 10 + rng.Range(0, 60), y, m, d);
            // Dates are packed as year, month and day digits: 5 March 2024 is 20240305.
            f.exDividendDate = y * 10000 + m * 100 + d;
            CivilFromDays(day + 25 + rng.Range(0, 60), y, m, d);
            f.payDate = y * 10000 + m * 100 + d;
        }
        f.sharesOutstanding = s.sharesOutstanding;
        // The 500 is close to the sum of a day's session weights, 499.5, and 300 shares match the
        // middle trade size of BuildPlan, three lots.
        f.averageVolume = std::llround(s.activity * rateScale_ * 500.0 * 300.0 * (0.8 + 0.4 * rng.Uniform()));
        f.shortInterest = std::llround(static_cast<double>(s.sharesOutstanding) * 0.03 * rng.Uniform());
        f.growthPercent = std::round(20.0 * rng.Uniform() * 100.0) / 100.0;
        f.beta = std::round((0.5 + 1.2 * rng.Uniform()) * 100.0) / 100.0;
        f.fiscalYearEnd = rng.Chance(0.7) ? 12 : static_cast<int>(rng.Range(1, 11));
        f.institutionPercent = std::round((20.0 + 70.0 * rng.Uniform()) * 100.0) / 100.0;
        // In millions with two decimals: 100 million shares at 50 give 5 billion, a fifth of that
        // is 1 billion, stored as 1000.
        f.currentAssets = std::round(price * static_cast<double>(s.sharesOutstanding) * 0.2 / 1e4) / 100.0;
        f.currentLiabilities = std::round(f.currentAssets * (0.4 + 0.5 * rng.Uniform()) * 100.0) / 100.0;
        f.longTermDebt = std::round(f.currentAssets * 1.5 * rng.Uniform() * 100.0) / 100.0;
        int y = 0, m = 0, d = 0;
        CivilFromDays(day - 30 - rng.Range(0, 60), y, m, d);
        f.balanceSheetDate = y * 10000 + m * 100 + d;
    }
    // Daily volatility scaled to a year of 252 trading days, in percent: 0.02 becomes 31.75.
    f.volatility = std::round(s.volatility * std::sqrt(252.0) * 10000.0) / 100.0;
    // 52-week and calendar-year extremes of the daily closes before the day.
    int y = 0, m = 0, d = 0;
    CivilFromDays(day, y, m, d);
    const int64_t yearStart = DaysFromCivil(y, 1, 1);
    f.yearEndClose = DailyClose(s, yearStart - 1);
    // A date of 0 marks an extreme not yet set, and the strict comparisons keep the earliest day
    // among equal closes. The same pass serves the calendar year, since 1 January is at most 365
    // days back, even on the last day of a leap year.
    for (int64_t k = day - 365; k < day; ++k) {
        int64_t c = DailyClose(s, k);
        if (f.high52Date == 0 || c > f.high52) {
            f.high52 = c;
            f.high52Date = DateNumber(k);
        }
        if (f.low52Date == 0 || c < f.low52) {
            f.low52 = c;
            f.low52Date = DateNumber(k);
        }
        if (k >= yearStart) {
            if (f.highYearDate == 0 || c > f.highYear) {
                f.highYear = c;
                f.highYearDate = DateNumber(k);
            }
            if (f.lowYearDate == 0 || c < f.lowYear) {
                f.lowYear = c;
                f.lowYearDate = DateNumber(k);
            }
        }
    }
    if (f.highYearDate == 0) { // first day of the year: the year so far is the previous close
        f.highYear = f.lowYear = f.yearEndClose;
        f.highYearDate = f.lowYearDate = DateNumber(yearStart - 1);
    }
    return f;
}

} // namespace tw::vsim
