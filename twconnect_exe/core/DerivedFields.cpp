// The derived level 1 fields of sSymbolData, computed after each vendor line.
//
// Every derived value is Set and then marked derived, so a result equal to the
// held one is not reported as updated; a missing input (or a zero divisor)
// resets the derived field.
//
// Whether a field holds a value, or was updated by the current line, is read
// from its part's field sets (a field is in ValueFields exactly when it holds
// a value, in UpdatedFields exactly when its updated flag is set): the sets
// sit in a few cache lines, while the fields are spread over the whole
// record, which is mostly out of cache when a line arrives. Fields are
// touched only for their values and for what is set.
#include "twconnect_exe/core/DepthBook.h"
#include "twconnect_exe/core/SymbolData.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <initializer_list>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace tw {

namespace {

// Whether storing value as the field's derived value would leave the field
// exactly as it is: it holds that value as a derived value and this line
// has neither changed nor updated it. Storing an equal derived value marks
// the field unchanged and takes its update back, which is then no change
// at all, so the store is left out. (Record fields always have their sets,
// which the flags mirror; a NaN never equals, so it is always stored.)
template <typename T, typename V>
[[gnu::always_inline]] inline bool HoldsDerived(const TWField<T>& field, const V& value)
{
    // The value first: most computed values differ, and it is already at hand.
    return !FieldValueDiffers(value, field.GetValue()) && field.HasValue() && field.IsDerived() &&
           !field.IsUpdated() && !field.IsChanged();
}

// Strictly newer: a greater date, or the same date and a later time.
bool IsNewer(const sTradeInformation& a, const sTradeInformation& b)
{
    if (a.Date.GetValue() != b.Date.GetValue()) {
        return a.Date.GetValue() > b.Date.GetValue();
    }
    return b.Time.GetValue() < a.Time.GetValue();
}

// Local midnight of a YYYYMMDD date; false for no valid date. The last
// conversion is kept because the same expiration recurs line after line.
bool LocalMidnight(uint32_t date, std::time_t& out)
{
    thread_local uint32_t cachedDate = 0;
    thread_local std::time_t cachedInstant = 0;
    if (date != 0 && date == cachedDate) {
        out = cachedInstant;
        return true;
    }
    const int year = static_cast<int>(date / 10000);
    const int month = static_cast<int>(date / 100 % 100);
    const int day = static_cast<int>(date % 100);
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31) {
        return false;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1;
    const std::time_t instant = std::mktime(&tm);
    if (instant == static_cast<std::time_t>(-1)) {
        return false;
    }
    cachedDate = date;
    cachedInstant = instant;
    out = instant;
    return true;
}

// The ids of the fields the steps test. They are fixed by the record layout,
// so they are compile-time constants: every test of a set becomes a test of a
// constant bit. ReadIds() reads the same ids from a record, and debug builds
// check once that the two agree.
struct sFieldIds {
    struct sTrade {
        int Price, Size, Time, Date, MarketCenter, TickId;
        bool operator==(const sTrade&) const = default;
    };
    sTrade Last, TradeE, TradeO, MostRecent, Extended;
    int Bid, BidSize, BidTime, Ask, AskSize, AskTime;
    int SettlePrice, SettleTime, SettleDate;
    int TradeKind, Open, High, Low, Close, TotalVolume, Change, NumberOfTrades, Vwap, ExpirationDate,
        SharesOutstanding;
    int PercentChange, ChangeFromOpen, Range, Volatility, Spread, BidChange, AskChange, ExtendedTradingChange,
        ExtendedTradingDifference, PercentOffAverageVolume, MarketCapitalization, PriceEarningsRatio,
        DaysToExpiration, AvailableRegions, MessageContents, Tick;
    // Fundamental part.
    int AverageVolume, CurrentYearEps, SecuritySubType, SubtypeMarketCap;

    // The ids behind each letter of the message contents, as set bits.
    using Mask = std::array<uint64_t, CFieldSet::kWords>;
    Mask LastContents{}, TradeEContents{}, TradeOContents{}, BidContents{}, AskContents{}, SettleContents{};

    bool operator==(const sFieldIds&) const = default;

    // Fills the message contents masks from the ids.
    constexpr void MakeMasks();
};

constexpr sFieldIds::Mask MaskOf(std::initializer_list<int> ids)
{
    sFieldIds::Mask mask{};
    for (int id : ids) {
        mask[static_cast<size_t>(id) / 64] |= uint64_t{1} << (id % 64);
    }
    return mask;
}

constexpr void sFieldIds::MakeMasks()
{
    LastContents = MaskOf({Last.Price, Last.Size});
    TradeEContents = MaskOf({TradeE.Price, TradeE.Size});
    TradeOContents = MaskOf({TradeO.Price, TradeO.Size});
    BidContents = MaskOf({Bid, BidSize, BidTime});
    AskContents = MaskOf({Ask, AskSize, AskTime});
    SettleContents = MaskOf({SettlePrice, SettleTime, SettleDate});
}

// Whether any id of the mask is in the set.
bool AnyOf(const CFieldSet& set, const sFieldIds::Mask& mask)
{
    uint64_t any = 0;
    for (size_t w = 0; w < mask.size(); ++w) {
        any |= set.Bits()[w] & mask[w];
    }
    return any != 0;
}

constexpr sFieldIds::sTrade TradeBlockIds(int base)
{
    return {base, base + 1, base + 2, base + 3, base + 4, base + 5};
}

constexpr sFieldIds MakeIds()
{
    sFieldIds i{};
    i.Last = TradeBlockIds(3);
    i.TradeE = TradeBlockIds(9);
    i.TradeO = TradeBlockIds(15);
    i.MostRecent = TradeBlockIds(21);
    i.Extended = TradeBlockIds(27);
    i.Ask = 33;
    i.AskSize = 34;
    i.AskTime = 35;
    i.Bid = 39;
    i.BidSize = 40;
    i.BidTime = 41;
    i.SettlePrice = 45;
    i.SettleTime = 46;
    i.SettleDate = 47;
    i.TradeKind = 53;
    i.Change = 57;
    i.Open = 58;
    i.High = 59;
    i.Low = 60;
    i.Close = 61;
    i.TotalVolume = 62;
    i.NumberOfTrades = 75;
    i.Vwap = 79;
    i.PercentChange = 83;
    i.Range = 84;
    i.ExtendedTradingChange = 85;
    i.ExtendedTradingDifference = 86;
    i.PercentOffAverageVolume = 87;
    i.AskChange = 88;
    i.BidChange = 89;
    i.ChangeFromOpen = 90;
    i.MarketCapitalization = 91;
    i.DaysToExpiration = 92;
    i.AvailableRegions = 93;
    i.Spread = 94;
    i.Volatility = 96;
    i.ExpirationDate = 99;
    i.PriceEarningsRatio = 100;
    i.SharesOutstanding = 101;
    i.MessageContents = 102;
    i.Tick = 103;
    i.AverageVolume = 7;
    i.CurrentYearEps = 14;
    i.SecuritySubType = 57;
    i.SubtypeMarketCap = 53;
    i.MakeMasks();
    return i;
}

constexpr sFieldIds kIds = MakeIds();

// Trade blocks are copied with the held values of a block read as one word.
constexpr bool TradeBlockIn64(const sFieldIds::sTrade& t)
{
    return t.Size == t.Price + 1 && t.Time == t.Price + 2 && t.Date == t.Price + 3 && t.MarketCenter == t.Price + 4 &&
           t.TickId == t.Price + 5 && t.Price >= 0 && t.Price + 5 < 64;
}
static_assert(TradeBlockIn64(kIds.Last) && TradeBlockIn64(kIds.TradeE) && TradeBlockIn64(kIds.TradeO) &&
              TradeBlockIn64(kIds.MostRecent) && TradeBlockIn64(kIds.Extended));

[[maybe_unused]] sFieldIds::sTrade TradeIds(const sTradeInformation& t)
{
    return {t.Price.GetId(), t.Size.GetId(),         t.Time.GetId(),
            t.Date.GetId(),  t.MarketCenter.GetId(), t.TickId.GetId()};
}

// The same ids as read from a record.
[[maybe_unused]] sFieldIds ReadIds(const sSymbolData& r)
{
    const auto& m = r.MarketData;
    const auto& f = r.FundamentalData;
    sFieldIds i{};
    i.Last = TradeIds(m.LastTrade);
    i.TradeE = TradeIds(m.TradeE);
    i.TradeO = TradeIds(m.TradeO);
    i.MostRecent = TradeIds(m.MostRecentTrade);
    i.Extended = TradeIds(m.ExtendedTrade);
    i.Bid = m.Bid.Price.GetId();
    i.BidSize = m.Bid.Size.GetId();
    i.BidTime = m.Bid.Time.GetId();
    i.Ask = m.Ask.Price.GetId();
    i.AskSize = m.Ask.Size.GetId();
    i.AskTime = m.Ask.Time.GetId();
    i.SettlePrice = m.Settlement.Price.GetId();
    i.SettleTime = m.Settlement.Time.GetId();
    i.SettleDate = m.Settlement.Date.GetId();
    i.TradeKind = m.TradeKind.GetId();
    i.Open = m.Open.GetId();
    i.High = m.High.GetId();
    i.Low = m.Low.GetId();
    i.Close = m.Close.GetId();
    i.TotalVolume = m.TotalVolume.GetId();
    i.Change = m.Change.GetId();
    i.NumberOfTrades = m.NumberOfTrades.GetId();
    i.Vwap = m.Vwap.GetId();
    i.ExpirationDate = m.ExpirationDate.GetId();
    i.SharesOutstanding = m.SharesOutstanding.GetId();
    i.PercentChange = m.PercentChange.GetId();
    i.ChangeFromOpen = m.ChangeFromOpen.GetId();
    i.Range = m.Range.GetId();
    i.Volatility = m.Volatility.GetId();
    i.Spread = m.Spread.GetId();
    i.BidChange = m.BidChange.GetId();
    i.AskChange = m.AskChange.GetId();
    i.ExtendedTradingChange = m.ExtendedTradingChange.GetId();
    i.ExtendedTradingDifference = m.ExtendedTradingDifference.GetId();
    i.PercentOffAverageVolume = m.PercentOffAverageVolume.GetId();
    i.MarketCapitalization = m.MarketCapitalization.GetId();
    i.PriceEarningsRatio = m.PriceEarningsRatio.GetId();
    i.DaysToExpiration = m.DaysToExpiration.GetId();
    i.AvailableRegions = m.AvailableRegions.GetId();
    i.MessageContents = m.MessageContents.GetId();
    i.Tick = m.Tick.GetId();
    i.AverageVolume = f.AverageVolume.GetId();
    i.CurrentYearEps = f.CurrentYearEps.GetId();
    i.SecuritySubType = f.SecuritySubType.GetId();
    i.SubtypeMarketCap = f.SubtypeMarketCap.GetId();
    i.MakeMasks();
    return i;
}

// The steps, on one record. kInFull leaves out every shortcut that only
// saves work (a value that would come out as it is, an input this line did
// not touch): the reference the tests hold the shortcuts to, since each
// shortcut must leave what computing in full would.
template <bool kInFull>
class CDerivedFieldsOf {
public:
    explicit CDerivedFieldsOf(sSymbolData& record)
        : r(record), m(record.MarketData), f(record.FundamentalData), last(record.MarketData.LastTrade.Price)
    {
#ifndef NDEBUG
        [[maybe_unused]] static const bool idsAgree = ReadIds(record) == kIds;
        assert(idsAgree);
#endif
    }

    static constexpr const sFieldIds& Id() { return kIds; }
    bool Has(int fieldId) const { return m.ValueFields.test(fieldId); }
    bool Updated(int fieldId) const { return m.UpdatedFields.test(fieldId); }
    bool FundamentalHas(int fieldId) const { return f.ValueFields.test(fieldId); }

    // 1
    [[gnu::always_inline]] void Change()
    {
        if (Has(id.Change) && !m.Change.IsDerived()) {
            return;
        }
        if (Has(id.Last.Price) && Has(id.Close)) {
            Compute(m.Change, id.Change, last.GetValue() - m.Close.GetValue());
        } else {
            Reset(m.Change, id.Change);
        }
    }
    // 2
    [[gnu::always_inline]] void PercentChange()
    {
        if (Has(id.Last.Price) && Has(id.Close) && m.Close.GetValue() != 0) {
            const double close = m.Close.GetValue();
            Compute(m.PercentChange, id.PercentChange, (last.GetValue() - close) / std::fabs(close));
        } else {
            Reset(m.PercentChange, id.PercentChange);
        }
    }
    // 3
    [[gnu::always_inline]] void ChangeFromOpen()
    {
        Difference(m.ChangeFromOpen, id.ChangeFromOpen, last, id.Last.Price, m.Open, id.Open);
    }
    // 4
    [[gnu::always_inline]] void Range() { Difference(m.Range, id.Range, m.High, id.High, m.Low, id.Low); }
    // 5
    [[gnu::always_inline]] void Volatility()
    {
        if (Has(id.High) && Has(id.Low) && Has(id.Last.Price) && last.GetValue() != 0) {
            Compute(m.Volatility, id.Volatility, (m.High.GetValue() - m.Low.GetValue()) / last.GetValue());
        } else {
            Reset(m.Volatility, id.Volatility);
        }
    }
    // 6
    [[gnu::always_inline]] void Spread() { Difference(m.Spread, id.Spread, m.Ask.Price, id.Ask, m.Bid.Price, id.Bid); }
    // 7
    void QuoteChanges()
    {
        QuoteChange(m.BidChange, id.BidChange, m.Bid.Price, id.Bid);
        QuoteChange(m.AskChange, id.AskChange, m.Ask.Price, id.Ask);
    }
    // 8
    [[gnu::always_inline]] void ExtendedTradingChanges()
    {
        Difference(m.ExtendedTradingChange, id.ExtendedTradingChange, m.ExtendedTrade.Price, id.Extended.Price,
                   m.Close, id.Close);
        Difference(m.ExtendedTradingDifference, id.ExtendedTradingDifference, m.ExtendedTrade.Price,
                   id.Extended.Price, last, id.Last.Price);
    }
    // 9
    [[gnu::always_inline]] void PercentOffAverageVolume()
    {
        const auto& volume = m.TotalVolume;
        const auto& average = f.AverageVolume;
        if (Has(id.TotalVolume) && FundamentalHas(id.AverageVolume) && average.GetValue() != 0) {
            const double a = average.GetValue();
            const double share = (static_cast<double>(volume.GetValue()) - a) / a;
            Compute(m.PercentOffAverageVolume, id.PercentOffAverageVolume, share);
        } else {
            Reset(m.PercentOffAverageVolume, id.PercentOffAverageVolume);
        }
    }
    // 10
    [[gnu::always_inline]] void MarketCapitalization()
    {
        if (FundamentalHas(id.SecuritySubType) && f.SecuritySubType.GetValue() == 3) {
            if (FundamentalHas(id.SubtypeMarketCap)) {
                m.MarketCapitalization.Set(static_cast<double>(f.SubtypeMarketCap.GetValue()));
            } else {
                Reset(m.MarketCapitalization, id.MarketCapitalization);
            }
        } else if (Has(id.SharesOutstanding) && Has(id.Last.Price)) {
            const double shares = m.SharesOutstanding.GetValue();
            Compute(m.MarketCapitalization, id.MarketCapitalization, shares * last.GetValue());
        } else {
            Reset(m.MarketCapitalization, id.MarketCapitalization);
        }
    }
    // 11. Computed whenever it is asked for, even with the last price and
    // the earnings as they were on this line: a fund of security type 3
    // takes its last price from the bid on quote lines, which compute no
    // ratio, so an unchanged price on a later trade line may still be new
    // to the ratio. A value that comes out as held is not stored.
    [[gnu::always_inline]] void PriceEarningsRatio()
    {
        const auto& eps = f.CurrentYearEps;
        if (Has(id.Last.Price) && FundamentalHas(id.CurrentYearEps) && eps.GetValue() != 0) {
            Compute(m.PriceEarningsRatio, id.PriceEarningsRatio, last.GetValue() / eps.GetValue());
        } else {
            Reset(m.PriceEarningsRatio, id.PriceEarningsRatio);
        }
    }
    // 12. Most records have no expiration: that test is made inline, the
    // rest of the step out of line.
    [[gnu::always_inline]] void DaysToExpiration()
    {
        if (Has(id.ExpirationDate)) {
            DaysToExpirationFromDate(r);
        } else {
            Reset(m.DaysToExpiration, id.DaysToExpiration);
        }
    }
    // The steps' rarer parts run out of line, each on a CDerivedFieldsOf of
    // its own: passing this one would make the caller's stay in memory (see
    // TradeFields).
    [[gnu::noinline]] static void DaysToExpirationFromDate(sSymbolData& record)
    {
        CDerivedFieldsOf(record).ComputeDaysToExpiration();
    }
    [[gnu::always_inline]] void ComputeDaysToExpiration()
    {
        std::time_t instant = 0;
        if (LocalMidnight(m.ExpirationDate.GetValue(), instant)) {
            const std::time_t now = std::time(nullptr);
            if (instant > now) {
                Derive(m.DaysToExpiration, static_cast<uint32_t>((instant - now) / 86400 + 1));
                return;
            }
        }
        Reset(m.DaysToExpiration, id.DaysToExpiration);
    }
    // 13
    [[gnu::always_inline]] void AvailableRegions()
    {
        // Entries come and go only with RegionalsChanged set (a record's
        // Reset empties the field with them), so an unchanged table needs
        // no look at the entries, which lie outside the line's cache lines.
        if (kInFull || m.RegionalsChanged) {
            RebuildAvailableRegions(r);
        }
    }
    [[gnu::noinline]] static void RebuildAvailableRegions(sSymbolData& record)
    {
        CDerivedFieldsOf(record).ComputeAvailableRegions();
    }
    [[gnu::always_inline]] void ComputeAvailableRegions()
    {
        if (m.Regionals.empty()) {
            Reset(m.AvailableRegions, id.AvailableRegions);
            m.RegionalsChanged = false;
            return;
        }
        // The text is written into a buffer that holds every center a
        // record can have, and stored from there: no string is built.
        constexpr size_t kCenterChars = std::numeric_limits<uint8_t>::digits10 + 2; // up to 255 and the dash
        char text[kCenterChars * (std::numeric_limits<uint8_t>::max() + 1)];
        char* end = text;
        for (const auto& [center, entry] : m.Regionals) {
            if (entry->HasValue()) {
                end = std::to_chars(end, end + kCenterChars, center).ptr;
                *end++ = '-';
            }
        }
        if (end != text) {
            --end;
        }
        Compute(m.AvailableRegions, id.AvailableRegions, std::string_view(text, static_cast<size_t>(end - text)));
        m.RegionalsChanged = false;
    }
    // 14
    [[gnu::always_inline]] void Tick()
    {
        if (!Updated(id.Last.Price)) {
            if (Has(id.Tick)) {
                m.Tick.Reset();
                m.Tick.LeaveUpdatedFields();
            }
            return;
        }
        const char* code = "183";
        if (last.IsChangedWhileUpdated() && last.GetValue() > last.GetPreviousValue()) {
            code = "173";
        } else if (last.IsChangedWhileUpdated() && last.GetValue() < last.GetPreviousValue()) {
            code = "175";
        }
        Compute(m.Tick, id.Tick, std::string_view(code));
    }
    // 15
    [[gnu::always_inline]] void MessageContents()
    {
        // The letters are put without a branch: which of them a line takes
        // follows its kind, which varies from line to line, so tests that
        // branched on them would be mispredicted.
        char text[16];
        size_t n = 0;
        const auto put = [&](bool on, char letter) {
            text[n] = letter;
            n += on ? 1 : 0;
        };
        const CFieldSet& updated = m.UpdatedFields;
        const bool last = AnyOf(updated, id.LastContents);
        const bool tradeE = !last && AnyOf(updated, id.TradeEContents);
        put(last, 'C');
        put(tradeE, 'E');
        put(!last && !tradeE && AnyOf(updated, id.TradeOContents), 'O');
        put(AnyOf(updated, id.BidContents), 'b');
        put(AnyOf(updated, id.AskContents), 'a');
        put(AnyOf(updated, id.SettleContents), 's');
        put(Updated(id.Open), 'o');
        put(Updated(id.High), 'h');
        put(Updated(id.Low), 'l');
        put(Updated(id.Close), 'c');
        put(Updated(id.TotalVolume) && !m.TotalVolume.IsDerived(), 'v');
        const std::string_view contents(text, n);
        auto& field = m.MessageContents;
        // The field never stays in UpdatedFields, so its changed flag lasts
        // past the line that set it: the same text again only clears it.
        if (!kInFull && field.HasValue() && field.IsDerived() && !field.IsUpdated() &&
            !FieldValueDiffers(contents, field.GetValue())) {
            field.SetChanged(false);
            return;
        }
        // As SetText, SetDerived(true) and LeaveUpdatedFields: the field
        // keeps its changed flag and stays out of UpdatedFields.
        field.SetInPart(contents, &m.ValueFields, id.MessageContents);
        field.SetDerived(true);
        field.SetUpdated(false);
        m.UpdatedFields.erase(id.MessageContents);
    }
    // 16
    [[gnu::always_inline]] void MostRecentTrade()
    {
        const sTradeInformation* chosen = nullptr;
        const sFieldIds::sTrade* chosenIds = nullptr;
        const auto candidate = [&](const sTradeInformation& block, const sFieldIds::sTrade& ids) {
            if (Has(ids.Price) && Updated(ids.Price) && (chosen == nullptr || IsNewer(block, *chosen))) {
                chosen = &block;
                chosenIds = &ids;
            }
        };
        candidate(m.TradeO, id.TradeO);
        candidate(m.TradeE, id.TradeE);
        candidate(m.LastTrade, id.Last);
        if (chosen != nullptr) {
            CopyBlock<kIds.MostRecent.Price>(m.MostRecentTrade, *chosen, chosenIds->Price);
        }
    }
    // 17
    [[gnu::always_inline]] void ExtendedTrade()
    {
        const sTradeInformation* chosen = nullptr;
        const sFieldIds::sTrade* chosenIds = nullptr;
        const auto candidate = [&](const sTradeInformation& block, const sFieldIds::sTrade& ids) {
            if (Has(ids.Price) && (chosen == nullptr || IsNewer(block, *chosen))) {
                chosen = &block;
                chosenIds = &ids;
            }
        };
        candidate(m.TradeE, id.TradeE);
        candidate(m.LastTrade, id.Last);
        if (chosen != nullptr) {
            CopyBlock<kIds.Extended.Price>(m.ExtendedTrade, *chosen, chosenIds->Price);
        }
    }
    // 18
    [[gnu::always_inline]] void TotalVolume()
    {
        auto& volume = m.TotalVolume;
        const auto& size = m.MostRecentTrade.Size;
        if (Updated(id.MostRecent.Size) && Has(id.TotalVolume) && !Updated(id.TotalVolume)) {
            const uint64_t sum = uint64_t{volume.GetValue()} + size.GetValue();
            const auto capped = static_cast<uint32_t>(std::min<uint64_t>(sum, std::numeric_limits<uint32_t>::max()));
            Compute(volume, id.TotalVolume, capped);
        } else if (Updated(id.TotalVolume) && Has(id.TotalVolume) && volume.GetValue() == size.GetValue()) {
            const uint32_t value = volume.GetValue();
            volume.Reset();
            volume.Set(value);
        }
    }
    // 19
    [[gnu::always_inline]] void NumberOfTrades()
    {
        if (Has(id.NumberOfTrades)) {
            Compute(m.NumberOfTrades, id.NumberOfTrades, m.NumberOfTrades.GetValue() + 1);
        }
    }
    // 20
    [[gnu::always_inline]] void Vwap()
    {
        auto& vwap = m.Vwap;
        const auto& price = m.MostRecentTrade.Price;
        const auto& size = m.MostRecentTrade.Size;
        const auto& volume = m.TotalVolume;
        if (!Has(id.Vwap) || Updated(id.Vwap) || !Updated(id.MostRecent.Price) || !Updated(id.MostRecent.Size)) {
            return;
        }
        if (volume.GetValue() == size.GetValue()) {
            Compute(vwap, id.Vwap, price.GetValue());
        } else if (Updated(id.TotalVolume) && volume.GetValue() != 0) {
            const double total = volume.GetValue();
            const double before = volume.GetPreviousValue();
            Compute(vwap, id.Vwap, (before * vwap.GetValue() + size.GetValue() * price.GetValue()) / total);
        }
    }
    // 21: only these two security types carry the net asset value.
    bool HasNetAssetValue() const { return r.KeyData.SecurityType == 3 || r.KeyData.SecurityType == 4; }
    // 21, type 3
    void NetAssetValueType3()
    {
        if (r.KeyData.SecurityType != 3 || !Updated(id.Bid)) {
            return;
        }
        Derive(m.NetAssetValue, m.Bid.Price.GetValue());
        Derive(last, m.Bid.Price.GetValue());
        m.OpenInterest.Reset();
        if (Updated(id.Change)) {
            Derive(m.Close, last.GetValue() - m.Change.GetValue());
        }
    }
    // 21, type 4
    void NetAssetValueType4()
    {
        if (r.KeyData.SecurityType != 4) {
            return;
        }
        if (Updated(id.Bid)) {
            Derive(m.AverageMaturity, m.Bid.Price.GetValue());
        }
        if (Updated(id.TotalVolume)) {
            Derive(m.NetAssetValue, static_cast<double>(m.TotalVolume.GetValue()));
        }
    }
    // 22
    void RootOptionSymbol()
    {
        const auto& a = f.OptionRoots1;
        const auto& b = f.OptionRoots2;
        if (a.HasValue() && b.HasValue()) {
            Derive(f.RootOptionSymbol, a.GetValue() + " " + b.GetValue());
        } else if (a.HasValue()) {
            Derive(f.RootOptionSymbol, a.GetValue());
        } else if (b.HasValue()) {
            Derive(f.RootOptionSymbol, b.GetValue());
        } else {
            f.RootOptionSymbol.Reset();
        }
    }
    // 23
    void SplitFactors()
    {
        SplitFactor(f.SplitFactor1, f.SplitFactor1Value, f.SplitFactor1Date);
        SplitFactor(f.SplitFactor2, f.SplitFactor2Value, f.SplitFactor2Date);
    }

private:
    // Stores a computed value, leaving out the store of one the field
    // already holds as computed (in full, stores it anyway).
    template <typename T>
    [[gnu::always_inline]] void Derive(TWField<T>& field, const T& value)
    {
        if (!kInFull && HoldsDerived(field, value)) {
            return;
        }
        field.SetComputed(value);
    }

    // Derive for a field of the market part with its id: the ids are
    // constants, so the store enters the part's sets by known bits.
    template <typename T, typename V>
    [[gnu::always_inline]] void Compute(TWField<T>& field, int fieldId, const V& value)
    {
        if (!kInFull && HoldsDerived(field, value)) {
            return;
        }
        field.SetInPart(value, &m.ValueFields, fieldId);
        field.SetDerived(true);
    }

    // Reset, which leaves a field without a value alone.
    template <typename T>
    void Reset(TWField<T>& field, int fieldId)
    {
        if (Has(fieldId)) {
            field.Reset();
        }
    }

    [[gnu::always_inline]] void Difference(TWField<double>& out, int outId, const TWField<double>& a, int aId,
                                           const TWField<double>& b, int bId)
    {
        if (Has(aId) && Has(bId)) {
            Compute(out, outId, a.GetValue() - b.GetValue());
        } else {
            Reset(out, outId);
        }
    }

    // A quote's changed flag is only ever set together with its updated
    // flag, so a quote not updated on this line has not changed.
    [[gnu::always_inline]] void QuoteChange(TWField<double>& out, int outId, const TWField<double>& quote,
                                            int quoteId)
    {
        if (!Has(quoteId)) {
            Reset(out, outId);
        } else if (Updated(quoteId) && quote.IsChangedWhileUpdated()) {
            Compute(out, outId, quote.GetValue() - quote.GetPreviousValue());
        }
    }

    template <typename T>
    [[gnu::always_inline]] void CopyField(TWField<T>& to, int toId, const TWField<T>& from, bool fromHas)
    {
        if (fromHas) {
            to.SetInPart(from.GetValue(), &m.ValueFields, toId);
        } else {
            Reset(to, toId);
        }
    }

    // Copies the block with ids from fromBase on into the block with ids
    // from toBase on. A block's ids follow each other in the first word of
    // the sets, so which source fields hold a value is read as one word.
    template <int toBase>
    void CopyBlock(sTradeInformation& to, const sTradeInformation& from, int fromBase)
    {
        static_assert(toBase >= 0 && toBase + 5 < 64);
        const uint64_t has = m.ValueFields.Bits()[0] >> fromBase;
        CopyField(to.Price, toBase, from.Price, (has & 1) != 0);
        CopyField(to.Size, toBase + 1, from.Size, (has & 2) != 0);
        CopyField(to.Time, toBase + 2, from.Time, (has & 4) != 0);
        CopyField(to.Date, toBase + 3, from.Date, (has & 8) != 0);
        CopyField(to.MarketCenter, toBase + 4, from.MarketCenter, (has & 16) != 0);
        CopyField(to.TickId, toBase + 5, from.TickId, (has & 32) != 0);
    }

    void SplitFactor(TWField<std::string>& out, const TWField<double>& factor, const TWField<uint32_t>& date)
    {
        if (!factor.HasValue() || !date.HasValue()) {
            out.Reset();
            return;
        }
        const uint32_t d = date.GetValue();
        char text[50];
        std::snprintf(text, sizeof text, "%.2lf %02d/%02d/%04d", factor.GetValue(), static_cast<int>(d / 100 % 100),
                      static_cast<int>(d % 100), static_cast<int>(d / 10000));
        Derive(out, std::string(text));
    }

    sSymbolData& r;
    sSymbolMarketData& m;
    sSymbolFundamentalData& f;
    TWField<double>& last;
    static constexpr const sFieldIds& id = kIds;
};

// The net asset value steps of an update line, out of line as the two
// security types they serve are rare (see TradeFields for the CDerivedFieldsOf).
template <bool kInFull>
[[gnu::noinline]] void NetAssetValues(sSymbolData& record)
{
    CDerivedFieldsOf<kInFull> d(record);
    d.NetAssetValueType4();
    d.NetAssetValueType3();
}

// The steps a trade line takes, by its trade kind, in this order:
//   'C' all of them; 'E' the most recent and extended trade, volume, number
//   of trades, average price and extended-hours changes; 'O' the most recent
//   trade, volume, number of trades and average price; any kind the range.
// Each step appears once and is skipped by kind, and the whole stays out of
// line: the steps' code, written out once per kind, took the instruction
// cache that the far more common quote lines need. It makes its own
// CDerivedFieldsOf: one that stays local reaches the parts at fixed offsets
// from the record, where one passed by reference would have its parts'
// addresses loaded again after every store the compiler cannot rule out.
template <bool kInFull>
[[gnu::noinline]] void TradeFields(sSymbolData& record, char kind)
{
    CDerivedFieldsOf<kInFull> d(record);
    const bool consolidated = kind == 'C';
    const bool extended = kind == 'E';
    if (consolidated || extended || kind == 'O') {
        d.MostRecentTrade();
        if (consolidated || extended) {
            d.ExtendedTrade();
        }
        d.TotalVolume();
        d.NumberOfTrades();
        d.Vwap();
        if (consolidated) {
            d.PriceEarningsRatio();
            d.Change();
            d.PercentChange();
            d.ChangeFromOpen();
        }
        if (consolidated || extended) {
            d.ExtendedTradingChanges();
        }
        if (consolidated) {
            d.Volatility();
            d.MarketCapitalization();
        }
    }
    d.Range();
}

// The derived fields of an update line, the most common line by far: the
// steps are inlined into ComputeDerivedFields, which saves them a call.
template <bool kInFull>
[[gnu::always_inline]] inline void UpdateFields(sSymbolData& record)
{
    CDerivedFieldsOf<kInFull> d(record);
    auto& m = record.MarketData;
    if (d.Has(d.Id().TradeKind)) {
        TradeFields<kInFull>(record, m.TradeKind.GetValue());
    }
    if (!(d.Has(d.Id().Ask) && !d.Has(d.Id().Bid))) {
        if (kInFull || d.HasNetAssetValue()) {
            NetAssetValues<kInFull>(record);
        }
        d.QuoteChanges();
        // The spread changes only with a quote: quotes change only on lines
        // that update them (a clear included), and every such line, like
        // every summary, computes it, so on a line that updated neither
        // quote it already holds their difference.
        if (kInFull || d.Updated(d.Id().Ask) || d.Updated(d.Id().Bid)) {
            d.Spread();
        }
    }
    d.MessageContents();
    d.DaysToExpiration();
    d.AvailableRegions();
    // Only update, summary and fundamental lines set the volume or the
    // average, and each of them computes this share, so on a line that set
    // neither it already holds what it would come to. An update line sets
    // no fundamental field (the average among them), so the fundamental
    // part's sets, which lie far from the line's other reads, are not asked.
    if (kInFull || d.Updated(d.Id().TotalVolume) || d.Updated(d.Id().PercentOffAverageVolume)) {
        d.PercentOffAverageVolume();
    }
    d.Tick();
}

// A summary line's steps.
template <bool kInFull>
void SummaryFields(sSymbolData& record)
{
    CDerivedFieldsOf<kInFull> d(record);
    auto& m = record.MarketData;
    if (!m.SummaryMessageId.HasValue()) {
        m.SummaryMessageId.Set('P');
        m.MessageId.Set('Q');
        m.Symbol.Set(record.KeyData.Symbol);
    }
    d.MostRecentTrade();
    d.ExtendedTrade();
    d.NetAssetValueType3();
    d.NetAssetValueType4();
    d.PriceEarningsRatio();
    d.Range();
    d.DaysToExpiration();
    d.AvailableRegions();
    d.MessageContents();
    d.Change();
    d.PercentChange();
    d.ChangeFromOpen();
    d.PercentOffAverageVolume();
    d.ExtendedTradingChanges();
    d.Spread();
    d.Volatility();
    d.MarketCapitalization();
    m.BidChange.Reset();
    m.AskChange.Reset();
}

// A fundamental line's steps.
template <bool kInFull>
void FundamentalFields(sSymbolData& record)
{
    CDerivedFieldsOf<kInFull> d(record);
    auto& f = record.FundamentalData;
    if (!f.MessageId.HasValue()) {
        f.MessageId.Set('F');
        f.Symbol.Set(record.KeyData.Symbol);
        f.ExchangeId.Set(record.KeyData.ExchangeId);
        f.SecurityType.Set(record.KeyData.SecurityType);
        f.ListedMarket.Set(record.KeyData.ListedMarket);
    }
    d.PriceEarningsRatio();
    d.DaysToExpiration();
    d.PercentOffAverageVolume();
    d.MarketCapitalization();
    d.RootOptionSymbol();
    d.SplitFactors();
}

// The steps a vendor line's letter calls for; in full, with none of their
// shortcuts taken.
template <bool kInFull>
[[gnu::always_inline]] inline void DerivedFieldsOf(sSymbolData& record, char letter)
{
    switch (letter) {
    case 'U':
        UpdateFields<kInFull>(record);
        break;
    case 'P':
        SummaryFields<kInFull>(record);
        break;
    case 'F':
        FundamentalFields<kInFull>(record);
        break;
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case 'Z':
        AttachTouchedOrders(record);
        RecomputeTouchedLevels(record);
        break;
    default:
        break;
    }
}

} // namespace

void sSymbolData::ComputeDerivedFields(char letter)
{
    DerivedFieldsOf<false>(*this, letter);
}

void sSymbolData::ComputeDerivedFieldsInFull(char letter)
{
    DerivedFieldsOf<true>(*this, letter);
}

} // namespace tw
