// CChainSorting: when and by what the calls and puts grids are sorted - the
// sort keys (heading texts and "A"/"D" orders), the sort timer's state and
// the suspension that holds sorting back while rows are being placed.
//
// It promises:
// - a sort puts the keys' marks on the grid's headings, orders its data
//   rows by the keys and writes every row's new position into the grid's
//   rows map; without keys it only clears the marks;
// - a fundamentals cell that changed arms the timer (kSortArmed) unless a
//   sort cycle runs already; the end of the line that armed it starts the
//   view's timer (kSortRunning);
// - a timer tick while suspended does nothing (the timer keeps asking);
//   otherwise it sorts both grids, fits them and stops the timer (kSortIdle).
//
// The grids, their rows maps, the column record and the host must outlive
// it. UI thread only.
#pragma once

#include "option_chains/engine/ChainSort.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace tw {

class IChainGrid;
class IChainViewHost;
struct ChainColumns;

// Each option's data row in a grid, by symbol.
using ChainRowMap = std::unordered_map<std::string, int>;

struct sChainSortedGrid {
    IChainGrid& grid;
    ChainRowMap& rows;
};

class CChainSorting {
public:
    enum TimerState { kSortIdle = 0, kSortArmed = 1, kSortRunning = 2 };

    CChainSorting(const sChainSortedGrid& calls, const sChainSortedGrid& puts, const ChainColumns& columns,
                  IChainViewHost& host);

    // The key columns' heading texts and their orders, as the settings
    // store keeps them.
    std::vector<std::string>& Columns() { return m_columns; }
    std::vector<std::string>& Orders() { return m_orders; }
    const std::vector<std::string>& Columns() const { return m_columns; }
    const std::vector<std::string>& Orders() const { return m_orders; }

    void SortCalls() { Sort(m_callsGrid); }
    void SortPuts() { Sort(m_putsGrid); }

    // A cell the keys may read changed.
    void Arm();
    // A line was applied: an armed sort starts the view's timer.
    void StartIfArmed();
    // The sort timer fired.
    void OnTimer();

    TimerState State() const { return m_state; }
    bool Suspended() const { return m_suspended; }
    void SetSuspended(bool suspended) { m_suspended = suspended; }

private:
    void Sort(const sChainSortedGrid& sorted);

    sChainSortedGrid m_callsGrid;
    sChainSortedGrid m_putsGrid;
    const ChainColumns& m_record;
    IChainViewHost& m_host;
    std::vector<std::string> m_columns{"Exp Date", "Strike", "Symbol"};
    std::vector<std::string> m_orders{"A", "A", "A"};
    CChainSortKeys m_keys;
    TimerState m_state = kSortIdle;
    bool m_suspended = true;
};

} // namespace tw
