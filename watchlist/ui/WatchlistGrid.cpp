/*
 * Turns keys, typing and double clicks on the grid into calls on the owner view, chosen by what is
 * selected: cells, whole rows, whole columns or everything. After a row or column move the
 * selection is set again at the new place. Edits are prepared through FormatCellForEdit, marked in
 * m_editing and finished in OnEndEditCell, which hands the text to the view and clears the mark.
 * Without an owner view, keys, typing and edit ends go to the base grid.
 */
#include "watchlist/ui/WatchlistGrid.h"

#include "platform/ui/grid/GridCellSpan.h"
#include "platform/ui/grid/InPlaceEdit.h"
#include "watchlist/ui/GridCellOps.h"
#include "watchlist/ui/WatchlistView.h"

namespace tw {

CWatchlistGrid::CWatchlistGrid() = default;

CWatchlistGrid::~CWatchlistGrid() = default;

void CWatchlistGrid::RestoreSelection(const CCellID& focus, const CCellRange& range)
{
    SetFocusCell(focus);
    if (range.IsValid()) {
        SetSelectedRange(range, true);
    } else {
        ResetSelectedRange();
    }
}

bool CWatchlistGrid::WholeRowsSelected() const
{
    const CCellRange range = GetSelectedRange();
    return range.IsValid() && range.minCol <= 1 && range.maxCol >= GetColumnCount() - 1;
}

// In a grid of 12 rows the hidden one is row 11, so a range from row 0 or 1 down to row 10 or 11
// counts as whole.
bool CWatchlistGrid::WholeColumnsSelected() const
{
    const CCellRange range = GetSelectedRange();
    // The hidden last row is never selected: the last row a user reaches is the one above it.
    return range.IsValid() && range.minRow <= 1 && range.maxRow >= GetRowCount() - 2;
}

void CWatchlistGrid::OnLButtonDblClk(const QPoint& point)
{
    // Cell and selection are read before the base handler runs, so the view hears the state at the
    // click whatever that handler does to the selection.
    const CCellID cell = GetCellFromPt(point);
    const bool wholeColumn = WholeColumnsSelected() && !WholeRowsSelected();
    CKorvexGridCtrl::OnLButtonDblClk(point);
    if (m_view != nullptr && cell.IsValid()) {
        m_view->OnCellDoubleClick(cell.row, cell.col, wholeColumn);
    }
}

void CWatchlistGrid::CollapseToFocus()
{
    const CCellID focus = GetFocusCell();
    if (focus.IsValid()) {
        SetSelectedRange(focus.row, focus.col, focus.row, focus.col);
    }
}

void CWatchlistGrid::OnKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (m_view == nullptr) {
        CKorvexGridCtrl::OnKeyDown(key, modifiers);
        return;
    }
    // Insert, Delete, copy and paste are tested before the kind of selection, so they reach the
    // view for all of them.
    if (key == Qt::Key_Insert) {
        m_view->OnInsert();
        return;
    }
    if (key == Qt::Key_Delete) {
        m_view->OnDelete();
        return;
    }
    if ((modifiers & Qt::ControlModifier) != 0 && (key == Qt::Key_C || key == Qt::Key_V)) {
        if (key == Qt::Key_C) {
            m_view->OnEditCopy();
        } else {
            m_view->OnEditPaste();
        }
        return;
    }
    const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    const bool rows = WholeRowsSelected();
    const bool columns = WholeColumnsSelected();
    const CCellID focus = GetFocusCell();
    const CCellRange range = GetSelectedRange();
    if (!rows && !columns) {
        const CCellID before = focus;
        // The cell must be prepared before the base handler sees F2, since an editor may open
        // there.
        if (key == Qt::Key_F2 && focus.IsValid()) {
            m_view->FormatCellForEdit(focus.row, focus.col);
        }
        CKorvexGridCtrl::OnKeyDown(key, modifiers);
        if (IsEditing() && before.IsValid()) {
            m_editing = true;
        }
        KeepOffHiddenRow();
        return;
    }
    // With everything selected nothing can move: an arrow only sets the focus cell again and other
    // keys are dropped.
    if (rows && columns) {
        if (arrow) {
            SetFocusCell(focus);
        }
        return;
    }
    if (columns) {
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            CollapseToFocus();
        } else if (key == Qt::Key_Left || key == Qt::Key_Right) {
            const int column = focus.IsValid() ? focus.col : range.minCol;
            // The result is the column's position after the move; the same number back means it
            // stayed, and no rebuild is needed.
            const int moved = m_view->Doc().MoveColumnByKey(key == Qt::Key_Left ? 0 : 1, column);
            if (moved != column) {
                m_view->RebuildGrid();
                SelectGridColumn(*this, moved);
                // Spans row 1 to the row above the hidden one, so WholeColumnsSelected holds again
                // and the next key press moves the column on.
                SetSelectedRange(1, moved, GetRowCount() - 2, moved);
            } else {
                SetFocusCell(focus);
            }
        }
        return;
    }
    // A whole row.
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        CollapseToFocus();
        return;
    }
    const int row = range.minRow;
    // With 12 rows, Up from row 1 and Down from row 10 leave the target unchanged, as 10 + 1 is
    // not below 11.
    int target = row;
    if (key == Qt::Key_Up && row > 1) {
        target = row - 1;
    } else if (key == Qt::Key_Down && row + 1 < GetRowCount() - 1) {
        target = row + 1; // never onto the hidden last row
    }
    if (target != row) {
        m_view->MoveRowOrColumn(row, target, false);
        SelectGridRow(*this, target);
    } else if (arrow) {
        SetFocusCell(focus);
    }
}

void CWatchlistGrid::OnChar(const QString& text)
{
    if (m_view == nullptr || text.isEmpty()) {
        CKorvexGridCtrl::OnChar(text);
        return;
    }
    if (IsEditing()) {
        GetEditWnd()->insert(text);
        return;
    }
    CCellID target = GetFocusCell();
    const CCellRange range = GetSelectedRange();
    watchlist::CWatchlistDoc& doc = m_view->Doc();
    // A whole row without a focus cell takes typing in its symbol column.
    if (!target.IsValid() && range.IsValid() && range.minRow == range.maxRow && WholeRowsSelected()) {
        target = CCellID(range.minRow, doc.GetSymbolColumn());
    }
    if (!target.IsValid() || target.row < 1 || target.col < 1) {
        return;
    }
    if (doc.GetRowKind(target.row) == watchlist::CWatchlistDoc::RowKind::kSymbol && doc.IsDataColumn(target.col)) {
        return; // live data cells take no typing
    }
    // A covered cell of an annotation row edits the row's text in column 1.
    if (const auto* span = dynamic_cast<const CGridCellSpan*>(GetCell(target.row, target.col));
        span != nullptr && span->IsCovered()) {
        target.col = span->masterCol;
    }
    // Comes after the switch to the master cell, so focus, formatting and editor all act on the
    // same cell.
    SetFocusCell(target);
    m_view->FormatCellForEdit(target.row, target.col);
    // toUcs4 joins a surrogate pair, so a character beyond 16 bits starts the edit whole.
    EditCell(target.row, target.col, text.toUcs4().value(0));
    m_editing = IsEditing();
}

void CWatchlistGrid::KeepOffHiddenRow()
{
    const CCellID focus = GetFocusCell();
    const int hidden = GetRowCount() - 1;
    // With two rows the hidden one is row 1 and only row 0 lies above it, so the focus is left
    // alone.
    if (focus.IsValid() && hidden > 1 && focus.row == hidden) {
        SetFocusCell(hidden - 1, focus.col);
        SetSelectedRange(hidden - 1, focus.col, hidden - 1, focus.col);
    }
}

void CWatchlistGrid::OnEndEditCell(int row, int col, const std::string& text)
{
    if (m_view == nullptr) {
        CKorvexGridCtrl::OnEndEditCell(row, col, text);
        return;
    }
    // Read before the view is called, which gets the old and the new text together.
    const std::string previous = GetItemText(row, col);
    m_view->OnEndEditCell(row, col, previous, text);
    m_editing = false;
    SetFocusCell(row, col);
}

} // namespace tw
