/*
 * Ties the stores of one watchlist (columns, symbols, notes, annotations, formatting, alerts) to
 * its settings, live data and optional view. Opening a file resets the contents, parses the text
 * line by line, then rebuilds the row index, corrects loaded values and watches the symbols again.
 * Operations that move rows must reach the per-row stores together, because these share nothing
 * but row numbers. m_modified marks unsaved changes and is cleared by a reset, a load or a
 * successful save.
 */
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

// A command line's "-symbol" list is read this far.
constexpr int kMaxCommandLineSymbols = 100;

} // namespace


CWatchlistDoc::CWatchlistDoc(CL1DataStore& store, WindowHandle window, IWatchlistSettings& settings,
                             PriceFormatter formatPrice)
    : m_store(store), m_settings(settings), m_formatting(m_columns),
      m_live(*this, store, window, std::move(formatPrice))
{
    // The test captures this, so the document must stay at its address for as long as m_formatting
    // can call it.
    m_formatting.SetAnnotationRowTest([this](int row) { return m_annotations.HasRow(row); });
}

// Without a view the text is dropped, so the document also works with no window attached.
void CWatchlistDoc::SetStatus(int pane, const std::string& text)
{
    if (m_view != nullptr) {
        m_view->SetStatusText(pane, text);
    }
}

// A negative count means the number of distinct symbols in the map; a symbol on three rows counts
// once.
void CWatchlistDoc::ShowSymbolCount(int count)
{
    SetStatus(IWatchlistDocView::kSymbolsPane, fmt::format("Symbols:  {}", count >= 0 ? count : m_symbols.GetSymbolCount()));
}

void CWatchlistDoc::ResetToDefaults()
{
    autoSort = false;
    // This writes to the settings object, so a reset reaches beyond the document's own members.
    m_settings.SetBool("ShowEllipsis", true);
    sortAscending = true;
    sortColumn = -1;
    autoSortIntervalMs = kDefaultAutoSortMs;
    trailingRows = 1;
    lockedColumns = 0;
    m_columns.FindSpecialColumns();
}

void CWatchlistDoc::ResetContents()
{
    // The watches are dropped first, while the symbol map still holds its symbols.
    m_live.UnwatchAllSymbols();
    m_columns.BuildCatalogue();
    m_notes.RemoveAll();
    m_annotations.RemoveAll();
    m_invalid.RemoveAll();
    m_alerts.ClearAlerts(CAlertsMap::kLive);
    m_symbols.RemoveAll();
    m_formatting.RemoveAll();
    m_formatting.SetDefaults();
    // Has to follow BuildCatalogue, because it looks up the special columns in the catalogue just
    // built.
    ResetToDefaults();
    m_placement = WindowPlacement{};
    useDefaultAlignment = true;
    m_modified = false;
}

void CWatchlistDoc::NewDocument()
{
    SetStatus(IWatchlistDocView::kSymbolsPane, "Creating New Document");
    ResetContents();
    m_columns.LoadColumnNames(m_settings.GetString("DefaultColumnNames"));
    // Repeated because the lookup inside ResetContents ran before the default column names were
    // loaded.
    m_columns.FindSpecialColumns();
    showToolBar = true;
    showRowNumbers = true;
    SetStatus(IWatchlistDocView::kStatusPane, statusText);
}

// Brings values read from a file into line with the columns it shows. With 6 shown columns, 9
// locked columns become 6 and a negative number becomes 0. Position 0 is not counted, and a sort
// column that is hidden or does not exist turns sorting and auto sort off.
void CWatchlistDoc::ApplyLoadedLimits()
{
    m_columns.FindSpecialColumns();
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
    SetStatus(IWatchlistDocView::kSymbolsPane, "Opening Watchlist");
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
            // A line starting with "[" marks the older sectioned form. The importer works from the
            // path, not from this text, so text passed without a path cannot be imported. After a
            // successful import the remaining lines are not parsed here.
            if (path.empty() || !files.ImportLegacyFile(path)) {
                m_modified = false;
                return false; // the document stays as reset, the import's message shown
            }
            break;
        }
        files.ParseLine(line);
        start = end + 2;
    }
    // Parsed lines can leave the row index behind (see SetSymbolsText), so one rebuild brings it
    // up to date with the rows they added.
    m_symbols.RebuildRowIndex();
    ApplyLoadedLimits();
    // The flag is flipped and toggled back, so the row-number column follows it.
    showRowNumbers = !showRowNumbers;
    ToggleRowNumbers();
    m_live.RewatchAllSymbols();
    if (files.RowsPastLimit() > 0) {
        const std::string dropped = fmt::format("{} rows past row {} were dropped", files.RowsPastLimit(),
                                                CSymbolMap::kMaxRow);
        spdlog::warn("Watchlist: {}", dropped);
        SetStatus(IWatchlistDocView::kStatusPane, dropped);
    } else {
        SetStatus(IWatchlistDocView::kStatusPane, statusText);
    }
    // Cleared last because ToggleRowNumbers above marks the document as modified.
    m_modified = false;
    return true;
}

// If reading the file fails, the current document is untouched; if LoadText fails, the old
// contents are already gone. The title changes only on success.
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
    // The file manager takes a non-const document because it also fills one when loading; its
    // formatting must therefore leave the document unchanged for this method to stay const.
    CWatchlistFileManager files(const_cast<CWatchlistDoc&>(*this), m_settings);
    return files.FormatWatchlist(placement);
}

bool CWatchlistDoc::SaveFile(const std::string& path, const WindowPlacement& placement, std::string& error)
{
    SetStatus(IWatchlistDocView::kSymbolsPane, fmt::format("Saving Watchlist \"{}\"", TitleFromPath(path)));
    const bool written = CWatchlistFileManager::WriteFileReplacing(path, FormatWatchlist(placement), error);
    // The save is over either way: the pane shows the symbol count again.
    ShowSymbolCount();
    if (!written) {
        spdlog::error("Watchlist: save failed: {}", error);
        return false;
    }
    SetStatus(IWatchlistDocView::kStatusPane, statusText);
    // Cleared only after a successful write, so a failed save leaves the changes marked as
    // unsaved.
    m_modified = false;
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos) {
        // The folder keeps its trailing slash, and the setting is written only when it differs. A
        // path without a slash leaves the setting alone.
        const std::string folder = path.substr(0, slash + 1);
        if (m_settings.GetString("My Watchlists") != folder) {
            m_settings.SetString("My Watchlists", folder);
        }
    }
    return true;
}

// Cuts the folder first, so a dot in a folder name does no harm, then the last extension:
// "lists/tech.old.txt" gives "tech.old".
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

// A symbol's place in the list sets its row, and a blank piece leaves its row free: "aapl, ,msft"
// puts AAPL on row 1 and MSFT on row 3. The result is the number of pieces read, here 3, not of
// symbols placed.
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
        m_live.RewatchAllSymbols();
        m_modified = true;
    }
    return n;
}

int CWatchlistDoc::InsertRegionals(int firstRow, int lastRow)
{
    std::vector<std::string> fresh;
    int added = 0;
    // Goes from the bottom up so that inserted rows do not renumber rows still to be visited. With
    // symbols on rows 1 and 2 and three regionals each, row 2 gets rows 3 to 5; then row 1 gets
    // rows 2 to 4, and the second symbol moves to row 5 with its regionals on 6 to 8.
    for (int r = std::min(lastRow, CSymbolMap::kMaxRow); r >= std::max(firstRow, 1); --r) {
        if (!m_symbols.HasRow(r)) {
            continue;
        }
        std::vector<std::string> regionals;
        if (!m_store.GetRegionalRows(m_symbols.GetSymbolAt(r), regionals) || regionals.empty()) {
            continue;
        }
        const int n = static_cast<int>(regionals.size());
        // Three regionals fit while the highest row is at most 9997. The loop goes on after a
        // refusal, since a smaller set higher up may still fit.
        if (m_symbols.GetHighestRow() > CSymbolMap::kMaxRow - n) {
            spdlog::warn("Watchlist: no room for {} regional rows under row {}", n, r);
            continue;
        }
        ShiftRowStores(r + 1, true, n);
        for (int i = 0; i < n; ++i) {
            const std::string& row = regionals[static_cast<size_t>(i)];
            // The index is rebuilt each time because the next passes read it through HasRow,
            // GetSymbolAt and GetHighestRow.
            m_symbols.AddRow(row, r + 1 + i, true);
            // A count of 1 right after adding means the symbol was not in the map before, so only
            // such symbols get a new watch below.
            if (m_symbols.GetRowCount(row) == 1) {
                fresh.push_back(row);
            }
        }
        added += n;
    }
    for (const std::string& row : fresh) {
        m_live.WatchSymbol(row);
    }
    if (added > 0) {
        m_modified = true;
    }
    return added;
}

// The four stores must receive the same order, or notes, annotations and formatting would end up
// beside the wrong symbols.
void CWatchlistDoc::ApplyRowOrder(const std::vector<int>& order)
{
    m_symbols.ApplyRowOrder(order);
    m_notes.ApplyRowOrder(order);
    m_annotations.ApplyRowOrder(order);
    m_formatting.ApplyRowOrder(order);
}

sAlertChoices CWatchlistDoc::GetAlertChoices() const
{
    sAlertChoices choices;
    for (int id = 1; id <= kQuoteColumnCount; ++id) {
        const auto* column = QuoteColumn(id);
        if (column != nullptr && column->value != nullptr && IsNumericKind(column->kind)) {
            // Column ids start at 1 but field numbers at 0, so id 5 is stored as 4. Numbers and
            // names are pushed in pairs and must stay the same length.
            choices.fieldNumbers.push_back(id - 1);
            choices.fieldNames.push_back(m_columns.GetColumnName(id));
        }
    }
    choices.fieldNumbers.push_back(m_columns.GetSpecialColumns().zuvu);
    choices.fieldNames.push_back("Zuvu");
    choices.symbols = m_symbols.GetSymbols();
    return choices;
}

void CWatchlistDoc::ToggleRowNumbers()
{
    m_modified = true;
    showRowNumbers = !showRowNumbers;
    if (sColumnInfo* rowNumbers = m_columns.ByCatalogue(0)) {
        // Width 0 is what hides a column; showing it again restores the default width, not an
        // earlier one.
        rowNumbers->width = showRowNumbers ? rowNumbers->defaultWidth : 0;
    }
}

// Notes and annotations count too, so a row with only a note below the last symbol is still
// included.
int CWatchlistDoc::GetLastUsedRow() const
{
    int last = m_symbols.GetHighestRow();
    return std::max({last, m_annotations.GetMaxRow(), m_notes.GetMaxRow()});
}

int CWatchlistDoc::GetGridRowCount() const
{
    const int needed = GetLastUsedRow() + trailingRows;
    // Last used row 10 with 1 trailing row gives 13. With nothing used and no trailing rows the
    // result is 3, where the sum alone would give 2.
    return needed == 0 ? 3 : needed + 2;
}

} // namespace tw::watchlist
