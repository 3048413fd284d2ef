/*
 * Keeps a grid as a vector of rows, each owning its cells and its hidden flag, with column widths
 * held apart. Every row has exactly m_cols cells; both resizing methods restore this, and Find
 * depends on it when it checks a column against m_cols alone. Cell reads and writes go through
 * Find, whose null result turns an outside access into a default value or no action. A pointer
 * from Find must not be kept across a resize.
 */
#include "option_chains/engine/ChainGrid.h"

#include <algorithm>
#include <utility>

namespace tw {

CChainTable::CChainTable(int rows, int cols)
{
    // Columns first, so that the rows are created at full width.
    SetColumnCount(cols);
    SetRowCount(rows);
}

void CChainTable::SetRowCount(int rows)
{
    // A negative count becomes 0. Rows that remain keep their contents, and new ones start visible
    // with empty cells.
    m_rows.resize(static_cast<size_t>(std::max(rows, 0)));
    for (Row& row : m_rows) {
        row.cells.resize(static_cast<size_t>(m_cols));
    }
}

void CChainTable::SetColumnCount(int cols)
{
    m_cols = std::max(cols, 0);
    // Only added columns get 50; existing widths stay. Shrinking and growing again loses the old
    // widths and texts.
    m_widths.resize(static_cast<size_t>(m_cols), 50);
    for (Row& row : m_rows) {
        row.cells.resize(static_cast<size_t>(m_cols));
    }
}

const CChainTable::Cell* CChainTable::Find(int row, int col) const
{
    if (row < 0 || col < 0 || row >= GetRowCount() || col >= m_cols) {
        return nullptr;
    }
    return &m_rows[static_cast<size_t>(row)].cells[static_cast<size_t>(col)];
}

CChainTable::Cell* CChainTable::Find(int row, int col)
{
    // The cast is sound because this overload runs only on a non-const table.
    return const_cast<Cell*>(std::as_const(*this).Find(row, col));
}

std::string CChainTable::GetItemText(int row, int col) const
{
    const Cell* cell = Find(row, col);
    return cell != nullptr ? cell->text : std::string();
}

void CChainTable::SetItemText(int row, int col, const std::string& text)
{
    if (Cell* cell = Find(row, col)) {
        cell->text = text;
        // Counts a write even when the text is unchanged, but not one outside the grid.
        ++writes;
    }
}

void CChainTable::SetItemFgColour(int row, int col, uint32_t colour)
{
    if (Cell* cell = Find(row, col)) {
        cell->fg = colour;
    }
}

void CChainTable::SetItemBkColour(int row, int col, uint32_t colour)
{
    if (Cell* cell = Find(row, col)) {
        cell->bk = colour;
    }
}

uint32_t CChainTable::GetItemFgColour(int row, int col) const
{
    const Cell* cell = Find(row, col);
    return cell != nullptr ? cell->fg : kDefaultColour;
}

uint32_t CChainTable::GetItemBkColour(int row, int col) const
{
    const Cell* cell = Find(row, col);
    return cell != nullptr ? cell->bk : kDefaultColour;
}

int CChainTable::GetColumnWidth(int col) const
{
    return col >= 0 && col < m_cols ? m_widths[static_cast<size_t>(col)] : 0;
}

void CChainTable::SetColumnWidth(int col, int width)
{
    if (col >= 0 && col < m_cols) {
        m_widths[static_cast<size_t>(col)] = width;
    }
}

void CChainTable::ShowRow(int row)
{
    if (row >= 0 && row < GetRowCount()) {
        m_rows[static_cast<size_t>(row)].hidden = false;
    }
}

void CChainTable::HideRow(int row)
{
    if (row >= 0 && row < GetRowCount()) {
        m_rows[static_cast<size_t>(row)].hidden = true;
    }
}

bool CChainTable::IsRowHidden(int row) const
{
    return row >= 0 && row < GetRowCount() && m_rows[static_cast<size_t>(row)].hidden;
}

void CChainTable::SwapRows(int row1, int row2)
{
    if (row1 >= 0 && row2 >= 0 && row1 < GetRowCount() && row2 < GetRowCount()) {
        // Moves whole rows without copying texts. Row 0 is not protected, and a caller's map from
        // symbol to row has to be updated by the caller.
        std::swap(m_rows[static_cast<size_t>(row1)], m_rows[static_cast<size_t>(row2)]);
    }
}

// The column comes before the row here, the reverse of the grid's methods, and both are ints, so a
// mix-up compiles. With "1.25" in the cell, "1.25  " is cut to "1.25" and gives false; a blank
// text gives false too and so never clears a cell.
bool CellTextDiffers(const IChainGrid& grid, int col, int row, std::string& text)
{
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return !text.empty() && text != grid.GetItemText(row, col);
}

} // namespace tw
