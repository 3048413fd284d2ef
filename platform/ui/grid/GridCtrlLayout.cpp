// CGridCtrl's layout and sizing: row heights, column widths and order,
// auto-sizing, cell geometry, hit-testing, scrolling and keeping a cell
// in view.

#include "platform/ui/grid/GridCtrl.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <array>
#include <limits>

namespace tw {

namespace {

// Sets bar's range to 0..maximum. QAbstractScrollArea answers each new
// range by laying its bars out again a moment later, and with both bars
// shown that raises each above the other, so both bars and the frame under
// them are painted whole however little the range moved (a list growing by
// a row at every trade). Where the bar stays shown or hidden as it was and
// keeps its value, that layout would change nothing: the range is set
// without telling the area. The bar itself still learns of it, and repaints
// when it looks different.
void SetScrollRange(QScrollBar& bar, Qt::ScrollBarPolicy policy, int maximum)
{
    // Only a bar shown as needed can appear or vanish with its range. Going from 0..40 to 0..41 it
    // stays shown; from 0..0 to 0..1 it appears, and the area must hear of it.
    const bool shownAsBefore = policy != Qt::ScrollBarAsNeeded || (bar.maximum() > bar.minimum()) == (maximum > 0);
    // A slider held away from the bar's value also fails this test, so the signals are left on.
    const bool keepsValue = bar.value() <= maximum && bar.sliderPosition() == bar.value();
    // QSignalBlocker does nothing when given null. Otherwise it holds the signals back until the
    // function returns.
    const QSignalBlocker quiet(shownAsBefore && keepsValue && bar.minimum() == 0 ? &bar : nullptr);
    bar.setRange(0, maximum);
}

} // namespace

// ---- sizes and geometry ----

bool CGridCtrl::SetRowHeight(int row, int height)
{
    // A height of 0 is allowed and hides the row, as DrawGrid skips rows without height.
    if (row < 0 || row >= GetRowCount() || height < 0) {
        return false;
    }
    m_rowHeights[static_cast<size_t>(row)] = height;
    // The new size must be stored first, since the ranges are summed from the stored sizes.
    UpdateScrollRanges();
    Invalidate();
    return true;
}

int CGridCtrl::GetRowHeight(int row) const
{
    // -1 marks a row that does not exist, because 0 is a real height.
    return row < 0 || row >= GetRowCount() ? -1 : m_rowHeights[static_cast<size_t>(row)];
}

bool CGridCtrl::SetColumnWidth(int col, int width)
{
    if (col < 0 || col >= GetColumnCount() || width < 0) {
        return false;
    }
    m_colWidths[static_cast<size_t>(col)] = width;
    UpdateScrollRanges();
    Invalidate();
    return true;
}

int CGridCtrl::GetColumnWidth(int col) const
{
    return col < 0 || col >= GetColumnCount() ? -1 : m_colWidths[static_cast<size_t>(col)];
}

bool CGridCtrl::SetColumnOrder(const std::vector<int>& order)
{
    if (order.size() != m_colWidths.size()) {
        return false;
    }
    std::vector<int> sorted = order;
    // Sorted, a valid order reads 0, 1, 2 and so on: {2, 0, 1} passes, while {0, 0, 2} fails at
    // index 1. This shuts out duplicates and unknown columns in one pass.
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (sorted[i] != static_cast<int>(i)) {
            return false;
        }
    }
    for (int i = 0; i < m_fixedCols; ++i) {
        if (order[static_cast<size_t>(i)] != i) {
            return false; // fixed columns stay where they are
        }
    }
    // The scroll ranges need no update: the fixed columns stay put, so the scrolled widths add up
    // to the same total in any order.
    m_colOrder = order;
    Invalidate();
    return true;
}

// Turns a column index into its display position by a linear search, the reverse of ColumnAt. An
// unknown column gives -1, which callers test for.
int CGridCtrl::DisplayColumn(int col) const
{
    const auto it = std::find(m_colOrder.begin(), m_colOrder.end(), col);
    return it == m_colOrder.end() ? -1 : static_cast<int>(it - m_colOrder.begin());
}

bool CGridCtrl::AutoSizeColumn(int col)
{
    if (col < 0 || col >= GetColumnCount()) {
        return false;
    }
    // Virtual mode asks only for the fixed rows and the rows on screen.
    std::vector<int> rows;
    for (int r = 0; r < m_fixedRows; ++r) {
        rows.push_back(r);
    }
    if (m_virtual) {
        const CCellRange visible = GetVisibleNonFixedCellRange();
        // An invalid range, as when there are no scrolled rows, adds nothing; the last visible row
        // is included.
        for (int r = visible.minRow; visible.IsValid() && r <= visible.maxRow; ++r) {
            rows.push_back(r);
        }
    } else {
        for (int r = m_fixedRows; r < GetRowCount(); ++r) {
            rows.push_back(r);
        }
    }
    int width = 0;
    for (int r : rows) {
        // Rows without a cell are passed over, so a column in which none has one ends up with
        // width 0.
        if (const CGridCellBase* cell = PeekCell(r, col)) {
            const int extent = cell->GetCellExtent(CellText(r, col, *cell)).width();
            // The last fixed row is measured as the heading, through HeadingWidth. With no fixed
            // rows the comparison is with -1, which matches no row.
            width = std::max(width, r == m_fixedRows - 1 ? HeadingWidth(col, extent) : extent);
        }
    }
    m_colWidths[static_cast<size_t>(col)] = width;
    UpdateScrollRanges();
    Invalidate();
    return true;
}

void CGridCtrl::AutoSizeColumns()
{
    for (int c = 0; c < GetColumnCount(); ++c) {
        AutoSizeColumn(c);
    }
}

bool CGridCtrl::AutoSizeRow(int row)
{
    if (row < 0 || row >= GetRowCount()) {
        return false;
    }
    int height = 0;
    for (int c = 0; c < GetColumnCount(); ++c) {
        if (const CGridCellBase* cell = PeekCell(row, c)) {
            height = std::max(height, cell->GetCellExtent(CellText(row, c, *cell)).height());
        }
    }
    m_rowHeights[static_cast<size_t>(row)] = height;
    UpdateScrollRanges();
    Invalidate();
    return true;
}

void CGridCtrl::AutoSizeRows()
{
    // In virtual mode only the fixed rows are measured and the others keep their heights, so cells
    // are not asked for throughout a long list.
    const int last = m_virtual ? std::min(GetRowCount(), m_fixedRows) : GetRowCount();
    for (int r = 0; r < last; ++r) {
        AutoSizeRow(r);
    }
}

void CGridCtrl::AutoSize()
{
    AutoSizeColumns();
    AutoSizeRows();
}

QSize CGridCtrl::GetTextExtent(int row, int col, const std::string& text) const
{
    const CGridCellBase* cell = PeekCell(row, col);
    if (cell != nullptr) {
        return cell->GetTextExtent(text);
    }
    // Where there is no cell, the text is measured in the default cell's font, on a single line.
    const QFontMetrics metrics(GetDefaultCell(false, false)->QtFont());
    return metrics.size(Qt::TextSingleLine, QString::fromStdString(text));
}

int CGridCtrl::GetFixedRowHeight() const
{
    int height = 0;
    for (int r = 0; r < m_fixedRows; ++r) {
        height += m_rowHeights[static_cast<size_t>(r)];
    }
    return height;
}

int CGridCtrl::GetFixedColumnWidth() const
{
    int width = 0;
    for (int p = 0; p < m_fixedCols; ++p) {
        // Widths are stored by column index while the walk is by display position, hence ColumnAt.
        width += m_colWidths[static_cast<size_t>(ColumnAt(p))];
    }
    return width;
}

// Takes a display position and returns a viewport x. Fixed columns ignore scrolling; scrolled ones
// may start under them or left of 0. With a fixed width of 50, a scroll of 30 and a first scrolled
// column 40 wide, that column starts at 20 and the next at 60.
int CGridCtrl::ColumnLeft(int position) const
{
    int x = 0;
    if (position < m_fixedCols) {
        for (int p = 0; p < position; ++p) {
            x += m_colWidths[static_cast<size_t>(ColumnAt(p))];
        }
        return x;
    }
    x = GetFixedColumnWidth() - horizontalScrollBar()->value();
    for (int p = m_fixedCols; p < position; ++p) {
        x += m_colWidths[static_cast<size_t>(ColumnAt(p))];
    }
    return x;
}

int CGridCtrl::RowTop(int row) const
{
    int y = 0;
    if (row < m_fixedRows) {
        for (int r = 0; r < row; ++r) {
            y += m_rowHeights[static_cast<size_t>(r)];
        }
        return y;
    }
    // The vertical bar's value is a count of rows scrolled away, so adding the fixed rows gives
    // the index of the top scrolled row.
    const int top = m_fixedRows + verticalScrollBar()->value();
    y = GetFixedRowHeight();
    if (row >= top) {
        for (int r = top; r < row; ++r) {
            y += m_rowHeights[static_cast<size_t>(r)];
        }
    } else {
        // Rows scrolled off get a top above the view. With a fixed height of 20, rows of 20 and
        // top at row 6, row 8 lies at 60 and row 4 at -20.
        for (int r = row; r < top; ++r) {
            y -= m_rowHeights[static_cast<size_t>(r)];
        }
    }
    return y;
}

bool CGridCtrl::GetCellOrigin(int row, int col, QPoint* origin) const
{
    const int position = DisplayColumn(col);
    if (!IsValid(row, col) || position < 0) {
        return false;
    }
    // A null origin is allowed and turns the call into a plain test of whether the cell exists.
    if (origin != nullptr) {
        *origin = QPoint(ColumnLeft(position), RowTop(row));
    }
    return true;
}

bool CGridCtrl::GetCellRect(int row, int col, QRect* rect) const
{
    // A scrolled row outside the view has no rectangle; it is refused before
    // its top is summed from the rows in between, so a change to any of a
    // long grid's rows costs no more than the rows on screen.
    if (row >= m_fixedRows && IsValid(row, col)) {
        const int top = m_fixedRows + verticalScrollBar()->value();
        if (row < top || row > LastVisibleRow()) {
            return false;
        }
    }
    QPoint origin;
    if (!GetCellOrigin(row, col, &origin)) {
        return false;
    }
    QRect shown;
    // ShownPart is given the cell's whole rectangle, and its result is what the caller receives.
    // The caller's rect is written only on success.
    if (!ShownPart(row, col, QRect(origin, QSize(GetColumnWidth(col), GetRowHeight(row))), viewport()->rect(),
                   GetFixedRowHeight(), GetFixedColumnWidth(), shown)) {
        return false;
    }
    if (rect != nullptr) {
        *rect = shown;
    }
    return true;
}

// Takes the geometry once for a walk over many cells, so their lefts need not be summed anew by
// ColumnLeft. The values are a copy, out of date after a scroll or a change of size.
CGridCtrl::sCellWalk CGridCtrl::StartCellWalk() const
{
    sCellWalk walk;
    walk.rows = GetRowCount();
    walk.columns = std::min(GetColumnCount(), 64);
    walk.lefts.fill(sCellWalk::kNotShown);
    walk.fixedWidth = GetFixedColumnWidth();
    int x = 0;
    for (int p = 0; p < static_cast<int>(m_colOrder.size()); ++p) {
        // From here positions scroll, so x restarts at the scrolled origin, as it does in
        // ColumnLeft.
        if (p == m_fixedCols) {
            x = walk.fixedWidth - horizontalScrollBar()->value();
        }
        const int col = ColumnAt(p);
        // Only column indexes below 64 get an entry. A later column still adds its width, which
        // keeps the lefts of those displayed after it right.
        if (col < walk.columns) {
            walk.lefts[static_cast<size_t>(col)] = x;
        }
        x += m_colWidths[static_cast<size_t>(col)];
    }
    walk.view = viewport()->rect();
    walk.fixedHeight = GetFixedRowHeight();
    walk.firstScrolled = m_fixedRows + verticalScrollBar()->value();
    return walk;
}

int CGridCtrl::ViewportHeightForRows() const
{
    return viewport()->height() - GetFixedRowHeight();
}

// A row cut by the lower edge counts as visible: with a fixed height of 20, rows of 30 and a view
// of 100, three rows count, the third ending at 110. With no room for any, the result is the row
// before the top one.
int CGridCtrl::LastVisibleRow() const
{
    const int top = m_fixedRows + verticalScrollBar()->value();
    int y = GetFixedRowHeight();
    int last = top - 1;
    for (int r = top; r < GetRowCount() && y < viewport()->height(); ++r) {
        y += m_rowHeights[static_cast<size_t>(r)];
        last = r;
    }
    return last;
}

void CGridCtrl::UpdateScrollRanges()
{
    const int nonFixed = GetRowCount() - m_fixedRows;
    const int available = ViewportHeightForRows();
    int fit = 0;
    int used = 0;
    // Counted from the end, because the furthest scroll is the one that shows the last rows whole.
    // With 100 scrolled rows of 20 and 210 pixels free, 10 fit and the range is 0 to 90.
    for (int r = GetRowCount() - 1; r >= m_fixedRows; --r) {
        used += m_rowHeights[static_cast<size_t>(r)];
        if (used > available) {
            break;
        }
        ++fit;
    }
    QScrollBar* vertical = verticalScrollBar();
    // Counting at least one row as fitting lets a last row taller than the view still be scrolled
    // to the top.
    SetScrollRange(*vertical, verticalScrollBarPolicy(), std::max(0, nonFixed - std::max(fit, 1)));
    vertical->setPageStep(std::max(1, fit));
    vertical->setSingleStep(1);

    int total = 0;
    for (int p = m_fixedCols; p < GetColumnCount(); ++p) {
        total += m_colWidths[static_cast<size_t>(ColumnAt(p))];
    }
    const int wide = viewport()->width() - GetFixedColumnWidth();
    QScrollBar* horizontal = horizontalScrollBar();
    // Unlike the vertical bar, this one counts pixels: 900 pixels of scrolled columns in 600 of
    // free width give a range of 0 to 300.
    SetScrollRange(*horizontal, horizontalScrollBarPolicy(), std::max(0, total - std::max(wide, 0)));
    horizontal->setPageStep(std::max(1, wide));
    // A quarter of the default cell's width, but at least 1, as a step of 0 would leave the arrows
    // dead.
    horizontal->setSingleStep(std::max(1, GetDefaultCell(false, false)->GetWidth() / 4));
}

int CGridCtrl::GetScrollPos(int bar) const
{
    // The units differ: rows for SB_VERT, pixels for any other value, which is taken as
    // horizontal.
    return bar == SB_VERT ? verticalScrollBar()->value() : horizontalScrollBar()->value();
}

void CGridCtrl::SetScrollPos(int bar, int position)
{
    (bar == SB_VERT ? verticalScrollBar() : horizontalScrollBar())->setValue(position);
    Invalidate();
}

CCellID CGridCtrl::GetCellFromPt(const QPoint& point, bool allowFixed) const
{
    // Negative points arrive when a drag leaves the view at the left or top; they belong to no
    // cell.
    if (point.x() < 0 || point.y() < 0) {
        return {};
    }
    int row = -1;
    const int fixedHeight = GetFixedRowHeight();
    if (point.y() < fixedHeight) {
        int y = 0;
        for (int r = 0; r < m_fixedRows; ++r) {
            y += m_rowHeights[static_cast<size_t>(r)];
            // A row owns its top pixel but not the one where the next begins, so a row of height 0
            // is never hit.
            if (point.y() < y) {
                row = r;
                break;
            }
        }
    } else {
        int y = fixedHeight;
        for (int r = m_fixedRows + verticalScrollBar()->value(); r < GetRowCount() && y <= point.y(); ++r) {
            y += m_rowHeights[static_cast<size_t>(r)];
            if (point.y() < y) {
                row = r;
                break;
            }
        }
    }
    int col = -1;
    const int fixedWidth = GetFixedColumnWidth();
    // Left of the fixed width the fixed columns are tried first, so a scrolled column lying under
    // them is not hit.
    for (int p = point.x() < fixedWidth ? 0 : m_fixedCols; p < GetColumnCount(); ++p) {
        const int left = ColumnLeft(p);
        const int width = m_colWidths[static_cast<size_t>(ColumnAt(p))];
        if (point.x() >= left && point.x() < left + width) {
            col = ColumnAt(p);
            break;
        }
        // Lefts never decrease along the display order, so no later column can hold the point.
        if (left > point.x()) {
            break;
        }
    }
    if (row < 0 || col < 0) {
        return {};
    }
    if (!allowFixed && (row < m_fixedRows || col < m_fixedCols)) {
        return {};
    }
    return {row, col};
}

// The col of the result is a display position, not a column index, unlike that of GetCellFromPt.
CCellID CGridCtrl::GetTopleftNonFixedCell() const
{
    if (GetRowCount() <= m_fixedRows || GetColumnCount() <= m_fixedCols) {
        return {};
    }
    const int fixedWidth = GetFixedColumnWidth();
    int col = -1;
    for (int p = m_fixedCols; p < GetColumnCount(); ++p) {
        // The first column that reaches past the fixed ones: with a fixed width of 50, a right
        // edge at 50 is wholly hidden, while one at 51 shows a pixel.
        if (ColumnLeft(p) + m_colWidths[static_cast<size_t>(ColumnAt(p))] > fixedWidth) {
            col = p;
            break;
        }
    }
    return {m_fixedRows + verticalScrollBar()->value(), col < 0 ? m_fixedCols : col};
}

CCellRange CGridCtrl::GetVisibleNonFixedCellRange() const
{
    const CCellID topLeft = GetTopleftNonFixedCell();
    if (!topLeft.IsValid()) {
        return {};
    }
    // When no scrolled row has room, LastVisibleRow is one less than the top row; the maximum
    // keeps the range from turning round.
    const int lastRow = std::max(topLeft.row, LastVisibleRow());
    int lastCol = topLeft.col;
    // Walks display positions, as topLeft.col is one; a column partly past the right edge is
    // included.
    for (int p = topLeft.col; p < GetColumnCount() && ColumnLeft(p) < viewport()->width(); ++p) {
        lastCol = p;
    }
    return {topLeft.row, topLeft.col, lastRow, lastCol};
}

bool CGridCtrl::EnsureVisible(int row, int col)
{
    if (!IsValid(row, col)) {
        return false;
    }
    QScrollBar* vertical = verticalScrollBar();
    if (row >= m_fixedRows) {
        const int top = m_fixedRows + vertical->value();
        if (row < top) {
            vertical->setValue(row - m_fixedRows);
        } else {
            // The row must end inside the view: find the top that shows it last.
            int used = 0;
            int first = row;
            // Walks up while the rows down to this one still fit. With 210 pixels free and rows of
            // 20, row 30 gives a first of 21. A row taller than the view leaves first at the row
            // itself, which is then shown from its top.
            for (int r = row; r >= m_fixedRows; --r) {
                used += m_rowHeights[static_cast<size_t>(r)];
                if (used > ViewportHeightForRows()) {
                    break;
                }
                first = r;
            }
            // Scrolls down only if the present top is too high to show the whole row; a row
            // already in full view does not move.
            if (first > top) {
                vertical->setValue(first - m_fixedRows);
            }
        }
    }
    const int position = DisplayColumn(col);
    // Fixed columns are always in place, and a column not found gives -1, which fails here too.
    if (position >= m_fixedCols) {
        QScrollBar* horizontal = horizontalScrollBar();
        const int left = ColumnLeft(position);
        const int width = m_colWidths[static_cast<size_t>(col)];
        const int fixedWidth = GetFixedColumnWidth();
        if (left < fixedWidth) {
            horizontal->setValue(horizontal->value() - (fixedWidth - left));
        } else if (left + width > viewport()->width()) {
            // Moves by the part that overhangs, but never so far that the left edge goes under the
            // fixed columns. With a fixed width of 50, a view of 400 and a left of 380, a width of
            // 100 scrolls by 80; a width of 500 scrolls by 330, not 480.
            horizontal->setValue(horizontal->value() + std::min(left - fixedWidth, left + width - viewport()->width()));
        }
    }
    return true;
}

} // namespace tw
