#include "watchlist/engine/AlertChecks.h"

#include "watchlist/engine/ColumnCatalogue.h"

namespace tw::watchlist {

using namespace tw::marketdata;

CAlertChecks::CAlertChecks(CAlertsMap& alerts, QuoteSource quotes) : m_alerts(alerts), m_quotes(std::move(quotes)) {}

void CAlertChecks::SetReportedEntries(int last, int bid, int ask)
{
    m_last = last;
    m_bid = bid;
    m_ask = ask;
}

double CAlertChecks::QuoteValue(const sQuoteData& quote, int entry)
{
    if (entry < 0 || entry >= kQuoteColumnCount || QuoteColumnTable[entry].value == nullptr) {
        return 0.0;
    }
    const ColumnValue v = QuoteColumnTable[entry].value(quote);
    switch (QuoteColumnTable[entry].kind) {
    case kKindInt:
        return v.i;
    case kKindUnsigned:
        return v.u;
    case kKindRatio:
    case kKindPrice:
    case kKindMeasure:
        return v.d;
    default:
        return 0.0;
    }
}

int CAlertChecks::CellState(const std::string& rowSymbol) const
{
    const CAlertsMap::AlertList* alerts = m_alerts.FindAlerts(rowSymbol, CAlertsMap::kLive);
    return alerts != nullptr ? CellState(*alerts) : kSame;
}

int CAlertChecks::CellState(const CAlertsMap::AlertList& alerts)
{
    // An armed (enabled) alert shows in the downward colours; once every
    // alert of the symbol fired or was switched off, the plain ones.
    for (const CAlertsMap::A_INFO& alert : alerts) {
        if (alert.Enabled != 0) {
            return kLower;
        }
    }
    return kSame;
}

int CAlertChecks::Check(const std::string& rowSymbol)
{
    const CAlertsMap::AlertList* alerts = m_alerts.FindAlerts(rowSymbol, CAlertsMap::kLive);
    return alerts != nullptr ? Check(rowSymbol, *alerts) : 0;
}

int CAlertChecks::Check(const std::string& rowSymbol, const CAlertsMap::AlertList& alerts)
{
    // Every value is read from the one stored quote (read in place: the
    // check runs no event loop, a fired alert's notice is posted).
    std::optional<sQuoteData> regional;
    const sQuoteData* quote = m_quotes ? m_quotes(rowSymbol, regional) : nullptr;
    const auto valueOf = [&](int entry) { return quote != nullptr ? QuoteValue(*quote, entry) : 0.0; };
    const double last = valueOf(m_last);
    const double ask = valueOf(m_ask);
    const double bid = valueOf(m_bid);
    int fired = 0;
    // Firing an alert only switches it off: the list keeps its entries.
    for (int i = 0; i < static_cast<int>(alerts.size()); ++i) {
        const CAlertsMap::A_INFO& alert = alerts[static_cast<size_t>(i)];
        const auto* column = QuoteColumn(alert.FieldIndex + 1);
        if (alert.Enabled != 1 || column == nullptr || column->value == nullptr || !IsNumericKind(column->kind)) {
            continue;
        }
        if (m_alerts.EvaluateAlert(rowSymbol, i, valueOf(alert.FieldIndex), last, bid, ask)) {
            ++fired;
        }
    }
    return fired;
}

} // namespace tw::watchlist
