// CDepthStream: the level 2 book of one symbol from a given moment on, in
// the form the symbol's book kind gives it (orders, price levels or
// market-maker quotes). The book starts around the model's reference price
// at that moment and then changes event by event, following the reference
// price so that it never crosses. Everything is drawn from the model's seed,
// the symbol and the start minute, so equal starts give equal books and
// events. The model and the symbol must outlive the stream.
#pragma once

#include "vendor_sim/MarketModel.h"
#include "vendor_sim/SimRandom.h"

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace tw::vsim {

struct sDepthOrder {
    uint64_t id = 0;
    char side = 'B';
    int64_t price = 0;
    uint32_t size = 0;
    SimTime time = 0;
    uint64_t priority = 0;
};

struct sDepthLevel {
    char side = 'B';
    int64_t price = 0;
    uint32_t size = 0;
    uint32_t count = 0;
    SimTime time = 0;
};

struct sMakerQuote {
    std::string id;
    int64_t bid = 0, ask = 0;
    uint32_t bidSize = 0, askSize = 0;
    SimTime bidTime = 0, askTime = 0;
};

// One line's worth of book change. letter is the vendor line letter:
// '6' order summary, '3' add, '4' change, '5' delete, '7' price level
// summary, 'Z' market-maker summary, '2' market-maker change.
struct sDepthChange {
    enum eWhat { Order, Level, Maker, BookComplete } what = Order;
    char letter = '6';
    sDepthOrder order;
    sDepthLevel level;
    sMakerQuote maker;
};

class CDepthStream {
public:
    CDepthStream(CMarketModel& model, const sSimSymbol& symbol, SimTime start);

    static constexpr SimTime kNever = std::numeric_limits<SimTime>::max();

    // The whole book as summary lines, ending with the book-complete marker
    // where the book kind has one.
    std::vector<sDepthChange> Snapshot() const;
    SimTime PeekTime() const { return nextTime_; }
    // Applies the next event; appends the lines it makes (may be several:
    // a move of the reference price also removes entries it crossed).
    bool Next(std::vector<sDepthChange>& out);

    eBookKind Kind() const { return symbol_.book; }
    size_t EntryCount() const;

private:
    double MeanGap(SimTime t) const;
    void AddEntry(char side, int64_t price, SimTime t, std::vector<sDepthChange>& out);
    void RemoveOrder(uint64_t id, SimTime t, std::vector<sDepthChange>& out);
    void RemoveLevel(char side, int64_t price, SimTime t, std::vector<sDepthChange>& out);
    size_t SideCount(char side) const;

    CMarketModel& model_;
    const sSimSymbol& symbol_;
    CSimRandom rng_;
    SimTime nextTime_ = kNever;
    uint64_t nextOrderId_ = 0;
    uint64_t nextPriority_ = 1;
    std::map<uint64_t, sDepthOrder> orders_;
    std::map<std::pair<char, int64_t>, sDepthLevel> levels_;
    std::vector<sMakerQuote> makers_;
};

} // namespace tw::vsim
