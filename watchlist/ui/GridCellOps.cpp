/*
 * Wraps grid calls so that changes to a single cell are checked against the grid's bounds first,
 * and selecting a whole row or column starts at index 1.
 */
#include "watchlist/ui/GridCellOps.h"

#include "platform/ui/grid/GridCtrl.h"

namespace tw {

namespace {

bool Inside(const CGridCtrl& grid, int row, int column)
{
    return grid.IsValid(row, column);
}

} // namespace

// Looks only at rows, so several adjacent full columns count too. With 11 rows the range has to
// run from 1 to 10; one starting at row 0 does not count.
bool IsGridColumnSelected(const CGridCtrl& grid)
{
    const CCellRange range = grid.GetSelectedRange();
    return range.IsValid() && range.minRow == 1 && range.maxRow == grid.GetRowCount() - 1;
}

void SelectGridColumn(CGridCtrl& grid, int column)
{
    grid.SetFocusCell(1, column);
    grid.SetSelectedRange(1, column, grid.GetRowCount() - 1, column);
}

void SelectGridRow(CGridCtrl& grid, int row)
{
    grid.SetFocusCell(row, 1);
    grid.SetSelectedRange(row, 1, row, grid.GetColumnCount() - 1);
}

void SetGridCellBackColour(CGridCtrl& grid, int row, int column, COLORREF colour)
{
    if (Inside(grid, row, column)) {
        grid.SetItemBkColour(row, column, colour);
        grid.RedrawCell(row, column);
    }
}

void SetGridCellTextColour(CGridCtrl& grid, int row, int column, COLORREF colour)
{
    if (Inside(grid, row, column)) {
        grid.SetItemFgColour(row, column, colour);
        grid.RedrawCell(row, column);
    }
}

void SetGridCellText(CGridCtrl& grid, int row, int column, const std::string& text)
{
    if (Inside(grid, row, column)) {
        grid.SetItemText(row, column, text);
        grid.RedrawCell(row, column);
    }
}

// Works on a copy of the cell's font, or of the matching default cell's when it has none, so only
// the weight changes and the face and size stay. In virtual mode nothing is set.
void SetGridCellBold(CGridCtrl& grid, int row, int column, bool bold)
{
    const sLogFont* current = Inside(grid, row, column) ? grid.GetItemFont(row, column) : nullptr;
    sLogFont font;
    if (current != nullptr) {
        font = *current;
    } else if (const CGridDefaultCell* fallback =
                   grid.GetDefaultCell(row < grid.GetFixedRowCount(), column < grid.GetFixedColumnCount())) {
        font = *fallback->GetFont();
    }
    font.lfWeight = bold ? sLogFont::kBold : sLogFont::kNormal;
    if (!grid.GetVirtualMode() && Inside(grid, row, column)) {
        grid.SetItemFont(row, column, &font);
    }
}

} // namespace tw
