// CGridCtrl's focus, selection and in-place editing: the focus cell, the
// selected range, the text of the selection, and starting and ending an
// edit.

#include "platform/ui/grid/GridCtrl.h"

#include "platform/ui/grid/InPlaceEdit.h"

#include <algorithm>
#include <set>

namespace tw {

// ---- focus and selection ----

void CGridCtrl::SetFocusCell(int row, int col)
{
    const CCellID old = m_focus;
    // A position outside the grid clears the focus instead of failing. The old and the new cell
    // are both redrawn, since each changes its look. Selection and anchor are left alone;
    // MoveFocus is what keeps them in step.
    m_focus = IsValid(row, col) ? CCellID(row, col) : CCellID();
    if (old.IsValid()) {
        RedrawCell(old.row, old.col);
    }
    if (m_focus.IsValid()) {
        RedrawCell(m_focus.row, m_focus.col);
    }
}

void CGridCtrl::SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol, bool forceRepaint,
                                 bool selectCells)
{
    SetSelectedRange(CCellRange(minRow, minCol, maxRow, maxCol), forceRepaint, selectCells);
}

void CGridCtrl::SetSelectedRange(const CCellRange& range, bool forceRepaint, bool selectCells)
{
    CCellRange wanted = range;
    if (wanted.IsValid()) {
        // Only the far edges are cut to the grid, so a caller may ask for more rows or columns
        // than there are.
        wanted.maxRow = std::min(wanted.maxRow, GetRowCount() - 1);
        wanted.maxCol = std::min(wanted.maxCol, GetColumnCount() - 1);
    }
    m_selection = selectCells && wanted.IsValid() ? wanted : CCellRange();
    // Picked rows belong to the range they were made with, so each new range drops them.
    // SelectForMouse relies on this order and puts its own picks back afterwards.
    m_pickedRows.clear();
    if (forceRepaint && m_redraw) {
        viewport()->repaint();
    } else {
        Invalidate();
    }
}

void CGridCtrl::ResetSelectedRange()
{
    m_selection = CCellRange();
    m_pickedRows.clear();
    Invalidate();
}

bool CGridCtrl::IsCellSelected(int row, int col) const
{
    // Fixed cells never count as selected, even inside the range. An empty m_pickedRows means that
    // all rows of the range are selected; otherwise only those in the set are.
    return row >= m_fixedRows && col >= m_fixedCols && m_selection.InRange(row, col) &&
           (m_pickedRows.empty() || m_pickedRows.count(row) != 0);
}

int CGridCtrl::GetSelectedCount() const
{
    if (!m_selection.IsValid()) {
        return 0;
    }
    // Fixed rows and columns are left out, as in IsCellSelected. With one fixed row and one fixed
    // column, a range over rows 0 to 4 and columns 0 to 3 counts 4 * 3 = 12 cells; with two picked
    // rows it is 2 * 3 = 6. The max below keeps a range lying wholly in the fixed part at 0.
    const int rows = m_pickedRows.empty() ? m_selection.maxRow - std::max(m_selection.minRow, m_fixedRows) + 1
                                          : static_cast<int>(m_pickedRows.size());
    const int cols = m_selection.maxCol - std::max(m_selection.minCol, m_fixedCols) + 1;
    return std::max(rows, 0) * std::max(cols, 0);
}

void CGridCtrl::MoveFocus(int row, int col, bool extend)
{
    // With no cell outside the fixed part there is nowhere to go, and std::clamp below needs a
    // lower bound no greater than the upper one.
    if (GetRowCount() <= m_fixedRows || GetColumnCount() <= m_fixedCols) {
        return;
    }
    row = std::clamp(row, m_fixedRows, GetRowCount() - 1);
    col = std::clamp(col, m_fixedCols, GetColumnCount() - 1);
    // Hidden rows cannot hold the focus: go on in the direction of travel.
    const int step = m_focus.IsValid() && row < m_focus.row ? -1 : 1;
    int probe = row;
    while (probe >= m_fixedRows && probe < GetRowCount() && m_rowHeights[static_cast<size_t>(probe)] == 0) {
        probe += step;
    }
    if (probe >= m_fixedRows && probe < GetRowCount()) {
        row = probe;
    }
    SetFocusCell(row, col);
    // A plain move starts a new anchor at the focus. An extending one keeps the old anchor, so the
    // range can grow and shrink on either side of it: an anchor at row 5 and a move to row 2
    // select rows 2 to 5.
    if (!extend || !m_selectionAnchor.IsValid()) {
        m_selectionAnchor = m_focus;
    }
    CCellRange range(std::min(m_selectionAnchor.row, row), std::min(m_selectionAnchor.col, col),
                     std::max(m_selectionAnchor.row, row), std::max(m_selectionAnchor.col, col));
    // In list mode whole rows are selected, whichever column has the focus.
    if (m_listMode) {
        range.minCol = m_fixedCols;
        range.maxCol = GetColumnCount() - 1;
    }
    SetSelectedRange(range);
    EnsureVisible(row, col);
}

void CGridCtrl::SelectForMouse(const CCellID& cell, Qt::KeyboardModifiers modifiers)
{
    const bool extend = (modifiers & Qt::ShiftModifier) != 0;
    if (!m_listMode || extend || (modifiers & Qt::ControlModifier) == 0 || cell.row < m_fixedRows) {
        MoveFocus(cell.row, cell.col, extend);
        return;
    }
    // Ctrl+click in list mode adds the row to the selection or takes it out.
    std::set<int> picked = std::move(m_pickedRows);
    // No picks means the whole range is selected, so it is written out row by row before one row
    // can be taken from it.
    if (picked.empty() && m_selection.IsValid()) {
        for (int r = std::max(m_selection.minRow, m_fixedRows); r <= m_selection.maxRow; ++r) {
            picked.insert(r);
        }
    }
    // Erase returns 0 when the row was not picked, and then it is added. With rows 2 to 4
    // selected, a Ctrl+click on row 3 leaves 2 and 4, and a second one brings 3 back.
    if (picked.erase(cell.row) == 0) {
        picked.insert(cell.row);
    }
    SetFocusCell(cell.row, cell.col);
    m_selectionAnchor = m_focus;
    if (picked.empty()) {
        ResetSelectedRange();
        return;
    }
    // The range reaches from the first picked row to the last and may hold rows that are not
    // picked. The picks must be stored after this call, or it would wipe them and select the gaps
    // too.
    SetSelectedRange(CCellRange(*picked.begin(), m_fixedCols, *picked.rbegin(), GetColumnCount() - 1));
    m_pickedRows = std::move(picked);
}

std::string CGridCtrl::SelectionText() const
{
    std::string text;
    if (!m_selection.IsValid()) {
        return text;
    }
    for (int r = m_selection.minRow; r <= m_selection.maxRow; ++r) {
        for (int c = m_selection.minCol; c <= m_selection.maxCol; ++c) {
            // Tabs stand between the cells, and a line end follows every row, the last one
            // included. Two rows of two cells become a, tab, b, line end, c, tab, d, line end.
            if (c > m_selection.minCol) {
                text += '\t';
            }
            text += GetItemText(r, c);
        }
        text += "\r\n";
    }
    return text;
}

// ---- editing ----

void CGridCtrl::EditCell(int row, int col, char32_t firstChar)
{
    // Only one edit runs at a time; a second request is ignored, not queued.
    if (IsEditing() || !IsCellEditable(row, col)) {
        return;
    }
    // Scrolling comes first, because the editor is placed by the cell's rectangle and that moves
    // with the view. Without a rectangle no edit starts.
    EnsureVisible(row, col);
    QRect rect;
    if (!GetCellRect(row, col, &rect)) {
        return;
    }
    CGridCellBase* cell = GetCell(row, col);
    if (cell->ShowsSourceText()) {
        // The edit starts from what the cell shows, its own from now on.
        cell->SetText(CellText(row, col, *cell));
    }
    // m_edit is set only when the cell reports that its edit began, so IsEditing does not follow a
    // failed start.
    if (cell->Edit(row, col, rect, firstChar)) {
        m_edit = cell->GetEditWnd();
    }
}

void CGridCtrl::EndEditing()
{
    // The pointer is not cleared here; OnInPlaceEditEnded does that.
    if (m_edit != nullptr) {
        m_edit->EndEdit(false);
    }
}

void CGridCtrl::OnInPlaceEditEnded(CInPlaceEdit& edit, bool cancel, int lastKey)
{
    // Position and text are copied before the cell is told that the edit is over, so nothing
    // further down needs the edit window again.
    const int row = edit.Row();
    const int col = edit.Col();
    const std::string text = edit.text().toStdString();
    // Cleared before the calls below, so that an EndEditing reached from one of them finds nothing
    // left to end.
    m_edit = nullptr;
    if (CGridCellBase* cell = GetCell(row, col)) {
        cell->OnEndEdit();
    }
    setFocus();
    // A cancelled edit stores nothing, but the key that ended it still moves the focus below.
    if (!cancel) {
        OnEndEditCell(row, col, text);
    }
    RedrawCell(row, col);
    switch (lastKey) {
    case Qt::Key_Tab:
        // MoveFocus clamps the target, so Tab in the last column stays there and does not wrap to
        // the next row.
        MoveFocus(row, col + 1, false);
        break;
    case Qt::Key_Backtab:
        MoveFocus(row, col - 1, false);
        break;
    case Qt::Key_Up:
        MoveFocus(row - 1, col, false);
        break;
    case Qt::Key_Down:
        MoveFocus(row + 1, col, false);
        break;
    default:
        break;
    }
}

void CGridCtrl::OnEndEditCell(int row, int col, const std::string& text)
{
    // A virtual grid does not keep the edited text here. Otherwise the text is stored and the grid
    // marked modified only if it differs, so opening and closing an edit unchanged leaves no mark.
    if (m_virtual) {
        return;
    }
    if (GetItemText(row, col) != text) {
        SetItemText(row, col, text);
        SetModified(true, row, col);
    }
    RedrawCell(row, col);
}

} // namespace tw
