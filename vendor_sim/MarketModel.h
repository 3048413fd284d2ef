// The deterministic simulated market. Everything comes from the seed:
//   - a daily close per symbol and day (a mean-reverting walk around the
//     symbol's base price, anchored on 2000-01-03; see DailyWalk.h); an
//     option's prices are instead its value at its underlying's (OptionModel.h);
//   - a day plan: 1440 one-minute bars bridging the previous close to the
//     day's close, with trade and quote counts per minute;
//   - the trades and quotes inside one minute (RealizeMinute), which add up
//     exactly to that minute's bar (open, high, low, close, volume, count).
// So history bars, daily bars and the live stream of a symbol agree, and any
// of them can be computed on its own. Prices are integers in units of
// 10^-precision of the symbol (PriceScale). The model keeps bounded caches
// behind a mutex, so servers on other threads may share one instance.
#pragma once

#include "vendor_sim/SimTime.h"
#include "vendor_sim/SymbolUniverse.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tw::vsim {

struct sMinuteBar {
    int64_t ref = 0;   // the walk's price at the end of the minute (moves even without trades)
    int64_t open = 0;  // trade prices; all 0 when trades == 0
    int64_t high = 0;
    int64_t low = 0;
    int64_t close = 0;
    int64_t volume = 0; // shares
    int trades = 0;
    int quotes = 0;
    int oddShares = 0; // shares one trade of the minute is short of a round lot
};

struct sDayPlan {
    int64_t day = 0;
    int64_t prevClose = 0;
    int64_t close = 0;
    std::vector<sMinuteBar> minutes; // 1440
};

struct sDailyBar {
    int date = 0; // YYYYMMDD
    int64_t open = 0, high = 0, low = 0, close = 0;
    int64_t volume = 0;
    int trades = 0;
};

// One event inside a minute, before it is applied to a symbol's state.
struct sRawEvent {
    enum eKind { Trade, Quote, Correction } kind = Trade;
    SimTime time = 0;
    int64_t price = 0;    // trade price, or the reference price of a quote
    uint32_t size = 0;    // trade size
    int center = 0;       // market center of the trade or quote
    int aggressor = 0;    // 0 unknown, 1 buyer, 2 seller
    std::string conditions; // trade conditions, upper-case hexadecimal codes
    int bidOffset = 0, askOffset = 0; // quote: ticks away from the reference
    int64_t bidFloor = -1; // option quote: no bid below this (its intrinsic value); -1 for others
    uint32_t bidSize = 0, askSize = 0;
    char correction = 0;  // 'X' cancel, 'I' late insert, 'C' correct
};

struct sFundamentals {
    double pe = 0, dividendYield = 0, dividendAmount = 0, dividendRate = 0;
    int payDate = 0, exDividendDate = 0; // YYYYMMDD
    int64_t averageVolume = 0, shortInterest = 0, sharesOutstanding = 0;
    double currentEps = 0, nextEps = 0, growthPercent = 0, volatility = 0, beta = 0;
    int fiscalYearEnd = 12;
    double institutionPercent = 0;
    double currentAssets = 0, currentLiabilities = 0, longTermDebt = 0; // millions
    int balanceSheetDate = 0;
    int64_t high52 = 0, low52 = 0, highYear = 0, lowYear = 0; // price units
    int high52Date = 0, low52Date = 0, highYearDate = 0, lowYearDate = 0;
    int64_t yearEndClose = 0;
};

// An option's model value at one moment, in the option's price units: the
// largest whole tick not above it, the smallest not below it, and the
// intrinsic value (never above floor).
struct sOptionMark {
    double value = 0; // per share, in currency
    int64_t floor = 0;
    int64_t ceil = 0;
    int64_t intrinsic = 0;
};

class CMarketModel {
public:
    // rateScale multiplies every symbol's trade and quote rate (1 = normal).
    CMarketModel(uint64_t seed, const CSymbolUniverse& universe, double rateScale = 1.0);
    CMarketModel(const CMarketModel&) = delete;
    CMarketModel& operator=(const CMarketModel&) = delete;

    uint64_t Seed() const { return seed_; }
    double RateScale() const { return rateScale_; }
    const CSymbolUniverse& Universe() const { return universe_; }

    static int64_t PriceScale(const sSimSymbol& s);
    // Relative activity of a minute of the day: 1 in the regular session
    // (09:30-16:00), less before and after it, a trickle at night.
    static double SessionWeight(int minute);
    static bool InRegularSession(SimTime t);
    // How a trade prints: 'E' outside the regular session, and inside it
    // 'C', or now and then 'O' (an other trade, off the regular tape).
    // Index values always print 'C'. Only the trade's own values decide, so
    // history and the live stream agree.
    static char TradeBasis(const sSimSymbol& s, const sRawEvent& e);

    int64_t DailyClose(const sSimSymbol& s, int64_t day);
    std::shared_ptr<const sDayPlan> DayPlan(const sSimSymbol& s, int64_t day);
    sDailyBar DailyBar(const sSimSymbol& s, int64_t day);
    // The events of one minute, in time order; their trades add up to the
    // minute's bar of the day plan.
    std::vector<sRawEvent> RealizeMinute(const sSimSymbol& s, const sDayPlan& plan, int minute);
    // Reference price at any moment (linear between minute ends).
    int64_t ReferencePrice(const sSimSymbol& s, SimTime t);
    sFundamentals Fundamentals(const sSimSymbol& s, int64_t day);
    // The underlying of an option whose root the universe holds (its price
    // then follows the underlying's); nullptr for anything else.
    const sSimSymbol* UnderlyingOf(const sSimSymbol& s) const;
    // An option's model value at t from the underlying's reference price;
    // false when it has no underlying.
    bool OptionMark(const sSimSymbol& option, SimTime t, sOptionMark& mark);
    // Market centers that quote the symbol (the listing market first).
    std::vector<int> QuotingCenters(const sSimSymbol& s) const;

private:
    std::shared_ptr<sDayPlan> BuildPlan(const sSimSymbol& s, int64_t day);
    int64_t OptionTicks(const sSimSymbol& option, const sSimSymbol& underlying, int64_t underlyingPrice, SimTime t) const;

    const uint64_t seed_;
    const CSymbolUniverse& universe_;
    const double rateScale_;
    std::mutex mutex_;
    std::map<size_t, std::vector<int64_t>> closes_; // symbol index -> closes from the anchor day
    std::map<std::pair<size_t, int64_t>, std::shared_ptr<sDayPlan>> plans_;
    std::map<std::pair<size_t, int64_t>, sDailyBar> dailyBars_;
};

} // namespace tw::vsim
