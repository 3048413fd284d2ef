/*
 * Holds what one symbol's lines have built up: numbered field blocks, a compact table of regional
 * quotes, and depth orders with their price levels. The first part of each kind to be constructed
 * records where its fields lie. A line leaves marks in the field sets and touched maps, and
 * EndVendorLine clears them after the observers have seen it. Regionals left empty and orders or
 * levels marked deleted go at that point, so they can still be read while the line is processed.
 */
#include "twconnect_exe/core/SymbolData.h"

#include <atomic>
#include <bit>
#include <cassert>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace tw {

namespace {

// Minus one stands for an id without a field, since 0 is a usable offset: that of a field at the
// very start of its part.
constexpr CFieldSet::Layout EmptyLayout()
{
    CFieldSet::Layout layout{};
    layout.fill(-1);
    return layout;
}

// Enters the fields' offsets from the start of part under their ids.
void Register(const void* part, CFieldSet::Layout& layout, std::initializer_list<const CBaseField*> fields)
{
    for (const CBaseField* f : fields) {
        const auto id = static_cast<size_t>(f->GetId());
        // A negative id becomes a huge size_t and fails the range test too; with asserts off, an
        // id out of range is simply not entered.
        assert(id < layout.size() && layout[id] < 0); // the part's sets rely on one field per id
        if (id < layout.size()) {
            layout[id] = static_cast<int32_t>(reinterpret_cast<const char*>(f) - static_cast<const char*>(part));
        }
    }
}

// Resets every field listed in a part's ValueFields. Reset removes the field
// from that very set, so the walk takes a copy first.
void ResetValueFields(CFieldSet& values)
{
    std::vector<CBaseField*> fields;
    fields.reserve(values.size());
    for (auto [id, field] : values) {
        fields.push_back(field);
    }
    for (CBaseField* field : fields) {
        field->Reset();
    }
}

// The flags of every field the line updated go off, and the per-line sets
// are emptied. A part's fields keep their flags in the part's sets (see
// CBaseField): clearing the changed flags of the updated fields is one step
// on two words.
void EndLineOf(CFieldSet& updated, CFieldSet& changed)
{
    assert(!updated.KeepsPointers() && !changed.KeepsPointers());
    // Has to come before updated is cleared, as its bits choose which changed flags go off.
    changed.ClearFlags(updated.Bits());
    updated.clear();
    changed.clear();
}

} // namespace

void sSymbolKeyData::Reset()
{
    Symbol.clear();
    ExchangeId = 0;
    ListedMarket = 0;
    SecurityType = 0;
}

sTradeInformation::sTradeInformation(int32_t b, CFieldSet* v, CFieldSet* u, CFieldSet* c)
    : Price(b, v, u, c), Size(b + 1, v, u, c), Time(b + 2, v, u, c), Date(b + 3, v, u, c),
      MarketCenter(b + 4, v, u, c), TickId(b + 5, v, u, c)
{
}

std::array<CBaseField*, 6> sTradeInformation::Fields()
{
    return {&Price, &Size, &Time, &Date, &MarketCenter, &TickId};
}

// Skips id b + 3, which a trade block uses for its date and a regional quote for its number, so
// MarketCenter is at b + 4 in all three.
sQuoteInformation::sQuoteInformation(int32_t b, CFieldSet* v, CFieldSet* u, CFieldSet* c)
    : Price(b, v, u, c), Size(b + 1, v, u, c), Time(b + 2, v, u, c), MarketCenter(b + 4, v, u, c)
{
}

sSettlementInformation::sSettlementInformation(CFieldSet* v, CFieldSet* u, CFieldSet* c)
    : Price(45, v, u, c), Time(46, v, u, c), Date(47, v, u, c)
{
}

sRegionalQuoteInformation::sRegionalQuoteInformation(int32_t b)
    : Price(b), Size(b + 1), Time(b + 2), Number(b + 3), MarketCenter(b + 4), Code(b + 5)
{
}

void sRegionalQuoteInformation::Reset()
{
    Price.Reset();
    Size.Reset();
    Time.Reset();
    Number.Reset();
    MarketCenter.Reset();
    Code.Reset();
}

void sRegionalInformation::Reset()
{
    Bid.Reset();
    Ask.Reset();
    Volume.Set(0);
}

// Only prices and sizes count: an entry left with just a time, a code or a volume gives false, and
// DropEmptiedRegionals deletes it if the line touched it.
bool sRegionalInformation::HasValue() const
{
    return Bid.Price.HasValue() || Bid.Size.HasValue() || Ask.Price.HasValue() || Ask.Size.HasValue();
}

// Counts the present centers below this one, which is the entry's index because m_entries stays
// sorted by center. With 5, 66 and 70 present, Rank(70) adds 1 for word 0, masks word 1 with 63
// (bits 0 to 5), finds 66 there and returns 2. For an absent center the result is its insertion
// place.
size_t CRegionalTable::Rank(uint8_t center) const
{
    const size_t word = center / 64;
    size_t rank = 0;
    for (size_t w = 0; w < word; ++w) {
        rank += static_cast<size_t>(std::popcount(m_present[w]));
    }
    const uint64_t below = (uint64_t{1} << (center % 64)) - 1;
    return rank + static_cast<size_t>(std::popcount(m_present[word] & below));
}

// Creates a missing entry as a null pointer for the caller to fill. Inserting shifts the later
// slots, so do not hold a returned reference across another insertion or erase; the regional
// objects themselves do not move.
std::unique_ptr<sRegionalInformation>& CRegionalTable::operator[](uint8_t center)
{
    const size_t slot = Rank(center);
    if (!Has(center)) {
        m_entries.emplace(m_entries.begin() + static_cast<std::ptrdiff_t>(slot), center, nullptr);
        m_present[center / 64] |= uint64_t{1} << (center % 64);
    }
    return m_entries[slot].second;
}

const std::unique_ptr<sRegionalInformation>& CRegionalTable::at(uint8_t center) const
{
    if (!Has(center)) {
        throw std::out_of_range("no regional entry for this market center");
    }
    return m_entries[Rank(center)].second;
}

// Frees the regional object too, so pointers to it, such as those in TouchedRegionals, dangle from
// then on.
size_t CRegionalTable::erase(uint8_t center)
{
    if (!Has(center)) {
        return 0;
    }
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(Rank(center)));
    m_present[center / 64] &= ~(uint64_t{1} << (center % 64));
    return 1;
}

void CTradeCorrectionData::Reset()
{
    Price.Reset();
    Size.Reset();
    Date.Reset();
    Time.Reset();
    MarketCenter.Reset();
    TickId.Reset();
    TradeConditions.Reset();
    Precision.Reset();
    TypeLetter.Reset();
}

// The table is constant-initialized, before any constructor runs, so a part that is itself a
// global cannot record its offsets and have them overwritten with -1 afterwards.
CFieldSet::Layout sSymbolMarketData::s_layout = EmptyLayout();

sSymbolMarketData::sSymbolMarketData()
{
    // Every part has the same layout: the first one records it.
    static const bool laidOut = [this] {
        LayOut();
        return true;
    }();
    (void)laidOut;
}

// Runs in the constructor body, when the members exist and know their ids. A field added to this
// part must be listed here too, or its id keeps -1 in the table.
void sSymbolMarketData::LayOut()
{
    for (sTradeInformation* t : {&LastTrade, &TradeE, &TradeO, &ExtendedTrade, &MostRecentTrade}) {
        Register(this, s_layout, {&t->Price, &t->Size, &t->Time, &t->Date, &t->MarketCenter, &t->TickId});
    }
    for (sQuoteInformation* q : {&Ask, &Bid}) {
        Register(this, s_layout, {&q->Price, &q->Size, &q->Time, &q->MarketCenter});
    }
    Register(this, s_layout, {&BidNumber, &BidCode, &AskNumber, &AskCode});
    Register(this, s_layout, {&Settlement.Price, &Settlement.Time, &Settlement.Date, &SummaryMessageId, &MessageId, &Symbol,
                      &DecimalPrecision, &ExchangeId, &TickId, &FractionDisplayCode, &TradeKind, &Delay,
                      &SevenDayYield, &OpenInterest, &Change, &Open, &High, &Low, &Close, &TotalVolume,
                      &PreviousDayVolume, &Vendor64, &MarketOpen, &RestrictedCode, &Vendor67, &Vendor68,
                      &Reserved69, &Vendor70, &OpenRange1, &CloseRange1, &OpenRange2, &CloseRange2,
                      &NumberOfTrades, &Reserved76, &Reserved77, &Reserved78, &Vwap, &Reserved80,
                      &FinancialStatus, &TradeConditions, &TradeDayCode, &TradeAggressor, &PercentChange, &Range,
                      &ExtendedTradingChange, &ExtendedTradingDifference, &PercentOffAverageVolume, &BidChange,
                      &AskChange, &ChangeFromOpen, &MarketCapitalization, &DaysToExpiration, &AvailableRegions,
                      &Spread, &Volatility, &MessageContents, &Tick, &PriceEarningsRatio, &NetAssetValue,
                      &AverageMaturity, &Strike, &StrikeDecimals, &ExpirationDate, &SharesOutstanding});
}

sSymbolMarketData::~sSymbolMarketData() = default;

void sSymbolMarketData::Reset()
{
    Regionals.clear();
    TouchedRegionals.clear();
    ResetValueFields(ValueFields);
}

void sSymbolMarketData::EndLine()
{
    EndLineOf(UpdatedFields, ChangedFields);
}

CFieldSet::Layout sSymbolFundamentalData::s_layout = EmptyLayout();

sSymbolFundamentalData::sSymbolFundamentalData()
{
    static const bool laidOut = [this] {
        LayOut();
        return true;
    }();
    (void)laidOut;
}

void sSymbolFundamentalData::LayOut()
{
    Register(this, s_layout, {&MessageId, &Symbol, &ExchangeId, &SecurityType, &ListedMarket, &Precision, &FormatCode,
                      &AverageVolume, &DividendYield, &DividendAmount, &DividendRate, &PE, &PayDate,
                      &ExDividendDate, &CurrentYearEps, &NextYearEps, &Sic, &FiveYearGrowth, &FiscalYearEnd,
                      &HistoricalVolatility, &CompanyName, &MaturityDate, &OptionRoots1, &CouponRate,
                      &PercentHeldByInstitutions, &YearEndClose, &YearEndCloseDecimals, &Beta, &Leaps,
                      &OptionRoots2, &CurrentAssets, &CurrentLiabilities, &BalanceSheetDate, &LongTermDebt,
                      &CommonSharesOutstanding, &High52Week, &High52WeekDate, &Low52Week, &Low52WeekDate,
                      &CalendarYearHigh, &CalendarYearHighDate, &CalendarYearLow, &CalendarYearLowDate,
                      &ExpirationDate, &SplitFactor1Value, &SplitFactor1Date, &SplitFactor2Value,
                      &SplitFactor2Date, &StrikePrice, &StrikeDecimals, &ExchangeRoot, &SubtypeMarketCap,
                      &Vendor54, &Naics, &ShortInterest, &SecuritySubType, &RootOptionSymbol, &SplitFactor1,
                      &SplitFactor2, &OptionPremiumMultiplier, &OptionMultipleDeliverable, &Reserved61,
                      &Reserved62, &Reserved63, &Reserved64, &Reserved65, &Reserved66, &MarketCenter,
                      &SessionOpenTime, &SessionCloseTime, &BaseCurrency, &ContractSize, &ContractMonths,
                      &MinimumTickSize, &FirstDeliveryDate, &Figi});
}

sSymbolFundamentalData::~sSymbolFundamentalData() = default;

void sSymbolFundamentalData::Reset()
{
    ResetValueFields(ValueFields);
}

void sSymbolFundamentalData::EndLine()
{
    EndLineOf(UpdatedFields, ChangedFields);
}

sSymbolData::~sSymbolData()
{
    // Touched maps refer into the owned containers: drop them first.
    TouchedOrders.clear();
    TouchedLevels.clear();
    // Orders go while the levels still exist, because an order that is erased gets detached from
    // the levels listing it.
    Orders.clear();
    BidLevels.clear();
    AskLevels.clear();
}

void sSymbolData::Reset()
{
    KeyData.Reset();
    MarketData.Reset();
    FundamentalData.Reset();
    Correction.Reset();
    RemovedTrade.Reset();
    LevelTwoMarkers = sLevelTwoMarkers{};
    SummaryPending = false;
    // Each reset takes a fresh number, starting at 1, from a counter shared by all records, so a
    // remembered Serial shows whether the record was reset since. Relaxed order suffices for
    // uniqueness.
    static std::atomic<uint64_t> lastSerial{0};
    Serial = lastSerial.fetch_add(1, std::memory_order_relaxed) + 1;
}

void sSymbolData::EndVendorLine()
{
    MarketData.EndLine();
    FundamentalData.EndLine();
    if (!MarketData.TouchedRegionals.empty()) {
        DropEmptiedRegionals();
    }
    // A level 1 line touches no order and no level: the depth maps are
    // walked and cleared only when there is something in them.
    if (!TouchedOrders.empty() || !TouchedLevels.empty()) {
        EndDepthLine();
    }
    // Both markers describe a single line, so observers must read them before the line ends.
    LevelTwoMarkers.Snapshot = 0;
    LevelTwoMarkers.ClearCode = 255;
}

void sSymbolData::DropEmptiedRegionals()
{
    auto& regionals = MarketData.Regionals;
    for (auto& [center, entry] : MarketData.TouchedRegionals) {
        if (!entry->HasValue()) {
            regionals.erase(center);
            MarketData.RegionalsChanged = true;
        }
    }
    MarketData.TouchedRegionals.clear();
}

void sSymbolData::EndDepthLine()
{
    // Orders are finished before levels, because erasing an order reaches into its levels, which
    // must not be freed yet. The order pointer is invalid after the erase, hence ClearChanges only
    // in the other branch.
    for (auto& [key, order] : TouchedOrders) {
        order->New = false;
        if (order->Deleted) {
            Orders.erase(key); // detaches it from every level that lists it
        } else {
            order->ClearChanges();
        }
    }
    TouchedOrders.clear();

    for (auto& [sidePrice, level] : TouchedLevels) {
        level->New = false;
        if (level->Deleted) {
            if (PriceLevelList* list = LevelsOfSide(static_cast<char>(sidePrice.first))) {
                auto it = list->find(sidePrice.second);
                // The object is compared as well as the price: if the list now holds another level
                // at this price, that one stays.
                if (it != list->end() && it->second.get() == level) {
                    list->erase(it);
                }
            }
        } else {
            level->ClearChanges();
        }
    }
    TouchedLevels.clear();
}

PriceLevelList* sSymbolData::LevelsOfSide(char side)
{
    if (side == 'B') {
        return &BidLevels;
    }
    if (side == 'A') {
        return &AskLevels;
    }
    return nullptr;
}

// Position n counts from 1. Both lists have the same type and so the same price order; bids are
// counted from the front and asks from the back, starting at opposite ends of it. With three asks,
// n = 1 gives the last element, n = 3 the first and n = 4 null.
CDepthMBPriceQuoteInformation* sSymbolData::GetDepthLevel(char side, uint64_t n) const
{
    if (n == 0) {
        return nullptr;
    }
    if (side == 'B') {
        if (n > BidLevels.size()) {
            return nullptr;
        }
        return std::next(BidLevels.begin(), static_cast<std::ptrdiff_t>(n - 1))->second.get();
    }
    if (side == 'A') {
        if (n > AskLevels.size()) {
            return nullptr;
        }
        return std::next(AskLevels.rbegin(), static_cast<std::ptrdiff_t>(n - 1))->second.get();
    }
    return nullptr;
}

// Looks for the price among the first limit levels, counted as in GetDepthLevel. With levels
// walked as 101, 100, 99: price 100 and limit 5 give position 2; price 98 and limit 2 give 3,
// which is limit + 1, as a further level exists; price 98 and limit 5 reach the end and give 3,
// the number walked. An empty list or unknown side gives 0 unless limit is 0.
uint64_t sSymbolData::FindDepthPrice(char side, double price, uint64_t limit) const
{
    auto walk = [&](auto first, auto last) -> uint64_t {
        uint64_t position = 1;
        uint64_t walked = 0;
        for (auto it = first; it != last; ++it, ++position) {
            if (walked >= limit) {
                return limit + 1;
            }
            if (!it->second) {
                return 0;
            }
            // Exact comparison without tolerance: a price that differs by a rounding error counts
            // as absent.
            if (it->second->Price.GetValue() == price) {
                return position;
            }
            ++walked;
        }
        return walked;
    };
    if (limit == 0) {
        return 1;
    }
    if (side == 'B') {
        return walk(BidLevels.begin(), BidLevels.end());
    }
    if (side == 'A') {
        return walk(AskLevels.rbegin(), AskLevels.rend());
    }
    return 0;
}

} // namespace tw
