// CChainGreeks: the greeks columns of the calls and puts rows - which rows
// wait for their greeks, computing them with the pricing engine from the
// settings' model, rate and volatility, and the days to expiration the
// rows show and the greeks use.
//
// It promises:
// - a row is queued once however many prices it is given before the next
//   tick (the last one counts), and a price equal to the one its greeks
//   were computed for queues nothing;
// - a tick computes each queued row once; a row no longer in the grid's
//   rows map, or whose price returned to the computed one, is skipped;
// - a row is left as it was (and tries again with its next price) without
//   an underlying price, an option price, a strike, a valid "Exp Date", a
//   non-negative interest rate or a usable volatility;
// - only cells within the visible columns whose text changed are written;
//   "Diff" is green above zero, red below, the grid's text colour at zero;
// - days to expiration: 1 for today and tomorrow, 0 yesterday, -1 for an
//   empty or invalid date ("MM/DD/YYYY" or "MM/DD/YY"), the local time read
//   once for each second the clock reads.
//
// The grids and their rows maps, the column record, the underlying's pane,
// the text colour and the host must outlive it. UI thread only.
#pragma once

#include "client_framework/marketdata/OleDate.h"
#include "option_chains/engine/ChainSorting.h"
#include "option_chains/engine/PriceText.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace tw {

class CChainUnderlyingPane;
class IChainViewHost;
class SettingsStore;

// Per option: its row (as the rows map has it when the info was last
// written), its fraction display code, the option price its greeks were
// last computed for (each row keeps its own), and the price they wait to be
// computed for.
struct sChainSymbolInfo {
    int row = 0;
    int displayCode = 0;
    double greeksPrice = NO_PRICE;
    double pendingPrice = NO_PRICE;
    bool greeksQueued = false;
};

class CChainGreeks {
public:
    CChainGreeks(const sChainSortedGrid& calls, const sChainSortedGrid& puts, const ChainColumns& columns,
                 const CChainUnderlyingPane& underlying, const uint32_t& gridTextColour, IChainViewHost& host);

    // Local time now; tests put in a fixed clock.
    std::function<std::time_t()> Now = [] { return std::time(nullptr); };

    // The option's row has a new price for its greeks: it waits for the
    // greeks timer's next tick (the host is asked for one). The symbol and
    // info are kept by address until the tick or Clear.
    void Queue(const std::string& symbol, sChainSymbolInfo& info, bool isPut, double price);
    // The greeks timer's tick: every queued row gets its greeks, once, for
    // its latest price.
    void RecalculatePending();
    size_t Pending() const { return m_queue.size(); }
    // Forgets the queued rows (their infos are about to go).
    void Clear() { m_queue.clear(); }

    int GetDaysToExpiration(const IChainGrid& grid, int row) const;

private:
    // True when the greeks were computed; false when a stop condition left
    // the row's computed cells as they were.
    bool RecalculateRow(IChainGrid& grid, int row, const ChainRowMap& rows, bool isPut, int visibleColumns,
                        const PriceText& price);

    struct sQueued {
        const std::string* symbol;
        sChainSymbolInfo* info;
        bool isPut;
    };

    sChainSortedGrid m_calls;
    sChainSortedGrid m_puts;
    const ChainColumns& m_columns;
    const CChainUnderlyingPane& m_underlying;
    const uint32_t& m_gridText;
    IChainViewHost& m_host;
    SettingsStore& m_settings;
    // Rows waiting for their greeks, each once (its info's greeksQueued);
    // the info maps' nodes stay put, so their addresses hold.
    std::vector<sQueued> m_queue;
    // The local date and time of the clock's last reading (m_todayAt).
    mutable marketdata::OleDate m_today;
    mutable std::time_t m_todayAt = 0;
    mutable bool m_todayValid = false;
};

} // namespace tw
