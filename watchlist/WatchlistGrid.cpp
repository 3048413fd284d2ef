/*
 * Adds the watchlist's selection rules and event forwarding to the framework grid. Double clicks
 * and finished edits go through the base class first and then to the owner view, if one is set.
 * Key presses also go to the base first, after which the focus is pulled off the hidden last row.
 */
#include "watchlist/WatchlistGrid.h"

#include "watchlist/WatchlistView.h"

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

bool CWatchlistGrid::WholeColumnsSelected() const
{
    const CCellRange range = GetSelectedRange();
    // The hidden last row is never selected: the last row a user reaches is the one above it.
    return range.IsValid() && range.minRow <= 1 && range.maxRow >= GetRowCount() - 2;
}

void CWatchlistGrid::OnLButtonDblClk(const QPoint& point)
{
    const CCellID cell = GetCellFromPt(point);
    // Cell and selection are read before the base handler runs, so the view is told what was
    // selected when the click arrived, even if the base changes it.
    const bool wholeColumn = WholeColumnsSelected() && !WholeRowsSelected();
    CKorvexGridCtrl::OnLButtonDblClk(point);
    if (m_view != nullptr && cell.IsValid()) {
        m_view->OnCellDoubleClick(cell.row, cell.col, wholeColumn);
    }
}

void CWatchlistGrid::OnKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    CKorvexGridCtrl::OnKeyDown(key, modifiers);
    KeepOffHiddenRow();
}

void CWatchlistGrid::KeepOffHiddenRow()
{
    const CCellID focus = GetFocusCell();
    const int hidden = GetRowCount() - 1;
    // With 5 rows the hidden one is row 4, and focus there moves to row 3. The test hidden > 1
    // keeps the focus from being moved up into row 0.
    if (focus.IsValid() && hidden > 1 && focus.row == hidden) {
        SetFocusCell(hidden - 1, focus.col);
        SetSelectedRange(hidden - 1, focus.col, hidden - 1, focus.col);
    }
}

void CWatchlistGrid::OnEndEditCell(int row, int col, const std::string& text)
{
    CKorvexGridCtrl::OnEndEditCell(row, col, text);
    if (m_view != nullptr) {
        m_view->OnCellEdited(row, col, text);
    }
}

} // namespace tw
