/*
 * Adjusts the base grid's rows, column widths, cells and print set-up through its own calls,
 * keeping little state here beyond PrintScale and the logical page. Row 0 serves as the heading
 * row for both the column search and the auto-size. A span is a master cell in column 1 plus
 * covered cells that point back to it, so the master has to exist before they are linked.
 */
#include "client_framework/ui/KorvexGridCtrl.h"

#include "platform/ui/grid/GridCellSpan.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace tw {

CKorvexGridCtrl::CKorvexGridCtrl() = default;
CKorvexGridCtrl::~CKorvexGridCtrl() = default;

void CKorvexGridCtrl::ShowRow(int row)
{
    if (row >= 0 && row < GetRowCount()) {
        SetRowResize(false);
        SetRowHeight(row, GetDefaultCell(false, false)->GetHeight());
        ResetScrollBars();
    }
}

void CKorvexGridCtrl::HideRow(int row)
{
    if (row >= 0 && row < GetRowCount()) {
        SetRowResize(true);
        SetRowHeight(row, 0);
        ResetScrollBars();
    }
}

int CKorvexGridCtrl::FindColumnByHeader(const std::string& text) const
{
    int found = -1;
    for (int col = 0; col < GetColumnCount(); ++col) {
        // The loop runs on after a match, which is why the last of several equal headings wins.
        if ((GetRowCount() > 0 ? GetItemText(0, col) : std::string()) == text) {
            found = col;
        }
    }
    return found;
}

void CKorvexGridCtrl::AutoSizeVisibleColumns(bool frozenToo)
{
    const CCellRange range = GetVisibleNonFixedCellRange();
    if (!range.IsValid()) {
        return;
    }
    std::vector<int> columns;
    // Stopping at range.minCol keeps a fixed column from being listed twice when the visible range
    // already starts inside the fixed ones.
    for (int c = 0; frozenToo && c < std::min(GetFixedColumnCount(), range.minCol); ++c) {
        columns.push_back(c);
    }
    for (int c = range.minCol; c <= range.maxCol; ++c) {
        columns.push_back(c);
    }
    for (int c : columns) {
        int width = 0;
        if (GetRowCount() > 0) {
            // A sorted column's heading has its arrow beside the text.
            const int text = GetTextExtent(0, c, GetItemText(0, c)).width();
            // HeadingWidth is used only with exactly one fixed row; otherwise the bare text width
            // counts. A widest text of 60 pixels gives a column of 65.
            width = std::max(0, GetFixedRowCount() == 1 ? HeadingWidth(c, text) : text);
        }
        for (int r = range.minRow; r <= range.maxRow; ++r) {
            width = std::max(width, GetTextExtent(r, c, GetItemText(r, c)).width());
        }
        if (c >= 0 && c < GetColumnCount()) {
            SetColumnWidth(c, width + kAutoSizeMargin);
            ResetScrollBars();
        }
    }
    Invalidate();
}

bool CKorvexGridCtrl::SpanCells(int row, int col, int spanCount)
{
    (void)col;
    if (row < 0 || row >= GetRowCount() || GetColumnCount() < 2) {
        return false;
    }
    // The covered columns start at 2, so the last is spanCount + 1, cut to the grid: a spanCount
    // of 3 in a 4-column grid gives min(4, 3) = 3 and covers columns 2 and 3.
    const int last = std::min(spanCount + 1, GetColumnCount() - 1);
    // All columns to cover are tested before any cell is changed, so a refusal here leaves the row
    // as it was.
    for (int c = 2; c <= last; ++c) {
        if (IsCellKind<CGridCellSpan>(row, c)) {
            return false;
        }
    }
    if (!IsCellKind<CGridCellSpan>(row, 1) && !SetCellType<CGridCellSpan>(row, 1)) {
        return false;
    }
    // Fetched only after column 1 has become a span cell, since the cast relies on that type and
    // the covered cells keep this pointer.
    auto* master = static_cast<CGridCellSpan*>(GetCell(row, 1));
    master->spanCount = spanCount;
    master->master = nullptr;
    for (int c = 2; c <= last; ++c) {
        SetCellType<CGridCellSpan>(row, c);
        auto* covered = static_cast<CGridCellSpan*>(GetCell(row, c));
        covered->master = master;
        covered->masterRow = row;
        covered->masterCol = 1;
        covered->SetState(covered->GetState() | GVIS_READONLY);
    }
    RedrawRow(row);
    return true;
}

void CKorvexGridCtrl::OnBeginPrintingSetup(QPainter& dc, CPrintInfo& info)
{
    const QPaintDevice* device = dc.device();
    if (device == nullptr || info.rectDraw.isEmpty()) {
        return;
    }
    QFont font("Arial");
    font.setPixelSize(10);
    font.setWeight(QFont::Normal);
    if (!GetPrintWYSIWYG()) {
        CGridCtrl::OnBeginPrintingSetup(dc, info);
        ComputePrintPages(info, font, device);
        return;
    }
    // The scale is a divisor below, so zero or a negative value is reset to 1.0, and the member
    // keeps that value.
    if (PrintScale <= 0) {
        PrintScale = 1.0;
    }
    const double screenX = logicalDpiX() > 0 ? logicalDpiX() : 96.0;
    const double screenY = logicalDpiY() > 0 ? logicalDpiY() : 96.0;
    const QSize paper = info.rectDraw.size();
    // Converts the paper from device pixels to screen pixels, then divides by the scale: 4800
    // pixels at 600 dpi on a 96 dpi screen give 768, or 1536 with a PrintScale of 0.5. Fractions
    // are cut off.
    m_print.logicalPage = QSize(static_cast<int>((1.0 / PrintScale) * paper.width() * screenX / device->logicalDpiX()),
                                static_cast<int>((1.0 / PrintScale) * paper.height() * screenY / device->logicalDpiY()));
    ComputePrintPages(info, font, device);
}

} // namespace tw
