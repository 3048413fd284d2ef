/*
 * Fills the computed cells of option rows in two steps: new prices are collected in a queue, then
 * a timer tick works through it with a PricingEngine. Queue marks the row's info and asks the host
 * for a tick; RecalculatePending finds the row by its symbol and hands it to RecalculateRow, which
 * reads strike and expiration back out of the grid's cells. The info's greeksPrice, pendingPrice
 * and greeksQueued carry the state between the steps. Clear has to run before queued symbols or
 * infos are destroyed, since the queue holds bare pointers to them.
 */
#include "option_chains/engine/ChainGreeks.h"

#include "client_framework/SettingsStore.h"
#include "option_chains/engine/ChainColumns.h"
#include "option_chains/engine/ChainGrid.h"
#include "option_chains/engine/ChainUnderlyingPane.h"
#include "option_chains/engine/OptionChainsEngine.h"
#include "option_chains/engine/OptionChainsEngineFields.h"
#include "option_chains/engine/OptionGreeks.h"
#include "option_chains/engine/PricingEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tw {

// The column record and text colour stay references, so a later change to either is seen by the
// next row computed.
CChainGreeks::CChainGreeks(const sChainSortedGrid& calls, const sChainSortedGrid& puts, const ChainColumns& columns,
                           const CChainUnderlyingPane& underlying, const uint32_t& gridTextColour,
                           IChainViewHost& host)
    : m_calls(calls), m_puts(puts), m_columns(columns), m_underlying(underlying), m_gridText(gridTextColour),
      m_host(host), m_settings(SettingsStore::Instance())
{
}

void CChainGreeks::Queue(const std::string& symbol, sChainSymbolInfo& info, bool isPut, double price)
{
    // A row already queued goes on even at its computed price, so that pendingPrice follows it
    // back: computed at 2.50, then given 2.55 and 2.50 before the tick, it ends with 2.50 pending
    // and the tick skips it.
    if (price == info.greeksPrice && !info.greeksQueued) {
        return;
    }
    info.pendingPrice = price;
    if (!info.greeksQueued) {
        info.greeksQueued = true;
        m_queue.push_back({&symbol, &info, isPut});
        m_host.ScheduleGreeks();
    }
}

void CChainGreeks::RecalculatePending()
{
    if (m_queue.empty()) {
        return;
    }
    const int visible = m_settings.GetInt("NumVisibleCallsPutsCols");
    for (const sQueued& queued : m_queue) {
        sChainSymbolInfo& entry = *queued.info;
        // Cleared before any skip below: a flag left set once the queue is emptied would keep the
        // row from being queued again.
        entry.greeksQueued = false;
        ChainRowMap& rows = queued.isPut ? m_puts.rows : m_calls.rows;
        // The row number is looked up now because the symbol may have moved to another row since
        // it was queued.
        const auto found = rows.find(*queued.symbol);
        if (found == rows.end() || entry.pendingPrice == entry.greeksPrice) {
            continue;
        }
        PriceText price;
        price.value = entry.pendingPrice;
        if (RecalculateRow(queued.isPut ? m_puts.grid : m_calls.grid, found->second, rows, queued.isPut, visible,
                           price)) {
            // Set only on success; after a stop the old value remains, so the same price can queue
            // the row again.
            entry.greeksPrice = price.value;
        }
    }
    m_queue.clear();
}

int CChainGreeks::GetDaysToExpiration(const IChainGrid& grid, int row) const
{
    const std::string text = grid.GetItemText(row, m_columns[ChainColumn::ExpDate]);
    const marketdata::OleDate expiration = ParseExpiration(text);
    if (expiration.GetStatus() != marketdata::OleDate::valid) {
        return -1;
    }
    // Rows are updated many times a second: the local time is converted
    // once for each second the clock reads.
    const std::time_t now = Now();
    if (!m_todayValid || now != m_todayAt) {
        std::tm local{};
        localtime_r(&now, &local);
        // A leap second reads as 60, which is capped at 59 to keep the time in range.
        m_today = marketdata::OleDate::FromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                                 local.tm_min, std::min(local.tm_sec, 59));
        m_todayAt = now;
        m_todayValid = true;
    }
    double difference = expiration.GetDays() - m_today.GetDays();
    // Half a second away from zero keeps a whole number of days that came out a hair short from
    // losing a day in trunc. At 15:00, today's midnight is -0.625 days off and gives 0 + 1 = 1;
    // the day after tomorrow is 1.375 and gives 2; yesterday is -1.625 and gives 0.
    difference += (difference < 0 ? -0.5 : 0.5) / 86400.0;
    return static_cast<int>(std::trunc(difference)) + 1;
}

bool CChainGreeks::RecalculateRow(IChainGrid& grid, int row, const ChainRowMap& rows, bool isPut, int visibleColumns,
                                  const PriceText& price)
{
    // Written as negated comparisons so that a NaN price stops here too.
    if (!(m_underlying.Last().value > NO_PRICE) || !(price.value > NO_PRICE)) {
        return false;
    }
    OptionGreeks option(grid.GetItemText(row, m_columns[ChainColumn::Symbol]));
    if (rows.find(option.symbol) == rows.end()) {
        return false;
    }
    const std::string strikeText = grid.GetItemText(row, m_columns[ChainColumn::Strike]);
    if (strikeText.empty()) {
        return false;
    }
    PriceText strike;
    strike.Parse(strikeText);
    PricingEngine engine;
    engine.daysInYear = m_settings.GetInt("Greeks365DaysInYear") == 0 ? 253 : 365;
    const int days = GetDaysToExpiration(grid, row);
    // Stops for an invalid date and for one two or more days past; yesterday's expiration gives 0
    // and is still computed.
    if (days < 0) {
        return false;
    }
    const double rate = m_settings.GetDouble("GreeksInterestRate");
    if (rate < 0) {
        return false;
    }
    const std::string volatilityKind = m_settings.GetString("GreeksVolitility");
    double sigma = 0.0;
    if (volatilityKind == "UseHistorical") {
        sigma = m_settings.GetDouble("GreeksHistoricalVolatility");
        if (sigma < 0) {
            return false;
        }
        sigma /= 100.0;
    } else if (volatilityKind == "UseImplied") {
        // NaN marks "use the implied volatility", which is known only once the option is filled
        // in; it is replaced below.
        sigma = std::nan("");
    } else {
        double fixed = 0.0;
        // Any other setting text has to be a number, the volatility in percent: "25" becomes 0.25.
        if (!ReadNumber(volatilityKind, fixed)) {
            return false;
        }
        sigma = fixed / 100.0;
    }
    option.SetDaysToExpiration(days);
    option.underlyingPrice = m_underlying.Last().value;
    option.marketPrice = price.value;
    option.strikePrice = strike.value;
    option.isPut = isPut;
    engine.model = PricingEngine::kModelTree;
    engine.impliedVolMethod = PricingEngine::kSearchNewton;
    engine.interestRate = rate / 100.0;
    engine.americanStyle = m_settings.GetInt("GreeksUseAmericanStyle") == 1;

    // Computed whichever volatility is chosen, because its own column shows it in every case.
    const double implied = engine.ImpliedVolatility(option);
    if (std::isnan(sigma)) {
        sigma = implied;
    }
    const double fair = engine.FairValue(option, sigma);
    const double delta = engine.Delta(option, sigma);
    const double gamma = engine.Gamma(option, sigma);
    const double theta = engine.Theta(option, sigma, 7);
    const double vega = engine.Vega(option, sigma);
    const double rho = engine.Rho(option, sigma);

    std::string diff = "NA";
    const std::string lastText = grid.GetItemText(row, m_columns[ChainColumn::Last]);
    if (!lastText.empty() && lastText != "NA") {
        PriceText last;
        last.Parse(lastText);
        const double difference = fair - last.value;
        if (!std::isnan(difference) && last.value > NO_PRICE) {
            // A fair value of 2.5 against a last price of 2.3 gives "0.200000". The text stays
            // "NA" when either side has no usable number.
            FormatFixedInto(diff, difference, 6);
            if (diff == "-0.000000") {
                diff.erase(0, 1); // no difference is no difference, whatever side it rounded from
            }
        }
    }
    std::string texts[8];
    // The order must match the columns list below, index by index; the eighth text, Diff, is
    // formatted apart with six decimals.
    const double values[] = {delta, gamma, theta, vega, rho, fair, implied * 100.0};
    for (size_t i = 0; i < std::size(values); ++i) {
        Format4Into(texts[i], values[i]);
    }
    texts[7] = std::move(diff);
    const ChainColumn columns[] = {ChainColumn::Delta,     ChainColumn::Gamma,
                                   ChainColumn::Theta,     ChainColumn::Vega,
                                   ChainColumn::Rho,       ChainColumn::FairValue,
                                   ChainColumn::ImpliedVolatility, ChainColumn::Diff};
    for (size_t i = 0; i < std::size(columns); ++i) {
        const int col = m_columns[columns[i]];
        // CellTextDiffers also trims texts[i] in place, so the trimmed text is what gets written;
        // an empty text leaves the old cell standing.
        if (col > visibleColumns || !CellTextDiffers(grid, col, row, texts[i])) {
            continue;
        }
        if (columns[i] == ChainColumn::Diff && texts[i] != "NA") {
            // The colour follows the rounded text, so a difference too small for six decimals gets
            // the plain colour. It is set before the text because SetItemText is what redraws the
            // cell.
            const double value = std::atof(texts[i].c_str());
            if (value > 0) {
                grid.SetItemFgColour(row, col, m_settings.GetColor("UpTickColor"));
            } else if (value < 0) {
                grid.SetItemFgColour(row, col, m_settings.GetColor("DownTickColor"));
            } else {
                grid.SetItemFgColour(row, col, m_gridText);
            }
        }
        grid.SetItemText(row, col, texts[i]);
    }
    return true;
}

} // namespace tw
