// COptionChainsEngine: everything the option chains view does with a chain
// apart from drawing it. It sends the chain request, turns the reply into
// one row per option in the calls and puts grids and watches each option
// (and the underlying) on Level1, fills the rows from the level 1 lines
// with price texts, tick colours, hidden zero-volume rows and the greeks of
// the pricing engine (its CChainGreeks: the queue, the computing, the days
// to expiration), feeds the underlying's level 1 pane (its own
// CChainUnderlyingPane) and has the grids re-sorted once the fundamentals
// have filled them (CChainSorting: keys, timer, suspension).
//
// The grids are reached through IChainGrid, the frame and the view's window
// through IChainViewHost, the quotes through the program's level 1 store
// (its frame's, which posts each record change to OnRecordChanged); all
// three must outlive the engine. Settings are read from the process's
// settings store when used. The engine keeps no quotes of its own: the
// store's records hold the feed's texts, the cells what is shown. UI thread
// only.
#pragma once

#include "client_framework/marketdata/L1Records.h"
#include "client_framework/marketdata/OleDate.h"
#include "option_chains/engine/ChainColumns.h"
#include "option_chains/engine/ChainFilter.h"
#include "option_chains/engine/ChainGreeks.h"
#include "option_chains/engine/ChainReply.h"
#include "option_chains/engine/ChainSort.h"
#include "option_chains/engine/ChainSorting.h"
#include "option_chains/engine/ChainUnderlyingPane.h"
#include "option_chains/engine/PriceText.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tw {

class IChainGrid;
class SettingsStore;
namespace marketdata {
class CL1DataStore;
}

// The level 1 fields the program selects ("S,SELECT UPDATE FIELDS,"), in
// the order the rows read them.
inline constexpr const char* kChainUpdateFields =
    "Symbol,Exchange ID,Last,Change,Total Volume,Last Size,High,Low,Bid,Ask,Bid Size,Ask Size,Last Time,"
    "Open Interest,Open,Close,Settle,Last Date,Fraction Display Code,Decimal Precision,Days to Expiration,"
    "Previous Day Volume,Tick,Message Contents";

// Status bar panes the engine writes.
inline constexpr uint32_t ID_CHAIN_STATUS_PANE = 45030;
inline constexpr uint32_t ID_GREEKS_PARAMETERS_PANE = 42313;
inline constexpr unsigned kSortTimerId = 31415;
inline constexpr unsigned kSortTimerElapse = 500;
// A chain reply's options are placed (row, maps, watch) this many to a turn
// of the window's loop, so that a chain of tens of thousands of options, or
// a peer sending chain after chain, never holds the window for long.
inline constexpr size_t kReplyOptionsPerTurn = 2000;
// The greeks of the rows whose price changed are computed once per tick of
// this timer (ms), however many lines changed a row in between.
inline constexpr unsigned kGreeksTimerElapse = 250;

// What the engine needs of the frame (connections, watches, status bar)
// and of the view's window (timers, headings, appearance, layout).
class IChainViewHost {
public:
    virtual ~IChainViewHost() = default;

    // Frame.
    virtual void WatchSymbol(const std::string& symbol) = 0;
    // Sends on the Lookup connection; false when it does not exist.
    virtual bool SendLookupLine(const std::string& line) = 0;
    // Asks the Level1 connection to drop every watch; false when it does
    // not exist.
    virtual bool UnwatchAllLevel1() = 0;
    virtual bool HasLevel1Connection() const = 0;
    // The last "S,STATS" line is valid (read since the last unwatch).
    virtual bool FeedStatsValid() const = 0;
    // Symbols the feed watches plus watches on their way.
    virtual int WatchedAndInFlight() const = 0;
    virtual void InvalidateFeedStats() = 0;
    virtual void ClearPendingWatches() = 0;
    virtual void SetStatusText(const std::string& text, uint32_t paneId) = 0;
    virtual void SetTitleSuffix(const std::string& text) = 0;

    // View window.
    virtual void StartSocketTimer() {}
    virtual void StartSortTimer() {}
    // A row's greeks wait: Greeks().RecalculatePending is to run on the
    // greeks timer's next tick (a running timer is left as it is).
    virtual void ScheduleGreeks() {}
    // A chain reply waits to be placed: PlaceReplyRows is to run on a later
    // turn of the window's loop (a pending turn is left as it is). False
    // when there is no loop to come back on: the engine then places the
    // whole reply at once.
    virtual bool ScheduleReplyRows() { return false; }
    virtual void KillSortTimer() {}
    virtual void ShowHeaders() {}
    virtual void ApplyGridAppearance() {}
    virtual void AutoSizeGrids() {}
    // The stored widths were just put on the grids: the view raises the
    // columns it fitted to their values back to the widths they had.
    virtual void ColumnWidthsApplied() {}
    virtual void RelayOut() {}
    virtual void RepaintLevelOnePane() {}
};

struct sChainGridRefs {
    IChainGrid& calls;
    IChainGrid& puts;
    IChainGrid& levelOne; // 3 rows by 6 columns
};

class COptionChainsEngine {
public:
    using SymbolInfo = sChainSymbolInfo;
    using RowMap = ChainRowMap;
    using InfoMap = std::unordered_map<std::string, SymbolInfo>;

    // Sets the store up for the program's lines: its update fields, and the
    // feed's texts kept in each record.
    COptionChainsEngine(const sChainGridRefs& grids, IChainViewHost& host, marketdata::CL1DataStore& level1);

    // --- lists and columns ---
    void LoadViewLists();
    void LoadColumnWidths();
    void MapColumnIndexes() { m_columns.Map(m_columnList); }
    // Heading texts, column counts (list + 3) and widths of both grids.
    void ApplyColumnsToGrids();

    // --- request and reply ---
    void RequestChain();
    // The chain asked for again on a new connection: the chain shown stays
    // (its values stale) until the reply names it again (its rows kept,
    // its options watched again) or replaces it. Without a whole chain
    // shown, as RequestChain.
    void RequestChainAgain();
    void UnwatchAll();
    // Empties both grids (heading row kept), the rows and information
    // maps, and drops a reply still being placed.
    void ClearChain();
    // A data line is kept and placed by PlaceReplyRows, a slice a turn; a
    // later data line replaces one not yet placed whole. A data line that
    // names the chain shown again, option for option, keeps its rows (and
    // watches its options again); any other replaces the chain.
    void OnChainReply(std::string_view line);
    // Places the next slice of the reply in hand; the last slice ends the
    // reply (counts, sorting allowed, title).
    void PlaceReplyRows();
    bool ReplyPending() const { return m_placement.active; }
    // Places what is left of the reply in hand at once (before a command
    // that walks or moves every row).
    void PlaceWholeReply()
    {
        while (m_placement.active) {
            PlaceReplyRows();
        }
    }

    // --- level 1 records ---
    // The store's notice for one of the engine's registrations: the
    // record's last line fills the option's row or the underlying's pane.
    void OnRecordChanged(marketdata::WindowHandle window);

    // --- greeks ---
    // The price a row's greeks are computed for, as "UseBidAskMeanPrice"
    // names it (the mean wants both sides).
    PriceText GetGreeksPrice(const std::string& last, const std::string& ask, const std::string& bid) const;
    CChainGreeks& Greeks() { return m_greeks; }
    void UpdateStatusPanes(const std::string& suffix);

    // --- display commands (settings flipped, rows shown or hidden) ---
    void ToggleZeroVolume(bool calls);
    // (1,1) -> (1,0) -> (0,1) -> (1,1); then lays out and requests again.
    void CycleCallsPuts();
    // Futures kinds show the calls grid alone without headings; only
    // equity options have a level 1 pane.
    void ApplySecurityTypeRules();

    // --- filter, sort and print commands (the view runs their dialogs) ---
    // The filter lists as the filter dialog takes them; "FilterANDVal" is
    // the ALL flag.
    sChainFilter Filter() const;
    // The filter dialog ended with OK: its conditions become the filter
    // lists and filter the chosen grids once (their zero-volume rows take
    // part); no condition undoes the filtering instead.
    void ApplyFilterLists(const sChainFilter& filter, bool calls, bool puts);
    // Shows the rows of the grids the last filter named again (zero-volume
    // rows stay hidden while their switch is off) and forgets the filter.
    void UndoFiltering();
    // Hides rows firstRow to lastRow of one grid by hand.
    void HideRows(bool calls, int firstRow, int lastRow);
    // The sort dialog ended with OK: the keys become the view's (stored
    // when there is at least one) and sort the chosen grids now; no key
    // leaves "Exp Date", "Strike" until the next start.
    void ApplySortLists(const std::vector<std::string>& columns, const std::vector<std::string>& orders, bool calls,
                        bool puts);
    // "Option Chains:   Base Symbol: KRNX - Equity Options".
    std::string GetPrintTitle() const;

    // --- state the view and frame read ---
    const ChainColumns& Columns() const { return m_columns; }
    const std::vector<std::string>& ColumnList() const { return m_columnList; }
    std::vector<std::string>& ColumnWidths() { return m_columnWidths; }
    const RowMap& CallsRows() const { return m_callsRows; }
    const RowMap& PutsRows() const { return m_putsRows; }
    const InfoMap& CallsInfo() const { return m_callsInfo; }
    const CChainUnderlyingPane& Underlying() const { return m_underlying; }
    CChainSorting& Sorting() { return m_sorting; }
    bool Busy() const { return m_bBusy; }
    void SetBusy(bool busy) { m_bBusy = busy; }
    bool RowsHidden() const { return m_bRowsHidden; }
    uint32_t GridTextColour() const { return m_crGridText; }
    const std::vector<std::string>& FilterColumns() const { return m_filterColumns; }

    // The selected option row's texts (selection, double click, context menu).
    std::string selSymbol, selLast, selAsk, selBid, selStrike;
    void StoreSelection(const IChainGrid& grid, int row, bool withStrike);

private:
    // The settings every feed line reads, kept until the store's change
    // count moves (any write to the store, the settings sheet's included),
    // then read again before the next line uses them.
    struct sLineSettings {
        uint64_t changeCount = UINT64_MAX;
        std::string currentSymbol;
        std::string greeksPrice; // "UseBidAskMeanPrice"
        int displayCalls = 0;
        int displayPuts = 0;
        int zeroVolumeCalls = 0;
        int zeroVolumePuts = 0;
        int displayDecimal = 0;
        int visibleColumns = 0;
        uint32_t upTick = 0;
        uint32_t downTick = 0;
    };
    const sLineSettings& LineSettings() const;
    // The chain's symbol (the underlying or an option) watched on Level1
    // and registered in the store, once each.
    void WatchChainSymbol(const std::string& symbol);
    struct sRegistration;
    void ApplyLine(sRegistration& registration);
    void WriteCell(IChainGrid& grid, int col, int row, std::string& text, int visible, bool tickColour);
    void ApplyTickColor(IChainGrid& grid, int col, int row, const std::string& newText);
    void UpdateOptionRow(IChainGrid& grid, int row, std::vector<std::string>& fields, int zeroVolume,
                         InfoMap::value_type& info, bool isPut);
    void UpdateOptionFundamentals(IChainGrid& grid, int row, const std::vector<std::string>& fields);
    void StoreHistoricalVolatility(const std::string& text);
    // The first slice's work: the line read, columns and row counts set,
    // the rows of another chain dropped.
    void BeginReplyRows();
    void EndReplyRows();
    // Empties the grids, maps, waiting greeks and the store's registrations.
    void DropChainRows();

    IChainGrid& m_calls;
    IChainGrid& m_puts;
    IChainViewHost& m_host;
    marketdata::CL1DataStore& m_level1;
    SettingsStore& m_settings;
    mutable sLineSettings m_lineSettings;

    ChainColumns m_columns;
    std::vector<std::string> m_columnList;
    std::vector<std::string> m_columnWidths;
    std::vector<std::string> m_filterColumns, m_filterOperators, m_filterValues;
    bool m_bRowsHidden = false;
    uint32_t m_crGridText = 0;

    RowMap m_callsRows, m_putsRows;
    InfoMap m_callsInfo, m_putsInfo;
    CChainUnderlyingPane m_underlying;
    CChainSorting m_sorting;
    CChainGreeks m_greeks;
    bool m_bBusy = true;
    // The store registration of each watched symbol: window handle k is
    // entry k - 1. Its option's entries in the rows and info maps are found
    // once, by its first line that has a row, and kept: the maps' nodes stay
    // put until ClearChain, which drops the registrations too.
    struct sRegistration {
        std::string symbol;
        int* callsRow = nullptr;
        int* putsRow = nullptr;
        InfoMap::value_type* callsInfo = nullptr;
        InfoMap::value_type* putsInfo = nullptr;
    };
    std::vector<sRegistration> m_registered;
    std::vector<std::string> m_fields; // the fields of the record's line being applied
    // The data line being placed: kept as it came until its first slice
    // reads it, so that lines replaced before their turn cost a copy.
    struct sPlacement {
        bool active = false;
        bool begun = false;
        bool sameChain = false; // names the chain shown: its rows stay
        std::string line;
        sChainReply reply;
        size_t placed = 0; // options placed, calls first
    };
    sPlacement m_placement;
    // The calls and puts of the last reply placed whole (empty once the
    // chain is dropped), and an empty-result text met while a reply was
    // being placed (shown again once it is placed, as it would have been
    // shown after it).
    sChainReply m_shownReply;
    std::string m_emptyReplyText;
};

// Where the view's children go for a client size (pixels). A label or grid
// with `moved` false stays where it is.
struct sChainPlace {
    bool moved = false;
    int x = 0, y = 0, width = 0, height = 0;
};
struct sChainLayout {
    sChainPlace callsLabel, putsLabel, callsGrid, putsGrid;
};
struct sChainLayoutInput {
    int width = 0, height = 0;
    bool levelOne = true;
    int levelOneHeight = 0;
    bool headers = true;
    int labelWidth = 0, labelHeight = 0;
    int displayCalls = 1, displayPuts = 1;
};
sChainLayout ComputeChainLayout(const sChainLayoutInput& in);

} // namespace tw
