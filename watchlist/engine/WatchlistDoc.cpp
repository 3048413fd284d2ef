#include "watchlist/engine/WatchlistDoc.h"

#include <bit>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include <fmt/format.h>

#include "common/TextUtil.h"
#include "client_framework/marketdata/FeedNumbers.h"
#include "watchlist/engine/ListItems.h"
#include "client_framework/marketdata/SymbolHash.h"
#include "watchlist/engine/WatchlistFileManager.h"

namespace tw::watchlist {

using namespace tw::marketdata;

namespace {

const std::string kEmptyText;

// The quote a row symbol shows, read where the store keeps it: a plain row
// symbol's is the record's own quote (nothing copied), a regional row's is
// made once into regional from its regional entry (blank when the record
// has no such row). The reference is read before anything can change the
// store: the repaint and the alert check run no event loop (a fired
// alert's notice is posted).
const sQuoteData& QuoteOfRow(const CL1SymbolRec& record, std::string_view rowSymbol,
                             std::optional<sQuoteData>& regional)
{
    if (rowSymbol.find("--") == std::string_view::npos) {
        return record.GetQuote();
    }
    record.GetQuoteData(regional.emplace(), rowSymbol);
    return *regional;
}

// A numeric quote column's value as a number (0 for none).
double QuoteValue(const sQuoteData& quote, int entry)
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

} // namespace

CWatchlistDoc::CWatchlistDoc(CL1DataStore& store, WindowHandle window, IWatchlistSettings& settings,
                             PriceFormatter formatPrice)
    : m_store(store), m_window(window), m_settings(settings), m_formatPrice(std::move(formatPrice)),
      m_formatting(m_columns)
{
    m_formatting.SetAnnotationRowTest([this](int row) { return m_annotations.HasRow(row); });
}

CWatchlistDoc::~CWatchlistDoc()
{
    // The store keeps watches by window: leave none behind for this document.
    for (const std::string& symbol : m_symbols.GetSymbols()) {
        m_store.Unwatch(symbol, m_window);
    }
}

void CWatchlistDoc::SetStatus(int pane, const std::string& text)
{
    if (m_view != nullptr) {
        m_view->SetStatusText(pane, text);
    }
}

void CWatchlistDoc::ShowSymbolCount()
{
    SetStatus(kSymbolsPane, fmt::format("Symbols:  {}", m_symbols.GetSymbolCount()));
}

void CWatchlistDoc::FindSpecialColumns()
{
    m_special.symbol = m_columns.FindColumnByName("Symbol");
    m_special.alerts = m_columns.FindColumnByName("Alerts");
    m_special.notes = m_columns.FindColumnByName("Notes");
    m_special.tickTrend = m_columns.FindColumnByName("Tick Trend");
    m_special.bidTick = m_columns.FindColumnByName("Bid Tick");
    m_special.exchange = m_columns.FindColumnByName("Exchange");
    m_special.zuvu = m_columns.FindColumnByName("Zuvu");
    m_special.latestHeadline = m_columns.FindColumnByName("Latest Headline");
    m_special.last = m_columns.FindColumnByName("Last");
    m_special.ask = m_columns.FindColumnByName("Ask");
    m_special.bid = m_columns.FindColumnByName("Bid");
}

void CWatchlistDoc::ResetToDefaults()
{
    autoSort = false;
    m_settings.SetBool("ShowEllipsis", true);
    sortAscending = true;
    sortColumn = -1;
    autoSortIntervalMs = kDefaultAutoSortMs;
    trailingRows = 1;
    lockedColumns = 0;
    FindSpecialColumns();
}

void CWatchlistDoc::ResetContents()
{
    UnwatchAllSymbols();
    m_columns.BuildCatalogue();
    m_notes.RemoveAll();
    m_annotations.RemoveAll();
    m_invalid.RemoveAll();
    m_alerts.ClearAlerts(CAlertsMap::kLive);
    m_symbols.RemoveAll();
    m_formatting.RemoveAll();
    m_formatting.SetDefaults();
    ResetToDefaults();
    m_placement = WindowPlacement{};
    useDefaultAlignment = true;
    m_modified = false;
}

void CWatchlistDoc::NewDocument()
{
    SetStatus(kSymbolsPane, "Creating New Document");
    ResetContents();
    m_columns.LoadColumnNames(m_settings.GetString("DefaultColumnNames"));
    FindSpecialColumns();
    showToolBar = true;
    showRowNumbers = true;
    SetStatus(kStatusPane, statusText);
}

void CWatchlistDoc::ApplyLoadedLimits()
{
    FindSpecialColumns();
    int shown = 0;
    for (int p = 1; p < m_columns.GetDisplayCount(); ++p) {
        shown += m_columns.ByPosition(p)->width > 0 ? 1 : 0;
    }
    lockedColumns = std::clamp(lockedColumns, 0, shown);
    const sColumnInfo* sorted = m_columns.ByPosition(sortColumn);
    if (sortColumn != -1 && (sortColumn < 1 || sorted == nullptr || sorted->width <= 0)) {
        spdlog::warn("Watchlist: the file's sort column {} names no shown column; sorting by none", sortColumn);
        sortColumn = -1;
        autoSort = false;
    }
}

bool CWatchlistDoc::LoadText(std::string_view text, const std::string& path)
{
    SetStatus(kSymbolsPane, "Opening Watchlist");
    showToolBar = true;
    showRowNumbers = true;
    useDefaultAlignment = true;
    trailingRows = 1;
    ResetContents();
    CWatchlistFileManager files(*this, m_settings);
    size_t start = 0;
    while (true) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) {
            break; // text after the last CR LF is not a line
        }
        const std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.front() == '[') {
            if (path.empty() || !files.ImportLegacyFile(path)) {
                m_modified = false;
                return false; // the document stays as reset, the import's message shown
            }
            break;
        }
        files.ParseLine(line);
        start = end + 2;
    }
    m_symbols.RebuildRowIndex();
    ApplyLoadedLimits();
    // The flag is flipped and toggled back, so the row-number column follows it.
    showRowNumbers = !showRowNumbers;
    ToggleRowNumbers();
    RewatchAllSymbols();
    if (files.RowsPastLimit() > 0) {
        const std::string dropped = fmt::format("{} rows past row {} were dropped", files.RowsPastLimit(),
                                                CSymbolMap::kMaxRow);
        spdlog::warn("Watchlist: {}", dropped);
        SetStatus(kStatusPane, dropped);
    } else {
        SetStatus(kStatusPane, statusText);
    }
    m_modified = false;
    return true;
}

bool CWatchlistDoc::OpenFile(const std::string& path, std::string& error)
{
    std::string text;
    if (!CWatchlistFileManager::ReadFile(path, text, error)) {
        return false;
    }
    if (!LoadText(text, path)) {
        error = fmt::format("\"{}\" is a watchlist of the older sectioned form that could not be read again", path);
        return false;
    }
    if (m_view != nullptr) {
        m_view->SetTitleSuffix(TitleFromPath(path));
    }
    return true;
}

std::string CWatchlistDoc::FormatWatchlist(const WindowPlacement& placement) const
{
    CWatchlistFileManager files(const_cast<CWatchlistDoc&>(*this), m_settings);
    return files.FormatWatchlist(placement);
}

bool CWatchlistDoc::SaveFile(const std::string& path, const WindowPlacement& placement, std::string& error)
{
    SetStatus(kSymbolsPane, fmt::format("Saving Watchlist \"{}\"", TitleFromPath(path)));
    const bool written = CWatchlistFileManager::WriteFileReplacing(path, FormatWatchlist(placement), error);
    // The save is over either way: the pane shows the symbol count again.
    ShowSymbolCount();
    if (!written) {
        spdlog::error("Watchlist: save failed: {}", error);
        return false;
    }
    SetStatus(kStatusPane, statusText);
    m_modified = false;
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos) {
        const std::string folder = path.substr(0, slash + 1);
        if (m_settings.GetString("My Watchlists") != folder) {
            m_settings.SetString("My Watchlists", folder);
        }
    }
    return true;
}

std::string CWatchlistDoc::TitleFromPath(std::string_view path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        name = name.substr(0, dot);
    }
    return std::string(name);
}

void CWatchlistDoc::OnFeedReady()
{
    m_connected = true;
    RewatchAllSymbols();
}

void CWatchlistDoc::WatchSymbol(const std::string& rowSymbol)
{
    WatchWithoutCount(rowSymbol);
    ShowSymbolCount();
}

void CWatchlistDoc::WatchWithoutCount(const std::string& rowSymbol)
{
    if (rowSymbol.find("--") == std::string::npos) {
        m_zuvu.AddOrReset(rowSymbol);
    }
    m_store.Watch(rowSymbol, m_window);
}

void CWatchlistDoc::UnwatchSymbol(const std::string& rowSymbol)
{
    if (rowSymbol.empty()) {
        return;
    }
    m_store.Unwatch(rowSymbol, m_window);
    ShowSymbolCount();
}

void CWatchlistDoc::UnwatchAllSymbols()
{
    for (const std::string& symbol : m_symbols.GetSymbols()) {
        m_store.Unwatch(symbol, m_window);
    }
    m_zuvu.RemoveAll();
    SetStatus(kSymbolsPane, "Symbols:  0");
}

void CWatchlistDoc::RewatchAllSymbols()
{
    if (!m_connected) {
        return;
    }
    std::string list;
    // The count is shown once: counting after each symbol would make a
    // long list quadratic.
    for (const std::string& symbol : m_symbols.GetSymbols()) {
        WatchWithoutCount(symbol);
        if (!list.empty()) {
            list += ':';
        }
        list += symbol;
    }
    if (!list.empty()) {
        ShowSymbolCount();
        m_zuvu.RequestCounts(list, m_lookup);
    }
}

int CWatchlistDoc::PlaceCommandLineSymbols(std::string_view text)
{
    std::vector<std::string> pieces;
    tw::SplitString(',', text, pieces);
    const int n = std::min(static_cast<int>(pieces.size()), kMaxCommandLineSymbols);
    for (int i = 0; i < n; ++i) {
        std::string symbol(TrimSpace(pieces[static_cast<size_t>(i)]));
        std::transform(symbol.begin(), symbol.end(), symbol.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (!symbol.empty()) {
            m_symbols.AddRow(symbol, i + 1);
        }
    }
    if (n > 0) {
        RewatchAllSymbols();
        m_modified = true;
    }
    return n;
}

void CWatchlistDoc::ResizeCellCaches(int rows, int columns)
{
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    m_cacheRows = rows;
    m_cacheColumns = columns;
    m_columnCaches.clear();
    m_columnCaches.shrink_to_fit();
    m_columnCaches.resize(static_cast<size_t>(columns));
}

CWatchlistDoc::sColumnCache& CWatchlistDoc::WritableColumn(int column)
{
    sColumnCache& cache = m_columnCaches[static_cast<size_t>(column)];
    if (cache.states.empty()) {
        cache.states.assign(static_cast<size_t>(m_cacheRows), -1);
        cache.texts.resize(static_cast<size_t>(m_cacheRows));
        cache.keys.resize(static_cast<size_t>(m_cacheRows));
    }
    return cache;
}

bool CWatchlistDoc::InCache(int row, int column) const
{
    return row >= 0 && column >= 0 && row < m_cacheRows && column < m_cacheColumns;
}

const std::string& CWatchlistDoc::GetCachedText(int row, int column) const
{
    if (!InCache(row, column)) {
        return kEmptyText;
    }
    const sColumnCache& cache = m_columnCaches[static_cast<size_t>(column)];
    return cache.texts.empty() ? kEmptyText : cache.texts[static_cast<size_t>(row)];
}

int CWatchlistDoc::GetCachedState(int row, int column) const
{
    if (!InCache(row, column)) {
        return -1;
    }
    const sColumnCache& cache = m_columnCaches[static_cast<size_t>(column)];
    return cache.states.empty() ? -1 : cache.states[static_cast<size_t>(row)];
}

bool CWatchlistDoc::IsKeyedKind(int kind)
{
    // The kinds whose text follows from one number (or date), its change
    // code and the number format alone.
    switch (kind) {
    case kKindDate:
    case kKindRatio:
    case kKindPrice:
    case kKindInt:
    case kKindUnsigned:
    case kKindMeasure:
    case kKindFixed4:
        return true;
    default:
        return false;
    }
}

CWatchlistDoc::sCellKey CWatchlistDoc::MakeCellKey(const ColumnValue& value, int kind, const CellFormat& format,
                                                   int displayCode)
{
    sCellKey key;
    switch (kind) {
    case kKindDate:
        key.value = std::bit_cast<std::uint64_t>(value.date.GetDays());
        key.dateStatus = static_cast<std::int8_t>(value.date.GetStatus());
        break;
    case kKindInt:
        key.value = static_cast<std::uint64_t>(static_cast<std::int64_t>(value.i));
        break;
    case kKindUnsigned:
        key.value = value.u;
        break;
    default:
        key.value = std::bit_cast<std::uint64_t>(value.d);
        break;
    }
    key.code = value.code;
    // The state the cell text is shown with: the change code for the kinds
    // coloured by it, else the plain one.
    const bool coloured = kind == kKindPrice || kind == kKindInt || kind == kKindUnsigned || kind == kKindMeasure;
    key.state = coloured ? value.code : kSame;
    key.precision = static_cast<std::int16_t>(std::clamp(format.precision, -1, 100));
    key.exchange = format.useExchangeFormatting ? 1 : 0;
    key.valid = 1;
    key.displayCode = format.useExchangeFormatting ? displayCode : 0;
    return key;
}

bool CWatchlistDoc::IsCellCurrent(int row, int column, const sCellKey& key) const
{
    if (!InCache(row, column)) {
        return true; // a cell outside the caches is never written
    }
    const sColumnCache& cache = m_columnCaches[static_cast<size_t>(column)];
    if (cache.keys.empty()) {
        return false;
    }
    const sCellKey& cached = cache.keys[static_cast<size_t>(row)];
    // The state must still be the one the key's text was shown with (a
    // state set to -1 asks for the cell to be shown again).
    return cached == key && cache.states[static_cast<size_t>(row)] == key.state;
}

void CWatchlistDoc::SetCellText(int row, int column, const std::string& text, int state, const sCellKey& key)
{
    if (!InCache(row, column)) {
        return;
    }
    std::string& cached = CachedText(row, column);
    int& cachedState = CachedState(row, column);
    // What the text was made from, so the next repaint skips it while that
    // stays the same; any other write forgets it.
    m_columnCaches[static_cast<size_t>(column)].keys[static_cast<size_t>(row)] = key;
    const bool textChanged = cached != text;
    if (textChanged) {
        cached = text;
    }
    const sColumnInfo* info = m_columns.ByPosition(column);
    if (textChanged && column != 0 && info != nullptr && info->width < 0) {
        return; // a hidden column only keeps the text
    }
    if (textChanged || cachedState != state) {
        cachedState = state;
        if (m_view != nullptr) {
            m_view->OnCellChanged(row, column, cached, state);
        }
    }
}

void CWatchlistDoc::SyncFieldsRead()
{
    // The level 1 fields a cell, an alert or a sort reads: those of every
    // column in the list (hidden ones keep their texts too), of every
    // alert's field, and Last, Bid and Ask, which a fired alert reports.
    std::vector<bool> read(static_cast<size_t>(kQuoteFieldCount), false);
    const auto mark = [&read](int entry) {
        for (const int k : QuoteColumnFields(entry)) {
            read[static_cast<size_t>(k)] = true;
        }
    };
    for (int i = 0; i < kQuoteColumnCount; ++i) {
        const sColumnInfo* info = m_columns.ByCatalogue(i + 1);
        if (info != nullptr && info->width != 0) {
            mark(i);
        }
    }
    for (const int id : {m_special.last, m_special.bid, m_special.ask}) {
        mark(id - 1);
    }
    for (const CAlertsMap::Which which : {CAlertsMap::kLive, CAlertsMap::kWorking}) {
        for (const auto& [symbol, alerts] : m_alerts.GetStore(which)) {
            for (const CAlertsMap::A_INFO& alert : alerts) {
                mark(alert.FieldIndex);
            }
        }
    }
    if (read != m_fieldsRead) {
        m_fieldsRead = read;
        m_store.SetQuoteFieldsRead(std::move(read));
    }
}

void CWatchlistDoc::RepaintPendingSymbols()
{
    if (!m_connected) {
        return;
    }
    SyncFieldsRead();
    m_updates.Drain([this](std::uint32_t hash) { UpdateSymbolRows(hash); });
}

void CWatchlistDoc::RepaintAllSymbols()
{
    SyncFieldsRead();
    std::set<std::uint32_t> hashes;
    for (const std::string& symbol : m_symbols.GetSymbols()) {
        hashes.insert(SymbolHash(symbol));
    }
    for (const std::uint32_t hash : hashes) {
        UpdateSymbolRows(hash);
    }
}

void CWatchlistDoc::UpdateSymbolRows(std::uint32_t hash)
{
    const sColumnInfo* symbolColumn = m_columns.ByCatalogue(m_special.symbol);
    const int symbolPosition = symbolColumn != nullptr ? symbolColumn->displayPosition : -1;
    std::vector<int> rows;
    for (const std::string& symbol : m_symbols.GetSymbolsOfHash(hash)) {
        rows.clear();
        if (!m_symbols.GetRows(hash, symbol, rows)) {
            continue;
        }
        const CL1SymbolRec* record = m_store.FindSymbol(symbol);
        if (record == nullptr || (!record->QuoteReceived() && !record->FundamentalsReceived())) {
            continue;
        }
        std::optional<sQuoteData> regional;
        const sQuoteData& quote = QuoteOfRow(*record, symbol, regional);
        const sFundamentalData& fundamentals = record->GetFundamentals();

        for (int i = 0; i < kQuoteColumnCount; ++i) {
            const sColumnInfo* info = m_columns.ByCatalogue(i + 1);
            if (info == nullptr || info->width == 0) {
                continue; // absent columns are skipped, not read at column -1
            }
            const int g = info->displayPosition;
            const ColumnTableEntry<sQuoteData>& entry = QuoteColumnTable[i];
            // Entry 0 (the symbol) may read "Not Found" from other fields.
            const bool keyed = m_connected && i != 0 && entry.value != nullptr && IsKeyedKind(entry.kind);
            const ColumnValue value = keyed ? entry.value(quote) : ColumnValue{};
            for (const int r : rows) {
                int state = kSame;
                const sCellNumberFormat number = m_formatting.GetNumberFormat(r, g);
                const CellFormat format{number.precision, number.useExchangeFormatting,
                                        i + 1 == m_special.tickTrend || i + 1 == m_special.bidTick};
                const sCellKey key = keyed ? MakeCellKey(value, entry.kind, format, quote.FractionDisplayCode.value)
                                           : sCellKey{};
                if (keyed && IsCellCurrent(r, g, key)) {
                    continue; // the value and its format did not change: neither did the text
                }
                const std::string text =
                    m_connected ? GetQuoteCellText(quote, i, format, state, m_formatPrice) : std::string();
                if (g == symbolPosition && text.empty()) {
                    continue; // an empty text never overwrites a symbol
                }
                SetCellText(r, g, text, state, key);
            }
        }
        for (int j = 0; j < kFundamentalColumnCount; ++j) {
            const sColumnInfo* info = m_columns.ByCatalogue(kFirstFundamentalColumnId + j);
            if (info == nullptr || info->width <= 0) {
                continue;
            }
            const int g = info->displayPosition;
            const ColumnTableEntry<sFundamentalData>& entry = FundamentalColumnTable[j];
            const bool keyed = m_connected && entry.value != nullptr && IsKeyedKind(entry.kind);
            const ColumnValue value = keyed ? entry.value(fundamentals) : ColumnValue{};
            for (const int r : rows) {
                int state = kSame;
                const sCellNumberFormat number = m_formatting.GetNumberFormat(r, g);
                const CellFormat format{number.precision, number.useExchangeFormatting, false};
                const sCellKey key = keyed ? MakeCellKey(value, entry.kind, format, fundamentals.FormatCode.value)
                                           : sCellKey{};
                if (keyed && IsCellCurrent(r, g, key)) {
                    continue;
                }
                SetCellText(r, g,
                            m_connected ? GetFundamentalCellText(fundamentals, j, format, state, m_formatPrice)
                                        : std::string(),
                            state, key);
            }
        }
        const CZuvuMap::ZUVU* news = m_zuvu.Find(symbol);
        const sColumnInfo* zuvu = m_columns.ByCatalogue(m_special.zuvu);
        if (zuvu != nullptr && zuvu->width > 0 && news != nullptr && news->storyCount >= 1) {
            for (const int r : rows) {
                SetCellText(r, zuvu->displayPosition, std::to_string(news->storyCount),
                            news->newStory != 0 ? kLower : kSame);
            }
        }
        const sColumnInfo* headline = m_columns.ByCatalogue(m_special.latestHeadline);
        if (headline != nullptr && headline->width > 0 && news != nullptr && !news->headline.empty()) {
            for (const int r : rows) {
                SetCellText(r, headline->displayPosition, news->headline, news->newStory != 0 ? kLower : kSame);
            }
        }
        // The symbol's alerts are looked up once for its cells and their checks.
        if (const CAlertsMap::AlertList* alerts = m_alerts.FindAlerts(symbol, CAlertsMap::kLive)) {
            const sColumnInfo* column = m_columns.ByCatalogue(m_special.alerts);
            if (column != nullptr && column->width > 0) {
                const int state = AlertsCellState(*alerts);
                for (const int r : rows) {
                    SetCellText(r, column->displayPosition, "!", state);
                }
            }
            // Alerts are watched whether or not their column is shown.
            CheckAlerts(symbol, *alerts);
        }
    }
}

int CWatchlistDoc::InsertRegionals(int firstRow, int lastRow)
{
    std::vector<std::string> fresh;
    int added = 0;
    for (int r = std::min(lastRow, CSymbolMap::kMaxRow); r >= std::max(firstRow, 1); --r) {
        if (!m_symbols.HasRow(r)) {
            continue;
        }
        std::vector<std::string> regionals;
        if (!m_store.GetRegionalRows(m_symbols.GetSymbolAt(r), regionals) || regionals.empty()) {
            continue;
        }
        const int n = static_cast<int>(regionals.size());
        if (m_symbols.GetHighestRow() > CSymbolMap::kMaxRow - n) {
            spdlog::warn("Watchlist: no room for {} regional rows under row {}", n, r);
            continue;
        }
        ShiftRowStores(r + 1, true, n);
        for (int i = 0; i < n; ++i) {
            const std::string& row = regionals[static_cast<size_t>(i)];
            m_symbols.AddRow(row, r + 1 + i, true);
            if (m_symbols.GetRowCount(row) == 1) {
                fresh.push_back(row);
            }
        }
        added += n;
    }
    for (const std::string& row : fresh) {
        WatchSymbol(row);
    }
    if (added > 0) {
        m_modified = true;
    }
    return added;
}

void CWatchlistDoc::ApplyRowOrder(const std::vector<int>& order)
{
    m_symbols.ApplyRowOrder(order);
    m_notes.ApplyRowOrder(order);
    m_annotations.ApplyRowOrder(order);
    m_formatting.ApplyRowOrder(order);
}

int CWatchlistDoc::AlertsCellState(const std::string& rowSymbol) const
{
    const CAlertsMap::AlertList* alerts = m_alerts.FindAlerts(rowSymbol, CAlertsMap::kLive);
    return alerts != nullptr ? AlertsCellState(*alerts) : kSame;
}

int CWatchlistDoc::AlertsCellState(const CAlertsMap::AlertList& alerts)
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

int CWatchlistDoc::CheckAlerts(const std::string& rowSymbol)
{
    const CAlertsMap::AlertList* alerts = m_alerts.FindAlerts(rowSymbol, CAlertsMap::kLive);
    return alerts != nullptr ? CheckAlerts(rowSymbol, *alerts) : 0;
}

int CWatchlistDoc::CheckAlerts(const std::string& rowSymbol, const CAlertsMap::AlertList& alerts)
{
    // The cells coloured again are those of this symbol's own rows, whatever
    // else is pending. Every value is read from the one stored quote; before
    // the feed is ready, or before the symbol's first line, each reads 0.
    std::optional<sQuoteData> regional;
    const sQuoteData* quote = ReceivedQuote(rowSymbol, regional);
    const auto valueOf = [&](int entry) { return quote != nullptr ? QuoteValue(*quote, entry) : 0.0; };
    const double last = valueOf(m_special.last - 1);
    const double ask = valueOf(m_special.ask - 1);
    const double bid = valueOf(m_special.bid - 1);
    int fired = 0;
    // Firing an alert only switches it off: the list keeps its entries.
    for (int i = 0; i < static_cast<int>(alerts.size()); ++i) {
        const CAlertsMap::A_INFO& alert = alerts[static_cast<size_t>(i)];
        const auto* column = QuoteColumn(alert.FieldIndex + 1);
        if (alert.Enabled != 1 || column == nullptr || column->value == nullptr || !IsNumericKind(column->kind)) {
            continue;
        }
        const double value = valueOf(alert.FieldIndex);
        if (!m_alerts.EvaluateAlert(rowSymbol, i, value, last, bid, ask)) {
            continue;
        }
        ++fired;
        ColourAlertsCells(rowSymbol, alerts);
    }
    return fired;
}

void CWatchlistDoc::ColourAlertsCells(const std::string& rowSymbol)
{
    const sColumnInfo* column = m_columns.ByCatalogue(m_special.alerts);
    if (column == nullptr || column->width <= 0) {
        return;
    }
    if (const CAlertsMap::AlertList* alerts = m_alerts.FindAlerts(rowSymbol, CAlertsMap::kLive)) {
        ColourAlertsCells(rowSymbol, *alerts);
    }
}

void CWatchlistDoc::ColourAlertsCells(const std::string& rowSymbol, const CAlertsMap::AlertList& alerts)
{
    const sColumnInfo* column = m_columns.ByCatalogue(m_special.alerts);
    if (column == nullptr || column->width <= 0) {
        return;
    }
    std::vector<int> rows;
    m_symbols.GetRows(SymbolHash(rowSymbol), rowSymbol, rows);
    const int state = AlertsCellState(alerts);
    const int g = column->displayPosition;
    for (const int r : rows) {
        if (InCache(r, g)) {
            CachedState(r, g) = -1;
            SetCellText(r, g, GetCachedText(r, g), state);
        }
    }
}

sAlertChoices CWatchlistDoc::GetAlertChoices() const
{
    sAlertChoices choices;
    for (int id = 1; id <= kQuoteColumnCount; ++id) {
        const auto* column = QuoteColumn(id);
        if (column != nullptr && column->value != nullptr && IsNumericKind(column->kind)) {
            choices.fieldNumbers.push_back(id - 1);
            choices.fieldNames.push_back(m_columns.GetColumnName(id));
        }
    }
    choices.fieldNumbers.push_back(m_special.zuvu);
    choices.fieldNames.push_back("Zuvu");
    choices.symbols = m_symbols.GetSymbols();
    return choices;
}

void CWatchlistDoc::OnHeadline(std::string_view line)
{
    const std::string touched = m_zuvu.OnHeadline(line);
    const sColumnInfo* headline = m_columns.ByCatalogue(m_special.latestHeadline);
    std::string_view rest = touched;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string symbol(rest.substr(0, comma));
        const std::uint32_t hash = SymbolHash(symbol);
        std::vector<int> rows;
        if (headline != nullptr && m_symbols.GetRows(hash, symbol, rows)) {
            for (const int r : rows) {
                if (InCache(r, headline->displayPosition)) {
                    CachedState(r, headline->displayPosition) = -1;
                }
            }
        }
        UpdateSymbolRows(hash);
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    m_alerts.FireZuvuAlerts(touched);
    // Fired news alerts change their symbols' Alerts cells.
    for (rest = touched; !rest.empty();) {
        const size_t comma = rest.find(',');
        ColourAlertsCells(std::string(rest.substr(0, comma)));
        rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
    }
}

const sQuoteData* CWatchlistDoc::ReceivedQuote(const std::string& rowSymbol,
                                                std::optional<sQuoteData>& regional) const
{
    const CL1SymbolRec* record = m_connected ? m_store.FindSymbol(rowSymbol) : nullptr;
    if (record == nullptr || (!record->QuoteReceived() && !record->FundamentalsReceived())) {
        return nullptr;
    }
    return &QuoteOfRow(*record, rowSymbol, regional);
}

double CWatchlistDoc::GetQuoteValue(int entry, const std::string& rowSymbol) const
{
    std::optional<sQuoteData> regional;
    const sQuoteData* quote = ReceivedQuote(rowSymbol, regional);
    return quote != nullptr ? QuoteValue(*quote, entry) : 0.0;
}

void CWatchlistDoc::ToggleRowNumbers()
{
    m_modified = true;
    showRowNumbers = !showRowNumbers;
    if (sColumnInfo* rowNumbers = m_columns.ByCatalogue(0)) {
        rowNumbers->width = showRowNumbers ? rowNumbers->defaultWidth : 0;
    }
}

int CWatchlistDoc::GetLastUsedRow() const
{
    int last = m_symbols.GetHighestRow();
    return std::max({last, m_annotations.GetMaxRow(), m_notes.GetMaxRow()});
}

int CWatchlistDoc::GetGridRowCount() const
{
    const int needed = GetLastUsedRow() + trailingRows;
    return needed == 0 ? 3 : needed + 2;
}

} // namespace tw::watchlist
