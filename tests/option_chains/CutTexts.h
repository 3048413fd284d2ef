// The texts of option chain grids that do not show whole in their columns.
#pragma once

#include "client_framework/ui/KorvexGridCtrl.h"

#include <fmt/format.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace twtest {

// Texts of the two grids that do not show whole in their columns: every
// value of a shown column, and the headings of the columns that hold values
// (beside their sort arrow, where they carry one).
inline std::vector<std::string> CutTexts(std::initializer_list<tw::CKorvexGridCtrl*> grids)
{
    std::vector<std::string> cut;
    for (tw::CKorvexGridCtrl* grid : grids) {
        for (int col = 0; col < grid->GetColumnCount(); ++col) {
            const int width = grid->GetColumnWidth(col);
            bool holdsValues = false;
            for (int row = 1; row < grid->GetRowCount() && width > 0; ++row) {
                const std::string text = grid->GetItemText(row, col);
                holdsValues = holdsValues || !text.empty();
                if (grid->GetTextExtent(row, col, text).width() + 2 * grid->GetCell(row, col)->GetMargin() > width) {
                    cut.push_back(fmt::format("row {} column {}: \"{}\" in {} px", row, col, text, width));
                }
            }
            const std::string heading = grid->GetItemText(0, col);
            const int arrow = grid->GetFixedRowCount() == 1 ? grid->SortMarkRoom(col) : 0;
            if (holdsValues &&
                grid->GetTextExtent(0, col, heading).width() + 2 * grid->GetCell(0, col)->GetMargin() + arrow > width) {
                cut.push_back(fmt::format("heading \"{}\"{} in {} px", heading, arrow > 0 ? " with its arrow" : "",
                                          width));
            }
        }
    }
    return cut;
}

} // namespace twtest
