// Depth entries of a symbol record: one order entry per order or market-maker
// quote, one price-level entry per side and price.
//
// The record (sSymbolData) owns every entry. A price level refers to the
// orders at its price without owning them; the link is kept in both
// directions, so destroying either an order or a level removes it from the
// other side and no level ever holds a pointer to a destroyed order.
#pragma once

#include "twconnect_exe/core/TWField.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tw {

class CDepthQuoteInformation {
public:
    CDepthQuoteInformation() = default;
    virtual ~CDepthQuoteInformation() = default;
    CDepthQuoteInformation(const CDepthQuoteInformation&) = delete;
    CDepthQuoteInformation& operator=(const CDepthQuoteInformation&) = delete;

    // Side, precision, price and size hold values and the size is not 0.
    virtual bool IsComplete() const;
    virtual bool IsRemovable() const { return false; }
    // Any field changed on this line, or the entry is marked deleted.
    virtual bool HasChanges() const;
    // Resets every field and clears the deleted flag.
    virtual void ResetFields();
    // Clears the changed flag of every field.
    virtual void ClearChanges();

    TWFieldNoUpdateMaps<uint8_t> Side{2};
    TWFieldNoUpdateMaps<uint8_t> Precision{3};
    TWFieldNoUpdateMaps<double> Price{6};
    TWFieldNoUpdateMaps<uint32_t> Size{7};
    TWFieldNoUpdateMaps<CTWTimeSubsecond> Time{8};
    TWFieldNoUpdateMaps<CTWDate> Date{9};
    bool Deleted = false;
    bool New = true; // true during the vendor line that created the entry
};

class CDepthMBPriceQuoteInformation;

class CDepthMBOrderQuoteInformation : public CDepthQuoteInformation {
public:
    // key: the entry's key in the record's Orders map (the order id, or the
    // base-36 key of a market-maker quote).
    explicit CDepthMBOrderQuoteInformation(uint64_t key);
    ~CDepthMBOrderQuoteInformation() override;

    bool IsComplete() const override;
    bool IsRemovable() const override;
    bool HasChanges() const override;
    void ResetFields() override;
    void ClearChanges() override;
    // Complete and carries a market-maker id.
    bool IsMarketMakerQuote() const { return IsComplete() && MarketMakerId.HasValue(); }

    uint64_t GetKey() const { return m_key; }
    // The price levels whose order maps list this entry.
    const std::vector<CDepthMBPriceQuoteInformation*>& GetLevels() const { return m_levels; }

    TWFieldNoUpdateMaps<uint64_t> OrderId{0};
    TWFieldNoUpdateMaps<std::string> MarketMakerId{1};
    TWFieldNoUpdateMaps<uint64_t> Priority{4};

private:
    friend class CDepthMBPriceQuoteInformation;
    uint64_t m_key;
    std::vector<CDepthMBPriceQuoteInformation*> m_levels;
};

class CDepthMBPriceQuoteInformation : public CDepthQuoteInformation {
public:
    using OrderMap = std::map<uint64_t, CDepthMBOrderQuoteInformation*>;

    CDepthMBPriceQuoteInformation();
    ~CDepthMBPriceQuoteInformation() override; // empties the order map; orders survive

    bool IsRemovable() const override;
    bool HasChanges() const override;
    void ResetFields() override;
    void ClearChanges() override;

    // Lists the order under its key (keeps an existing entry for the key).
    void AttachOrder(CDepthMBOrderQuoteInformation* order);
    // Removes the entry at it from the map; returns the next position.
    OrderMap::iterator DetachOrder(OrderMap::iterator it);
    void DetachAll();
    const OrderMap& GetOrders() const { return m_orders; }
    OrderMap& GetOrders() { return m_orders; }

    TWFieldNoUpdateMaps<uint32_t> OrderCount{5};

private:
    friend class CDepthMBOrderQuoteInformation;
    OrderMap m_orders;
};

} // namespace tw
