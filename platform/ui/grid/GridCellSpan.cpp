/*
 * Draws and prints a master cell over several columns by widening its rectangle and handing it to
 * CGridCell. On screen a covered cell passes the call to its master, whose right edge comes from
 * column positions in the grid. On paper printed widths are added up instead.
 */
#include "platform/ui/grid/GridCellSpan.h"

#include "platform/ui/grid/GridCtrl.h"

#include <algorithm>

namespace tw {

CGridCellSpan::CGridCellSpan() = default;
CGridCellSpan::~CGridCellSpan() = default;

int CGridCellSpan::SpanRight(int row, int col, const QRect& rect) const
{
    CGridCtrl* grid = GetGrid();
    if (grid == nullptr || spanCount <= 0) {
        return rect.right();
    }
    // Stops at the grid's last column: col 3 with a span of 5 in 6 columns gives min(8, 5) = 5.
    const int last = std::min(col + spanCount, grid->GetColumnCount() - 1);
    QPoint origin;
    if (last <= col || !grid->GetCellOrigin(row, last, &origin)) {
        return rect.right();
    }
    // The covered cell's area ends where its own would: inside the grid line.
    QPoint mine;
    grid->GetCellOrigin(row, col, &mine);
    // The pixels the caller left off for the grid line: x 100, width 50 and right edge 148 give 1,
    // taken off the last column's edge too.
    const int inset = (mine.x() + grid->GetColumnWidth(col) - 1) - rect.right();
    return origin.x() + grid->GetColumnWidth(last) - 1 - inset;
}

bool CGridCellSpan::Draw(QPainter& dc, int row, int col, QRect rect, bool eraseBackground)
{
    CGridCtrl* grid = GetGrid();
    if (grid == nullptr || rect.width() <= 0 || rect.height() <= 0) {
        return false;
    }
    if (IsCovered()) {
        QRect target;
        if (!grid->GetCellRect(masterRow, masterCol, &target)) {
            // The master is scrolled away: draw it from the first visible
            // cell of its span.
            bool found = false;
            for (int c = masterCol; c <= masterCol + master->spanCount && c < grid->GetColumnCount(); ++c) {
                if (grid->GetCellRect(masterRow, c, &target)) {
                    found = true;
                    break;
                }
            }
            if (!found) {
                return false;
            }
        }
        return master->Draw(dc, masterRow, masterCol, target, eraseBackground);
    }
    rect.setRight(SpanRight(row, col, rect));
    return CGridCell::Draw(dc, row, col, rect, eraseBackground);
}

bool CGridCellSpan::PrintCell(QPainter& dc, int row, int col, QRect rect)
{
    if (IsCovered()) {
        // True although nothing is drawn, since the master's widened rectangle takes in this
        // column.
        return true;
    }
    CGridCtrl* grid = GetGrid();
    if (grid != nullptr && spanCount > 0) {
        // Across every covered column that exists, as on the screen.
        const int last = std::min(col + spanCount, grid->GetColumnCount() - 1);
        for (int c = col + 1; c <= last; ++c) {
            // Printed widths can exceed screen widths, so SpanRight's edge would not fit here.
            rect.setRight(rect.right() + std::max(0, grid->GetPrintColumnWidth(c)));
        }
    }
    return CGridCell::PrintCell(dc, row, col, rect);
}

void CGridCellSpan::OnEndEdit()
{
    // At 0, SpanRight returns the cell's own edge and PrintCell adds no columns.
    spanCount = 0;
    CGridCell::OnEndEdit();
}

} // namespace tw
