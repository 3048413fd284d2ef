// CGridCtrl's keyboard and mouse: key navigation and the copy of the
// selection to the clipboard, clicks, drag-selecting, and dragging a
// column divider to resize the column.

#include "platform/ui/grid/GridCtrl.h"

#include "platform/ui/Clipboard.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace tw {

namespace {

// How near a column's right edge the mouse resizes it (pixels).
constexpr int kResizeCapture = 3;

} // namespace

// ---- input ----

int CGridCtrl::GetResizeCaptureRange() const { return kResizeCapture; }

// A hook that returns true swallows the event: each Qt handler here then returns before it touches
// the grid's state. With no hook set, every event goes through.
bool CGridCtrl::FilterInput(QEvent& event)
{
    return m_inputHook && m_inputHook(event);
}

void CGridCtrl::keyPressEvent(QKeyEvent* event)
{
    if (FilterInput(*event)) {
        return;
    }
    // The key command runs before the typed character, so one press can reach both OnKeyDown and
    // OnChar.
    OnKeyDown(event->key(), event->modifiers());
    const QString text = event->text();
    // Keys such as Escape give a control character, which isPrint refuses. Ctrl is left out so
    // that Ctrl+C copies without also starting an edit.
    if (!text.isEmpty() && text.at(0).isPrint() && (event->modifiers() & Qt::ControlModifier) == 0) {
        OnChar(text);
    }
}

void CGridCtrl::OnKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    const bool shift = (modifiers & Qt::ShiftModifier) != 0;
    const bool control = (modifiers & Qt::ControlModifier) != 0;
    CCellID focus = m_focus;
    // Without a focus, keys count from the first scrolled cell: with one fixed row and no fixed
    // column, Down asks for row 2, column 0.
    if (!focus.IsValid()) {
        focus = CCellID(m_fixedRows, m_fixedCols);
    }
    // The vertical bar counts rows, not pixels, and UpdateScrollRanges sets its page step to the
    // rows that fit, so this is a number of rows.
    const int page = std::max(1, verticalScrollBar()->pageStep());
    switch (key) {
    case Qt::Key_F2:
        EditCell(m_focus.row, m_focus.col);
        break;
    case Qt::Key_Up:
        // Targets are not checked against the grid here: Page Up from row 3 with a page of 10 asks
        // MoveFocus for row -7.
        MoveFocus(focus.row - 1, focus.col, shift);
        break;
    case Qt::Key_Down:
        MoveFocus(focus.row + 1, focus.col, shift);
        break;
    case Qt::Key_Left:
        MoveFocus(focus.row, focus.col - 1, shift);
        break;
    case Qt::Key_Right:
        MoveFocus(focus.row, focus.col + 1, shift);
        break;
    case Qt::Key_PageUp:
        MoveFocus(focus.row - page, focus.col, shift);
        break;
    case Qt::Key_PageDown:
        MoveFocus(focus.row + page, focus.col, shift);
        break;
    case Qt::Key_Home:
        // Ctrl changes the axis: Home goes to the first scrolled column of the same row, Ctrl+Home
        // to the first scrolled row of the same column. End mirrors this.
        MoveFocus(control ? m_fixedRows : focus.row, control ? focus.col : m_fixedCols, shift);
        break;
    case Qt::Key_End:
        MoveFocus(control ? GetRowCount() - 1 : focus.row, control ? focus.col : GetColumnCount() - 1, shift);
        break;
    case Qt::Key_C:
        if (control) {
            SetClipboardText(SelectionText());
        }
        break;
    case Qt::Key_A:
        // A grid of fixed cells alone would give a range turned round: with one row, and that one
        // fixed, it would run from row 1 to row 0.
        if (control && GetRowCount() > m_fixedRows && GetColumnCount() > m_fixedCols) {
            SetSelectedRange(m_fixedRows, m_fixedCols, GetRowCount() - 1, GetColumnCount() - 1);
        }
        break;
    default:
        break;
    }
}

void CGridCtrl::OnChar(const QString& text)
{
    // toUcs4 joins a surrogate pair, so the edit starts with a whole code point, not half of one.
    if (m_focus.IsValid() && IsCellEditable(m_focus.row, m_focus.col) && !text.isEmpty()) {
        EditCell(m_focus.row, m_focus.col, text.toUcs4().value(0));
    }
}

// Returns the column's index, not its display position, or -1 where no divider is near.
int CGridCtrl::ColumnDividerAt(const QPoint& point) const
{
    // Dividers can be caught only within the fixed rows; a grid without any has a height of 0 here
    // and offers none.
    if (point.y() >= GetFixedRowHeight()) {
        return -1;
    }
    for (int p = 0; p < GetColumnCount(); ++p) {
        const int col = ColumnAt(p);
        const int edge = ColumnLeft(p) + m_colWidths[static_cast<size_t>(col)];
        if (p >= m_fixedCols && edge <= GetFixedColumnWidth()) {
            continue; // scrolled under the fixed columns
        }
        // An edge at x 100 is caught from 97 to 103. Where two edges are that close, the one
        // further left in display order wins.
        if (std::abs(point.x() - edge) <= kResizeCapture) {
            return col;
        }
    }
    return -1;
}

void CGridCtrl::mousePressEvent(QMouseEvent* event)
{
    if (FilterInput(*event)) {
        return;
    }
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        OnLButtonDown(point, event->modifiers());
    } else if (event->button() == Qt::RightButton) {
        OnRButtonDown(point);
    }
}

void CGridCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (FilterInput(*event)) {
        return;
    }
    if (event->button() == Qt::LeftButton) {
        OnLButtonUp(event->position().toPoint());
    }
}

void CGridCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (FilterInput(*event)) {
        return;
    }
    if (event->button() == Qt::LeftButton) {
        OnLButtonDblClk(event->position().toPoint());
    }
}

void CGridCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (FilterInput(*event)) {
        return;
    }
    OnMouseMove(event->position().toPoint(), event->buttons());
}

void CGridCtrl::OnLButtonDown(const QPoint& point, Qt::KeyboardModifiers modifiers)
{
    setFocus();
    // An open edit ends before the press can move the focus, resize or sort.
    EndEditing();
    // OnLButtonUp compares with this copy, so a drag that goes out and comes back to the same
    // selection sends no GVN_SELCHANGED there.
    m_selectionAtPress = m_selection;
    // Dividers are tried before cells because their capture range lies over the headings, where
    // the press would otherwise sort or select.
    const int divider = ColumnDividerAt(point);
    if (divider >= 0) {
        m_mouseMode = MOUSE_SIZING_COL;
        m_sizingCol = divider;
        m_sizingStartX = point.x();
        m_sizingStartWidth = m_colWidths[static_cast<size_t>(divider)];
        return;
    }
    const CCellID cell = GetCellFromPt(point);
    if (!cell.IsValid()) {
        m_mouseMode = MOUSE_NOTHING;
        return;
    }
    const bool fixedRow = cell.row < m_fixedRows;
    const bool fixedCol = cell.col < m_fixedCols;
    if (fixedRow && fixedCol) {
        m_mouseMode = MOUSE_SELECT_ALL;
        if (GetRowCount() > m_fixedRows && GetColumnCount() > m_fixedCols) {
            SetSelectedRange(m_fixedRows, m_fixedCols, GetRowCount() - 1, GetColumnCount() - 1);
        }
    } else if (fixedRow) {
        // A click on the sorted column turns its direction round; any other column starts
        // ascending. The mode is cleared, so moving the mouse afterwards drags nothing.
        if (m_headerSort) {
            m_mouseMode = MOUSE_NOTHING;
            SortItems(cell.col, cell.col == m_sortColumn ? !m_sortAscending : true);
        } else if (GetRowCount() > m_fixedRows) {
            m_mouseMode = MOUSE_SELECT_COL;
            m_selectionAnchor = CCellID(m_fixedRows, cell.col);
            SetFocusCell(m_fixedRows, cell.col);
            SetSelectedRange(m_fixedRows, cell.col, GetRowCount() - 1, cell.col);
        }
    } else if (fixedCol) {
        if (GetColumnCount() > m_fixedCols) {
            m_mouseMode = MOUSE_SELECT_ROW;
            m_selectionAnchor = CCellID(cell.row, m_fixedCols);
            SetFocusCell(cell.row, m_fixedCols);
            SetSelectedRange(cell.row, m_fixedCols, cell.row, GetColumnCount() - 1);
        }
    } else {
        m_mouseMode = MOUSE_SELECT_CELLS;
        SelectForMouse(cell, modifiers);
    }
}

void CGridCtrl::OnMouseMove(const QPoint& point, Qt::MouseButtons buttons)
{
    if (m_mouseMode == MOUSE_SIZING_COL) {
        // The width is reckoned from the press, not from the last move, so clamping at 0 loses
        // nothing. Pressed at x 200 on a width of 80, x 230 gives 110, x 90 gives 0, and back at
        // 200 it is 80 again.
        m_colWidths[static_cast<size_t>(m_sizingCol)] = std::max(0, m_sizingStartWidth + point.x() - m_sizingStartX);
        UpdateScrollRanges();
        Invalidate();
        return;
    }
    if ((buttons & Qt::LeftButton) != 0 && m_mouseMode == MOUSE_SELECT_CELLS) {
        const CCellID cell = GetCellFromPt(point, false);
        // The focus is the moving end of the drag, so moves inside its cell do nothing. Fixed
        // cells come back invalid here, and the drag does not extend into them.
        if (cell.IsValid() && cell != m_focus) {
            MoveFocus(cell.row, cell.col, true);
        }
        return;
    }
    // Qt sends moves without a button only while mouse tracking is on. With the left button held
    // in another mode, neither the mode nor the cursor changes.
    if ((buttons & Qt::LeftButton) == 0) {
        const bool over = ColumnDividerAt(point) >= 0;
        m_mouseMode = over ? MOUSE_OVER_COL_DIVIDE : MOUSE_NOTHING;
        viewport()->setCursor(over ? Qt::SplitHCursor : Qt::ArrowCursor);
    }
}

void CGridCtrl::OnLButtonUp(const QPoint& point)
{
    (void)point;
    // The mode is cleared before the parent is told, so a handler that looks at the grid finds no
    // drag in progress.
    const int mode = m_mouseMode;
    m_mouseMode = MOUSE_NOTHING;
    if (mode == MOUSE_SIZING_COL) {
        UpdateScrollRanges();
        SendMessageToParent(-1, m_sizingCol, GVN_COLUMNWIDTHSCHANGED);
        m_sizingCol = -1;
        return;
    }
    if (m_selection != m_selectionAtPress) {
        SendMessageToParent(m_focus.row, m_focus.col, GVN_SELCHANGED);
    }
}

void CGridCtrl::OnLButtonDblClk(const QPoint& point)
{
    // Qt sends the second press here instead of to mousePressEvent, so OnLButtonDown has not run
    // for it and the release that follows has no sizing to finish.
    const int divider = ColumnDividerAt(point);
    if (divider >= 0) {
        m_mouseMode = MOUSE_OVER_COL_DIVIDE;
        AutoSizeColumn(divider);
        SendMessageToParent(-1, divider, GVN_COLUMNWIDTHSCHANGED);
        return;
    }
    const CCellID cell = GetCellFromPt(point);
    // Sent even when the point hits no cell; the row and column are then those of a default
    // CCellID.
    SendMessageToParent(cell.row, cell.col, NM_DBLCLK);
}

void CGridCtrl::OnRButtonDown(const QPoint& point)
{
    const CCellID cell = GetCellFromPt(point, false);
    // A right click inside the selection keeps it, so a command can act on all of it; elsewhere
    // the focus moves to the clicked cell.
    if (cell.IsValid() && !IsCellSelected(cell.row, cell.col)) {
        MoveFocus(cell.row, cell.col, false);
    }
}

} // namespace tw
