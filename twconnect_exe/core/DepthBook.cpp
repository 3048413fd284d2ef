/*
 * Keeps price levels in step with the orders that a depth line touched. AttachTouchedOrders runs
 * first: it links each touched order to the level at its current price and enters in TouchedLevels
 * the levels it may have left. RecomputeTouchedLevels then rebuilds those levels from their linked
 * orders and drops the links that no longer fit. Run the other way round, the totals would miss
 * the line's own changes.
 */
#include "twconnect_exe/core/DepthBook.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace tw {

namespace {

void Touch(sSymbolData& record, CDepthMBPriceQuoteInformation* level)
{
    const auto side = static_cast<signed char>(level->Side.GetValue());
    record.TouchedLevels.emplace(std::make_pair(side, level->Price.GetValue()), level);
}

} // namespace

CDepthMBPriceQuoteInformation* FindOrCreatePriceLevel(sSymbolData& record, char side, double price,
                                                      bool markTouched)
{
    PriceLevelList* list = record.LevelsOfSide(side);
    if (list == nullptr || price != price) { // NaN never names a level
        return nullptr;
    }
    auto it = list->find(price);
    if (it == list->end()) {
        // The limit stops new levels only; a price already in the list is still found when the
        // side is full.
        if (list->size() >= sSymbolData::kMaxLevelsPerSide) {
            return nullptr;
        }
        auto level = std::make_unique<CDepthMBPriceQuoteInformation>();
        level->Price.Set(price);
        level->Side.Set(static_cast<uint8_t>(side));
        it = list->emplace(price, std::move(level)).first;
    }
    CDepthMBPriceQuoteInformation* level = it->second.get();
    if (markTouched) {
        record.TouchedLevels.emplace(std::make_pair(static_cast<signed char>(side), price), level);
    }
    return level;
}

void AttachTouchedOrders(sSymbolData& record)
{
    if (record.LevelTwoMarkers.PriceLevelBookActive != 0) {
        return;
    }
    for (auto& [key, order] : record.TouchedOrders) {
        const char side = static_cast<char>(order->Side.GetValue());
        CDepthMBPriceQuoteInformation* level = nullptr;
        // An order without a side belongs to no level yet, so level stays null and just the levels
        // already listing it are touched below.
        if (order->Side.HasValue()) {
            level = FindOrCreatePriceLevel(record, side, order->Price.GetValue(), false);
        }
        if (level != nullptr) {
            if (!level->Precision.HasValue()) {
                level->Precision.Set(order->Precision.GetValue());
            }
            Touch(record, level);
            level->AttachOrder(order);
        }
        if (order->Side.HasValue() && order->Price.IsChanged()) {
            // For an order that moved from 10 to 11, level is the one at 11 and old the one at 10.
            // The order is not unlinked here: touching the level at 10 lets RecomputeLevel find
            // the price mismatch and drop it.
            CDepthMBPriceQuoteInformation* old =
                FindOrCreatePriceLevel(record, side, order->Price.GetPreviousValue(), false);
            if (old != nullptr && old != level) {
                Touch(record, old);
            }
        }
        // Any other level that still lists the order (it changed side, moved
        // twice on one line, or is being deleted) must be recomputed too, or
        // it would keep counting the order.
        for (CDepthMBPriceQuoteInformation* other : order->GetLevels()) {
            if (other != level) {
                Touch(record, other);
            }
        }
    }
}

void RecomputeTouchedLevels(sSymbolData& record)
{
    if (record.LevelTwoMarkers.PriceLevelBookActive != 0 || record.LevelTwoMarkers.MarketMaker != 0) {
        return;
    }
    for (auto& [sidePrice, level] : record.TouchedLevels) {
        RecomputeLevel(*level);
    }
}

void RecomputeLevel(CDepthMBPriceQuoteInformation& level)
{
    uint64_t sum = 0;
    uint32_t count = 0;
    CTWDateTime latest;
    auto& orders = level.GetOrders();
    for (auto it = orders.begin(); it != orders.end();) {
        CDepthMBOrderQuoteInformation* order = it->second;
        const CTWDateTime when(order->Date.GetValue(), order->Time.GetValue());
        // Takes when if latest is not yet valid or is earlier. This stands before the drop test,
        // so an order that is leaving still moves the level's date and time forward.
        if (!(latest.IsValid() && !(latest < when))) {
            latest = when;
        }
        if (order->Deleted || order->Price.GetValue() != level.Price.GetValue() ||
            order->Side.GetValue() != level.Side.GetValue()) {
            // DetachOrder erases the map entry and returns the next position; advancing the old
            // iterator would be invalid.
            it = level.DetachOrder(it);
        } else {
            sum += order->Size.GetValue();
            ++count;
            ++it;
        }
    }
    // The sum is kept in 64 bits and capped: 3,000,000,000 + 2,000,000,000 is stored as
    // 4,294,967,295 instead of wrapping to 705,032,704.
    const auto size = static_cast<uint32_t>(std::min<uint64_t>(sum, std::numeric_limits<uint32_t>::max()));
    level.Size.Set(size);
    level.OrderCount.Set(count);
    level.Date.Set(latest.Date);
    level.Time.Set(latest.Time);
    if (count == 0) {
        level.Deleted = true;
    }
}

} // namespace tw
