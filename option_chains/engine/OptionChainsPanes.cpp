// COptionChainsEngine's display commands and the chain layout;
// the chain's requests, replies, rows and greeks are in OptionChainsEngine.cpp.
#include "option_chains/engine/OptionChainsEngine.h"

#include "client_framework/PriceText.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/SymbolSearch.h"
#include "client_framework/marketdata/L1DataStore.h"
#include "client_framework/marketdata/OleDate.h"
#include "option_chains/engine/ChainGrid.h"
#include "option_chains/engine/ChainReply.h"
#include "option_chains/engine/ChainRequest.h"
#include "option_chains/engine/PricingEngine.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "option_chains/engine/OptionChainsEngineFields.h"
#include "platform/Registry.h"

namespace tw {

// ---- display commands ----

void COptionChainsEngine::ToggleZeroVolume(bool calls)
{
    // Any stored value other than 0 counts as shown and is flipped to 0; only 0 is flipped to 1.
    const char* key = calls ? "DisplayZeroVolCalls" : "DisplayZeroVolPuts";
    const int shown = m_settings.GetInt(key) == 0 ? 1 : 0;
    m_settings.SetInt(key, shown);
    IChainGrid& grid = calls ? m_calls : m_puts;
    const int volumeColumn = m_columns[ChainColumn::Volume];
    // Starts at row 1, so row 0 is never shown or hidden here.
    for (int row = 1; row < grid.GetRowCount(); ++row) {
        // The cell text decides, not a stored number: an empty or non-numeric volume reads as 0
        // through atoi and is treated like a true zero. Rows with volume are left alone.
        if (std::atoi(grid.GetItemText(row, volumeColumn).c_str()) == 0) {
            if (shown == 1) {
                grid.ShowRow(row);
            } else {
                grid.HideRow(row);
            }
        }
    }
    grid.Repaint();
    m_host.RelayOut();
    m_host.ShowHeaders();
}

// Steps through three views by the two settings (calls, puts): 1,1 goes to 1,0, then to 0,1, then
// back to 1,1. Any other pair, such as both 0, falls through to the defaults and shows both grids.
void COptionChainsEngine::CycleCallsPuts()
{
    WriteSettingsToldByStore([&] {
        const bool calls = m_settings.GetInt("DisplayCallsGrid") == 1;
        const bool puts = m_settings.GetInt("DisplayPutsGrid") == 1;
        int nextCalls = 1;
        int nextPuts = 1;
        if (calls && puts) {
            nextPuts = 0;
        } else if (calls && m_settings.GetInt("DisplayPutsGrid") == 0) {
            nextCalls = 0;
        }
        m_settings.SetInt("DisplayCallsGrid", nextCalls);
        m_settings.SetInt("DisplayPutsGrid", nextPuts);
        // Both settings are written before the relayout and the new chain request.
        m_host.RelayOut();
        RequestChain();
        return true;
    });
}

// Forces the display settings a security type allows. Type "o" keeps all of its settings, "fo"
// loses only the level one pane, and every other type gets a single calls grid without header,
// with zero-volume rows shown.
void COptionChainsEngine::ApplySecurityTypeRules()
{
    WriteSettingsToldByStore([&] {
        const std::string type = m_settings.GetString("SecurityType");
        if (type != "o" && type != "fo") {
            m_settings.SetInt("DisplayZeroVolCalls", 1);
            m_settings.SetInt("DisplayZeroVolPuts", 1);
            m_settings.SetInt("DisplayCallsPutsHeader", 0);
            m_settings.SetInt("DisplayCallsGrid", 1);
            m_settings.SetInt("DisplayPutsGrid", 0);
        }
        if (type != "o") {
            m_settings.SetInt("DisplayLevelOne", 0);
        }
        return true;
    });
}

// Copies the row's cell texts into the selection. Without withStrike, selStrike keeps what an
// earlier selection left there.
void COptionChainsEngine::StoreSelection(const IChainGrid& grid, int row, bool withStrike)
{
    selSymbol = grid.GetItemText(row, m_columns[ChainColumn::Symbol]);
    selAsk = grid.GetItemText(row, m_columns[ChainColumn::Ask]);
    selBid = grid.GetItemText(row, m_columns[ChainColumn::Bid]);
    selLast = grid.GetItemText(row, m_columns[ChainColumn::Last]);
    if (withStrike) {
        selStrike = grid.GetItemText(row, m_columns[ChainColumn::Strike]);
    }
}

// ---- layout ----

sChainLayout ComputeChainLayout(const sChainLayoutInput& in)
{
    sChainLayout out;
    // An area without width or height gets the default layout, with nothing placed.
    if (in.width < 1 || in.height < 1) {
        return out;
    }
    // y and h track the space still free from the top down. With height 500, a level one pane of
    // 100 and labels of 20, the labels land at y 100 and the grids at y 120 with height 380.
    int y = 0;
    int h = in.height;
    if (in.levelOne) {
        y = in.levelOneHeight;
        h -= in.levelOneHeight;
    }
    const bool calls = in.displayCalls == 1;
    const bool puts = in.displayPuts == 1;
    if (in.headers) {
        h -= in.labelHeight;
        auto put = [&](sChainPlace& place, int x) { place = {true, x, y, in.labelWidth, in.labelHeight}; };
        if (calls && puts) {
            put(out.callsLabel, 0);
            put(out.putsLabel, in.width / 2);
        } else if (calls) {
            put(out.callsLabel, 0);
            // The label of the grid not displayed is still placed, but a full width to the left of
            // the pane.
            put(out.putsLabel, -in.width);
        } else if (puts) {
            put(out.callsLabel, -in.width);
            put(out.putsLabel, 0);
        }
        y += in.labelHeight;
    }
    if (calls && puts) {
        // Integer halves: a width of 801 gives two grids of 400 and leaves one pixel free at the
        // right.
        out.callsGrid = {true, 0, y, in.width / 2, h};
        out.putsGrid = {true, in.width / 2, y, in.width / 2, h};
    } else if (in.displayCalls != 0) {
        out.callsGrid = {true, 0, y, in.width, h};
        // The other grid still gets a place, of zero size. When neither grid is displayed, both
        // keep their default places.
        out.putsGrid = {true, 0, 0, 0, 0};
    } else if (in.displayPuts != 0) {
        out.callsGrid = {true, 0, 0, 0, 0};
        out.putsGrid = {true, 0, y, in.width, h};
    }
    return out;
}

} // namespace tw
