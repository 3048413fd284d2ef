/*
 * Tracks the state of depth entries and keeps the two-way links between orders and price levels.
 * An order lists its levels and a level maps its orders by key, and each change here updates both
 * ends. Field changes and deletion are flags on the entry; ClearChanges resets just the former, so
 * a deleted entry stays marked until ResetFields.
 */
#include "twconnect_exe/core/DepthQuoteInformation.h"

#include <algorithm>

namespace tw {

bool CDepthQuoteInformation::IsComplete() const
{
    return Side.HasValue() && Precision.HasValue() && Price.HasValue() && Size.HasValue() && Size.GetValue() != 0;
}

bool CDepthQuoteInformation::HasChanges() const
{
    return Side.IsChanged() || Precision.IsChanged() || Price.IsChanged() || Size.IsChanged() || Date.IsChanged() ||
           Time.IsChanged() || Deleted;
}

void CDepthQuoteInformation::ResetFields()
{
    Side.Reset();
    Precision.Reset();
    Price.Reset();
    Size.Reset();
    Time.Reset();
    Date.Reset();
    Deleted = false;
}

void CDepthQuoteInformation::ClearChanges()
{
    Side.SetChanged(false);
    Precision.SetChanged(false);
    Price.SetChanged(false);
    Size.SetChanged(false);
    Time.SetChanged(false);
    Date.SetChanged(false);
}

CDepthMBOrderQuoteInformation::CDepthMBOrderQuoteInformation(uint64_t key) : m_key(key)
{
    // During construction the virtual call runs this class's version, which resets the base fields
    // too.
    ResetFields();
    New = true;
}

CDepthMBOrderQuoteInformation::~CDepthMBOrderQuoteInformation()
{
    for (CDepthMBPriceQuoteInformation* level : m_levels) {
        // Erases straight from the level's map. DetachOrder would also edit m_levels, the very
        // list this loop is walking.
        level->m_orders.erase(m_key);
    }
}

bool CDepthMBOrderQuoteInformation::IsComplete() const
{
    return CDepthQuoteInformation::IsComplete() && (OrderId.HasValue() || MarketMakerId.HasValue());
}

bool CDepthMBOrderQuoteInformation::IsRemovable() const
{
    // An order created and deleted on the same line is not removable while New is set. Price
    // levels have no such condition.
    return Deleted && !New && Side.HasValue() && (OrderId.HasValue() || MarketMakerId.HasValue());
}

bool CDepthMBOrderQuoteInformation::HasChanges() const
{
    return CDepthQuoteInformation::HasChanges() || OrderId.IsChanged() || MarketMakerId.IsChanged() ||
           Priority.IsChanged();
}

void CDepthMBOrderQuoteInformation::ResetFields()
{
    CDepthQuoteInformation::ResetFields();
    OrderId.Reset();
    MarketMakerId.Reset();
    Priority.Reset();
}

void CDepthMBOrderQuoteInformation::ClearChanges()
{
    CDepthQuoteInformation::ClearChanges();
    OrderId.SetChanged(false);
    MarketMakerId.SetChanged(false);
    Priority.SetChanged(false);
}

CDepthMBPriceQuoteInformation::CDepthMBPriceQuoteInformation()
{
    ResetFields();
    New = true;
}

CDepthMBPriceQuoteInformation::~CDepthMBPriceQuoteInformation()
{
    // Without this, the orders would keep pointers to a destroyed level and their own destructors
    // would write through them.
    DetachAll();
}

bool CDepthMBPriceQuoteInformation::IsRemovable() const
{
    return Deleted && Side.HasValue() && Precision.HasValue() && Price.HasValue();
}

bool CDepthMBPriceQuoteInformation::HasChanges() const
{
    return CDepthQuoteInformation::HasChanges() || OrderCount.IsChanged();
}

void CDepthMBPriceQuoteInformation::ResetFields()
{
    CDepthQuoteInformation::ResetFields();
    OrderCount.Reset();
    // Resetting a level also cuts its links, so its orders must be attached again before a
    // recompute can count them.
    DetachAll();
}

void CDepthMBPriceQuoteInformation::ClearChanges()
{
    CDepthQuoteInformation::ClearChanges();
    OrderCount.SetChanged(false);
}

void CDepthMBPriceQuoteInformation::AttachOrder(CDepthMBOrderQuoteInformation* order)
{
    if (order == nullptr) {
        return;
    }
    // The back link is added only if the key was new, so attaching an order twice does not list
    // this level twice.
    if (m_orders.emplace(order->m_key, order).second) {
        order->m_levels.push_back(this);
    }
}

CDepthMBPriceQuoteInformation::OrderMap::iterator CDepthMBPriceQuoteInformation::DetachOrder(OrderMap::iterator it)
{
    // The order is reached through it, so its back link is removed first, while the iterator is
    // still valid.
    auto& levels = it->second->m_levels;
    levels.erase(std::remove(levels.begin(), levels.end(), this), levels.end());
    return m_orders.erase(it);
}

void CDepthMBPriceQuoteInformation::DetachAll()
{
    for (auto it = m_orders.begin(); it != m_orders.end();) {
        it = DetachOrder(it);
    }
}

} // namespace tw
