// The level 2 record of one symbol: its depth book. Each side (bid, ask)
// lists its rows in six orders, one array per order; a row sits in several
// arrays of its side and is owned by the record, which destroys it once.
// A row the feed removes is only flagged: every order sorts flagged rows
// last, the displays leave them out by the per-side count, and the purge on
// the next time line destroys them.
//
// The market depth program fills and sorts the book; the watchlist only
// runs the purge (on a store that holds no books). UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client_framework/marketdata/L1DataStore.h"
#include "client_framework/marketdata/RowSequence.h"

namespace tw::marketdata {

// One order behind a price level of an order-fed book.
struct sDepthOrder {
    std::uint64_t OrderId = 0;
    char Side = 'B';
    double Price = 0.0;
    std::int32_t Size = 0;
    std::int64_t Priority = 0;
    std::int64_t Time = 0; // HHMMSSffffff
    std::uint32_t Date = 0;
    char MarketMaker[5] = {};
    std::uint8_t Precision = 4;
};

// One row of a book. It owns the copies of the orders at its level.
class CDepthRecord {
public:
    CDepthRecord() = default;
    CDepthRecord(const CDepthRecord& other) { *this = other; }
    CDepthRecord& operator=(const CDepthRecord& other);
    // The order copies go with the row.
    ~CDepthRecord() = default;

    char Side = 'B';
    // A level's size is the sum of its orders' sizes: 64 bits, so no
    // number of orders can overflow it.
    std::int64_t Size = 0;
    std::int64_t Time = 0;
    std::uint32_t Date = 0;
    double Price = 0.0;
    double PriceChange = 0.0;
    std::int32_t OrderCount = 0;
    char MarketMaker[5] = {};
    char Description[80] = {};
    std::uint8_t Removed = 0;
    std::uint8_t Precision = 4;
    std::map<std::uint64_t, std::unique_ptr<sDepthOrder>> Orders;
};

class CL2SymbolRec : public CSymbolRec {
public:
    static constexpr int kOrderCount = 6;
    static constexpr int kLevel2Kind = 2;
    // Positions, insertion and removal anywhere in O(log n).
    using RowArray = CRowSequence;

    explicit CL2SymbolRec(std::string symbol);
    ~CL2SymbolRec() override;

    // Hands a row to the record, which owns it from now on; the caller then
    // lists it in the arrays of its side.
    CDepthRecord* AdoptRow(std::unique_ptr<CDepthRecord> row);
    std::array<RowArray, kOrderCount> BidRows;
    std::array<RowArray, kOrderCount> AskRows;
    std::int64_t BidRemoved = 0;
    std::int64_t AskRemoved = 0;

    // Takes the flagged rows off the ends of all twelve arrays and destroys
    // each once, unless an array still lists it further in (an array not
    // yet sorted again): such a row stays until a later purge. Afterwards
    // each side's count is the number of its flagged rows still listed.
    void PurgeRemovedRecords();
    // Empties one side ('B' or 'A') at once: its six arrays are cleared and
    // every row they listed is destroyed, flagged or not. Costs what the side
    // holds, so clearing a side again and again never piles rows up.
    void DropSide(char side);
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }

private:
    std::map<const CDepthRecord*, std::unique_ptr<CDepthRecord>> m_rows;
};

} // namespace tw::marketdata
