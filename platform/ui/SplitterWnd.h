// CSplitterWnd: a static splitter, a fixed grid of one row and several
// columns or several rows and one column, whose panes the user resizes by
// dragging the bars between them. Each column (or row) has an ideal size,
// which the layout gives it when there is room, and a minimum; a pane is a
// widget placed into its cell. Another splitter may sit in a cell.
//
// The splitter owns the panes placed into it (Qt parentage). UI thread only.
#pragma once

#include <QSplitter>

#include <vector>

namespace tw {

class CSplitterWnd : public QSplitter {
public:
    explicit CSplitterWnd(QWidget* parent = nullptr);
    ~CSplitterWnd() override;

    // One of rows and cols must be 1; false otherwise (nothing is made).
    bool CreateStatic(int rows, int cols);
    int GetRowCount() const { return m_rows; }
    int GetColumnCount() const { return m_cols; }

    // Places the pane into the cell (replacing an earlier one there).
    bool SetPane(int row, int col, QWidget* pane);
    QWidget* GetPane(int row, int col) const;

    // Ideal and minimum size of a column (width) or row (height) in
    // pixels; applied by RecalcLayout.
    void SetColumnInfo(int col, int ideal, int minimum);
    void SetRowInfo(int row, int ideal, int minimum);
    // The current size (what the user dragged it to) and the minimum.
    void GetColumnInfo(int col, int& current, int& minimum) const;
    void GetRowInfo(int row, int& current, int& minimum) const;
    // Gives every cell its ideal size, the last one the rest.
    void RecalcLayout();

private:
    int Cell(int row, int col) const;

    int m_rows = 0;
    int m_cols = 0;
    std::vector<int> m_ideal;
    std::vector<int> m_minimum;
};

} // namespace tw
