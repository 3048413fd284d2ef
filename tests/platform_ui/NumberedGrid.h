// A grid the printing and drawing tests fill alike: one fixed row and
// column, every cell's text its own "row,column".
#pragma once

#include "platform/ui/grid/GridCtrl.h"

#include <string>

namespace twtest {

inline void FillNumbered(tw::CGridCtrl& grid, int rows, int cols)
{
    grid.SetRowCount(rows);
    grid.SetColumnCount(cols);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            grid.SetItemText(r, c, std::to_string(r) + "," + std::to_string(c));
        }
    }
}

} // namespace twtest
