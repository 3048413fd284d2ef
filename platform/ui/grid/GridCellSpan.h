// CGridCellSpan: a cell whose text runs across the following columns of
// its row. The master cell has a span count (the number of columns after
// it that it covers); each covered cell points at its master (cell, row,
// column), is drawn by the master and prints nothing. A new cell is an
// ordinary one: span count 0, no master, row and column 0.
//
// The master must outlive the cells that point at it (the grid keeps both
// in its row). UI thread only.
#pragma once

#include "platform/ui/grid/GridCell.h"

namespace tw {

class CGridCellSpan : public CGridCell {
public:
    CGridCellSpan();
    ~CGridCellSpan() override;

    int spanCount = 0;
    CGridCellSpan* master = nullptr;
    int masterRow = 0;
    int masterCol = 0;

    bool IsMaster() const { return master == nullptr && spanCount > 0; }
    bool IsCovered() const { return master != nullptr; }

    bool Draw(QPainter& dc, int row, int col, QRect rect, bool eraseBackground = true) override;
    bool PrintCell(QPainter& dc, int row, int col, QRect rect) override;
    // Ending an edit ends the span too: the cell is an ordinary one again.
    void OnEndEdit() override;

private:
    // The right edge (inclusive) of the last existing column the master
    // at (row, col) covers, from its own rectangle.
    int SpanRight(int row, int col, const QRect& rect) const;
};

} // namespace tw
