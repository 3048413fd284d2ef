// CKorvexGridCtrl: the grid every display program derives its grids from.
// It adds a print scale for WYSIWYG printing (the page set-up scales the
// page by 1 / PrintScale instead of the kit's fixed factor, with an
// "Arial" header font), a column auto-size that measures only the cells on
// screen, and spanning a row's text across columns (CGridCellSpan).
// UI thread only.
#pragma once

#include "platform/ui/grid/GridCtrl.h"

namespace tw {

class CKorvexGridCtrl : public CGridCtrl {
public:
    // Room added to the widest visible text of a column.
    static constexpr int kAutoSizeMargin = 5;

    CKorvexGridCtrl();
    ~CKorvexGridCtrl() override;

    double PrintScale = 1.0;

    // Each column of the visible range gets the width of its widest visible
    // text (its heading included) plus 5; the others keep theirs. With
    // frozenToo the fixed (frozen) columns are measured the same way, over
    // the same visible rows.
    void AutoSizeVisibleColumns(bool frozenToo = false);
    // Makes (row, 1) a span master over the next spanCount columns that
    // exist (covered cells read-only). False, with nothing changed, for a
    // bad row, fewer than 2 columns, or a cell to cover that is a span cell
    // already. The column argument is not used: the master is column 1.
    bool SpanCells(int row, int col, int spanCount);

    // A row inside the grid gets the default cell's height (shown) or 0
    // (hidden), with the scroll bars recomputed; hiding lets the user make
    // rows zero high, showing takes that back. Other rows are ignored.
    void ShowRow(int row);
    void HideRow(int row);
    // The last column whose heading (row 0) is exactly text; -1 when none.
    int FindColumnByHeader(const std::string& text) const;

protected:
    void OnBeginPrintingSetup(QPainter& dc, CPrintInfo& info) override;
};

} // namespace tw
