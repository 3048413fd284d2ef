/*
 * Runs the delayed sorting of both grids. Arm notes a change, StartIfArmed starts the host's timer
 * and OnTimer sorts, so many changes share one sort. Sorting starts out suspended, and OnTimer
 * does nothing until SetSuspended(false).
 */
#include "option_chains/engine/ChainSorting.h"

#include "option_chains/engine/ChainColumns.h"
#include "option_chains/engine/ChainGrid.h"
#include "option_chains/engine/OptionChainsEngine.h"

#include <utility>

namespace tw {

CChainSorting::CChainSorting(const sChainSortedGrid& calls, const sChainSortedGrid& puts,
                             const ChainColumns& columns, IChainViewHost& host)
    : m_callsGrid(calls), m_putsGrid(puts), m_record(columns), m_host(host)
{
}

void CChainSorting::Arm()
{
    // While the timer runs, the coming tick will sort this change too, so nothing needs
    // restarting.
    if (m_state != kSortRunning) {
        m_host.KillSortTimer();
        m_state = kSortArmed;
    }
}

void CChainSorting::StartIfArmed()
{
    if (m_state == kSortArmed) {
        m_host.StartSortTimer();
        m_state = kSortRunning;
    }
}

void CChainSorting::OnTimer()
{
    if (m_suspended) {
        return; // the timer keeps running and asks again
    }
    SortCalls();
    SortPuts();
    m_host.AutoSizeGrids();
    m_host.KillSortTimer();
    m_state = kSortIdle;
}

void CChainSorting::Sort(const sChainSortedGrid& sorted)
{
    IChainGrid& grid = sorted.grid;
    if (m_columns.empty()) {
        grid.ShowSortKeys({});
        return;
    }
    m_keys.Set(grid, m_columns, m_orders);
    std::vector<std::pair<int, bool>> shown;
    for (int key = 0; key < CChainSortKeys::kMaxKeys; ++key) {
        // Keys whose heading is not in this grid get no mark.
        if (m_keys.Column(key) >= 0) {
            shown.emplace_back(m_keys.Column(key), m_keys.Ascending(key));
        }
    }
    grid.ShowSortKeys(std::move(shown));
    grid.ClearSelection();
    m_keys.SortRows(grid, 1);
    const int symbolColumn = m_record[ChainColumn::Symbol];
    // Runs even if SortRows moved nothing. Symbols are overwritten or added, not removed, so
    // entries for symbols that left the grid stay in the map.
    for (int row = 1; row < grid.GetRowCount(); ++row) {
        std::string symbol = grid.GetItemText(row, symbolColumn);
        if (!symbol.empty()) {
            sorted.rows[std::move(symbol)] = row;
        }
    }
    grid.Repaint();
}

} // namespace tw
