// CGridCtrl's cell storage: making cells, reading and writing their text,
// data, colours, fonts, formats, states and modified flags, and the order
// of the stored rows (sorting and swapping).

#include "platform/ui/grid/GridCtrl.h"

#include "platform/ui/grid/GridCellSpan.h"

#include <QRegion>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <numeric>
#include <utility>

namespace tw {

namespace {

// Gives one slot per area: 0 for body cells, 1 for fixed rows, 2 for fixed columns, 3 for the
// corner where both meet. The blanks and the defaults are both looked up with it, so the two
// arrays have to keep the same order.
int DefaultIndex(bool fixedRow, bool fixedCol)
{
    return (fixedRow ? 1 : 0) + (fixedCol ? 2 : 0);
}

} // namespace

// Builds a cell without storing it; GetCell puts it in a row, PeekCell keeps it as a blank. The
// factory's result is used unchecked, so a default factory has to return a cell.
std::unique_ptr<CGridCellBase> CGridCtrl::MakeCell(int row, int col) const
{
    std::unique_ptr<CGridCellBase> cell = m_defaultFactory ? m_defaultFactory() : std::make_unique<CGridCell>();
    cell->SetGrid(const_cast<CGridCtrl*>(this));
    cell->SetState(AreaState(row, col));
    return cell;
}

void CGridCtrl::SetDefaultCellType(CellFactory factory)
{
    // The cells of the grid keep the kind they had: those not made yet are
    // made now, of the old kind.
    for (int r = 0; !m_virtual && r < GetRowCount(); ++r) {
        for (int c = 0; c < GetColumnCount(); ++c) {
            GetCell(r, c);
        }
    }
    m_defaultFactory = std::move(factory);
    // The blanks came from the old factory. Dropping them makes PeekCell build new ones, so unmade
    // cells read like those GetCell would now make.
    for (auto& blank : m_blank) {
        blank.reset();
    }
}

// Looks without making anything. A row's vector may be shorter than the column count, because
// GetCell grows it on demand, so a valid position can still give null here.
CGridCellBase* CGridCtrl::MadeCell(int row, int col) const
{
    if (row < 0 || col < 0 || static_cast<size_t>(row) >= m_rows.size()) {
        return nullptr;
    }
    const auto& cells = m_rows[static_cast<size_t>(row)].cells;
    return static_cast<size_t>(col) < cells.size() ? cells[static_cast<size_t>(col)].get() : nullptr;
}

// The read path: it never adds a cell to a row, so scanning a large empty grid stores nothing. The
// result may be the one virtual cell, refilled by the next read, or a blank shared by all unmade
// cells of an area. It must not be kept or written to as if it belonged to this position.
const CGridCellBase* CGridCtrl::PeekCell(int row, int col) const
{
    if (!IsValid(row, col)) {
        return nullptr;
    }
    if (m_virtual) {
        FillVirtualCell(row, col);
        return m_virtualCell.get();
    }
    if (const CGridCellBase* cell = MadeCell(row, col)) {
        return cell;
    }
    // A blank cell of the area reads as a new cell there would.
    auto& blank = m_blank[DefaultIndex(row < m_fixedRows, col < m_fixedCols)];
    // One blank serves the whole area, since the state MakeCell gives it depends only on the area.
    // With one fixed row and one fixed column, (0, 5) and (0, 9) both use slot 1.
    if (!blank) {
        blank = MakeCell(row, col);
    }
    return blank.get();
}

unsigned CGridCtrl::AreaState(int row, int col) const
{
    unsigned state = 0;
    if (row < m_fixedRows) {
        state |= GVIS_FIXED | GVIS_FIXEDROW;
    }
    if (col < m_fixedCols) {
        state |= GVIS_FIXED | GVIS_FIXEDCOL;
    }
    return state;
}

// ---- cells ----

bool CGridCtrl::IsValid(int row, int col) const
{
    return row >= 0 && row < GetRowCount() && col >= 0 && col < GetColumnCount();
}

// Asks the owner for one cell through m_notify and loads the answer into the single m_virtualCell,
// overwriting the cell read before it. State and format are filled in beforehand, so an owner that
// leaves them alone gets the area's own values.
void CGridCtrl::FillVirtualCell(int row, int col) const
{
    GV_DISPINFO info;
    info.hwndFrom = const_cast<CGridCtrl*>(this);
    info.idFrom = m_id;
    info.code = GVN_GETDISPINFO;
    info.item.row = row;
    info.item.col = col;
    info.item.mask = GVIF_TEXT | GVIF_BKCLR | GVIF_FGCLR | GVIF_FORMAT | GVIF_STATE | GVIF_PARAM;
    info.item.nState = AreaState(row, col);
    const CGridDefaultCell* def = GetDefaultCell(row < m_fixedRows, col < m_fixedCols);
    info.item.nFormat = def->GetFormat();
    CGridCell& cell = *m_virtualCell;
    if (m_notify) {
        m_notify(info);
    }
    cell.SetText(info.item.strText);
    // The fixed bits in the reply are discarded and worked out again, so the owner can't turn a
    // body cell into a heading or the reverse.
    cell.SetState((info.item.nState & ~(GVIS_FIXED | GVIS_FIXEDROW | GVIS_FIXEDCOL)) | AreaState(row, col));
    cell.SetFormat(info.item.nFormat);
    cell.SetBackClr(info.item.crBkClr);
    cell.SetTextClr(info.item.crFgClr);
    cell.SetData(info.item.lParam);
    // The font isn't in the mask sent out. It counts only if the owner sets GVIF_FONT itself;
    // otherwise the font of the previously read cell is cleared.
    cell.SetFont((info.item.mask & GVIF_FONT) != 0 ? &info.item.lfFont : nullptr);
}

// The write path: the cell is made on first use and stays in its row. In virtual mode it returns
// the shared cell, where changes last only until the next fill, which is why the setters here turn
// virtual mode away first.
CGridCellBase* CGridCtrl::GetCell(int row, int col) const
{
    if (!IsValid(row, col)) {
        return nullptr;
    }
    if (m_virtual) {
        FillVirtualCell(row, col);
        return m_virtualCell.get();
    }
    auto& cells = m_rows[static_cast<size_t>(row)].cells;
    // Grows only as far as needed: asking for column 4 of an empty row gives five slots, four of
    // them null. Growing moves the pointers and not the cells, so cell addresses handed out
    // earlier stay good.
    if (cells.size() <= static_cast<size_t>(col)) {
        cells.resize(static_cast<size_t>(col) + 1);
    }
    auto& slot = cells[static_cast<size_t>(col)];
    if (!slot) {
        slot = MakeCell(row, col);
    }
    return slot.get();
}

bool CGridCtrl::SetCellType(int row, int col, const CellFactory& factory)
{
    if (m_virtual || !IsValid(row, col) || !factory) {
        return false;
    }
    // The factory runs before the grid is touched, so a null result leaves the old cell in place.
    std::unique_ptr<CGridCellBase> cell = factory();
    if (!cell) {
        return false;
    }
    // Called for its side effect: it makes sure the slot exists and is filled, so that there is a
    // cell to copy from below.
    GetCell(row, col);
    auto& slot = m_rows[static_cast<size_t>(row)].cells[static_cast<size_t>(col)];
    cell->SetGrid(this);
    cell->CopyFrom(*slot);
    // Destroys the old cell, so pointers to it obtained from GetCell end here.
    slot = std::move(cell);
    RedrawCell(row, col);
    return true;
}

CGridDefaultCell* CGridCtrl::GetDefaultCell(bool fixedRow, bool fixedCol) const
{
    return m_defaults[DefaultIndex(fixedRow, fixedCol)].get();
}

bool CGridCtrl::SetItem(const GV_ITEM& item)
{
    CGridCellBase* cell = m_virtual ? nullptr : GetCell(item.row, item.col);
    if (cell == nullptr) {
        return false;
    }
    if ((item.mask & GVIF_TEXT) != 0) {
        cell->SetText(item.strText);
    }
    if ((item.mask & GVIF_PARAM) != 0) {
        cell->SetData(item.lParam);
    }
    if ((item.mask & GVIF_STATE) != 0) {
        // Goes through SetItemState rather than the cell, so that the area bits are kept and a
        // focus bit moves the grid's focus.
        SetItemState(item.row, item.col, item.nState);
    }
    if ((item.mask & GVIF_FORMAT) != 0) {
        cell->SetFormat(item.nFormat);
    }
    if ((item.mask & GVIF_BKCLR) != 0) {
        cell->SetBackClr(item.crBkClr);
    }
    if ((item.mask & GVIF_FGCLR) != 0) {
        cell->SetTextClr(item.crFgClr);
    }
    if ((item.mask & GVIF_FONT) != 0) {
        cell->SetFont(&item.lfFont);
    }
    return true;
}

// Fills the fields whatever the mask says. When the cell has no font, lfFont keeps what the caller
// had in it.
bool CGridCtrl::GetItem(GV_ITEM& item) const
{
    const CGridCellBase* cell = PeekCell(item.row, item.col);
    if (cell == nullptr) {
        return false;
    }
    item.strText = CellText(item.row, item.col, *cell);
    item.lParam = cell->GetData();
    // In virtual mode this fills the shared cell again, but for the same position, so the pointer
    // taken above still describes the right cell.
    item.nState = GetItemState(item.row, item.col);
    item.nFormat = cell->GetFormat();
    item.crBkClr = cell->GetBackClr();
    item.crFgClr = cell->GetTextClr();
    if (const sLogFont* font = cell->GetFont()) {
        item.lfFont = *font;
    }
    return true;
}

bool CGridCtrl::SetItemText(int row, int col, const std::string& text)
{
    return WithStoredCell(row, col, [&](CGridCellBase& cell) { cell.SetText(text); });
}

std::string CGridCtrl::GetItemText(int row, int col) const
{
    return FromCell(row, col, std::string(), [&](const CGridCellBase& cell) { return CellText(row, col, cell); });
}

bool CGridCtrl::ShowSourceText(int row, int col)
{
    return WithStoredCell(row, col, [](CGridCellBase& cell) {
        if (!cell.ShowsSourceText()) {
            cell.SetShowsSourceText(true);
        }
    });
}

// A cell showing source text holds only the flag; its text is fetched from m_textSource at each
// read. No source, or a null answer, reads as empty. Text reads should come through here, since
// GetText alone would miss the source.
std::string CGridCtrl::CellText(int row, int col, const CGridCellBase& cell) const
{
    if (!cell.ShowsSourceText()) {
        return cell.GetText();
    }
    const std::string* text = m_textSource ? m_textSource(row, col) : nullptr;
    return text != nullptr ? *text : std::string();
}

bool CGridCtrl::SetItemData(int row, int col, intptr_t data)
{
    return WithStoredCell(row, col, [&](CGridCellBase& cell) { cell.SetData(data); });
}

intptr_t CGridCtrl::GetItemData(int row, int col) const
{
    return FromCell(row, col, intptr_t{0}, [](const CGridCellBase& cell) { return cell.GetData(); });
}

bool CGridCtrl::SetItemBkColour(int row, int col, COLORREF colour)
{
    return WithStoredCell(row, col, [&](CGridCellBase& cell) { cell.SetBackClr(colour); });
}

bool CGridCtrl::SetItemFgColour(int row, int col, COLORREF colour)
{
    return WithStoredCell(row, col, [&](CGridCellBase& cell) { cell.SetTextClr(colour); });
}

bool CGridCtrl::SetItemTextAndColours(int row, int col, const std::string& text, COLORREF fore, COLORREF back)
{
    CGridCellBase* cell = m_virtual ? nullptr : GetCell(row, col);
    return cell != nullptr && cell->SetTextAndColours(text, fore, back);
}

COLORREF CGridCtrl::GetItemBkColour(int row, int col) const
{
    return FromCell(row, col, CLR_DEFAULT, [](const CGridCellBase& cell) { return cell.GetBackClr(); });
}

COLORREF CGridCtrl::GetItemFgColour(int row, int col) const
{
    return FromCell(row, col, CLR_DEFAULT, [](const CGridCellBase& cell) { return cell.GetTextClr(); });
}

bool CGridCtrl::SetItemFont(int row, int col, const sLogFont* font)
{
    return WithStoredCell(row, col, [&](CGridCellBase& cell) { cell.SetFont(font); });
}

const sLogFont* CGridCtrl::GetItemFont(int row, int col) const
{
    return FromCell(row, col, static_cast<const sLogFont*>(nullptr), [](const CGridCellBase& cell) { return cell.GetFont(); });
}

bool CGridCtrl::SetItemFormat(int row, int col, unsigned format)
{
    return WithStoredCell(row, col, [&](CGridCellBase& cell) { cell.SetFormat(format); });
}

unsigned CGridCtrl::GetItemFormat(int row, int col) const
{
    return FromCell(row, col, 0u, [](const CGridCellBase& cell) { return cell.GetFormat(); });
}

// Replaces the stored state rather than adding to it: passing 0 also clears GVIS_MODIFIED, so a
// caller changing one bit has to start from the current state. A selected bit is dropped, and
// leaving out the focus bit doesn't take the focus away.
bool CGridCtrl::SetItemState(int row, int col, unsigned state)
{
    CGridCellBase* cell = m_virtual ? nullptr : GetCell(row, col);
    if (cell == nullptr) {
        return false;
    }
    // The area bits follow the fixed counts; focus and selection follow the
    // grid's focus cell and range.
    const unsigned kept = state & ~(GVIS_FIXED | GVIS_FIXEDROW | GVIS_FIXEDCOL | GVIS_FOCUSED | GVIS_SELECTED);
    cell->SetState(kept | AreaState(row, col));
    if ((state & GVIS_FOCUSED) != 0) {
        SetFocusCell(row, col);
    }
    return true;
}

// Selection and focus are added at read time from the grid's range and focus cell, so moving
// either needs no change to stored cells.
unsigned CGridCtrl::GetItemState(int row, int col) const
{
    const CGridCellBase* cell = PeekCell(row, col);
    if (cell == nullptr) {
        return 0;
    }
    unsigned state = cell->GetState();
    if (IsCellSelected(row, col)) {
        state |= GVIS_SELECTED;
    }
    if (m_focus == CCellID(row, col)) {
        state |= GVIS_FOCUSED;
    }
    return state;
}

bool CGridCtrl::IsCellEditable(int row, int col) const
{
    const CGridCellBase* cell = PeekCell(row, col);
    return m_editable && cell != nullptr && !cell->IsFixed() && !cell->IsReadOnly();
}

// A negative row or column means the whole grid, so (3, -1) marks everything and not just row 3.
void CGridCtrl::SetModified(bool modified, int row, int col)
{
    if (m_virtual) {
        return;
    }
    auto mark = [modified](CGridCellBase* cell) {
        cell->SetState(modified ? (cell->GetState() | GVIS_MODIFIED) : (cell->GetState() & ~GVIS_MODIFIED));
    };
    if (row >= 0 && col >= 0) {
        // Clearing the flag on an unmade cell would create it for nothing, as it is unmodified
        // already.
        if (IsValid(row, col) && (modified || MadeCell(row, col) != nullptr)) {
            mark(GetCell(row, col));
        }
        return;
    }
    // Cells not made yet are unmodified: only marking them makes them.
    if (modified) {
        for (int r = 0; r < GetRowCount(); ++r) {
            for (int c = 0; c < GetColumnCount(); ++c) {
                mark(GetCell(r, c));
            }
        }
        return;
    }
    for (auto& r : m_rows) {
        for (auto& cell : r.cells) {
            if (cell) {
                mark(cell.get());
            }
        }
    }
}

// Takes the same arguments as SetModified: two valid indices ask about one cell, a negative one
// asks whether some stored cell is modified. The search can skip null slots because unmade cells
// are unmodified.
bool CGridCtrl::GetModified(int row, int col) const
{
    if (row >= 0 && col >= 0) {
        const CGridCellBase* cell = PeekCell(row, col);
        return cell != nullptr && cell->IsModified();
    }
    if (m_virtual) {
        return false;
    }
    for (const auto& r : m_rows) {
        for (const auto& cell : r.cells) {
            if (cell && cell->IsModified()) {
                return true;
            }
        }
    }
    return false;
}

void CGridCtrl::RedrawCell(int row, int col)
{
    QRect rect;
    if (m_redraw && GetCellRect(row, col, &rect)) {
        viewport()->update(rect.adjusted(0, 0, 1, 1));
    }
}

void CGridCtrl::RedrawRow(int row)
{
    if (!m_redraw || row < 0 || row >= GetRowCount()) {
        return;
    }
    const int top = RowTop(row);
    viewport()->update(QRect(0, top, viewport()->width(), m_rowHeights[static_cast<size_t>(row)]));
}

void CGridCtrl::Invalidate()
{
    if (m_redraw) {
        viewport()->update();
    }
}

// At 0, changed cells are repainted at once; above 0, they are gathered and painted together when
// the timer fires. CellChanged relies on the timer existing whenever the interval isn't 0.
void CGridCtrl::SetRefreshInterval(int milliseconds)
{
    m_refreshInterval = std::max(milliseconds, 0);
    if (m_refreshInterval == 0) {
        // Once the timer is stopped nothing else would paint the gathered changes, so they are
        // painted now.
        if (m_refreshPending) {
            m_refreshTimer->stop();
            RepaintChangedCells();
        }
        return;
    }
    if (m_refreshTimer == nullptr) {
        m_refreshTimer = new QTimer(this);
        m_refreshTimer->setSingleShot(true);
        QObject::connect(m_refreshTimer, &QTimer::timeout, this, [this] { RepaintChangedCells(); });
    }
    m_refreshTimer->setInterval(m_refreshInterval);
}

// Gathers changes as one 64-bit column mask per row plus a list of the rows touched. A row is in
// m_changedRows exactly while its mask isn't zero, which keeps it from being listed twice.
void CGridCtrl::CellChanged(int row, int col)
{
    if (m_refreshInterval == 0) {
        RedrawCell(row, col);
        return;
    }
    // Marking costs the same wherever the row is: whether it is in view is
    // asked once per refresh, not once per change.
    if (!m_redraw || !IsValid(row, col)) {
        return;
    }
    const auto at = static_cast<size_t>(row);
    if (m_changedColumns.size() <= at) {
        // Sized for all rows at once, so that changes arriving down the grid don't resize it row
        // by row.
        m_changedColumns.resize(std::max(at + 1, static_cast<size_t>(GetRowCount())), 0);
    }
    uint64_t& columns = m_changedColumns[at];
    if (columns == 0) {
        m_changedRows.push_back(row);
    }
    // Columns from 63 on share the top bit, which also keeps the shift within 64 bits. A change in
    // column 70 therefore repaints each visible column from 63 up.
    columns |= uint64_t{1} << std::min(col, 63);
    if (!m_refreshPending) {
        m_refreshPending = true;
        m_refreshTimer->start();
    }
}

void CGridCtrl::RepaintChangedCells()
{
    m_refreshPending = false;
    QRegion region;
    const int top = m_fixedRows + verticalScrollBar()->value();
    const int last = LastVisibleRow();
    for (const int row : m_changedRows) {
        // The mask is cleared even for rows skipped below. Left set, it would make CellChanged
        // take the row as already listed, and its later changes would never be painted.
        const uint64_t columns = std::exchange(m_changedColumns[static_cast<size_t>(row)], 0);
        // Rows may have been removed since they were marked. Fixed rows don't scroll; others must
        // lie in view: with one fixed row and a scroll value of 10, rows 1 to 10 are skipped.
        if (!m_redraw || row >= GetRowCount() || (row >= m_fixedRows && (row < top || row > last))) {
            continue;
        }
        for (int col = 0; col < GetColumnCount(); ++col) {
            QRect rect;
            if ((columns & (uint64_t{1} << std::min(col, 63))) != 0 && GetCellRect(row, col, &rect)) {
                region += rect.adjusted(0, 0, 1, 1);
            }
        }
    }
    m_changedRows.clear();
    if (!region.isEmpty()) {
        viewport()->update(region);
    }
}

// ---- sorting ----

void CGridCtrl::SetSortColumn(int col)
{
    if (col != m_sortColumn) {
        m_sortColumn = col;
        RedrawHeadings();
    }
}

void CGridCtrl::SetSortAscending(bool ascending)
{
    if (ascending != m_sortAscending) {
        m_sortAscending = ascending;
        RedrawHeadings();
    }
}

void CGridCtrl::SetSortMarks(std::vector<std::pair<int, bool>> marks)
{
    if (marks != m_sortMarks) {
        m_sortMarks = std::move(marks);
        RedrawHeadings();
    }
}

// Gives 1 for ascending, -1 for descending, 0 for no mark. The sort column wins over the list of
// marks, and the negative check keeps column -1 from matching a negative m_sortColumn.
int CGridCtrl::SortMarkOf(int col) const
{
    if (col < 0) {
        return 0;
    }
    if (col == m_sortColumn) {
        return m_sortAscending ? 1 : -1;
    }
    for (const auto& [marked, ascending] : m_sortMarks) {
        if (marked == col) {
            return ascending ? 1 : -1;
        }
    }
    return 0;
}

// The column's place in the list of marks, counted from 1. With fewer than two marks there is no
// order to show, so it is 0.
int CGridCtrl::SortRankOf(int col) const
{
    if (col < 0 || m_sortMarks.size() < 2) {
        return 0;
    }
    for (size_t key = 0; key < m_sortMarks.size(); ++key) {
        if (m_sortMarks[key].first == col) {
            return static_cast<int>(key) + 1;
        }
    }
    return 0;
}

int CGridCtrl::SortMarkRoom(int col) const
{
    if (SortMarkOf(col) == 0) {
        return 0;
    }
    int digits = 0;
    // Counts decimal digits: rank 12 goes 12, 1, 0 and gives two. Rank 0 skips the loop, leaving
    // room for the arrow alone.
    for (int rank = SortRankOf(col); rank > 0; rank /= 10) {
        ++digits;
    }
    return kSortArrowRoom + digits * kSortRankDigitRoom;
}

void CGridCtrl::RedrawHeadings()
{
    if (m_fixedRows > 0) {
        viewport()->update(QRect(0, 0, viewport()->width(), GetFixedRowHeight()));
    }
}

// Sorts the rows below the fixed ones by their text in one column, ascending or descending, moving
// cells and heights together. Without m_compare the order is that of plain strings, so "10" comes
// before "9".
bool CGridCtrl::SortItems(int col, bool ascending)
{
    if (col < 0 || col >= GetColumnCount()) {
        return false;
    }
    m_sortColumn = col;
    m_sortAscending = ascending;
    if (m_virtual) {
        Invalidate();
        return true; // the owner orders its own rows
    }
    EndEditing();
    std::vector<size_t> order(static_cast<size_t>(GetRowCount() - m_fixedRows));
    std::iota(order.begin(), order.end(), static_cast<size_t>(m_fixedRows));
    const CompareFunction less =
        m_compare ? m_compare : [](const std::string& a, const std::string& b) { return a < b; };
    // Only indices are sorted, so the rows stay put and GetItemText finds the right text
    // throughout. Descending swaps the arguments instead of negating the result: equal texts then
    // compare as not less both ways, as the sort requires, and keep their earlier order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const std::string left = GetItemText(static_cast<int>(a), col);
        const std::string right = GetItemText(static_cast<int>(b), col);
        return ascending ? less(left, right) : less(right, left);
    });
    // Rows go through a temporary list because writing them straight back would overwrite rows not
    // yet moved. With one fixed row, an order of 3, 1, 2 puts old row 3 at 1, old row 1 at 2 and
    // old row 2 at 3.
    std::vector<sRowCells> rows;
    std::vector<int> heights;
    rows.reserve(order.size());
    for (size_t index : order) {
        rows.push_back(std::move(m_rows[index]));
        heights.push_back(m_rowHeights[index]);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        m_rows[static_cast<size_t>(m_fixedRows) + i] = std::move(rows[i]);
        m_rowHeights[static_cast<size_t>(m_fixedRows) + i] = heights[i];
    }
    RenumberSpans(m_fixedRows);
    // The range names positions, which now hold other rows.
    ResetSelectedRange();
    Invalidate();
    return true;
}

bool CGridCtrl::SwapRows(int row1, int row2)
{
    if (m_virtual || row1 < 0 || row2 < 0 || row1 >= GetRowCount() || row2 >= GetRowCount()) {
        return false;
    }
    if (row1 == row2) {
        return true;
    }
    std::swap(m_rows[static_cast<size_t>(row1)], m_rows[static_cast<size_t>(row2)]);
    std::swap(m_rowHeights[static_cast<size_t>(row1)], m_rowHeights[static_cast<size_t>(row2)]);
    for (int row : {row1, row2}) {
        for (auto& cell : m_rows[static_cast<size_t>(row)].cells) {
            // Covered cells store their master's row number, which is out of date after the swap,
            // so each takes the index of the row it now sits in. Unmade slots are null, and the
            // cast passes over them.
            if (auto* span = dynamic_cast<CGridCellSpan*>(cell.get()); span != nullptr && span->IsCovered()) {
                span->masterRow = row;
            }
        }
    }
    UpdateScrollRanges();
    Invalidate();
    return true;
}

} // namespace tw
