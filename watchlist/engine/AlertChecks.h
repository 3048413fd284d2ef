// CAlertChecks: the live side of the watchlist's alerts. It evaluates the
// enabled value alerts of a row symbol against the symbol's current values
// (every refresh of the symbol's rows does), and answers the state the
// symbol's Alerts cells are drawn with. The alerts themselves, their files
// and their firing live in CAlertsMap; the quotes come from the caller.
//
// UI thread only. The map and the quote source must outlive it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "client_framework/marketdata/L1Records.h"
#include "watchlist/engine/AlertsMap.h"

namespace tw::watchlist {

class CAlertChecks {
public:
    // The quote a row symbol shows (regional kept in regional when the row
    // is a regional one), or null before it has one.
    using QuoteSource =
        std::function<const marketdata::sQuoteData*(const std::string& rowSymbol,
                                                    std::optional<marketdata::sQuoteData>& regional)>;

    CAlertChecks(CAlertsMap& alerts, QuoteSource quotes);

    // The quote table entries of Last, Bid and Ask, which a fired alert
    // reports beside its own value (-1 for none).
    void SetReportedEntries(int last, int bid, int ask);

    // The change state of a row symbol's Alerts cells: kLower (the downward
    // colours) while one of its alerts is enabled, else kSame.
    int CellState(const std::string& rowSymbol) const;
    static int CellState(const CAlertsMap::AlertList& alerts);

    // Evaluates the row symbol's enabled value alerts; before the feed is
    // ready, or before the symbol's first line, every value reads 0.
    // Returns how many fired (a fired alert is switched off).
    int Check(const std::string& rowSymbol);
    int Check(const std::string& rowSymbol, const CAlertsMap::AlertList& alerts);

    // A numeric quote column's value as a number (0 for none).
    static double QuoteValue(const marketdata::sQuoteData& quote, int entry);

private:
    CAlertsMap& m_alerts;
    QuoteSource m_quotes;
    int m_last = -1;
    int m_bid = -1;
    int m_ask = -1;
};

} // namespace tw::watchlist
