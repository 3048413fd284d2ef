// The cell operations the watchlist view uses on its grid: whole-column and
// whole-row selection, and one cell's colours, text and weight changed and
// redrawn. Cells outside the grid are left alone. UI thread only.
#pragma once

#include <string>

#include "platform/ui/grid/GridTypes.h"

namespace tw {

class CGridCtrl;

// The selection runs from row 1 to the last row.
bool IsGridColumnSelected(const CGridCtrl& grid);
// Focus on (1, column) and the column's cells from row 1 to the last row selected.
void SelectGridColumn(CGridCtrl& grid, int column);
// Focus on (row, 1) and the row's cells from column 1 to the last selected.
void SelectGridRow(CGridCtrl& grid, int row);
void SetGridCellBackColour(CGridCtrl& grid, int row, int column, COLORREF colour);
void SetGridCellTextColour(CGridCtrl& grid, int row, int column, COLORREF colour);
void SetGridCellText(CGridCtrl& grid, int row, int column, const std::string& text);
void SetGridCellBold(CGridCtrl& grid, int row, int column, bool bold);

} // namespace tw
