/*
 * Manages the lifetime of a depth book's rows. m_rows owns each row under its own address, while
 * the twelve order arrays hold bare pointers to the same rows. AdoptRow brings a row in;
 * PurgeRemovedRecords and DropSide first take its pointers out of the arrays and then erase it
 * from m_rows, because a pointer left behind would dangle.
 */
#include "client_framework/marketdata/L2SymbolRec.h"

#include <cstring>
#include <set>

namespace tw::marketdata {

CDepthRecord& CDepthRecord::operator=(const CDepthRecord& other)
{
    if (this == &other) {
        return *this;
    }
    Side = other.Side;
    Size = other.Size;
    Time = other.Time;
    Date = other.Date;
    Price = other.Price;
    PriceChange = other.PriceChange;
    OrderCount = other.OrderCount;
    std::memcpy(MarketMaker, other.MarketMaker, sizeof MarketMaker);
    std::memcpy(Description, other.Description, sizeof Description);
    Removed = other.Removed;
    Precision = other.Precision;
    Orders.clear();
    for (const auto& [key, order] : other.Orders) {
        // Each order is copied into a new object, so two rows never share one; a null entry stays
        // null.
        Orders.emplace(key, order ? std::make_unique<sDepthOrder>(*order) : nullptr);
    }
    return *this;
}

CL2SymbolRec::CL2SymbolRec(std::string symbol) : CSymbolRec(kLevel2Kind, std::move(symbol)) {}

CL2SymbolRec::~CL2SymbolRec() = default;

CDepthRecord* CL2SymbolRec::AdoptRow(std::unique_ptr<CDepthRecord> row)
{
    CDepthRecord* raw = row.get();
    if (raw != nullptr) {
        // The key is the address read before the move, since row is empty afterwards.
        m_rows.emplace(raw, std::move(row));
    }
    return raw;
}

void CL2SymbolRec::PurgeRemovedRecords()
{
    std::set<CDepthRecord*> taken;
    for (int order = 0; order < kOrderCount; ++order) {
        for (RowArray* rows : {&BidRows[static_cast<size_t>(order)], &AskRows[static_cast<size_t>(order)]}) {
            // Only the tail is taken: with flags 0,1,0,1,1 the last two rows go and the second
            // stays listed.
            while (!rows->empty() && rows->back() != nullptr && rows->back()->Removed != 0) {
                taken.insert(rows->back());
                rows->pop_back();
            }
        }
    }
    // Read before the counts are reset: a flagged row left over from an earlier purge must still
    // be counted when nothing was popped now.
    const bool flaggedBefore = BidRemoved != 0 || AskRemoved != 0;
    BidRemoved = 0;
    AskRemoved = 0;
    if (taken.empty() && !flaggedBefore) {
        return; // a book without removals costs nothing more
    }
    // A flagged row may still sit further in an array that was not sorted
    // again; it must outlive every listing. One walk finds those and counts
    // the flagged rows each side still lists.
    std::set<const CDepthRecord*> stillListed[2];
    for (int side = 0; side < 2; ++side) {
        for (const RowArray& rows : side == 0 ? BidRows : AskRows) {
            for (const CDepthRecord* row : rows.Rows()) {
                if (row != nullptr && row->Removed != 0) {
                    stillListed[side].insert(row);
                }
            }
        }
    }
    // Sets give the number of rows, not of listings: one flagged row found in three bid arrays
    // counts once.
    BidRemoved = static_cast<std::int64_t>(stillListed[0].size());
    AskRemoved = static_cast<std::int64_t>(stillListed[1].size());
    for (CDepthRecord* row : taken) {
        if (stillListed[0].count(row) == 0 && stillListed[1].count(row) == 0) {
            m_rows.erase(row);
        }
    }
}

void CL2SymbolRec::DropSide(char side)
{
    if (side != 'B' && side != 'A') {
        return;
    }
    auto& arrays = side == 'B' ? BidRows : AskRows;
    // Gathered before the arrays are cleared, which would lose the list; the set reduces a row's
    // several listings to one erase.
    std::set<const CDepthRecord*> listed;
    for (const RowArray& rows : arrays) {
        for (const CDepthRecord* row : rows.Rows()) {
            listed.insert(row);
        }
    }
    for (RowArray& rows : arrays) {
        rows.clear();
    }
    (side == 'B' ? BidRemoved : AskRemoved) = 0;
    // A row is listed on one side only, so what the other side lists stays.
    for (const CDepthRecord* row : listed) {
        m_rows.erase(row);
    }
}

} // namespace tw::marketdata
