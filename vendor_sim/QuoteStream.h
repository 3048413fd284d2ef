// CQuoteStream: the level 1 life of one symbol from a given moment on. It
// starts with the symbol's state at that moment (day totals, last trades,
// quotes of every market center that quotes it), computed from the model
// without replaying the day, and then hands out the model's events one by
// one, applying each to the state. Two streams of the same model and symbol
// started at the same moment produce the same events. The stream refers to
// the model and the symbol, which must outlive it.
#pragma once

#include "vendor_sim/MarketModel.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

namespace tw::vsim {

struct sTradeRecord {
    SimTime time = 0;
    int64_t price = 0;
    uint32_t size = 0;
    int center = 0;
    std::string conditions;
    uint64_t tickId = 0;
};

struct sRegionalQuote {
    int center = 0;
    int64_t bid = 0, ask = 0;
    uint32_t bidSize = 0, askSize = 0;
    SimTime bidTime = 0, askTime = 0;
};

struct sLevel1State {
    int64_t day = 0;
    int64_t prevClose = 0;
    int64_t prevVolume = 0;
    bool hasLast = false;     // trade block 'C' (regular session)
    sTradeRecord last;
    bool hasExtended = false; // trade block 'E' (outside the regular session)
    sTradeRecord extended;
    bool hasQuote = false;
    int64_t bid = 0, ask = 0;
    uint32_t bidSize = 0, askSize = 0;
    int bidCenter = 0, askCenter = 0;
    SimTime bidTime = 0, askTime = 0;
    bool hasOpen = false;
    int64_t open = 0, high = 0, low = 0;
    int64_t volume = 0;
    int trades = 0;
    uint64_t tickId = 0;
    double priceVolume = 0; // sum of price * size of the day, for the VWAP
    int64_t openInterest = 0;
    std::vector<sRegionalQuote> regionals;
};

struct sQuoteChange {
    enum eKind { Trade, Quote, Correction } kind = Quote;
    SimTime time = 0;
    char block = 'C';          // trade: 'C' regular, 'E' extended hours, 'O' other trade
    int aggressor = 0;
    bool openSet = false, highChanged = false, lowChanged = false;
    bool bidChanged = false, askChanged = false;
    std::vector<size_t> touchedRegionals; // indexes into the state's regionals
    char correction = 0;       // 'X', 'I' or 'C'
    sTradeRecord original;     // the trade the correction is about
    sTradeRecord replacement;  // 'C': the corrected values
    bool dayStarted = false;   // the event is the first of a new day
};

class CQuoteStream {
public:
    CQuoteStream(CMarketModel& model, const sSimSymbol& symbol, SimTime start);
    CQuoteStream(const CQuoteStream&) = delete;
    CQuoteStream& operator=(const CQuoteStream&) = delete;

    static constexpr SimTime kNever = std::numeric_limits<SimTime>::max();

    // Time of the next event (kNever when the symbol has none in the next
    // three days, e.g. a rate of 0).
    SimTime PeekTime();
    // Applies the next event to the state and describes it; false when
    // there is none (see PeekTime).
    bool Next(sQuoteChange& change);

    // A trade from outside the model (a test's control command): applied as
    // a regular-session trade at the listing market, whatever the clock says.
    void InjectTrade(int64_t price, uint32_t size, SimTime t, sQuoteChange& change);

    const sLevel1State& State() const { return state_; }
    const sSimSymbol& Symbol() const { return symbol_; }

private:
    void StartDay(int64_t day, bool keepLast);
    bool Fill();
    void ApplyTrade(const sRawEvent& e, sQuoteChange& c, bool forceRegular = false);
    void ApplyQuote(const sRawEvent& e, sQuoteChange& c);
    bool ApplyCorrection(const sRawEvent& e, sQuoteChange& c);
    void QuoteCenter(size_t index, int64_t bid, int64_t ask, uint32_t bidSize, uint32_t askSize, SimTime t,
                     sQuoteChange& c);
    void Uncross(size_t keep, SimTime t, sQuoteChange& c);
    void UpdateBest(sQuoteChange& c);
    void Apply(const sRawEvent& e, sQuoteChange& c);

    CMarketModel& model_;
    const sSimSymbol& symbol_;
    sLevel1State state_;
    std::shared_ptr<const sDayPlan> plan_;
    int nextMinute_ = 0;                // next minute of plan_ to realize
    std::deque<sRawEvent> queue_;       // realized events not handed out yet
    std::deque<sTradeRecord> recent_;   // last trades, for corrections
    bool dayStarted_ = false;
};

} // namespace tw::vsim
