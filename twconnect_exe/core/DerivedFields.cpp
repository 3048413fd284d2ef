// The derived level 1 fields of sSymbolData, computed after each vendor line.
//
// Every derived value is Set and then marked derived, so a result equal to the
// held one is not reported as updated; a missing input (or a zero divisor)
// resets the derived field.
#include "twconnect_exe/core/DepthBook.h"
#include "twconnect_exe/core/SymbolData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace tw {

namespace {

template <typename T>
void SetDerived(TWField<T>& field, const T& value)
{
    field.Set(value);
    field.SetDerived(true);
}

template <typename T>
void CopyField(TWField<T>& to, const TWField<T>& from)
{
    if (from.HasValue()) {
        to.Set(from.GetValue());
    } else {
        to.Reset();
    }
}

void CopyBlock(sTradeInformation& to, const sTradeInformation& from)
{
    CopyField(to.Price, from.Price);
    CopyField(to.Size, from.Size);
    CopyField(to.Time, from.Time);
    CopyField(to.Date, from.Date);
    CopyField(to.MarketCenter, from.MarketCenter);
    CopyField(to.TickId, from.TickId);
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

class CDerivedFields {
public:
    explicit CDerivedFields(sSymbolData& record)
        : r(record), m(record.MarketData), f(record.FundamentalData), last(record.MarketData.LastTrade.Price)
    {
    }

    // 1
    void Change()
    {
        if (m.Change.HasValue() && !m.Change.IsDerived()) {
            return;
        }
        if (last.HasValue() && m.Close.HasValue()) {
            SetDerived(m.Change, last.GetValue() - m.Close.GetValue());
        } else {
            m.Change.Reset();
        }
    }
    // 2
    void PercentChange()
    {
        if (last.HasValue() && m.Close.HasValue() && m.Close.GetValue() != 0) {
            SetDerived(m.PercentChange, (last.GetValue() - m.Close.GetValue()) / std::fabs(m.Close.GetValue()));
        } else {
            m.PercentChange.Reset();
        }
    }
    // 3
    void ChangeFromOpen() { Difference(m.ChangeFromOpen, last, m.Open); }
    // 4
    void Range() { Difference(m.Range, m.High, m.Low); }
    // 5
    void Volatility()
    {
        if (m.High.HasValue() && m.Low.HasValue() && last.HasValue() && last.GetValue() != 0) {
            SetDerived(m.Volatility, (m.High.GetValue() - m.Low.GetValue()) / last.GetValue());
        } else {
            m.Volatility.Reset();
        }
    }
    // 6
    void Spread() { Difference(m.Spread, m.Ask.Price, m.Bid.Price); }
    // 7
    void QuoteChanges()
    {
        QuoteChange(m.BidChange, m.Bid.Price);
        QuoteChange(m.AskChange, m.Ask.Price);
    }
    // 8
    void ExtendedTradingChanges()
    {
        Difference(m.ExtendedTradingChange, m.ExtendedTrade.Price, m.Close);
        Difference(m.ExtendedTradingDifference, m.ExtendedTrade.Price, last);
    }
    // 9
    void PercentOffAverageVolume()
    {
        const auto& volume = m.TotalVolume;
        const auto& average = f.AverageVolume;
        if (volume.HasValue() && average.HasValue() && average.GetValue() != 0) {
            const double a = average.GetValue();
            SetDerived(m.PercentOffAverageVolume, (static_cast<double>(volume.GetValue()) - a) / a);
        } else {
            m.PercentOffAverageVolume.Reset();
        }
    }
    // 10
    void MarketCapitalization()
    {
        if (f.SecuritySubType.HasValue() && f.SecuritySubType.GetValue() == 3) {
            if (f.SubtypeMarketCap.HasValue()) {
                m.MarketCapitalization.Set(static_cast<double>(f.SubtypeMarketCap.GetValue()));
            } else {
                m.MarketCapitalization.Reset();
            }
        } else if (m.SharesOutstanding.HasValue() && last.HasValue()) {
            SetDerived(m.MarketCapitalization, static_cast<double>(m.SharesOutstanding.GetValue()) * last.GetValue());
        } else {
            m.MarketCapitalization.Reset();
        }
    }
    // 11
    void PriceEarningsRatio()
    {
        const auto& eps = f.CurrentYearEps;
        if (last.HasValue() && eps.HasValue() && eps.GetValue() != 0) {
            if (m.PriceEarningsRatio.HasValue() && !last.IsChanged() && !eps.IsChanged()) {
                return;
            }
            SetDerived(m.PriceEarningsRatio, last.GetValue() / eps.GetValue());
        } else {
            m.PriceEarningsRatio.Reset();
        }
    }
    // 12
    void DaysToExpiration()
    {
        std::time_t instant = 0;
        if (m.ExpirationDate.HasValue() && LocalMidnight(m.ExpirationDate.GetValue(), instant)) {
            const std::time_t now = std::time(nullptr);
            if (instant > now) {
                SetDerived(m.DaysToExpiration, static_cast<uint32_t>((instant - now) / 86400 + 1));
                return;
            }
        }
        m.DaysToExpiration.Reset();
    }
    // 13
    void AvailableRegions()
    {
        if (m.Regionals.empty()) {
            m.AvailableRegions.Reset();
            return;
        }
        if (!m.RegionalsChanged) {
            return;
        }
        std::string text;
        for (const auto& [center, entry] : m.Regionals) {
            if (entry->HasValue()) {
                text += std::to_string(center);
                text += '-';
            }
        }
        if (!text.empty()) {
            text.pop_back();
        }
        SetDerived(m.AvailableRegions, text);
        m.RegionalsChanged = false;
    }
    // 14
    void Tick()
    {
        if (!last.IsUpdated()) {
            if (m.Tick.HasValue()) {
                m.Tick.Reset();
                m.Tick.LeaveUpdatedFields();
            }
            return;
        }
        const char* code = "183";
        if (last.IsChanged() && last.GetValue() > last.GetPreviousValue()) {
            code = "173";
        } else if (last.IsChanged() && last.GetValue() < last.GetPreviousValue()) {
            code = "175";
        }
        SetDerived(m.Tick, std::string(code));
    }
    // 15
    void MessageContents()
    {
        char text[16];
        size_t n = 0;
        if (last.IsUpdated() || m.LastTrade.Size.IsUpdated()) {
            text[n++] = 'C';
        } else if (m.TradeE.Price.IsUpdated() || m.TradeE.Size.IsUpdated()) {
            text[n++] = 'E';
        } else if (m.TradeO.Price.IsUpdated() || m.TradeO.Size.IsUpdated()) {
            text[n++] = 'O';
        }
        if (m.Bid.Price.IsUpdated() || m.Bid.Size.IsUpdated() || m.Bid.Time.IsUpdated()) {
            text[n++] = 'b';
        }
        if (m.Ask.Price.IsUpdated() || m.Ask.Size.IsUpdated() || m.Ask.Time.IsUpdated()) {
            text[n++] = 'a';
        }
        if (m.Settlement.Price.IsUpdated() || m.Settlement.Time.IsUpdated() || m.Settlement.Date.IsUpdated()) {
            text[n++] = 's';
        }
        if (m.Open.IsUpdated()) {
            text[n++] = 'o';
        }
        if (m.High.IsUpdated()) {
            text[n++] = 'h';
        }
        if (m.Low.IsUpdated()) {
            text[n++] = 'l';
        }
        if (m.Close.IsUpdated()) {
            text[n++] = 'c';
        }
        if (m.TotalVolume.IsUpdated() && !m.TotalVolume.IsDerived()) {
            text[n++] = 'v';
        }
        m.MessageContents.Set(std::string(text, n));
        m.MessageContents.SetDerived(true);
        m.MessageContents.LeaveUpdatedFields();
    }
    // 16
    void MostRecentTrade()
    {
        sTradeInformation* chosen = nullptr;
        for (sTradeInformation* block : {&m.TradeO, &m.TradeE, &m.LastTrade}) {
            if (block->Price.HasValue() && block->Price.IsUpdated() && (chosen == nullptr || IsNewer(*block, *chosen))) {
                chosen = block;
            }
        }
        if (chosen != nullptr) {
            CopyBlock(m.MostRecentTrade, *chosen);
        }
    }
    // 17
    void ExtendedTrade()
    {
        sTradeInformation* chosen = nullptr;
        for (sTradeInformation* block : {&m.TradeE, &m.LastTrade}) {
            if (block->Price.HasValue() && (chosen == nullptr || IsNewer(*block, *chosen))) {
                chosen = block;
            }
        }
        if (chosen != nullptr) {
            CopyBlock(m.ExtendedTrade, *chosen);
        }
    }
    // 18
    void TotalVolume()
    {
        auto& volume = m.TotalVolume;
        const auto& size = m.MostRecentTrade.Size;
        if (size.IsUpdated() && volume.HasValue() && !volume.IsUpdated()) {
            const uint64_t sum = uint64_t{volume.GetValue()} + size.GetValue();
            SetDerived(volume, static_cast<uint32_t>(std::min<uint64_t>(sum, std::numeric_limits<uint32_t>::max())));
        } else if (volume.IsUpdated() && volume.HasValue() && volume.GetValue() == size.GetValue()) {
            const uint32_t value = volume.GetValue();
            volume.Reset();
            volume.Set(value);
        }
    }
    // 19
    void NumberOfTrades()
    {
        if (m.NumberOfTrades.HasValue()) {
            SetDerived(m.NumberOfTrades, m.NumberOfTrades.GetValue() + 1);
        }
    }
    // 20
    void Vwap()
    {
        auto& vwap = m.Vwap;
        const auto& price = m.MostRecentTrade.Price;
        const auto& size = m.MostRecentTrade.Size;
        const auto& volume = m.TotalVolume;
        if (!vwap.HasValue() || vwap.IsUpdated() || !price.IsUpdated() || !size.IsUpdated()) {
            return;
        }
        if (volume.GetValue() == size.GetValue()) {
            SetDerived(vwap, price.GetValue());
        } else if (volume.IsUpdated() && volume.GetValue() != 0) {
            const double total = volume.GetValue();
            const double before = volume.GetPreviousValue();
            SetDerived(vwap, (before * vwap.GetValue() + size.GetValue() * price.GetValue()) / total);
        }
    }
    // 21, type 3
    void NetAssetValueType3()
    {
        if (r.KeyData.SecurityType != 3 || !m.Bid.Price.IsUpdated()) {
            return;
        }
        SetDerived(m.NetAssetValue, m.Bid.Price.GetValue());
        SetDerived(last, m.Bid.Price.GetValue());
        m.OpenInterest.Reset();
        if (m.Change.IsUpdated()) {
            SetDerived(m.Close, last.GetValue() - m.Change.GetValue());
        }
    }
    // 21, type 4
    void NetAssetValueType4()
    {
        if (r.KeyData.SecurityType != 4) {
            return;
        }
        if (m.Bid.Price.IsUpdated()) {
            SetDerived(m.AverageMaturity, m.Bid.Price.GetValue());
        }
        if (m.TotalVolume.IsUpdated()) {
            SetDerived(m.NetAssetValue, static_cast<double>(m.TotalVolume.GetValue()));
        }
    }
    // 22
    void RootOptionSymbol()
    {
        const auto& a = f.OptionRoots1;
        const auto& b = f.OptionRoots2;
        if (a.HasValue() && b.HasValue()) {
            SetDerived(f.RootOptionSymbol, a.GetValue() + " " + b.GetValue());
        } else if (a.HasValue()) {
            SetDerived(f.RootOptionSymbol, a.GetValue());
        } else if (b.HasValue()) {
            SetDerived(f.RootOptionSymbol, b.GetValue());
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
    void Difference(TWField<double>& out, const TWField<double>& a, const TWField<double>& b)
    {
        if (a.HasValue() && b.HasValue()) {
            SetDerived(out, a.GetValue() - b.GetValue());
        } else {
            out.Reset();
        }
    }

    void QuoteChange(TWField<double>& out, const TWField<double>& quote)
    {
        if (!quote.HasValue()) {
            out.Reset();
        } else if (quote.IsChanged()) {
            SetDerived(out, quote.GetValue() - quote.GetPreviousValue());
        }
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
        SetDerived(out, std::string(text));
    }

    sSymbolData& r;
    sSymbolMarketData& m;
    sSymbolFundamentalData& f;
    TWField<double>& last;
};

} // namespace

void sSymbolData::ComputeDerivedFields(char letter)
{
    switch (letter) {
    case 'U':
        ComputeUpdateFields();
        break;
    case 'P':
        ComputeSummaryFields();
        break;
    case 'F':
        ComputeFundamentalFields();
        break;
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case 'Z':
        AttachTouchedOrders(*this);
        RecomputeTouchedLevels(*this);
        break;
    default:
        break;
    }
}

void sSymbolData::ComputeUpdateFields()
{
    CDerivedFields d(*this);
    auto& m = MarketData;
    if (m.TradeKind.HasValue()) {
        switch (m.TradeKind.GetValue()) {
        case 'C':
            d.MostRecentTrade();
            d.ExtendedTrade();
            d.TotalVolume();
            d.NumberOfTrades();
            d.Vwap();
            d.PriceEarningsRatio();
            d.Change();
            d.PercentChange();
            d.ChangeFromOpen();
            d.ExtendedTradingChanges();
            d.Volatility();
            d.MarketCapitalization();
            break;
        case 'E':
            d.MostRecentTrade();
            d.ExtendedTrade();
            d.TotalVolume();
            d.NumberOfTrades();
            d.Vwap();
            d.ExtendedTradingChanges();
            break;
        case 'O':
            d.MostRecentTrade();
            d.TotalVolume();
            d.NumberOfTrades();
            d.Vwap();
            break;
        default:
            break;
        }
        d.Range();
    }
    if (!(m.Ask.Price.HasValue() && !m.Bid.Price.HasValue())) {
        d.NetAssetValueType4();
        d.NetAssetValueType3();
        d.QuoteChanges();
        d.Spread();
    }
    d.MessageContents();
    d.DaysToExpiration();
    d.AvailableRegions();
    d.PercentOffAverageVolume();
    d.Tick();
}

void sSymbolData::ComputeSummaryFields()
{
    CDerivedFields d(*this);
    auto& m = MarketData;
    if (!m.SummaryMessageId.HasValue()) {
        m.SummaryMessageId.Set('P');
        m.MessageId.Set('Q');
        m.Symbol.Set(KeyData.Symbol);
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

void sSymbolData::ComputeFundamentalFields()
{
    CDerivedFields d(*this);
    auto& f = FundamentalData;
    if (!f.MessageId.HasValue()) {
        f.MessageId.Set('F');
        f.Symbol.Set(KeyData.Symbol);
        f.ExchangeId.Set(KeyData.ExchangeId);
        f.SecurityType.Set(KeyData.SecurityType);
        f.ListedMarket.Set(KeyData.ListedMarket);
    }
    d.PriceEarningsRatio();
    d.DaysToExpiration();
    d.PercentOffAverageVolume();
    d.MarketCapitalization();
    d.RootOptionSymbol();
    d.SplitFactors();
}

} // namespace tw
