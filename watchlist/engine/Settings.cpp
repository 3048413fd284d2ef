/*
 * Formatting records live in a map of rows, each a map of columns, where (0, 0) is the grid's
 * record, (0, c) a column's and (r, c) a cell's own. Lookups fall from the cell to the column to
 * the grid and end at built-in defaults, so few cells need a record. Inserting, deleting, moving
 * and sorting renumber the keys of that map, while FormatAll and Parse carry the records to the
 * file's text and back. Storing, parsing or sorting records leaves the cached row heights as they
 * were, so RecalcRowHeights has to follow before GetCachedRowHeight agrees with the records.
 */
#include "watchlist/engine/Settings.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "watchlist/engine/ColumnMap.h"
#include "client_framework/marketdata/FeedNumbers.h"
#include "watchlist/engine/ListItems.h"

namespace tw::watchlist {

using namespace tw::marketdata;

namespace {

// One function-local object, so GetEffective and Base can return a reference to it instead of to a
// temporary.
const CSettings::SETTINGS& TableDefault()
{
    static const CSettings::SETTINGS defaults;
    return defaults;
}

const char* Bool(bool on)
{
    return on ? "TRUE" : "FALSE";
}

const char* AlignmentText(int alignment)
{
    return alignment == 1 ? "Center" : alignment == 2 ? "Right" : "Left";
}

// Points to pixels at the given resolution, rounded to the nearest pixel.
int Pixels(int points, int dotsPerInch)
{
    // A point is 1/72 inch: 10 points at 96 dots per inch give 13.33, hence 13 pixels.
    return static_cast<int>(std::lround(static_cast<double>(points) * dotsPerInch / 72.0));
}

} // namespace

CSettings::CSettings(const CColumnMap& columns) : m_columns(columns)
{
}

void CSettings::SetAnnotationRowTest(std::function<bool(int row)> isAnnotationRow)
{
    m_isAnnotationRow = std::move(isAnnotationRow);
}

void CSettings::SetGridGeometry(int gridRows, int dotsPerInch)
{
    // The upper bound, 11000 rows, limits how many heights RecalcRowHeights builds, and a negative
    // count becomes 0. Heights already cached keep their old values until that method runs again.
    m_gridRows = std::clamp(gridRows, 0, kMaxRow + 1000);
    m_dotsPerInch = dotsPerInch > 0 ? dotsPerInch : 96;
}

bool CSettings::IsAnnotationRow(int row) const
{
    // Calling an empty std::function throws, so the test for a set callback comes first; until one
    // is set no row counts as an annotation row.
    return m_isAnnotationRow && m_isAnnotationRow(row);
}

// The pointer leads into m_rows. Storing another cell leaves it valid, but removing the record, or
// any edit that renumbers rows or columns, can leave it dangling, so it should not be kept across
// such calls.
const CSettings::SETTINGS* CSettings::GetCell(int row, int column) const
{
    const auto r = m_rows.find(row);
    if (r == m_rows.end()) {
        return nullptr;
    }
    const auto c = r->second.find(column);
    return c == r->second.end() ? nullptr : &c->second;
}

// The first record found is used whole; fields are not merged between levels. A cell with its own
// record therefore does not follow later changes to its column's or the grid's record.
const CSettings::SETTINGS& CSettings::GetEffective(int row, int column) const
{
    if (const SETTINGS* own = GetCell(row, column)) {
        return *own;
    }
    if (const SETTINGS* col = GetCell(0, column)) {
        return *col;
    }
    if (const SETTINGS* grid = GetCell(0, 0)) {
        return *grid;
    }
    return TableDefault();
}

std::pair<std::uint32_t, std::uint32_t> CSettings::GetColours(int row, int column, int changeCode) const
{
    const SETTINGS& s = GetEffective(row, column);
    switch (changeCode) {
    case 0:
    case 2:
        return {s.background, s.text};
    case 1:
        return {s.downBackground, s.downText};
    case 3:
        return {s.upBackground, s.upText};
    default:
        // Codes from 4 up select the annotation pair; a negative code falls back to the normal
        // colours.
        return changeCode >= 4 ? std::pair{s.annotationBackground, s.annotationText}
                               : std::pair{s.background, s.text};
    }
}

bool CSettings::GetUseExchangeFormatting(int row, int column) const
{
    return GetEffective(row, column).useExchangeFormatting != 0;
}

// Differs from GetEffective in the last step: with neither a cell nor a column record, the grid's
// precision counts only when m_useGridPrecision is set, otherwise the column's catalogue default
// does. Column 0 finds the grid record in the second lookup and so never reaches that choice.
int CSettings::GetPrecision(int row, int column) const
{
    if (const SETTINGS* own = GetCell(row, column)) {
        return own->precision;
    }
    if (const SETTINGS* col = GetCell(0, column)) {
        return col->precision;
    }
    if (!m_useGridPrecision) {
        return GetColumnPrecision(column);
    }
    const SETTINGS* grid = GetCell(0, 0);
    return grid != nullptr ? grid->precision : TableDefault().precision;
}

sCellNumberFormat CSettings::GetNumberFormat(int row, int column) const
{
    // The same records GetPrecision and GetUseExchangeFormatting read, each
    // looked up once.
    if (const SETTINGS* own = GetCell(row, column)) {
        return {own->precision, own->useExchangeFormatting != 0};
    }
    if (const SETTINGS* col = GetCell(0, column)) {
        return {col->precision, col->useExchangeFormatting != 0};
    }
    const SETTINGS* grid = GetCell(0, 0);
    const SETTINGS& effective = grid != nullptr ? *grid : TableDefault();
    // Only the precision depends on m_useGridPrecision; the exchange flag comes from the grid
    // record either way. This has to stay in step with GetPrecision.
    return {m_useGridPrecision ? effective.precision : GetColumnPrecision(column),
            effective.useExchangeFormatting != 0};
}

int CSettings::GetColumnPrecision(int position) const
{
    const sColumnInfo* info = m_columns.ByPosition(position);
    return info == nullptr ? 0 : info->defaultPrecision;
}

// Replaces an existing record and ignores negative positions. The highest row and column only rise
// here; FormatAll writes nothing beyond them, so code that adds records to m_rows directly must
// keep them up to date itself.
void CSettings::SetCell(int row, int column, const SETTINGS& record)
{
    if (row < 0 || column < 0) {
        return;
    }
    m_rows[row][column] = record;
    m_highestRow = std::max(m_highestRow, row);
    m_highestColumn = std::max(m_highestColumn, column);
}

// Returns the number of records removed, 0 or 1. The highest row and column are not lowered, so
// they can name positions that no longer hold a record.
int CSettings::RemoveCell(int row, int column, bool updateHeight)
{
    if (row > m_highestRow) {
        return 0;
    }
    const auto r = m_rows.find(row);
    if (r == m_rows.end() || r->second.erase(column) == 0) {
        return 0;
    }
    // A row left without records is dropped, because RecalcRowHeights takes an empty m_rows to
    // mean that nothing is stored.
    if (r->second.empty()) {
        m_rows.erase(r);
    }
    if (updateHeight && row >= 0 && row < static_cast<int>(m_rowHeights.size())) {
        m_rowHeights[static_cast<size_t>(row)] = GetRowHeight(row);
    }
    return 1;
}

// Clears the row's records, column 0 included, but moves no other row; closing the gap is the work
// of InsertRows with insert false.
int CSettings::RemoveRow(int row, bool updateHeight)
{
    const bool had = m_rows.erase(row) != 0;
    if (row == m_highestRow) {
        m_highestRow = row - 1;
    }
    if (updateHeight && row >= 0 && row < static_cast<int>(m_rowHeights.size())) {
        m_rowHeights[static_cast<size_t>(row)] = GetRowHeight(row);
    }
    return had ? 1 : 0;
}

void CSettings::RemoveAll()
{
    m_rows.clear();
    m_rowHeights.clear();
    m_highestRow = -1;
    m_highestColumn = -1;
}

void CSettings::SetDefaults()
{
    SetCell(0, 0, TableDefault());
}

void CSettings::SetDefaultColours(int kind, std::uint32_t background, std::uint32_t text)
{
    // Going through SetDefaults also raises the highest row and column to 0, which writing to
    // m_rows[0][0] alone would not do.
    if (GetCell(0, 0) == nullptr) {
        SetDefaults();
    }
    SETTINGS& s = m_rows[0][0];
    switch (kind) {
    case 0:
    case 2:
        s.background = background;
        s.text = text;
        break;
    case 1:
        s.downBackground = background;
        s.downText = text;
        break;
    case 3:
        s.upBackground = background;
        s.upText = text;
        break;
    default:
        s.annotationBackground = background;
        s.annotationText = text;
        break;
    }
}

// Row 0 is sized from the grid's font alone. Any other row takes the largest font among its own
// records in columns 1 and up, plus 5 pixels, and without such a record it is as high as row 0. At
// 96 dots per inch a 10-point grid gives 13 + 5 = 18, and a row with one 20-point cell gives 27 +
// 5 = 32.
int CSettings::GetRowHeight(int row) const
{
    const SETTINGS* grid = GetCell(0, 0);
    if (row == 0) {
        return Pixels((grid != nullptr ? *grid : TableDefault()).size, m_dotsPerInch) + 5;
    }
    int largest = 0;
    const auto r = m_rows.find(row);
    if (r != m_rows.end()) {
        for (const auto& [column, record] : r->second) {
            if (column >= 1 && column <= m_highestColumn) {
                largest = std::max(largest, Pixels(record.size, m_dotsPerInch));
            }
        }
    }
    if (largest > 0) {
        return largest + 5;
    }
    return m_rowHeights.empty() ? GetRowHeight(0) : m_rowHeights.front();
}

void CSettings::RecalcRowHeights()
{
    m_rowHeights.clear();
    if (m_rows.empty()) {
        SetDefaults();
    }
    // Row 0 must come first: the rows after it that have no records of their own read their height
    // from the front of this vector.
    for (int row = 0; row < m_gridRows; ++row) {
        m_rowHeights.push_back(GetRowHeight(row));
    }
}

int CSettings::GetCachedRowHeight(int row) const
{
    return row >= 0 && row < static_cast<int>(m_rowHeights.size()) ? m_rowHeights[static_cast<size_t>(row)]
                                                                    : GetRowHeight(row);
}

void CSettings::MoveRecordsDown(int row, int count)
{
    // From the highest row upward, the records of columns 1 and up move down.
    std::map<int, Row> moved;
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        if (it->first < row) {
            continue;
        }
        for (auto c = it->second.begin(); c != it->second.end();) {
            if (c->first >= 1) {
                // Moved records are collected apart first. Written straight back into m_rows, a
                // record could land on a row the loop has yet to visit and be moved twice. Column
                // 0 records keep their row number.
                moved[it->first + count][c->first] = std::move(c->second);
                c = it->second.erase(c);
            } else {
                ++c;
            }
        }
    }
    for (auto& [r, cells] : moved) {
        for (auto& [c, record] : cells) {
            m_rows[r][c] = std::move(record);
        }
    }
    std::erase_if(m_rows, [](const auto& entry) { return entry.second.empty(); });
    if (m_highestRow >= row) {
        m_highestRow += count;
    }
}

// Drops the row's records from column 1 up and lowers the row number of those below by one. Column
// 0 records stay where they are, even on the removed row. The caller adjusts m_highestRow.
void CSettings::RemoveRowAndMoveUp(int row)
{
    std::map<int, Row> kept;
    for (auto& [r, cells] : m_rows) {
        for (auto& [c, record] : cells) {
            if (c == 0 || r < row) {
                kept[r][c] = std::move(record);
            } else if (r > row) {
                kept[r - 1][c] = std::move(record);
            }
        }
    }
    m_rows = std::move(kept);
}

// The count applies to insertion; a deletion takes out one row per call. Requiring row 1 or higher
// keeps the grid and column records in row 0 from being shifted. Heights are rebuilt even when no
// record moved.
void CSettings::InsertRows(int row, bool insert, int count)
{
    if (m_highestColumn >= 1 && row >= 1) {
        if (insert) {
            MoveRecordsDown(row, std::clamp(count, 0, kMaxRow));
        } else if (row < m_highestRow) {
            RemoveRowAndMoveUp(row);
            --m_highestRow;
        } else if (row == m_highestRow) {
            // The deleted last row's formatting goes with it instead of
            // staying on the row that takes its place.
            RemoveRowAndMoveUp(row);
        }
    }
    RecalcRowHeights();
}

// Rebuilds the map with new column numbers: on insertion, columns from the given one on go up by
// one; on deletion, the column's records are dropped and those to its right go down by one. Row 0
// takes part, so column formatting follows its column.
void CSettings::InsertColumn(int column, bool insert)
{
    if (column < 0) {
        return;
    }
    std::map<int, Row> shifted;
    for (auto& [r, cells] : m_rows) {
        // An annotation row's text stands in column 1 whichever data column is shown there, so its
        // record must not travel with a column inserted at 1.
        const bool keepFirst = column == 1 && IsAnnotationRow(r);
        for (auto& [c, record] : cells) {
            if (c < column || (keepFirst && c == 1)) {
                shifted[r][c] = std::move(record);
            } else if (insert) {
                shifted[r][c + 1] = std::move(record);
            } else if (c > column) {
                shifted[r][c - 1] = std::move(record);
            }
        }
    }
    m_rows = std::move(shifted);
    if (insert) {
        ++m_highestColumn;
    } else if (m_highestColumn >= column) {
        --m_highestColumn;
    }
}

// Takes the row out, closes the gap, then opens one at the target, so to is the row's final
// number. Moving 2 to 5 turns old rows 3, 4 and 5 into 2, 3 and 4, and old row 6 ends as 6 again.
// The row's records must be lifted out first, or the deletion would drop them.
void CSettings::MoveRow(int from, int to)
{
    if (m_highestRow < 1 || m_highestColumn < 1 || from == to || from < 1 || to < 1) {
        return;
    }
    Row taken;
    if (const auto r = m_rows.find(from); r != m_rows.end()) {
        taken = std::move(r->second);
        m_rows.erase(r);
    }
    InsertRows(from, false, 1);
    InsertRows(to, true, 1);
    for (auto& [c, record] : taken) {
        SetCell(to, c, record);
    }
}

void CSettings::MoveColumn(int from, int to)
{
    if (m_highestRow < 1 || m_highestColumn < 1 || from == to || from < 0 || to < 0) {
        return;
    }
    // When column 1 is an end of the move, the column-1 records of annotation rows are set aside
    // before both shifts and put back last, so they are neither moved nor overwritten.
    const bool touchesFirst = from == 1 || to == 1;
    std::map<int, SETTINGS> taken;   // the moved column's records, by row
    std::map<int, SETTINGS> pinned;  // column-1 records of annotation rows
    for (auto& [r, cells] : m_rows) {
        if (touchesFirst && IsAnnotationRow(r)) {
            if (const auto c = cells.find(1); c != cells.end()) {
                pinned[r] = std::move(c->second);
                cells.erase(c);
            }
        }
        if (const auto c = cells.find(from); c != cells.end()) {
            taken[r] = std::move(c->second);
            cells.erase(c);
        }
    }
    // Both InsertColumn calls change the highest column, so the earlier value is saved. With a
    // highest column of 3, moving column 2 to 6 leaves 6.
    const int highest = m_highestColumn;
    InsertColumn(from, false);
    InsertColumn(to, true);
    for (auto& [r, record] : taken) {
        m_rows[r][to] = std::move(record);
    }
    for (auto& [r, record] : pinned) {
        m_rows[r][1] = std::move(record);
    }
    std::erase_if(m_rows, [](const auto& entry) { return entry.second.empty(); });
    m_highestColumn = std::max({highest, to, 1});
}

// With the order {3, 1, 2}, old row 3 becomes row 1, row 1 becomes 2 and row 2 becomes 3. Whole
// rows move, column 0 records included.
void CSettings::ApplyRowOrder(const std::vector<int>& order)
{
    if (m_highestRow < 1 || m_highestColumn < 1) {
        return;
    }
    std::map<int, int> newNumber; // old row to new row; the last occurrence decides
    for (size_t k = 0; k < order.size(); ++k) {
        newNumber[order[k]] = static_cast<int>(k) + 1;
    }
    std::map<int, Row> reordered;
    std::map<int, Row> unnamed;
    for (auto& [r, cells] : m_rows) {
        const auto n = newNumber.find(r);
        if (r >= 1 && n != newNumber.end()) {
            reordered[n->second] = std::move(cells);
        } else {
            unnamed[r] = std::move(cells);
        }
    }
    for (auto& [r, cells] : unnamed) {
        // A row the order does not name, row 0 among them, keeps its number unless a named row has
        // taken it; try_emplace then leaves the named row in place and the other's records are
        // lost.
        reordered.try_emplace(r, std::move(cells));
    }
    m_rows = std::move(reordered);
    if (!m_rows.empty()) {
        m_highestRow = std::max(m_highestRow, m_rows.rbegin()->first);
    }
}

// The record FormatCell compares with: the column's for a cell, the grid's for a column. Parse
// must fill empty fields from the same one, or a saved file would read back differently.
const CSettings::SETTINGS& CSettings::Base(int row, int column) const
{
    if (row != 0) {
        if (const SETTINGS* col = GetCell(0, column)) {
            return *col;
        }
    }
    const SETTINGS* grid = GetCell(0, 0);
    return grid != nullptr ? *grid : TableDefault();
}

std::string CSettings::FormatCell(int row, int column) const
{
    const SETTINGS* s = GetCell(row, column);
    if (s == nullptr) {
        return {};
    }
    const bool gridRecord = row == 0 && column == 0;
    const SETTINGS& base = Base(row, column);
    // A record equal to its base needs no item, since lookup gives the same result without it. The
    // grid record and records in column 0 of later rows are written regardless.
    if (!gridRecord && !(row > 0 && column == 0) && *s == base) {
        return {};
    }
    std::string text = fmt::format("{},{}:", row, column);
    // An omitted value still leaves its comma, as Parse tells fields apart by position. A cell (3,
    // 2) that differs from its base only in being bold becomes "3,2:,,,,,,,,,TRUE,,,,,,;".
    auto field = [&](bool same, const std::string& value) {
        if (gridRecord || !same) {
            text += value;
        }
        text += ',';
    };
    const std::uint32_t colours[] = {s->background, s->text, s->upBackground, s->upText,
                                     s->downBackground, s->downText, s->annotationBackground, s->annotationText};
    const std::uint32_t baseColours[] = {base.background, base.text, base.upBackground, base.upText,
                                         base.downBackground, base.downText, base.annotationBackground,
                                         base.annotationText};
    for (int i = 0; i < 8; ++i) {
        field(colours[i] == baseColours[i], std::to_string(static_cast<std::int32_t>(colours[i])));
    }
    field(s->face == base.face, s->face);
    field(s->bold == base.bold, Bool(s->bold != 0));
    field(s->italic == base.italic, Bool(s->italic != 0));
    field(s->size == base.size, std::to_string(s->size));
    field(s->alignment == base.alignment, AlignmentText(s->alignment));
    field(s->precision == base.precision, std::to_string(s->precision));
    field(s->useExchangeFormatting == base.useExchangeFormatting, Bool(s->useExchangeFormatting != 0));
    text += ';';
    return text;
}

std::string CSettings::FormatAll() const
{
    std::string text;
    // Ascending keys put the grid record first, then the columns, then the cells. Parse relies on
    // this order: each base must be stored before the items that leave fields empty against it.
    for (const auto& [r, cells] : m_rows) {
        if (r > m_highestRow) {
            break;
        }
        for (const auto& [c, record] : cells) {
            if (c <= m_highestColumn) {
                text += FormatCell(r, c);
            }
        }
    }
    return text;
}

// Adds to what is stored without clearing it. An item without a comma or with a position out of
// range is skipped; one without a colon stores a plain copy of its base.
void CSettings::Parse(std::string_view text)
{
    ForEachListItem(text, ItemEnd::kCompleteOnly, [&](std::string_view item) {
        const size_t comma = item.find(',');
        if (comma == std::string_view::npos) {
            return;
        }
        const size_t colon = item.find(':', comma + 1);
        const int row = ReadInt(item.substr(0, comma));
        const int column = ReadInt(item.substr(comma + 1, colon == std::string_view::npos ? std::string_view::npos
                                                                                           : colon - comma - 1));
        if (row < 0 || column < 0 || row > kMaxRow || column > kMaxColumn) {
            return;
        }
        // Read on top of the column's record, else the grid's.
        const SETTINGS* columnRecord = GetCell(0, column);
        SETTINGS record = columnRecord != nullptr ? *columnRecord : Base(0, 0);
        std::string_view rest = colon == std::string_view::npos ? std::string_view() : item.substr(colon + 1);
        for (int k = 0; k < 15 && !rest.empty(); ++k) {
            const size_t next = rest.find(',');
            const std::string_view value = rest.substr(0, next);
            rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
            if (value.empty()) {
                continue;
            }
            // The numbers follow the order in which FormatCell writes the fields, so a new field
            // has to be added to both at the same place.
            switch (k) {
            case 0: record.background = static_cast<std::uint32_t>(ReadInt(value)); break;
            case 1: record.text = static_cast<std::uint32_t>(ReadInt(value)); break;
            case 2: record.upBackground = static_cast<std::uint32_t>(ReadInt(value)); break;
            case 3: record.upText = static_cast<std::uint32_t>(ReadInt(value)); break;
            case 4: record.downBackground = static_cast<std::uint32_t>(ReadInt(value)); break;
            case 5: record.downText = static_cast<std::uint32_t>(ReadInt(value)); break;
            case 6: record.annotationBackground = static_cast<std::uint32_t>(ReadInt(value)); break;
            case 7: record.annotationText = static_cast<std::uint32_t>(ReadInt(value)); break;
            case 8: record.face.assign(value); break;
            case 9: record.bold = value == "TRUE" ? 1 : 0; break;
            case 10: record.italic = value == "TRUE" ? 1 : 0; break;
            // Out-of-range sizes are pulled in rather than rejected: 0 becomes 1 and 900 becomes
            // 400.
            case 11: record.size = std::clamp(ReadInt(value), kMinFontSize, kMaxFontSize); break;
            case 12: record.alignment = value == "Center" ? 1 : value == "Right" ? 2 : 0; break;
            case 13: record.precision = std::clamp(ReadInt(value), 0, 6); break;
            case 14: record.useExchangeFormatting = value == "TRUE" ? 1 : 0; break;
            default: break;
            }
        }
        SetCell(row, column, record);
    });
}

} // namespace tw::watchlist
