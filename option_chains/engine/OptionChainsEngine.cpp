/*
 * Takes an option chain from request to live rows. RequestChain drops the chain shown and sends a
 * lookup line, OnChainReply keeps the data line that answers it, and PlaceReplyRows turns that
 * into grid rows, map entries and Level1 registrations, slice by slice. From then on each record
 * notice enters at OnRecordChanged, which copies the line's texts for ApplyLine to send to the
 * underlying's pane or to an option's row. Registrations and the greeks queue point into the row
 * and information maps, so DropChainRows has to empty them all together. Sorting stays suspended
 * while new rows are being placed, because placing counts on fixed row numbers.
 */
#include "option_chains/engine/OptionChainsEngine.h"

#include "client_framework/PriceText.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/SymbolSearch.h"
#include "client_framework/marketdata/L1DataStore.h"
#include "client_framework/marketdata/OleDate.h"
#include "option_chains/engine/ChainGrid.h"
#include "option_chains/engine/OptionChainsEngineFields.h"
#include "option_chains/engine/ChainReply.h"
#include "option_chains/engine/ChainRequest.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tw {

// Members are built in the order the class declares them, not the order written here. m_sorting
// and m_greeks are handed the row maps, m_columns, m_underlying and m_crGridText, so those must
// stay declared above the two.
COptionChainsEngine::COptionChainsEngine(const sChainGridRefs& grids, IChainViewHost& host,
                                         marketdata::CL1DataStore& level1)
    : m_calls(grids.calls), m_puts(grids.puts), m_host(host), m_level1(level1),
      m_settings(SettingsStore::Instance()), m_columnList(ChainCatalogueNames()), m_underlying(grids.levelOne, host),
      m_sorting({grids.calls, m_callsRows}, {grids.puts, m_putsRows}, m_columns, host),
      m_greeks({grids.calls, m_callsRows}, {grids.puts, m_putsRows}, m_columns, m_underlying, m_crGridText, host)
{
    m_fields.reserve(64);
    m_level1.SetUpdateFieldNames(kChainUpdateFields);
    // ApplyLine works on texts read back through GetLineField, so the records have to keep them.
    m_level1.SetKeepLineFields(true);
}

// Reads the settings only when the store's change count has moved; the count kept starts at
// UINT64_MAX, so the first call loads them. The result refers to the one kept copy: a call after a
// settings write changes the values seen through a reference taken earlier.
const COptionChainsEngine::sLineSettings& COptionChainsEngine::LineSettings() const
{
    sLineSettings& kept = m_lineSettings;
    if (kept.changeCount != m_settings.GetChangeCount()) {
        kept.currentSymbol = m_settings.GetString("CurrentSymbol");
        kept.greeksPrice = m_settings.GetString("UseBidAskMeanPrice");
        kept.displayCalls = m_settings.GetInt("DisplayCallsGrid");
        kept.displayPuts = m_settings.GetInt("DisplayPutsGrid");
        kept.zeroVolumeCalls = m_settings.GetInt("DisplayZeroVolCalls");
        kept.zeroVolumePuts = m_settings.GetInt("DisplayZeroVolPuts");
        kept.displayDecimal = m_settings.GetInt("DisplayDecimal");
        kept.visibleColumns = m_settings.GetInt("NumVisibleCallsPutsCols");
        kept.upTick = m_settings.GetColor("UpTickColor");
        kept.downTick = m_settings.GetColor("DownTickColor");
        kept.changeCount = m_settings.GetChangeCount();
    }
    return kept;
}

// ---- lists and columns ----

void COptionChainsEngine::LoadViewLists()
{
    SplitByComma(m_settings.GetString("SortColArray"), m_sorting.Columns());
    SplitByComma(m_settings.GetString("SortOrderArray"), m_sorting.Orders());
    SplitByComma(m_settings.GetString("FilterColArray"), m_filterColumns);
    SplitByComma(m_settings.GetString("FilterOpArray"), m_filterOperators);
    SplitByComma(m_settings.GetString("FilterValueArray"), m_filterValues);
    const std::string list = m_settings.GetString("CallsPutsColumnList");
    // An empty setting keeps the catalogue's names that the constructor put in the list.
    if (!list.empty()) {
        SplitByComma(list, m_columnList);
    }
    // A stored filter counts as rows hidden from the start, before any filter command has run.
    if (!m_filterColumns.empty()) {
        m_bRowsHidden = true;
    }
    m_crGridText = m_settings.GetColor("GridForeColor");
}

void COptionChainsEngine::LoadColumnWidths()
{
    SplitByComma(m_settings.GetString("CallsPutsColumnWidths"), m_columnWidths);
    // Pads to the width ApplyColumnsToGrids gives the grids, the listed columns plus three. With
    // 20 columns listed and 5 widths read, 18 entries of "50" bring the list to 23.
    while (m_columnWidths.size() < m_columnList.size() + 3) {
        m_columnWidths.emplace_back("50");
    }
}

// Sets headings, then widths, then zeroes the columns that must not show. It uses m_columnWidths
// as it finds it, so a caller that wants the stored widths runs LoadColumnWidths first, as
// BeginReplyRows does.
void COptionChainsEngine::ApplyColumnsToGrids()
{
    const int listed = static_cast<int>(m_columnList.size());
    const int visible = m_settings.GetInt("NumVisibleCallsPutsCols");
    for (IChainGrid* grid : {&m_calls, &m_puts}) {
        // Row 0 carries the headings written below, so it must exist even in a grid with no chain.
        if (grid->GetRowCount() < 1) {
            grid->SetRowCount(1);
        }
        grid->SetColumnCount(listed + 3);
        for (int p = 0; p < listed + 3; ++p) {
            grid->SetItemText(0, p, p < listed ? m_columnList[static_cast<size_t>(p)] : std::string());
        }
        if (!m_columnWidths.empty()) {
            for (size_t p = 0; p < m_columnWidths.size() && static_cast<int>(p) < grid->GetColumnCount(); ++p) {
                // Text that is no number becomes 0 and collapses the column; a negative width
                // leaves the grid's own width alone.
                const int width = std::atoi(m_columnWidths[p].c_str());
                if (width >= 0) {
                    grid->SetColumnWidth(static_cast<int>(p), width);
                }
            }
        } else {
            for (int p = 0; p < listed; ++p) {
                grid->SetColumnWidth(p, 50);
            }
        }
        // Columns past the visible count and the three trailing ones never show.
        for (int col = std::max(visible, 0); col <= listed + 2; ++col) {
            // Has to follow the stored widths, which would open these columns again. With 20
            // columns listed and 8 visible, columns 8 to 22 get width 0; a negative visible count
            // is taken as 0 and closes them all.
            grid->SetColumnWidth(col, 0);
        }
    }
    // Cells are written through m_columns, so the map is rebuilt from the same list that has just
    // become the headings.
    MapColumnIndexes();
    m_host.ColumnWidthsApplied();
    m_calls.Repaint();
    m_puts.Repaint();
}

// ---- request and reply ----

void COptionChainsEngine::ClearChain()
{
    // Resetting the placement makes a slice already scheduled harmless: PlaceReplyRows finds
    // nothing active and returns. BeginReplyRows calls DropChainRows instead of this method
    // because the reply it is about to place lives in m_placement.
    m_placement = sPlacement{};
    m_emptyReplyText.clear();
    DropChainRows();
}

// Registrations hold pointers to entries of the row and information maps, so no map here may be
// cleared without them. The reply being placed is left alone.
void COptionChainsEngine::DropChainRows()
{
    m_calls.SetRowCount(1);
    m_puts.SetRowCount(1);
    m_callsRows.clear();
    m_putsRows.clear();
    // The greeks queue points into the information maps.
    m_greeks.Clear();
    // Only the chain shown needs its options' information: each reply
    // writes its own options' entries afresh.
    m_callsInfo.clear();
    m_putsInfo.clear();
    m_shownReply = sChainReply{};
    // The chain's records go with it (the feed's watches end with the
    // program's own unwatch line); late lines for them are dropped.
    m_level1.ForgetAll();
    // Window handles are positions in this list, so the next chain's numbering starts at 1 again.
    m_registered.clear();
}

void COptionChainsEngine::WatchChainSymbol(const std::string& symbol)
{
    // Asked of the host even for a symbol already registered: after a reconnect the registration
    // is still there, but the new connection has no watch for it.
    m_host.WatchSymbol(symbol);
    if (m_level1.FindSymbol(symbol) != nullptr) {
        return; // registered already: a second registration would apply each line twice
    }
    // The entry goes in first so that the new size is its handle: the first symbol gets 1, and 0
    // is never used. If the store refuses, the entry comes out again, which keeps handles and
    // positions in step.
    m_registered.push_back(sRegistration{symbol});
    if (!m_level1.Watch(symbol, static_cast<marketdata::WindowHandle>(m_registered.size()))) {
        m_registered.pop_back();
    }
}

void COptionChainsEngine::UnwatchAll()
{
    // Without valid stats or a connection nothing is done here, not even to the pending watches;
    // RequestChain therefore clears those itself.
    if (!m_host.FeedStatsValid() || !m_host.HasLevel1Connection()) {
        return;
    }
    m_host.ClearPendingWatches();
    if (m_host.WatchedAndInFlight() != 0) {
        // The counts are out of date once everything is unwatched. While the stats stay invalid,
        // another call returns at the first test and does not send the unwatch twice.
        m_host.InvalidateFeedStats();
        m_host.UnwatchAllLevel1();
    }
}

// Clearing comes first because DropChainRows makes the store forget every record; an underlying
// watched before it would lose its registration.
void COptionChainsEngine::RequestChain()
{
    ClearChain();
    UnwatchAll();
    // Watches still queued for the chain before belong to it, whether or
    // not the unwatch above could go out.
    m_host.ClearPendingWatches();
    m_host.StartSocketTimer();
    const std::string type = m_settings.GetString("SecurityType");
    const std::string symbol = m_settings.GetString("CurrentSymbol");
    // Leaves before anything is sent or suspended; the old chain is already gone by now.
    if (!IsRequestableSymbol(symbol)) {
        m_host.SetStatusText("Ready...", ID_CHAIN_STATUS_PANE);
        m_bBusy = false;
        m_host.ShowHeaders();
        return;
    }
    // No row may price itself from the previous symbol's last trade.
    m_underlying.Clear();
    if (symbol.empty()) {
        m_bBusy = false;
        m_host.ShowHeaders();
        return;
    }
    if (type == "o") {
        WatchChainSymbol(symbol);
    }
    // Stays in force across the wait for the reply; EndReplyRows lifts it after the last slice.
    m_sorting.SetSuspended(true);
    // The last symbol's volatility must not carry over. The underlying's own 'F' line stores the
    // new one when it arrives.
    m_settings.SetDouble("GreeksHistoricalVolatility", 0.0);
    m_host.SetStatusText("Retrieving Data...", ID_CHAIN_STATUS_PANE);
    m_bBusy = true;
    const sChainRequest request = BuildChainRequest(m_settings);
    // A line of four characters or fewer counts as no request and is not sent.
    if (request.line.size() > 4) {
        m_host.SetStatusText(request.status, ID_CHAIN_STATUS_PANE);
        m_host.SendLookupLine(request.line);
    }
    m_bBusy = false;
    m_host.ShowHeaders();
}

// Neither clears nor unwatches, so the rows on screen survive until BeginReplyRows has compared
// the new reply with m_shownReply.
void COptionChainsEngine::RequestChainAgain()
{
    const std::string symbol = m_settings.GetString("CurrentSymbol");
    // Only EndReplyRows fills m_shownReply, so both lists being empty means that no chain with
    // options has been placed whole since the last drop.
    const bool shown = !m_shownReply.calls.empty() || !m_shownReply.puts.empty();
    if (!shown || m_placement.active || !IsRequestableSymbol(symbol)) {
        RequestChain();
        return;
    }
    // The lost connection's watches are gone with it; nothing to unwatch.
    m_host.StartSocketTimer();
    if (m_settings.GetString("SecurityType") == "o") {
        WatchChainSymbol(symbol);
    }
    const sChainRequest request = BuildChainRequest(m_settings);
    if (request.line.size() > 4) {
        m_host.SetStatusText(request.status, ID_CHAIN_STATUS_PANE);
        m_host.SendLookupLine(request.line);
    }
}

// Sorts lookup lines into an empty result, an end mark or data. A data line is only stored here;
// parsing waits for its first slice, so OnChainReply itself stays cheap when several arrive in a
// row.
void COptionChainsEngine::OnChainReply(std::string_view line)
{
    const std::string type = m_settings.GetString("SecurityType");
    const ChainReplyKind kind = ChainReplyKindOf(line);
    if (kind == ChainReplyKind::Empty) {
        std::string text;
        if (type == "o") {
            text = "No symbols found in Index or Equity Options...";
        } else if (type == "f") {
            text = "No symbols found in Futures...";
        } else if (type == "fo") {
            text = "No symbols found in Future Options...";
        } else if (type == "fs") {
            text = "No symbols found in Future Spreads...";
        }
        if (!text.empty()) {
            m_host.SetStatusText(text, ID_CHAIN_STATUS_PANE);
            // The slices still due finish by writing the counts into this same pane, so the text
            // is kept for EndReplyRows to put back over them.
            if (m_placement.active) {
                m_emptyReplyText = text;
            }
        }
        m_bBusy = false;
        m_host.ShowHeaders();
        return;
    }
    if (kind == ChainReplyKind::End) {
        // Ends the request, not the placing: slices may still be due, so m_placement is left as it
        // is.
        m_bBusy = false;
        m_host.ShowHeaders();
        return;
    }
    m_host.SetStatusText("Processing Chains Data...", ID_CHAIN_STATUS_PANE);
    // A reply not yet placed whole gives way to this one. Rows it placed
    // are of another chain than the one shown, which was dropped when it
    // began: this one drops them in turn.
    m_placement = sPlacement{};
    // Must be set before the scheduling below, since both PlaceReplyRows and PlaceWholeReply do
    // nothing while it is false.
    m_placement.active = true;
    m_placement.line.assign(line);
    m_emptyReplyText.clear();
    if (!m_host.ScheduleReplyRows()) {
        PlaceWholeReply();
    }
}

void COptionChainsEngine::PlaceReplyRows()
{
    // A scheduled turn can outlive its reply, for example when ClearChain ran in between.
    if (!m_placement.active) {
        return;
    }
    if (!m_placement.begun) {
        BeginReplyRows();
    }
    const sChainReply& reply = m_placement.reply;
    const size_t total = reply.calls.size() + reply.puts.size();
    // One index runs through the calls and on into the puts. With 1500 calls and 1000 puts, the
    // first turn covers 0 to 1999, which is all the calls and the first 500 puts; the second
    // covers the last 500 puts.
    const size_t end = std::min(total, m_placement.placed + kReplyOptionsPerTurn);
    const int symbolColumn = m_columns[ChainColumn::Symbol];
    for (size_t i = m_placement.placed; i < end; ++i) {
        const bool call = i < reply.calls.size();
        const std::string& option = call ? reply.calls[i] : reply.puts[i - reply.calls.size()];
        if (!m_placement.sameChain) {
            // Row 0 is the heading, so the first option of each grid goes to row 1; in the example
            // of 1500 calls, index 1500 is put 0 and lands in row 1 of the puts. For an option
            // listed twice in one list, the maps keep the later row.
            const int row = static_cast<int>(call ? i : i - reply.calls.size()) + 1;
            (call ? m_calls : m_puts).SetItemText(row, symbolColumn, option);
            (call ? m_callsRows : m_putsRows)[option] = row;
            (call ? m_callsInfo : m_putsInfo)[option] = SymbolInfo{row, 0, NO_PRICE};
        }
        // Also done when the chain is the one shown: its rows stay, but the feed has to be asked
        // for every option again.
        WatchChainSymbol(option);
    }
    m_placement.placed = end;
    // A reply with no options has a total of 0 and ends in its first slice.
    if (end == total) {
        EndReplyRows();
    } else {
        m_host.ScheduleReplyRows(); // without a loop the caller goes on at once
    }
}

// The order matters: the old chain is dropped before the underlying is watched, because the drop
// forgets its registration, and the columns are set before any symbol is written into one.
void COptionChainsEngine::BeginReplyRows()
{
    m_placement.begun = true;
    const std::string type = m_settings.GetString("SecurityType");
    m_placement.reply = ParseChainReply(m_placement.line, type);
    // Swapping with a temporary gives the line's memory back at once; clear() would normally keep
    // the buffer for as long as the placing lasts.
    std::string().swap(m_placement.line);
    const sChainReply& reply = m_placement.reply;
    if (reply.calls.empty() && reply.puts.empty()) {
        spdlog::warn("Option chains: the chain reply names no symbol");
    }
    // The chain shown named again keeps its rows, their values and their
    // order (sorted or not): placing its symbols again would only write
    // them over rows a sort has moved. Any other chain starts from empty
    // grids, so no row keeps another option's values and no option left
    // out keeps a row, a record or an information entry.
    const sChainReply& shown = m_shownReply;
    // Two empty replies do not count as the same chain, so one with no options takes the replacing
    // path.
    m_placement.sameChain = (!shown.calls.empty() || !shown.puts.empty()) && reply.calls == shown.calls &&
                            reply.puts == shown.puts && reply.callsRowCount == shown.callsRowCount &&
                            reply.putsRowCount == shown.putsRowCount;
    // After RequestChain the grids and maps are already empty and the drop is skipped, which also
    // spares the registration of the underlying made there.
    if (!m_placement.sameChain &&
        (!m_callsRows.empty() || !m_putsRows.empty() || m_calls.GetRowCount() > 1 || m_puts.GetRowCount() > 1)) {
        DropChainRows();
    }
    if (type == "o") {
        WatchChainSymbol(m_settings.GetString("CurrentSymbol"));
    }
    LoadColumnWidths();
    ApplyColumnsToGrids();
    m_host.ApplyGridAppearance();
    const int listed = static_cast<int>(m_columnList.size());
    // Takes off the three trailing columns that ApplyColumnsToGrids has just added.
    m_calls.SetColumnCount(listed);
    m_puts.SetColumnCount(listed);
    if (m_placement.sameChain) {
        return;
    }
    // No sort may move rows while their symbols are being placed.
    m_sorting.SetSuspended(true);
    // A negative calls count leaves both grids' row counts as they are; the puts count has no test
    // of its own.
    if (reply.callsRowCount >= 0) {
        m_calls.SetRowCount(reply.callsRowCount);
        m_puts.SetRowCount(reply.putsRowCount);
    }
}

void COptionChainsEngine::EndReplyRows()
{
    m_placement.active = false;
    UpdateStatusPanes(std::string());
    if (!m_emptyReplyText.empty()) {
        m_host.SetStatusText(m_emptyReplyText, ID_CHAIN_STATUS_PANE);
        m_emptyReplyText.clear();
    }
    m_sorting.SetSuspended(false);
    m_host.ApplyGridAppearance();
    m_host.SetTitleSuffix(m_settings.GetString("CurrentSymbol"));
    // Only now does the chain count as shown for RequestChainAgain and for the next comparison.
    // The move must come before the reset below, which would discard the reply.
    m_shownReply = std::move(m_placement.reply);
    m_placement = sPlacement{};
}

// ---- level 1 lines ----

void COptionChainsEngine::OnRecordChanged(marketdata::WindowHandle window)
{
    // Valid handles run from 1 to the size of the list. A notice from before a drop may lie beyond
    // it, or may name a position now held by another symbol; that symbol's own record is then
    // looked up, so no row gets another option's line.
    if (window == 0 || window > m_registered.size()) {
        return;
    }
    // The reference is good only while m_registered does not grow or shrink, so nothing called
    // from ApplyLine may watch or drop symbols.
    sRegistration& registration = m_registered[window - 1];
    const marketdata::CL1SymbolRec* record = m_level1.FindSymbol(registration.symbol);
    if (record == nullptr || record->GetLineFieldCount() < 2) {
        return; // a registration's own notice: no line yet
    }
    // The fields reuse the engine's buffers: a quote update of short fields
    // allocates nothing.
    m_fields.resize(record->GetLineFieldCount());
    // Copies are needed because UpdateOptionRow reformats the fields in place, while the record
    // has to keep the feed's own texts.
    for (size_t k = 0; k < m_fields.size(); ++k) {
        m_fields[k].assign(record->GetLineField(k));
    }
    ApplyLine(registration);
}

namespace {

// The map's entry for symbol, found once and kept in slot.
template <typename Map>
typename Map::mapped_type* KeptRow(Map& map, const std::string& symbol, typename Map::mapped_type*& slot)
{
    // A miss is not remembered, so an option whose row is placed later is found by its next line.
    // The slot points at the map's value instead of copying it, so a row number changed in the map
    // is seen at once.
    if (slot == nullptr) {
        const auto found = map.find(symbol);
        if (found != map.end()) {
            slot = &found->second;
        }
    }
    return slot;
}

} // namespace

// Field 0 starts with the kind of line and field 1 is the symbol. The current symbol feeds the
// underlying's pane, any other is looked up among the calls and then the puts.
void COptionChainsEngine::ApplyLine(sRegistration& registration)
{
    if (m_fields[0].empty()) {
        return;
    }
    const char kind = m_fields[0][0];
    const std::string& symbol = m_fields[1];
    // Guards the fixed field indexes used further on: every branch that reads past field 1 has to
    // ask it first.
    auto tooShort = [&](size_t needed) {
        if (m_fields.size() >= needed) {
            return false;
        }
        spdlog::warn("Option chains: '{}' line for {} has {} fields, {} needed; skipped", kind, symbol,
                     m_fields.size(), needed);
        return true;
    };
    const sLineSettings& settings = LineSettings();
    if (symbol == settings.currentSymbol) {
        if (kind == 'F') {
            if (m_settings.GetString("SecurityType") == "o" && !tooShort(kUnderlyingFundamentalFields) &&
                !m_fields[kHistoricalVolatility].empty()) {
                StoreHistoricalVolatility(m_fields[kHistoricalVolatility]);
            }
        } else if (kind == 'P' || kind == 'Q') {
            if (tooShort(kUnderlyingUpdateFields)) {
                return;
            }
            if (kind == 'P') {
                m_bBusy = false;
            }
            m_underlying.OnLine(kind, m_fields);
        }
    } else {
        IChainGrid* grid = nullptr;
        InfoMap* info = nullptr;
        InfoMap::value_type** keptInfo = nullptr;
        const int* row = nullptr;
        int zeroVolume = 1;
        bool isPut = false;
        // A grid switched off is not searched, so its options end with no grid and their lines are
        // dropped. When the calls are searched in vain, row is null and the puts get their turn.
        if (settings.displayCalls != 0 && (row = KeptRow(m_callsRows, symbol, registration.callsRow)) != nullptr) {
            grid = &m_calls;
            info = &m_callsInfo;
            keptInfo = &registration.callsInfo;
            zeroVolume = settings.zeroVolumeCalls;
        } else if (settings.displayPuts != 0 &&
                   (row = KeptRow(m_putsRows, symbol, registration.putsRow)) != nullptr) {
            grid = &m_puts;
            info = &m_putsInfo;
            keptInfo = &registration.putsInfo;
            zeroVolume = settings.zeroVolumePuts;
            isPut = true;
        }
        if (grid == nullptr) {
            m_bBusy = false;
        } else if (kind == 'F') {
            if (tooShort(kOptionFundamentalFields)) {
                return;
            }
            UpdateOptionFundamentals(*grid, *row, m_fields);
        } else if (kind == 'P' || kind == 'Q') {
            if (tooShort(kOptionUpdateFields)) {
                return;
            }
            if (kind == 'P') {
                m_bBusy = false;
            }
            // Keeps the address of the whole map pair, key included, because the greeks queue is
            // given the symbol along with the entry. try_emplace leaves an existing entry
            // untouched.
            if (*keptInfo == nullptr) {
                *keptInfo = &*info->try_emplace(symbol).first;
            }
            UpdateOptionRow(*grid, *row, m_fields, zeroVolume, **keptInfo, isPut);
        }
    }
    // The sort starts only after the line has been applied in full, as it may move the very row
    // just written.
    m_sorting.StartIfArmed();
}

// Writes only texts that differ from the cell's, so a line that repeats its values costs no redraw
// and changes no colour.
void COptionChainsEngine::WriteCell(IChainGrid& grid, int col, int row, std::string& text, int visible,
                                    bool tickColour)
{
    if (col > visible || !CellTextDiffers(grid, col, row, text)) {
        return;
    }
    // Has to come before SetItemText: the old price is read back from the cell itself.
    if (tickColour) {
        ApplyTickColor(grid, col, row, text);
    }
    grid.SetItemText(row, col, text);
}

// Compares prices, not texts: 12.50 followed by 12.75 takes the up colour, the reverse the down
// colour, and an equal price returns to the grid's text colour. With either text empty there is no
// direction and the colour stays.
void COptionChainsEngine::ApplyTickColor(IChainGrid& grid, int col, int row, const std::string& newText)
{
    const std::string oldText = grid.GetItemText(row, col);
    if (oldText.empty() || newText.empty()) {
        return;
    }
    PriceText oldPrice;
    PriceText newPrice;
    oldPrice.Parse(oldText);
    newPrice.Parse(newText);
    if (newPrice.value > oldPrice.value) {
        grid.SetItemFgColour(row, col, LineSettings().upTick);
    } else if (newPrice.value < oldPrice.value) {
        grid.SetItemFgColour(row, col, LineSettings().downTick);
    } else {
        grid.SetItemFgColour(row, col, m_crGridText);
    }
    // The cell is redrawn with its new text right after.
}

// Works in a fixed order on the line's own fields: price texts are reformatted in place, the day
// count is put in, the cells are written, and the greeks are queued last.
void COptionChainsEngine::UpdateOptionRow(IChainGrid& grid, int row, std::vector<std::string>& f, int zeroVolume,
                                          InfoMap::value_type& info, bool isPut)
{
    SymbolInfo& entry = info.second;
    entry.row = row;
    // A line without a display code falls back on the one remembered from an earlier line; a new
    // entry starts at 0.
    if (!f[kDisplayCode].empty()) {
        entry.displayCode = std::atoi(f[kDisplayCode].c_str());
    }
    const int code = entry.displayCode;

    const int displayDecimal = LineSettings().displayDecimal;
    // An unchanged price comes as a word containing "UNC", which parsing as a number would
    // destroy, so both formats leave it alone.
    const bool unchanged = f[kChange].find("UNC") != std::string::npos;
    static constexpr size_t kAlways[] = {kAsk, kBid, kHigh, kLow, kOpen, kClose, kSettle};
    // 1 reformats through PriceText, 0 through FormatPrice with the display code; any other value
    // shows the feed's texts as they came.
    if (displayDecimal == 1) {
        PriceText price;
        auto reformat = [&](std::string& text, bool plus) {
            price.Parse(text);
            price.FormatInto(text, plus);
        };
        if (!unchanged) {
            reformat(f[kChange], true);
        }
        if (!f[kLast].empty()) {
            reformat(f[kLast], false);
        }
        for (size_t i : kAlways) {
            reformat(f[i], false);
        }
    } else if (displayDecimal == 0) {
        auto reformat = [&](std::string& text) {
            if (!text.empty()) {
                text = FormatPrice(std::atof(text.c_str()), code);
            }
        };
        if (!unchanged) {
            reformat(f[kChange]);
        }
        reformat(f[kLast]);
        for (size_t i : kAlways) {
            reformat(f[i]);
        }
    }

    const int visible = LineSettings().visibleColumns;
    const int days = m_greeks.GetDaysToExpiration(grid, row);
    // Replaces whatever the feed sent in this field with the engine's own count; a negative count
    // means there is none to show.
    if (days < 0) {
        f[kDaysToExpiration].assign("NA");
    } else {
        char buffer[16];
        // to_chars writes no terminating zero, so the end pointer it returns sets the length. An
        // int takes at most 11 characters, so 16 always suffice.
        f[kDaysToExpiration].assign(buffer, std::to_chars(buffer, buffer + sizeof buffer, days).ptr);
    }
    // Pairs each grid column with its line field. Only Last and Change are coloured by direction.
    const struct {
        ChainColumn column;
        size_t field;
        bool tick;
    } cells[] = {
        {ChainColumn::TTime, kLastTime, false},       {ChainColumn::Last, kLast, true},
        {ChainColumn::TickVol, kLastSize, false},     {ChainColumn::Change, kChange, true},
        {ChainColumn::Volume, kTotalVolume, false},   {ChainColumn::Ask, kAsk, false},
        {ChainColumn::Bid, kBid, false},              {ChainColumn::High, kHigh, false},
        {ChainColumn::Low, kLow, false},              {ChainColumn::Open, kOpen, false},
        {ChainColumn::Close, kClose, false},          {ChainColumn::DaysToExp, kDaysToExpiration, false},
        {ChainColumn::OpenInt, kOpenInterest, false}, {ChainColumn::TradeDate, kLastDate, false},
        {ChainColumn::Settle, kSettle, false},        {ChainColumn::PrevVol, kPrevDayVolume, false},
        {ChainColumn::ASize, kAskSize, false},        {ChainColumn::BSize, kBidSize, false},
    };
    for (const auto& cell : cells) {
        WriteCell(grid, m_columns[cell.column], row, f[cell.field], visible, cell.tick);
    }

    // With zero-volume rows switched off, a volume of "0" hides the row and a later "12" brings it
    // back. An empty volume says nothing, so the row stays as it is.
    if (zeroVolume == 0 && row < grid.GetRowCount() && !f[kTotalVolume].empty()) {
        if (std::atol(f[kTotalVolume].c_str()) == 0) {
            grid.HideRow(row);
        } else {
            grid.ShowRow(row);
        }
    }

    // The greeks wait for the timer's tick: a row that changes many times
    // between two ticks is priced once, for its latest price.
    const PriceText price = GetGreeksPrice(f[kLast], f[kAsk], f[kBid]);
    m_greeks.Queue(info.first, entry, isPut, price.value);
}

void COptionChainsEngine::UpdateOptionFundamentals(IChainGrid& grid, int row, const std::vector<std::string>& f)
{
    // Colours the whole row from the first column that is not fixed. The row is checked against
    // the grid because the colours are set without any cell comparison.
    if (f[kOptionKind] == "2" && row < grid.GetRowCount()) {
        const uint32_t back = m_settings.GetColor("GridNonStandardBackColor");
        const uint32_t fore = m_settings.GetColor("GridNonStandardForeColor");
        for (int col = grid.GetFixedColumnCount(); col < grid.GetColumnCount(); ++col) {
            grid.SetItemBkColour(row, col, back);
            grid.SetItemFgColour(row, col, fore);
        }
    }
    const int visible = m_settings.GetInt("NumVisibleCallsPutsCols");
    std::string deliverable;
    // An empty field leaves the cell's text empty, so "not known" is not shown as "No".
    if (!f[kMultipleDeliverable].empty()) {
        deliverable = f[kMultipleDeliverable] == "0" ? "No" : "Yes";
    }
    std::string texts[] = {f[kExpirationDate], f[kStrike], deliverable, f[kPremiumMultiplier]};
    const ChainColumn columns[] = {ChainColumn::ExpDate, ChainColumn::Strike, ChainColumn::MultipleDeliverable,
                                   ChainColumn::PremiumMultiplier};
    for (size_t i = 0; i < std::size(columns); ++i) {
        const int col = m_columns[columns[i]];
        if (col <= visible && CellTextDiffers(grid, col, row, texts[i])) {
            grid.SetItemText(row, col, texts[i]);
            // Armed only when a text really changed, so fundamentals sent again do not set off
            // another sort. ApplyLine starts the sort once the line is done.
            m_sorting.Arm();
        }
    }
}

void COptionChainsEngine::StoreHistoricalVolatility(const std::string& text)
{
    // Text that is no number stores 0. The write also moves the store's change count, so
    // LineSettings reads everything again on its next call.
    m_settings.SetDouble("GreeksHistoricalVolatility", std::atof(text.c_str()));
}

// ---- greeks ----

PriceText COptionChainsEngine::GetGreeksPrice(const std::string& last, const std::string& ask,
                                              const std::string& bid) const
{
    // A setting with none of the four names leaves the price as it was constructed, with nothing
    // parsed.
    const std::string& use = LineSettings().greeksPrice;
    PriceText price;
    if (use == "Last") {
        price.Parse(last);
    } else if (use == "Bid") {
        price.Parse(bid);
    } else if (use == "Ask") {
        price.Parse(ask);
    } else if (use == "Mean") {
        // A bid of 2.10 and an ask of 2.30 give 2.20.
        PriceText b;
        PriceText a;
        b.Parse(bid);
        a.Parse(ask);
        // Half a price is no mean: without both sides there is none.
        if (b.value > NO_PRICE && a.value > NO_PRICE) {
            price.value = (b.value + a.value) / 2.0;
        }
    }
    return price;
}

// The heading row is taken off both counts: a calls grid of 41 rows shows "40 Calls". The pane
// therefore counts hidden rows too.
void COptionChainsEngine::UpdateStatusPanes(const std::string& suffix)
{
    m_host.SetStatusText(
        fmt::format("{} Calls | {} Puts {}", m_calls.GetRowCount() - 1, m_puts.GetRowCount() - 1, suffix),
        ID_CHAIN_STATUS_PANE);
    const std::string style = m_settings.GetInt("GreeksUseAmericanStyle") == 1 ? "Amer. Style" : "Euro. Style";
    const std::string kind = m_settings.GetString("GreeksVolitility");
    std::string volatility;
    if (kind == "UseHistorical") {
        volatility = fmt::format("{:.4f}", m_settings.GetDouble("GreeksHistoricalVolatility"));
    } else if (kind == "UseImplied") {
        volatility = "Implied";
    } else {
        // Any other setting is itself the volatility: "0.25" is shown as 0.2500, and text that is
        // no number as 0.0000.
        volatility = fmt::format("{:.4f}", std::atof(kind.c_str()));
    }
    m_host.SetStatusText(fmt::format("Greek Calculation Parameters:  Volatility: {} Interest Rate: {:.4f} {}",
                                     volatility, m_settings.GetDouble("GreeksInterestRate"), style),
                         ID_GREEKS_PARAMETERS_PANE);
}

} // namespace tw
