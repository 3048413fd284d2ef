// The editing half of the watchlist document: typed and pasted cells, row
// and column operations. Every operation keeps the per-row stores (symbols,
// notes, annotations, formatting) and the per-column ones (column list,
// formatting, sort column) in step.
#include "watchlist/engine/WatchlistDoc.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "watchlist/engine/CellEditRules.h"
#include "common/TextUtil.h"
#include "client_framework/marketdata/SymbolHash.h"

namespace tw::watchlist {

using namespace tw::marketdata;

namespace {

// EndCellEdit and CommitCellEdit hand these back as the text of a kRefused result; the first
// answers a text that begins with "=", the second any other text typed into a symbol row.
constexpr const char* kReservedText = "This cell is reserved for Symbol Data.";
constexpr const char* kNoAnnotationText = "Annotations may not be placed in Symbol Rows.";

// Where a grid column lands after the column at from moved to to.
int FollowMove(int column, int from, int to)
{
    if (column == from) {
        return to;
    }
    // Moving column 2 to 5 closes the gap from the right: 3, 4 and 5 become 2, 3 and 4, while 1
    // and 6 keep their places.
    if (from < to && column > from && column <= to) {
        return column - 1;
    }
    // The other direction makes room: moving column 5 to 2 turns 2, 3 and 4 into 3, 4 and 5.
    if (to < from && column >= to && column < from) {
        return column + 1;
    }
    return column;
}

} // namespace

CWatchlistDoc::RowKind CWatchlistDoc::GetRowKind(int row) const
{
    // The symbol store is asked first, so a row present in both stores counts as a symbol row.
    if (m_symbols.HasRow(row)) {
        return RowKind::kSymbol;
    }
    return m_annotations.HasRow(row) ? RowKind::kAnnotation : RowKind::kEmpty;
}

int CWatchlistDoc::GetColumnId(int column) const
{
    const sColumnInfo* info = m_columns.ByPosition(column);
    return info != nullptr ? info->catalogueIndex : -1;
}

int CWatchlistDoc::GetSymbolColumn() const
{
    const sColumnInfo* info = m_columns.ByCatalogue(m_columns.GetSpecialColumns().symbol);
    // A hidden Symbol column (width 0) gives -1 as well, and CommitCellEdit then treats a text
    // typed in any column as an annotation.
    return info != nullptr && info->width > 0 ? info->displayPosition : -1;
}

bool CWatchlistDoc::IsDataColumn(int column) const
{
    const int id = GetColumnId(column);
    // The range is tested on catalogue ids, not grid positions, so moving columns about does not
    // change which ones count as data columns.
    return id > m_columns.GetSpecialColumns().symbol && id <= m_columns.GetLastBuiltInIndex();
}

CWatchlistDoc::sEditResult CWatchlistDoc::EndCellEdit(int row, int column, const std::string& previous,
                                                      std::string text)
{
    // Done before the comparison with the old text, so "ABC;" typed over "ABC" counts as no change
    // and the row keeps its symbol.
    std::erase(text, ';');
    std::string before = previous;
    bool rowCleared = false;
    if (GetRowKind(row) == RowKind::kAnnotation) {
        // An annotation row edited anywhere is emptied first, then takes
        // whatever the new text makes it.
        ClearRow(row);
        // With the old text forgotten, retyping the same annotation is not mistaken for
        // "unchanged" and is stored again after ClearRow removed it. An annotation emptied by the
        // user compares "" with "" and comes back as kUnchanged with rowCleared set.
        before.clear();
        rowCleared = true;
    } else if (GetRowKind(row) == RowKind::kSymbol && text != before) {
        // In the Symbol column this empties the row, so the commit below finds it free and can
        // take the new symbol. In another column the symbol stays, and the commit refuses any text
        // that is not empty.
        rowCleared = ClearCell(row, column);
    }
    sEditResult result = CommitCellEdit(row, column, before, std::move(text));
    // Both flags are needed: when a symbol is erased, the call above clears the row, and the
    // commit's own ClearCell then finds an empty row and reports false.
    result.rowCleared = result.rowCleared || rowCleared;
    return result;
}

CWatchlistDoc::sEditResult CWatchlistDoc::CommitCellEdit(int row, int column, const std::string& previous,
                                                         std::string text)
{
    sEditResult result;
    if (text == previous || row < 1 || row > CSymbolMap::kMaxRow) {
        return result;
    }
    const int symbolColumn = GetSymbolColumn();
    // The lower bound keeps the -1 of a hidden Symbol column from matching a column passed as -1.
    const bool inSymbolColumn = symbolColumn >= 1 && column == symbolColumn;
    // Only a text that would become a symbol turns a comma into the
    // placeholder the feed then reports; annotations keep their commas.
    if (inSymbolColumn && !text.empty() && text.front() != '#' && text.find(',') != std::string::npos) {
        text = CInvalidSymbols::kCommaSymbol;
    }
    if (text.empty()) {
        result.kind = sEditResult::kCleared;
        result.rowCleared = ClearCell(row, column);
        m_modified = true;
        return result;
    }
    // A row still holding a symbol here takes no text at all. That includes its Symbol cell when
    // the caller did not clear it first, as EndCellEdit does.
    if (GetRowKind(row) == RowKind::kSymbol) {
        result.kind = sEditResult::kRefused;
        result.text = text.front() == '=' ? kReservedText : kNoAnnotationText;
        return result;
    }
    if (inSymbolColumn) {
        if (text.front() == '#') {
            SetAnnotation(row, text);
            result.kind = sEditResult::kAnnotation;
            result.text = std::move(text);
            result.rebuild = true;
        } else {
            std::string symbol = text;
            if (!ValidateSymbol(symbol)) {
                // A refused symbol is never lost: it becomes an annotation.
                return CommitCellEdit(row, column, previous, "#" + symbol);
            }
            if (symbol.empty()) {
                // Blanks only: the row stays empty and nothing is asked of the feed.
                result.kind = sEditResult::kCleared;
                return result;
            }
            // Must be read before AddRow, which makes the count nonzero. A symbol already on row 3
            // and typed again on row 7 gains a row but shares the existing watch; RemoveSymbolRow
            // is the counterpart that ends the watch with the last row.
            const bool fresh = m_symbols.GetRowCount(symbol) == 0;
            m_symbols.AddRow(symbol, row, true);
            if (fresh) {
                m_live.WatchSymbol(symbol);
                m_live.RequestCounts(symbol);
            }
            result.kind = sEditResult::kSymbol;
            result.text = std::move(symbol);
            result.rebuild = true;
        }
    } else {
        // The leading "#" marks an annotation in the stored text as well, and the export
        // recognises annotation rows by it: "buy" is kept as "#buy".
        if (text.front() != '#') {
            text.insert(0, "#");
        }
        SetAnnotation(row, text);
        result.kind = sEditResult::kAnnotation;
        result.text = std::move(text);
    }
    m_modified = true;
    return result;
}

bool CWatchlistDoc::ClearCell(int row, int column)
{
    // The kind is read once up front because the clearing below changes it; the return value has
    // to tell what the row was, not what it has become.
    const RowKind kind = GetRowKind(row);
    if (kind == RowKind::kSymbol && column == GetSymbolColumn()) {
        ClearRow(row);
        return true;
    }
    if (kind == RowKind::kAnnotation) {
        // An annotation belongs to the whole row, so clearing any of its cells removes it. The
        // note store is not touched on this path, unlike in ClearRow.
        ClearAnnotationRow(row);
    } else if (GetColumnId(column) == m_columns.GetSpecialColumns().notes) {
        // Only the Notes cell holds the note: clearing another cell keeps it.
        m_notes.RemoveRow(row);
    }
    m_formatting.RemoveCell(row, column, true);
    return kind == RowKind::kAnnotation;
}

void CWatchlistDoc::RemoveSymbolRow(const std::string& symbol, int row)
{
    // The row goes first, so that HasSymbol answers for the rows that remain. A symbol on rows 2
    // and 9 keeps its watch and alerts when row 2 goes and loses both with row 9.
    m_symbols.RemoveRow(symbol, row);
    if (!m_symbols.HasSymbol(symbol)) {
        // Its last row: the symbol leaves the watchlist with its alerts.
        m_live.UnwatchSymbol(symbol);
        m_alerts.RemoveSymbolAlerts(symbol);
    }
}

void CWatchlistDoc::ClearRow(int row)
{
    const RowKind kind = GetRowKind(row);
    if (kind == RowKind::kSymbol) {
        RemoveSymbolRow(m_symbols.GetSymbolAt(row), row);
    } else if (kind == RowKind::kAnnotation) {
        m_annotations.RemoveRow(row);
    }
    // Runs for an empty row too, which can still carry a note and cell formatting. The rows below
    // stay where they are; closing the gap is DeleteRow's work.
    m_notes.RemoveRow(row);
    const int lastVisible = m_columns.LastVisibleColumn();
    for (int c = 1; c <= lastVisible; ++c) {
        m_formatting.RemoveCell(row, c, true);
    }
    m_modified = true;
}

void CWatchlistDoc::SetAnnotation(int row, std::string text)
{
    m_annotations.SetText(row, std::move(text));
    m_modified = true;
}

void CWatchlistDoc::ClearAnnotationRow(int row)
{
    m_formatting.RemoveRow(row, true);
    m_annotations.RemoveRow(row);
    m_modified = true;
}

std::vector<int> CWatchlistDoc::OnSymbolNotFound(const std::string& symbol)
{
    std::vector<int> rows;
    if (m_symbols.GetRows(SymbolHash(symbol), symbol, rows)) {
        // std::unique drops only neighbouring duplicates, hence the sort: rows 7, 3, 7 become 3,
        // 7.
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        m_invalid.MarkInvalid(symbol, rows);
    }
    ShowSymbolCount();
    // The handler runs after MarkInvalid, so it already finds the rows in their new state.
    if (!rows.empty() && m_onRowsChanged) {
        m_onRowsChanged(rows);
    }
    return rows;
}

void CWatchlistDoc::SetNote(int row, const std::string& text)
{
    const std::string note = CleanNote(text);
    // The cleaned text decides, so a note that cleaning leaves empty removes the record instead of
    // storing an empty one.
    if (note.empty()) {
        m_notes.RemoveRow(row);
    } else {
        m_notes.SetText(row, note);
    }
    m_modified = true;
}

void CWatchlistDoc::DeleteRow(int row)
{
    if (row < 1 || row > CSymbolMap::kMaxRow) {
        return;
    }
    // Taken before ClearRow, which can lower it. Deleting row 10 of 10 would otherwise compare 10
    // with a last row of 9 or less and skip the shift.
    const int lastUsed = GetLastUsedRow();
    // Clearing comes before the shift because this is the step that unwatches a symbol leaving its
    // last row and drops its alerts.
    ClearRow(row);
    if (row <= lastUsed) {
        ShiftRowStores(row, false, 1);
        m_modified = true;
    }
}

void CWatchlistDoc::InsertRows(int row, int count)
{
    if (row < 1 || count < 1) {
        return;
    }
    // Subtracting on this side avoids overflow with a huge count. With the last used row two short
    // of the limit, 2 rows fit and 3 are refused, and a refusal leaves every store unshifted.
    if (GetLastUsedRow() > CSymbolMap::kMaxRow - count) {
        spdlog::warn("Watchlist: no room for {} more rows (rows end at {})", count, CSymbolMap::kMaxRow);
        return;
    }
    ShiftRowStores(row, true, count);
    m_modified = true;
}

void CWatchlistDoc::ShiftRowStores(int row, bool insert, int count)
{
    m_symbols.ShiftRows(row, insert, count); // its row index rebuilt too
    m_notes.ShiftRows(row, insert, count);
    m_annotations.ShiftRows(row, insert, count);
    m_formatting.InsertRows(row, insert, count);
}

void CWatchlistDoc::MoveRow(int from, int to)
{
    if (from == to || from < 1 || to < 1 || from > CSymbolMap::kMaxRow || to > CSymbolMap::kMaxRow) {
        return;
    }
    const std::string symbol = m_symbols.GetSymbolAt(from);
    // The row is taken out, then a gap is opened at the target as numbered after that removal.
    // With A, B, C, D on rows 1 to 4, moving 1 to 3 gives B, C, D, then B, C, gap, D, and finally
    // B, C, A, D. RemoveSymbolRow is not involved, so the move does not end the symbol's watch or
    // alerts here.
    m_symbols.ShiftRows(from, false, 1);
    m_symbols.ShiftRows(to, true, 1);
    if (!symbol.empty()) {
        m_symbols.AddRow(symbol, to, true);
    }
    m_notes.MoveRow(from, to);
    m_annotations.MoveRow(from, to);
    m_formatting.MoveRow(from, to);
    m_modified = true;
}

void CWatchlistDoc::MoveColumn(int from, int to)
{
    const int count = m_columns.GetDisplayCount();
    // Valid positions run from 1 to count - 1: with a display count of 10, columns 1 to 9 can
    // move.
    if (from == to || from < 1 || to < 1 || from >= count || to >= count) {
        return;
    }
    MoveColumnStores(from, to);
    m_modified = true;
}

void CWatchlistDoc::MoveColumnStores(int from, int to)
{
    // The sort column is held as a grid position, so it must be renumbered to go on naming the
    // same column; -1 means no sort and is left alone. Callers set the modified flag themselves.
    if (sortColumn >= 1) {
        sortColumn = FollowMove(sortColumn, from, to);
    }
    m_columns.MoveColumn(from, to);
    m_formatting.MoveColumn(from, to);
}

int CWatchlistDoc::MoveColumnByKey(int direction, int column)
{
    const int lastShown = m_columns.LastVisibleColumn();
    if (column < 1 || column > lastShown) {
        return column;
    }
    auto shown = [this](int c) {
        const sColumnInfo* info = m_columns.ByPosition(c);
        return info != nullptr && info->width > 0;
    };
    // Onto the nearest shown column on that side (hidden ones are skipped).
    const int step = direction == 0 ? -1 : 1;
    int target = column + step;
    // With 3 hidden between 2 and 4, a move right from 2 lands on 4. The bounds are tested before
    // the lookup, and running off either end leaves the column in place.
    while (target >= 1 && target <= lastShown && !shown(target)) {
        target += step;
    }
    if (target < 1 || target > lastShown) {
        return column;
    }
    MoveColumn(column, target);
    return target;
}

bool CWatchlistDoc::DeleteColumn(int column)
{
    const sColumnInfo* info = m_columns.ByPosition(column);
    if (column < 1 || info == nullptr || info->name == "Symbol") {
        return false;
    }
    // Kept now, because after the column list changes this position may belong to another column.
    const int id = info->catalogueIndex;
    // Deleting the sorted column ends sorting and auto-sort; deleting one to its left shifts it,
    // so a sort on 5 becomes 4 when column 3 goes.
    if (sortColumn == column) {
        sortColumn = -1;
        autoSort = false;
    } else if (sortColumn > column) {
        --sortColumn;
    }
    m_formatting.InsertColumn(column, false);
    // The contents go with these two columns: all notes, or the live alerts. The ids are compared
    // before the catalogue changes below.
    if (id == m_columns.GetSpecialColumns().notes) {
        m_notes.RemoveAll();
    } else if (id == m_columns.GetSpecialColumns().alerts) {
        m_alerts.ClearAlerts(CAlertsMap::kLive);
    }
    // A custom column leaves the catalogue altogether. A built-in one stays there, hidden near the
    // end of the list, so InsertColumn can find it by name and show it again.
    if (id > m_columns.GetLastBuiltInIndex()) {
        m_columns.RemoveColumn(id);
    } else {
        // One place before the last position: a display count of 12 parks at 10. The lower bound
        // of 1 covers very short lists.
        const int parking = std::max(m_columns.GetDisplayCount() - 2, 1);
        m_columns.MoveColumn(column, parking);
        m_columns.HideColumnAt(parking);
    }
    m_columns.FindSpecialColumns();
    m_modified = true;
    return true;
}

bool CWatchlistDoc::InsertColumn(const std::string& name, int column)
{
    if (name.empty() || column < 1 || name.find_first_of(":;") != std::string::npos) {
        return false;
    }
    int id = m_columns.FindColumnByName(name);
    if (id < 0) {
        if (!m_columns.AddColumn(name, 100)) {
            spdlog::warn("Watchlist: column \"{}\" not added: no room for more columns", name);
            return false;
        }
        // Relies on AddColumn appending, so that the new column is the last catalogue entry.
        id = m_columns.GetCatalogueCount() - 1;
    }
    sColumnInfo* info = m_columns.ByCatalogue(id);
    const int from = info->displayPosition;
    // A hidden column has width 0 and would stay invisible after the move without a width of its
    // own.
    if (info->width < 1) {
        info->width = info->defaultWidth > 0 ? info->defaultWidth : 100;
    }
    // A position past the end is brought back to the last one: with a display count of 12, column
    // 50 becomes 11.
    const int to = std::min(column, m_columns.GetDisplayCount() - 1);
    // The column moves from wherever it stood (a hidden or new one from
    // behind the shown ones), and the sort column follows that move.
    if (from != to) {
        MoveColumnStores(from, to);
    }
    m_columns.FindSpecialColumns();
    m_modified = true;
    return true;
}

int CWatchlistDoc::PasteText(std::string text, int startRow)
{
    ExtractReportSymbols(text);
    const std::vector<std::string> lines = SplitPasteLines(text);
    std::string list;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The row follows the line number, blank lines included: "A", "", "B" pasted at row 5 put
        // A on 5 and B on 7 and leave row 6 as it was.
        const int row = startRow + static_cast<int>(i);
        if (row < 1 || row > CSymbolMap::kMaxRow) {
            spdlog::warn("Watchlist: pasted lines past row {} dropped", CSymbolMap::kMaxRow);
            break;
        }
        std::string cell = CleanPasteLine(lines[i]);
        const std::string_view trimmed = TrimBlanks(cell);
        if (trimmed.empty()) {
            continue;
        }
        // Left empty for a line starting with "#"; the empty symbol is what later sends the line
        // to SetAnnotation.
        std::string symbol;
        if (cell.front() != '#') {
            symbol = cell.find(',') != std::string::npos ? std::string(CInvalidSymbols::kCommaSymbol)
                                                         : std::string(trimmed);
        }
        if (GetRowKind(row) == RowKind::kSymbol) {
            const std::string old = m_symbols.GetSymbolAt(row);
            // Pasting the same symbol over itself must not pass through RemoveSymbolRow, which
            // would drop its alerts if this was its last row.
            if (old == symbol) {
                continue;
            }
            RemoveSymbolRow(old, row);
        } else {
            m_annotations.RemoveRow(row);
        }
        if (symbol.empty()) {
            SetAnnotation(row, cell);
            continue;
        }
        // A symbol pasted on two lines is fresh on the first alone, so it is watched once and
        // enters the list once. The counts are then asked for in one request after the loop, as in
        // "A:B", rather than one by one as in CommitCellEdit.
        const bool fresh = m_symbols.GetRowCount(symbol) == 0;
        m_symbols.AddRow(symbol, row, true);
        if (fresh) {
            m_live.WatchSymbol(symbol);
            if (!list.empty()) {
                list += ':';
            }
            list += symbol;
        }
    }
    m_live.RequestCounts(list);
    m_modified = true;
    return static_cast<int>(lines.size());
}

} // namespace tw::watchlist
