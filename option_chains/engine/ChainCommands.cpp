// The option chains engine's filter, sort and print commands: what they do
// to the grids and the settings once their dialogs have answered.
#include "option_chains/engine/OptionChainsEngine.h"

#include "client_framework/SettingsStore.h"
#include "option_chains/engine/ChainGrid.h"
#include "platform/Registry.h"

#include <fmt/ranges.h>

#include <algorithm>
#include <cstdlib>

namespace tw {

sChainFilter COptionChainsEngine::Filter() const
{
    // Only a stored 1 asks for every condition to hold; with any other value one passing condition
    // is enough.
    sChainFilter filter{m_filterColumns, m_filterOperators, m_filterValues, m_settings.GetInt("FilterANDVal") == 1};
    return filter;
}

// Stores the new filter and runs it over the chosen grids. A grid that is not chosen keeps its
// rows as they are, including rows an earlier filter hid.
void COptionChainsEngine::ApplyFilterLists(const sChainFilter& filter, bool calls, bool puts)
{
    PlaceWholeReply(); // the filter walks every row of the chain
    // The filter lists and their switches together.
    WriteSettingsToldByStore([&] {
        m_filterColumns.clear();
        m_filterOperators.clear();
        m_filterValues.clear();
        // A filter without columns means removing the current one. This has to come before the
        // target switches are written below, because UndoFiltering reads them to learn which grids
        // the last filter went to; the calls and puts arguments play no part in that case.
        if (filter.columns.empty()) {
            UndoFiltering();
            return true;
        }
        m_bRowsHidden = true;
        m_settings.SetInt("FilterCallsChkVal", calls ? 1 : 0);
        m_settings.SetInt("FilterPutsChkVal", puts ? 1 : 0);
        m_settings.SetInt("FilterANDVal", filter.all ? 1 : 0);
        m_filterColumns = filter.columns;
        m_filterOperators = filter.operators;
        m_filterValues = filter.values;
        const struct {
            bool chosen;
            const char* zeroVolumeKey;
            IChainGrid& grid;
        } targets[] = {{calls, "DisplayZeroVolCalls", m_calls}, {puts, "DisplayZeroVolPuts", m_puts}};
        for (const auto& target : targets) {
            if (target.chosen) {
                // The filter decides about every row, zero-volume rows included.
                m_settings.SetInt(target.zeroVolumeKey, 1);
                m_host.ShowHeaders();
                ApplyChainFilter(target.grid, filter);
            }
        }
        return true;
    });
}

// Shows the rows of the grids the last filter was applied to, hides their zero-volume rows again
// where the display switch asks for it, and then puts the filter settings back to their defaults.
void COptionChainsEngine::UndoFiltering()
{
    WriteSettingsToldByStore([&] {
        m_bRowsHidden = false;
        // Zero volume is judged by "Volume", as the display switches judge it.
        const int volumeColumn = m_columns[ChainColumn::Volume];
        const struct {
            const char* targetKey;
            const char* zeroVolumeKey;
            IChainGrid& grid;
        } targets[] = {{"FilterCallsChkVal", "DisplayZeroVolCalls", m_calls},
                       {"FilterPutsChkVal", "DisplayZeroVolPuts", m_puts}};
        for (const auto& target : targets) {
            if (m_settings.GetInt(target.targetKey) != 1) {
                continue;
            }
            // ApplyFilterLists sets this switch to 1 for each grid it filters, so rows are hidden
            // here only if the switch has gone back to 0 since then.
            const bool hideZero = m_settings.GetInt(target.zeroVolumeKey) == 0;
            for (int row = 1; row < target.grid.GetRowCount(); ++row) {
                // Each row is shown first, so that one hidden by the filter but holding volume
                // comes back.
                target.grid.ShowRow(row);
                // atoi gives 0 for an empty or non-numeric text, so a blank volume counts as zero
                // volume: "" and "0" are hidden, "15" stays.
                if (hideZero && std::atoi(target.grid.GetItemText(row, volumeColumn).c_str()) == 0) {
                    target.grid.HideRow(row);
                }
            }
            target.grid.Repaint();
        }
        // The reset must follow the loop, which still needs the old target switches. Both grids
        // become targets again and one passing condition is enough.
        m_settings.SetString("FilterCallsChkVal", "1");
        m_settings.SetString("FilterPutsChkVal", "1");
        m_settings.SetString("FilterANDVal", "0");
        m_filterColumns.clear();
        m_filterOperators.clear();
        m_filterValues.clear();
        m_settings.SetString("FilterColArray", "");
        m_settings.SetString("FilterOpArray", "");
        m_settings.SetString("FilterValueArray", "");
        return true;
    });
}

void COptionChainsEngine::HideRows(bool calls, int firstRow, int lastRow)
{
    m_bRowsHidden = true;
    IChainGrid& grid = calls ? m_calls : m_puts;
    // Row 0 holds the headings and is never hidden, and lastRow is included. The range is clipped
    // to the grid: 0 to 3 hides rows 1, 2 and 3, and a lastRow past the end stops at the last row.
    for (int row = std::max(firstRow, 1); row <= lastRow && row < grid.GetRowCount(); ++row) {
        grid.HideRow(row);
    }
    grid.Repaint();
}

void COptionChainsEngine::ApplySortLists(const std::vector<std::string>& columns,
                                         const std::vector<std::string>& orders, bool calls, bool puts)
{
    PlaceWholeReply(); // no sort may move rows a reply still places
    // The sort lists and their switches together.
    WriteSettingsToldByStore([&] {
        // The default sort is put in place first, so an empty column list leaves by the return
        // below with the defaults restored and neither grid sorted here.
        m_sorting.Columns() = {"Exp Date", "Strike"};
        m_sorting.Orders() = {"A", "A", "A"};
        m_settings.SetInt("SortApplyToCalls", 1);
        m_settings.SetInt("SortApplyToPuts", 1);
        if (columns.empty()) {
            return true;
        }
        m_settings.SetInt("SortApplyToCalls", calls ? 1 : 0);
        m_settings.SetInt("SortApplyToPuts", puts ? 1 : 0);
        // The sort calls below take no arguments, so the new lists must be in m_sorting before
        // them.
        m_sorting.Columns() = columns;
        m_sorting.Orders() = orders;
        // Stored as one comma-joined text: Strike and Volume become "Strike,Volume".
        m_settings.SetString("SortColArray", fmt::format("{}", fmt::join(columns, ",")));
        m_settings.SetString("SortOrderArray", fmt::format("{}", fmt::join(orders, ",")));
        if (calls) {
            m_sorting.SortCalls();
        }
        if (puts) {
            m_sorting.SortPuts();
        }
        return true;
    });
}

// Builds the title from the stored symbol and security type. Symbol XYZ with type "f" gives
// "Option Chains:   Base Symbol: XYZ - Futures"; a type not listed here adds no ending.
std::string COptionChainsEngine::GetPrintTitle() const
{
    std::string title = "Option Chains:   Base Symbol: " + m_settings.GetString("CurrentSymbol");
    const std::string type = m_settings.GetString("SecurityType");
    if (type == "o") {
        title += " - Equity Options";
    } else if (type == "f") {
        title += " - Futures";
    } else if (type == "fo") {
        title += " - Futures Options";
    } else if (type == "fs") {
        title += " - Futures Spreads";
    }
    return title;
}

} // namespace tw
