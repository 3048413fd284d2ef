// CDepthBook: the market depth program's depth book of one symbol, kept in
// the shared level 2 record (CL2SymbolRec) of the framework's store. Each
// side lists its rows in six sorted orders (DepthSortOrder), so a pane shows
// any of its orders by walking an array, never by sorting while it paints.
//
// A book is a market maker book (Kind 1: one row per market maker, looked
// up in order 0) or a price-level book (any other kind: one row per price,
// looked up in order 1), the latter fed by price-level lines or by single
// orders that it sums per price (the orders live here, copies of them in
// their level's row). A removed row stays listed, sorted last and hidden,
// until the record's purge on the next time line destroys it; a cleared
// side's rows are destroyed at once.
//
// Every change keeps the arrays sorted by taking the row out of each array
// by bisection and putting it back at its place; the arrays insert and
// remove by position in logarithmic time, so one line costs a few
// logarithmic steps however many rows the book holds, wherever its row goes.
//
// The record, the description map and the poster are not owned and must
// outlive the book. UI thread only.
#pragma once

#include "client_framework/marketdata/L2DataStore.h"
#include "client_framework/marketdata/L2SymbolRec.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace tw::market_depth {

using marketdata::CDepthRecord;
using marketdata::CL2SymbolRec;
using marketdata::IPaintPoster;
using marketdata::sDepthOrder;

enum DepthSortOrder : int {
    kSortMarketMaker = 0, // market maker id ascending (market maker book's lookup)
    kSortPrice = 1,       // price ascending (price-level book's lookup)
    kSortPriceSizeUp = 2, // best price, then size ascending, newest first
    kSortPriceSizeDown = 3,
    kSortPriceTimeUp = 4, // best price, then oldest first
    kSortPriceTimeDown = 5,
};

// What one side of a book holds at most: rows (live and removed ones
// awaiting the purge) and orders. A line that would go past either is
// refused with a log line, so a line's work and a book's memory stay
// bounded whatever a feed sends.
inline constexpr std::int64_t kMaxSideRows = 10000;
inline constexpr std::int64_t kMaxSideOrders = 100000;

inline constexpr std::uint8_t kMarketMakerKind = 1;
// What a market maker kind book becomes when the port feeds it orders or
// levels instead of market maker quotes.
inline constexpr std::uint8_t kPriceLevelKind = 0;

// The order's id, or for id 0 its market maker id (at most 4 characters)
// packed first character highest.
std::uint64_t OrderKey(const sDepthOrder& order);
std::uint64_t PackMarketMaker(std::string_view id);
// Integer part of price x 10^8 + 0.5: prices closer than 10^-8 share a level.
// Only prices for which PriceKeyFits holds have a key of their own; the
// others are clamped to the key range's ends.
std::int64_t PriceKey(double price);
// The price is finite and its key fits in 64 bits (its magnitude is below
// about 9.2 x 10^10).
bool PriceKeyFits(double price);
// "%02d:%02d:%02d.%06d" of an HHMMSSffffff time; "00:00:00.000000" below 1.
std::string FormatDepthTime(std::int64_t time);
// later - earlier as "%02d:%02d:%02d" (microseconds ignored); "00:00:00"
// when negative.
std::string FormatElapsed(std::int64_t later, std::int64_t earlier);
// Whole OLE days as "%m/%d/%y"; empty for 0 or a day the calendar refuses.
std::string FormatDepthDate(std::uint32_t days);
// The same day as "%Y-%m-%d" (the orders at level pane).
std::string FormatOrderDate(std::uint32_t days);

using MarketMakerNames = std::map<std::string, std::string, std::less<>>;

class CDepthBook {
public:
    CDepthBook(CL2SymbolRec& record, const MarketMakerNames& names, IPaintPoster& poster, std::uint8_t kind,
               std::int64_t depth);
    ~CDepthBook();
    CDepthBook(const CDepthBook&) = delete;
    CDepthBook& operator=(const CDepthBook&) = delete;

    CL2SymbolRec& Record() const { return m_record; }
    bool IsMarketMakerBook() const { return Kind == kMarketMakerKind; }
    // True while neither side holds a market maker row.
    bool HasNoMarketMakerRows() const;
    // Turns a market maker kind book into a price-level book with the
    // depth asked at the watch.
    void BecomePriceLevelBook();
    // A new depth from the watch: 100 rows for a market maker book.
    void SetDepth(std::int64_t requested);

    // A level, a market maker quote or the removal of either. True when a
    // market maker row was made whose description is not known yet.
    bool UpdateDepthRecord(const CDepthRecord& row);
    // Adds or changes one order of a price-level book. True when a new
    // order without an order id brought an unknown market maker id. A
    // level's size, count and time follow its orders one change at a time,
    // never by summing them all again.
    bool UpdateOrder(const sDepthOrder& order);
    void DeleteOrder(const sDepthOrder& order);
    void SetMarketMakerName(char side, std::string_view id, std::string_view description);
    // Empties one side at once (rows, orders, levels), destroying its rows:
    // the cost is what the side holds. No paint notice.
    void ClearBids() { ClearSide('B'); }
    void ClearAsks() { ClearSide('A'); }

    // The smaller of Depth and the side's live rows; -1 for another side.
    std::int64_t GetRowCount(char side, int order) const;
    // The n-th live row of the side in that order, or null.
    const CDepthRecord* GetRow(char side, int order, std::int64_t n) const;
    // The live level row of an order-fed price.
    CDepthRecord* FindLevel(char side, double price) const;
    const std::map<std::uint64_t, std::unique_ptr<sDepthOrder>>& Orders(char side) const
    {
        return side == 'B' ? m_bidOrders : m_askOrders;
    }

    std::uint8_t Kind;
    std::int64_t Depth = 0;
    std::uint8_t PriceLevelWatch = 0;
    // The depth the watch asked for, whatever the kind made of it.
    std::int64_t RequestedDepth = 0;

private:
    using RowArray = CL2SymbolRec::RowArray;
    using OrderMap = std::map<std::uint64_t, std::unique_ptr<sDepthOrder>>;
    using LevelMap = std::map<std::int64_t, CDepthRecord*>;

    std::array<RowArray, CL2SymbolRec::kOrderCount>& Rows(char side) const;
    std::int64_t& RemovedCount(char side) const;
    // The arrays a row of this book lives in: 0, 2-5 or 1-5.
    int LookupOrder() const { return IsMarketMakerBook() ? kSortMarketMaker : kSortPrice; }
    CDepthRecord* FindLive(char side, int order, const CDepthRecord& probe) const;
    void Detach(CDepthRecord* row, char side, int from);
    void Attach(CDepthRecord* row, char side, int from);
    CDepthRecord* NewRow(const CDepthRecord& fields, char side);
    void RemoveLevel(CDepthRecord* level, char side);
    // False (logged, a flood in a few lines) when the side is full.
    bool HasRoomForRow(char side);
    bool HasRoomForOrder(char side);
    void Refused(std::string_view what);
    // Takes an order's copy out of its level, which is removed when empty.
    void TakeOrderOut(CDepthRecord& level, char side, std::uint64_t key);
    // A level's totals with one order copy put in or taken out.
    void AddToLevel(CDepthRecord& level, const sDepthOrder& copy);
    void TakeFromLevel(CDepthRecord& level, const sDepthOrder& copy);
    void SetLevelTime(CDepthRecord& level);
    void ClearSide(char side);
    void PostPaint() const;

    CL2SymbolRec& m_record;
    const MarketMakerNames& m_names;
    IPaintPoster& m_poster;
    OrderMap m_bidOrders;
    OrderMap m_askOrders;
    LevelMap m_bidLevels;
    LevelMap m_askLevels;
    // The times and dates of each order-fed level's orders, newest last: a
    // level shows its newest order's time.
    std::map<const CDepthRecord*, std::multiset<std::pair<std::int64_t, std::uint32_t>>> m_levelTimes;
    std::uint64_t m_refused = 0;
};

} // namespace tw::market_depth
