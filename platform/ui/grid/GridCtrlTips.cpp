// The grid's tooltips: a cell whose text its column cuts shows it whole.
#include "platform/ui/grid/GridCtrl.h"

#include "platform/ui/grid/GridCellBase.h"

#include <QHelpEvent>
#include <QToolTip>

namespace tw {

// Returns the cell's full text if it is wider than its column, and an empty string when there is
// nothing to show.
std::string CGridCtrl::CutText(int row, int col) const
{
    const CGridCellBase* cell = GetCell(row, col);
    const int width = GetColumnWidth(col);
    if (cell == nullptr || width <= 0) {
        return {};
    }
    const std::string text = CellText(row, col, *cell);
    if (text.empty()) {
        return {};
    }
    // A column of 80 with a margin of 3 leaves 74: a text 74 wide fits, one of 75 is cut. In the
    // last fixed row the sort mark takes its share as well.
    int room = width - 2 * cell->GetMargin();
    if (row == GetFixedRowCount() - 1) {
        room -= SortMarkRoom(col);
    }
    return GetTextExtent(row, col, text).width() > room ? text : std::string();
}

bool CGridCtrl::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip) {
        return QAbstractScrollArea::viewportEvent(event);
    }
    const auto* help = static_cast<QHelpEvent*>(event);
    // The hit test needs the position within the viewport, while showText takes the one on the
    // screen.
    const CCellID cell = GetCellFromPt(help->pos());
    const std::string whole = cell.IsValid() ? CutText(cell.row, cell.col) : std::string();
    if (whole.empty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), QString::fromStdString(whole), viewport());
    }
    // Tooltip events end here in both cases and do not reach the base class.
    return true;
}

} // namespace tw
