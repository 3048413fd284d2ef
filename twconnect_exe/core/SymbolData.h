// sSymbolData: everything known about one symbol on one vendor quote link.
//
// The record owns its parts, its regional entries, its order entries and its
// price levels; the touched maps and the field sets only refer. Every TWField
// of the market part enters the market part's three field sets, every TWField
// of the fundamental part the fundamental part's own sets. Field ids are those
// the level 1 field tables and the client classes use.
//
// Lifecycle: the symbol map creates a record, calls Reset and stores the
// symbol. A vendor line's decoder sets fields; the link then calls
// ComputeDerivedFields (letter), hands the record to its observers, and
// finally EndVendorLine, which empties the per-line sets, drops emptied
// regional entries and destroys depth entries marked deleted. Between two
// lines every per-line set and touched map is empty.
//
// UI thread only; no locks. Records are neither copyable nor movable because
// their fields point into their own sets.
#pragma once

#include "twconnect_exe/core/DepthQuoteInformation.h"
#include "twconnect_exe/core/PrefetchLines.h"
#include "twconnect_exe/core/TWField.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tw {

// The field of a part with that id through the part's layout, or nullptr.
template <typename Part>
CBaseField* FieldAt(const Part* part, const CFieldSet::Layout& layout, int id)
{
    if (static_cast<unsigned>(id) >= static_cast<unsigned>(Part::kFieldCount)) {
        return nullptr;
    }
    const int32_t offset = layout[static_cast<size_t>(id)];
    if (offset < 0) {
        return nullptr;
    }
    return reinterpret_cast<CBaseField*>(reinterpret_cast<char*>(const_cast<Part*>(part)) + offset);
}

struct sSymbolKeyData {
    virtual ~sSymbolKeyData() = default;
    void Reset();

    std::string Symbol;
    uint8_t ExchangeId = 0;   // from the header of the vendor's lines
    uint8_t ListedMarket = 0; // first code byte of the fundamental line
    uint8_t SecurityType = 0; // second code byte of the fundamental line
};

// A trade block: price b, size b+1, time b+2, date (YYYYMMDD) b+3, market center b+4, TickID b+5.
struct sTradeInformation {
    sTradeInformation(int32_t base, CFieldSet* v, CFieldSet* u, CFieldSet* c);
    // Every field, in id order (for copying and clearing a block).
    std::array<CBaseField*, 6> Fields();

    TWField<double> Price;
    TWField<uint32_t> Size;
    TWField<CTWTimeSubsecond> Time;
    TWField<uint32_t> Date;
    TWField<uint8_t> MarketCenter;
    TWField<uint32_t> TickId;
};

// A quote block: price b, size b+1, time b+2, market center b+4: the four
// fields a quote line sets, and nothing else, so that the bid and the ask
// lie together. Ids b+3 (number) and b+5 (code) are never filled by a line;
// the market part keeps them among its rarely read fields.
struct sQuoteInformation {
    sQuoteInformation(int32_t base, CFieldSet* v, CFieldSet* u, CFieldSet* c);

    TWField<double> Price;
    TWField<uint32_t> Size;
    TWField<CTWTimeSubsecond> Time;
    TWField<uint8_t> MarketCenter;
};

struct sSettlementInformation {
    sSettlementInformation(CFieldSet* v, CFieldSet* u, CFieldSet* c);

    TWField<double> Price;          // 45 "Settle"
    TWField<CTWTimeSubsecond> Time; // 46
    TWField<uint32_t> Date;         // 47 "Settlement Date"
};

// A regional quote: price b, size b+1, time b+2, number b+3, market center b+4, code b+5.
struct sRegionalQuoteInformation {
    explicit sRegionalQuoteInformation(int32_t base);
    virtual ~sRegionalQuoteInformation() = default;
    void Reset();

    TWFieldNoUpdateMaps<double> Price;
    TWFieldNoUpdateMaps<uint32_t> Size;
    TWFieldNoUpdateMaps<CTWTimeSubsecond> Time;
    TWFieldNoUpdateMaps<uint32_t> Number;
    TWFieldNoUpdateMaps<uint8_t> MarketCenter;
    TWFieldNoUpdateMaps<uint8_t> Code;
};

// One market center's quote of the symbol.
struct sRegionalInformation {
    sRegionalInformation() = default;
    virtual ~sRegionalInformation() = default;
    sRegionalInformation(const sRegionalInformation&) = delete;
    sRegionalInformation& operator=(const sRegionalInformation&) = delete;

    // Resets both quotes and sets the volume to 0.
    void Reset();
    // The price or the size of either quote holds a value.
    bool HasValue() const;

    sRegionalQuoteInformation Bid{0};
    sRegionalQuoteInformation Ask{6};
    TWFieldNoUpdateMaps<uint32_t> Volume{12};
};

// Regional entries by market center in ascending center, for the few a
// vendor line touches: a vector that keeps its room from line to line, so
// a regional line allocates nothing. The entries are not owned.
class CRegionalRefs {
public:
    using value_type = std::pair<uint8_t, sRegionalInformation*>;

    // Adds the center with entry unless it is present (then nothing changes).
    void try_emplace(uint8_t center, sRegionalInformation* entry) { Place(center, entry); }
    // The entry of center, added as null when absent.
    sRegionalInformation*& operator[](uint8_t center) { return Place(center, nullptr)->second; }

    bool empty() const { return m_items.empty(); }
    size_t size() const { return m_items.size(); }
    void clear() { m_items.clear(); }
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<value_type>::iterator Place(uint8_t center, sRegionalInformation* entry)
    {
        if (m_items.empty() || m_items.back().first < center) {
            m_items.emplace_back(center, entry);
            return m_items.end() - 1;
        }
        auto it = m_items.begin();
        while (it != m_items.end() && it->first < center) {
            ++it;
        }
        if (it == m_items.end() || it->first != center) {
            it = m_items.insert(it, {center, entry});
        }
        return it;
    }

    std::vector<value_type> m_items;
};

// A symbol's regional entries by market center, owned, in ascending center.
// A bitmap of the centers present gives an entry's place in the vector by
// counting the bits below its center, so a regional line finds its entry
// with a few word operations and one read of a contiguous slot instead of a
// walk down a tree of separately allocated nodes. Adding or removing a
// center (rare: a new market center, or one cleared) shifts the slots above.
// Iteration yields (center, entry) pairs in ascending center, like a map.
class CRegionalTable {
public:
    using value_type = std::pair<uint8_t, std::unique_ptr<sRegionalInformation>>;

    // The entry of center, or nullptr.
    sRegionalInformation* Find(uint8_t center) const
    {
        return Has(center) ? m_entries[Rank(center)].second.get() : nullptr;
    }
    // The slot of center, added empty when absent.
    std::unique_ptr<sRegionalInformation>& operator[](uint8_t center);
    // The slot of center; throws std::out_of_range when absent.
    const std::unique_ptr<sRegionalInformation>& at(uint8_t center) const;
    // Removes the center's entry; the number removed (0 or 1).
    size_t erase(uint8_t center);

    bool empty() const { return m_entries.empty(); }
    size_t size() const { return m_entries.size(); }
    void clear()
    {
        m_entries.clear();
        m_present.fill(0);
    }
    auto begin() { return m_entries.begin(); }
    auto end() { return m_entries.end(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    bool Has(uint8_t center) const { return (m_present[center / 64] >> (center % 64) & 1) != 0; }
    // The number of centers present below center: its slot.
    size_t Rank(uint8_t center) const;

    std::array<uint64_t, 4> m_present{};
    std::vector<value_type> m_entries;
};

// A trade correction; ids are those of the matching market fields.
struct CTradeCorrectionData {
    CTradeCorrectionData() = default;
    virtual ~CTradeCorrectionData() = default;
    CTradeCorrectionData(const CTradeCorrectionData&) = delete;
    CTradeCorrectionData& operator=(const CTradeCorrectionData&) = delete;
    void Reset();

    TWFieldNoUpdateMaps<double> Price{3};
    TWFieldNoUpdateMaps<uint32_t> Size{4};
    TWFieldNoUpdateMaps<uint32_t> Date{6};
    TWFieldNoUpdateMaps<CTWTimeSubsecond> Time{5};
    TWFieldNoUpdateMaps<uint8_t> MarketCenter{7};
    TWFieldNoUpdateMaps<uint32_t> TickId{95};
    TWFieldNoUpdateMaps<std::string> TradeConditions{48};
    TWFieldNoUpdateMaps<uint8_t> Precision{51};
    TWFieldNoUpdateMaps<uint8_t> TypeLetter{53};
};

struct sSymbolMarketData {
    static constexpr int kFieldCount = 106; // ids 0 to 105

    sSymbolMarketData();
    virtual ~sSymbolMarketData();
    sSymbolMarketData(const sSymbolMarketData&) = delete;
    sSymbolMarketData& operator=(const sSymbolMarketData&) = delete;

    // The field with that id, or nullptr (ids 0 to 105).
    CBaseField* FieldById(int id) const { return FieldAt(this, s_layout, id); }
    // Deletes every regional entry and resets every field holding a value.
    void Reset();
    // End of a vendor line: updated and changed flags off, per-line sets emptied.
    void EndLine();

private:
    // Where every part of this kind keeps the field of each id (set up by the
    // first constructor); the field sets are built on it.
    static CFieldSet::Layout s_layout;
    void LayOut();

public:
    // The part's field sets come first so they outlive the fields that refer to them.
    CFieldSet ValueFields{this, &s_layout};
    CFieldSet UpdatedFields{this, &s_layout};
    CFieldSet ChangedFields{this, &s_layout};

private:
    CFieldSet* v() { return &ValueFields; }
    CFieldSet* u() { return &UpdatedFields; }
    CFieldSet* c() { return &ChangedFields; }

public:
    // What every line's end reads (whether the line touched a regional entry,
    // whether the entries changed) comes right after the sets.
    CRegionalRefs TouchedRegionals;
    bool RegionalsChanged = false;

    // The hot block: the fields a quote line sets or derives, then those a
    // trade line and its derived values add, packed together, and after them
    // the rest. A line then reads a short run of cache lines at the front of
    // the record instead of a line per field spread over the whole record,
    // and the record's prefetches (see sSymbolData) cover exactly that run.
    // The order is free: ids, not places, name fields.
    TWField<char> DecimalPrecision{51, v(), u(), c()};
    TWField<uint8_t> ExchangeId{82, v(), u(), c()};
    TWField<char> TradeKind{53, v(), u(), c()};
    sQuoteInformation Bid{39, v(), u(), c()};
    sQuoteInformation Ask{33, v(), u(), c()};
    TWField<double> BidChange{89, v(), u(), c()};
    TWField<double> AskChange{88, v(), u(), c()};
    TWField<double> Spread{94, v(), u(), c()};
    TWField<std::string> MessageContents{102, v(), u(), c()};
    TWField<std::string> Tick{103, v(), u(), c()};

    sTradeInformation LastTrade{3, v(), u(), c()}; // trade block 'C' ("Last", 3 to 8)
    TWField<uint32_t> TickId{95, v(), u(), c()};
    TWField<std::string> TradeConditions{48, v(), u(), c()};
    sTradeInformation MostRecentTrade{21, v(), u(), c()}; // copied from 'O', 'E' or 'C'
    sTradeInformation ExtendedTrade{27, v(), u(), c()};   // copied from 'E' or 'C'
    TWField<uint32_t> TotalVolume{62, v(), u(), c()};
    TWField<uint32_t> NumberOfTrades{75, v(), u(), c()};
    TWField<double> Vwap{79, v(), u(), c()}; // kept as double: the same representation throughout
    TWField<double> Change{57, v(), u(), c()};
    TWField<double> Close{61, v(), u(), c()};
    TWField<double> Open{58, v(), u(), c()};
    TWField<double> High{59, v(), u(), c()};
    TWField<double> Low{60, v(), u(), c()};
    TWField<double> PercentChange{83, v(), u(), c()};
    TWField<double> ChangeFromOpen{90, v(), u(), c()};
    TWField<double> ExtendedTradingChange{85, v(), u(), c()};
    TWField<double> ExtendedTradingDifference{86, v(), u(), c()};
    TWField<double> Volatility{96, v(), u(), c()};
    TWField<double> Range{84, v(), u(), c()};
    // Derived on a trade line once the fundamentals are in.
    TWField<double> PercentOffAverageVolume{87, v(), u(), c()};
    TWField<double> PriceEarningsRatio{100, v(), u(), c()};
    TWField<double> MarketCapitalization{91, v(), u(), c()};
    // Trade block 'E': set by the rarer extended-hours lines, but every
    // consolidated trade line reads its time and date (which of the two is
    // the extended trade), and copies it when it is the newer.
    sTradeInformation TradeE{9, v(), u(), c()};

    // The cold rest: read by the rarer lines only.
    sTradeInformation TradeO{15, v(), u(), c()};   // trade block 'O'
    // Regional entries by market center (owned): only regional lines look them up.
    CRegionalTable Regionals;
    sSettlementInformation Settlement{v(), u(), c()};
    TWField<char> SummaryMessageId{1, v(), u(), c()};
    TWField<char> MessageId{0, v(), u(), c()};
    TWField<std::string> Symbol{2, v(), u(), c()};
    TWField<char> FractionDisplayCode{52, v(), u(), c()};
    TWField<uint8_t> Delay{54, v(), u(), c()};
    TWField<double> SevenDayYield{55, v(), u(), c()};
    TWField<uint32_t> OpenInterest{56, v(), u(), c()};
    TWField<uint32_t> PreviousDayVolume{63, v(), u(), c()};
    TWField<double> Vendor64{64, v(), u(), c()};
    TWField<char> MarketOpen{65, v(), u(), c()};
    TWField<char> RestrictedCode{66, v(), u(), c()};
    TWField<uint32_t> Vendor67{67, v(), u(), c()};
    TWField<uint32_t> Vendor68{68, v(), u(), c()};
    TWField<uint32_t> Reserved69{69, v(), u(), c()};
    TWField<std::string> Vendor70{70, v(), u(), c()};
    TWField<double> OpenRange1{71, v(), u(), c()};
    TWField<double> CloseRange1{72, v(), u(), c()};
    TWField<double> OpenRange2{73, v(), u(), c()};
    TWField<double> CloseRange2{74, v(), u(), c()};
    TWField<uint32_t> Reserved76{76, v(), u(), c()};
    TWField<uint32_t> Reserved77{77, v(), u(), c()};
    TWField<uint32_t> Reserved78{78, v(), u(), c()};
    TWField<uint8_t> Reserved80{80, v(), u(), c()};
    TWField<char> FinancialStatus{81, v(), u(), c()};
    TWField<uint8_t> TradeDayCode{50, v(), u(), c()};
    TWField<uint8_t> TradeAggressor{49, v(), u(), c()};
    TWField<uint32_t> DaysToExpiration{92, v(), u(), c()};
    TWField<std::string> AvailableRegions{93, v(), u(), c()};
    TWField<double> NetAssetValue{104, v(), u(), c()};
    TWField<double> AverageMaturity{105, v(), u(), c()};
    TWField<double> Strike{97, v(), u(), c()};
    TWField<uint8_t> StrikeDecimals{98, v(), u(), c()};
    TWField<uint32_t> ExpirationDate{99, v(), u(), c()};
    TWField<uint32_t> SharesOutstanding{101, v(), u(), c()};
    // The quote blocks' number and code (ids b+3 and b+5 of each block).
    TWField<uint32_t> BidNumber{42, v(), u(), c()};
    TWField<uint8_t> BidCode{44, v(), u(), c()};
    TWField<uint32_t> AskNumber{36, v(), u(), c()};
    TWField<uint8_t> AskCode{38, v(), u(), c()};
};

struct sSymbolFundamentalData {
    static constexpr int kFieldCount = 78; // ids 0 to 77; 20 and 51 unused

    sSymbolFundamentalData();
    virtual ~sSymbolFundamentalData();
    sSymbolFundamentalData(const sSymbolFundamentalData&) = delete;
    sSymbolFundamentalData& operator=(const sSymbolFundamentalData&) = delete;

    CBaseField* FieldById(int id) const { return FieldAt(this, s_layout, id); }
    void Reset();
    void EndLine();

private:
    static CFieldSet::Layout s_layout; // as in the market part
    void LayOut();

public:
    CFieldSet ValueFields{this, &s_layout};
    CFieldSet UpdatedFields{this, &s_layout};
    CFieldSet ChangedFields{this, &s_layout};

private:
    CFieldSet* v() { return &ValueFields; }
    CFieldSet* u() { return &UpdatedFields; }
    CFieldSet* c() { return &ChangedFields; }

public:
    TWField<uint8_t> MessageId{0, v(), u(), c()};
    TWField<std::string> Symbol{1, v(), u(), c()};
    TWField<uint8_t> ExchangeId{2, v(), u(), c()};
    TWField<uint8_t> SecurityType{3, v(), u(), c()};
    TWField<uint8_t> ListedMarket{4, v(), u(), c()};
    TWField<char> Precision{5, v(), u(), c()};
    TWField<char> FormatCode{6, v(), u(), c()};
    TWField<uint32_t> AverageVolume{7, v(), u(), c()};
    TWField<double> DividendYield{8, v(), u(), c()};
    TWField<double> DividendAmount{9, v(), u(), c()};
    TWField<double> DividendRate{10, v(), u(), c()};
    TWField<double> PE{11, v(), u(), c()};
    TWField<uint32_t> PayDate{12, v(), u(), c()};
    TWField<uint32_t> ExDividendDate{13, v(), u(), c()};
    TWField<double> CurrentYearEps{14, v(), u(), c()};
    TWField<double> NextYearEps{15, v(), u(), c()};
    TWField<uint32_t> Sic{16, v(), u(), c()};
    TWField<double> FiveYearGrowth{17, v(), u(), c()};
    TWField<uint32_t> FiscalYearEnd{18, v(), u(), c()};
    TWField<double> HistoricalVolatility{19, v(), u(), c()};
    TWField<std::string> CompanyName{21, v(), u(), c()};
    TWField<uint32_t> MaturityDate{22, v(), u(), c()};
    TWField<std::string> OptionRoots1{23, v(), u(), c()};
    TWField<std::string> CouponRate{24, v(), u(), c()};
    TWField<double> PercentHeldByInstitutions{25, v(), u(), c()};
    TWField<double> YearEndClose{26, v(), u(), c()};
    TWField<uint8_t> YearEndCloseDecimals{27, v(), u(), c()};
    TWField<double> Beta{28, v(), u(), c()};
    TWField<std::string> Leaps{29, v(), u(), c()};
    TWField<std::string> OptionRoots2{30, v(), u(), c()};
    TWField<double> CurrentAssets{31, v(), u(), c()};
    TWField<double> CurrentLiabilities{32, v(), u(), c()};
    TWField<uint32_t> BalanceSheetDate{33, v(), u(), c()};
    TWField<double> LongTermDebt{34, v(), u(), c()};
    TWField<uint32_t> CommonSharesOutstanding{35, v(), u(), c()};
    TWField<double> High52Week{36, v(), u(), c()};
    TWField<uint32_t> High52WeekDate{37, v(), u(), c()};
    TWField<double> Low52Week{38, v(), u(), c()};
    TWField<uint32_t> Low52WeekDate{39, v(), u(), c()};
    TWField<double> CalendarYearHigh{40, v(), u(), c()};
    TWField<uint32_t> CalendarYearHighDate{41, v(), u(), c()};
    TWField<double> CalendarYearLow{42, v(), u(), c()};
    TWField<uint32_t> CalendarYearLowDate{43, v(), u(), c()};
    TWField<uint32_t> ExpirationDate{44, v(), u(), c()};
    TWField<double> SplitFactor1Value{45, v(), u(), c()};
    TWField<uint32_t> SplitFactor1Date{46, v(), u(), c()};
    TWField<double> SplitFactor2Value{47, v(), u(), c()};
    TWField<uint32_t> SplitFactor2Date{48, v(), u(), c()};
    TWField<double> StrikePrice{49, v(), u(), c()};
    TWField<uint8_t> StrikeDecimals{50, v(), u(), c()};
    TWField<std::string> ExchangeRoot{52, v(), u(), c()};
    TWField<uint32_t> SubtypeMarketCap{53, v(), u(), c()};
    TWField<std::string> Vendor54{54, v(), u(), c()};
    TWField<uint32_t> Naics{55, v(), u(), c()};
    TWField<uint32_t> ShortInterest{56, v(), u(), c()};
    TWField<uint8_t> SecuritySubType{57, v(), u(), c()};
    TWField<std::string> RootOptionSymbol{58, v(), u(), c()};
    TWField<std::string> SplitFactor1{59, v(), u(), c()};
    TWField<std::string> SplitFactor2{60, v(), u(), c()};
    TWField<double> OptionPremiumMultiplier{68, v(), u(), c()};
    TWField<char> OptionMultipleDeliverable{69, v(), u(), c()};
    TWField<uint8_t> Reserved61{61, v(), u(), c()};
    TWField<uint8_t> Reserved62{62, v(), u(), c()};
    TWField<uint8_t> Reserved63{63, v(), u(), c()};
    TWField<uint8_t> Reserved64{64, v(), u(), c()};
    TWField<uint32_t> Reserved65{65, v(), u(), c()};
    TWField<uint8_t> Reserved66{66, v(), u(), c()};
    TWField<uint8_t> MarketCenter{67, v(), u(), c()};
    TWField<CTWTimeSubsecond> SessionOpenTime{70, v(), u(), c()};
    TWField<CTWTimeSubsecond> SessionCloseTime{71, v(), u(), c()};
    TWField<std::string> BaseCurrency{72, v(), u(), c()};
    TWField<std::string> ContractSize{73, v(), u(), c()};
    TWField<std::string> ContractMonths{74, v(), u(), c()};
    TWField<std::string> MinimumTickSize{75, v(), u(), c()};
    TWField<uint32_t> FirstDeliveryDate{76, v(), u(), c()};
    TWField<std::string> Figi{77, v(), u(), c()};

};

// The seven level 2 markers kept by the depth decoding.
struct sLevelTwoMarkers {
    uint8_t Snapshot = 0;
    uint8_t PriceLevelBookActive = 0;
    uint8_t OrderCreated = 0;
    uint8_t MarketMaker = 0;
    uint8_t OrderBookComplete = 0;
    uint8_t PriceLevelBookComplete = 0;
    uint8_t ClearCode = 255; // 255: no clear on this line
};

// Price levels of one side, in descending price order: the best bid is the
// first bid level, the best ask the last ask level.
using PriceLevelList = std::map<double, std::unique_ptr<CDepthMBPriceQuoteInformation>, std::greater<double>>;

// Records start on a cache line, so that the hot block at their front takes
// as few lines as its size allows.
struct alignas(64) sSymbolData {
    // Limits that keep a misbehaving feed from growing one record without end.
    static constexpr size_t kMaxOrders = 250000;
    static constexpr size_t kMaxLevelsPerSide = 100000;

    sSymbolData() = default;
    virtual ~sSymbolData();
    sSymbolData(const sSymbolData&) = delete;
    sSymbolData& operator=(const sSymbolData&) = delete;

    // The state of a new record: no field values, every set and map empty of
    // regionals, corrections cleared, markers 0 and 255, summary not pending.
    void Reset();

    // Derived fields after a vendor line: 'P' summary, 'U' update, 'F'
    // fundamental, '2' to '6' and 'Z' the depth book; other letters nothing.
    void ComputeDerivedFields(char letter);
    // The same derived fields with every step the letter takes run in full,
    // none left out for a value that would come out as it is or an input
    // the line did not touch: what ComputeDerivedFields must leave, at a
    // higher cost. The reference its shortcuts are tested against.
    void ComputeDerivedFieldsInFull(char letter);

    // End of a vendor line (see the header comment).
    void EndVendorLine();

    // Ask the processor to bring in the parts of the record a level 1 line
    // and its derived fields mostly read, so that a decoder that knows the
    // record early has the loads overlap its reading of the line instead of
    // stalling on them one after another. PrefetchLevel1 covers what every
    // line reads (the front of the record up to the trade fields, and the
    // fundamental part's sets), PrefetchTrade what a trade line adds.
    void PrefetchLevel1() const
    {
        PrefetchLines(this, &MarketData.LastTrade);
        PrefetchLines(&FundamentalData.ValueFields, &FundamentalData.ChangedFields + 1);
    }
    void PrefetchTrade() const { PrefetchLines(&MarketData.LastTrade, &MarketData.TradeO); }

    // The n-th price level from the best price (n from 1), or nullptr.
    CDepthMBPriceQuoteInformation* GetDepthLevel(char side, uint64_t n) const;
    // Position (from 1) of the level at price walking from the best price; limit+1
    // once limit levels are passed; the number of levels walked when not found.
    uint64_t FindDepthPrice(char side, double price, uint64_t limit) const;
    // Side 'B' or 'A'; nullptr for any other side.
    PriceLevelList* LevelsOfSide(char side);

    sSymbolKeyData KeyData;
    // What every line's end reads comes first, beside the key, so it shares
    // the record's first cache lines.
    sLevelTwoMarkers LevelTwoMarkers;
    bool SummaryPending = false;
    // The record's place in its symbol map's dense numbering (0 up to the
    // map's IndexBound), given by the map when it makes the record and kept
    // until the record is removed; a later record may get the same number.
    // Those who keep something per symbol for the fan-out index it by this
    // number and tell records apart by Serial. Reset leaves it alone.
    uint32_t Index = 0;
    // Given anew by every Reset (process-wide, never 0 after the first):
    // tells a new record from an earlier one of the same symbol, whose
    // address may have been reused.
    uint64_t Serial = 0;
    std::map<uint64_t, CDepthMBOrderQuoteInformation*> TouchedOrders;
    std::map<std::pair<signed char, double>, CDepthMBPriceQuoteInformation*> TouchedLevels;
    sSymbolMarketData MarketData;
    sSymbolFundamentalData FundamentalData;
    std::map<uint64_t, std::unique_ptr<CDepthMBOrderQuoteInformation>> Orders;
    PriceLevelList BidLevels;
    PriceLevelList AskLevels;
    CTradeCorrectionData Correction;   // filled by 'C' and 'I' lines
    CTradeCorrectionData RemovedTrade; // filled by 'X' lines

private:
    // EndVendorLine's rarer parts, out of its way.
    void DropEmptiedRegionals();
    void EndDepthLine();
};

} // namespace tw
