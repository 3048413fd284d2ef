/*
 * Lays out a fixed row or column of panes on a QSplitter. CreateStatic must succeed first: it
 * fills each cell with an empty widget and sizes the ideal and minimum lists. SetPane then swaps
 * real panes in, the row and column setters only store numbers, and RecalcLayout applies them. A
 * cell number indexes both the splitter's children and the two lists, so widgets must enter only
 * through CreateStatic and SetPane.
 */
#include "platform/ui/SplitterWnd.h"

#include <algorithm>

namespace tw {

CSplitterWnd::CSplitterWnd(QWidget* parent) : QSplitter(parent)
{
    setChildrenCollapsible(false);
}

CSplitterWnd::~CSplitterWnd() = default;

bool CSplitterWnd::CreateStatic(int rows, int cols)
{
    // One dimension must be 1, and a non-zero m_rows means the cells already exist, so a second
    // call is refused.
    if (rows < 1 || cols < 1 || (rows != 1 && cols != 1) || m_rows != 0) {
        return false;
    }
    m_rows = rows;
    m_cols = cols;
    setOrientation(rows == 1 ? Qt::Horizontal : Qt::Vertical);
    const int cells = rows * cols;
    m_ideal.assign(static_cast<size_t>(cells), 0);
    m_minimum.assign(static_cast<size_t>(cells), 0);
    for (int i = 0; i < cells; ++i) {
        addWidget(new QWidget(this)); // an empty cell until a pane comes
    }
    return true;
}

int CSplitterWnd::Cell(int row, int col) const
{
    if (row < 0 || col < 0 || row >= m_rows || col >= m_cols) {
        return -1;
    }
    return m_rows == 1 ? col : row;
}

bool CSplitterWnd::SetPane(int row, int col, QWidget* pane)
{
    const int cell = Cell(row, col);
    if (cell < 0 || pane == nullptr) {
        return false;
    }
    QWidget* old = replaceWidget(cell, pane);
    if (old != nullptr && old != pane) {
        // Pointers to the old pane, such as one from GetPane, dangle after this.
        delete old; // the splitter gave it up
    }
    return true;
}

QWidget* CSplitterWnd::GetPane(int row, int col) const
{
    const int cell = Cell(row, col);
    return cell < 0 ? nullptr : widget(cell);
}

void CSplitterWnd::SetColumnInfo(int col, int ideal, int minimum)
{
    const int cell = Cell(0, col);
    if (cell >= 0 && m_rows == 1) {
        m_ideal[static_cast<size_t>(cell)] = std::max(ideal, 0);
        m_minimum[static_cast<size_t>(cell)] = std::max(minimum, 0);
    }
}

void CSplitterWnd::SetRowInfo(int row, int ideal, int minimum)
{
    const int cell = Cell(row, 0);
    if (cell >= 0 && m_cols == 1) {
        m_ideal[static_cast<size_t>(cell)] = std::max(ideal, 0);
        m_minimum[static_cast<size_t>(cell)] = std::max(minimum, 0);
    }
}

void CSplitterWnd::GetColumnInfo(int col, int& current, int& minimum) const
{
    const int cell = Cell(0, col);
    current = 0;
    minimum = 0;
    if (cell >= 0) {
        // The size the splitter gives the cell now, not the stored ideal.
        current = sizes().value(cell);
        minimum = m_minimum[static_cast<size_t>(cell)];
    }
}

void CSplitterWnd::GetRowInfo(int row, int& current, int& minimum) const
{
    const int cell = Cell(row, 0);
    current = 0;
    minimum = 0;
    if (cell >= 0) {
        current = sizes().value(cell);
        minimum = m_minimum[static_cast<size_t>(cell)];
    }
}

void CSplitterWnd::RecalcLayout()
{
    const int cells = count();
    if (cells == 0) {
        return;
    }
    const int total = orientation() == Qt::Horizontal ? width() : height();
    QList<int> list;
    int used = 0;
    // Extra room on a resize goes to the last cell; the others keep theirs.
    for (int i = 0; i < cells; ++i) {
        setStretchFactor(i, i + 1 == cells ? 1 : 0);
    }
    for (int i = 0; i + 1 < cells; ++i) {
        const int size = std::max(m_ideal[static_cast<size_t>(i)], m_minimum[static_cast<size_t>(i)]);
        list << size;
        used += size;
        if (QWidget* pane = widget(i)) {
            if (orientation() == Qt::Horizontal) {
                // Set on the pane itself, so dragging a handle stops there too; a pane swapped in
                // later gets it only from another RecalcLayout.
                pane->setMinimumWidth(m_minimum[static_cast<size_t>(i)]);
            } else {
                pane->setMinimumHeight(m_minimum[static_cast<size_t>(i)]);
            }
        }
    }
    // With width 500, handles of 5, ideals 100 and 150 and minimums 120 and 50, the first two of
    // three cells get 120 and 150, and the last 500 - 270 - 10 = 220.
    list << std::max(total - used - handleWidth() * (cells - 1), 1);
    setSizes(list);
}

} // namespace tw
