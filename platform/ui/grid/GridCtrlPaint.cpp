// CGridCtrl's painting on screen: drawing the visible cells and grid
// lines, in bands, and repainting on resize and scroll.

#include "platform/ui/grid/GridCtrl.h"

#include "platform/ui/UiColor.h"
#include "platform/ui/grid/InPlaceEdit.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace tw {

namespace {

// The height of the bands a repaint is drawn in (see paintEvent).
constexpr int kPaintBand = 40;

} // namespace

// ---- painting ----

void CGridCtrl::DrawCellAt(QPainter& painter, int row, int col, const QRect& rect)
{
    // Drawing reads the cell only: a cell not made yet is drawn as its
    // area's blank cell, and painting makes none.
    if (auto* cell = const_cast<CGridCellBase*>(PeekCell(row, col))) {
        cell->Draw(painter, row, col, rect, true);
    }
}

void CGridCtrl::DrawGrid(QPainter& painter, const QRect& area, const QRegion* painted)
{
    painter.fillRect(area, ToQColor(m_gridBk));
    const int width = viewport()->width();
    const int height = viewport()->height();
    const int fixedHeight = GetFixedRowHeight();
    const int fixedWidth = GetFixedColumnWidth();

    // Rows on screen: the fixed ones, then from the scroll position on.
    std::vector<std::pair<int, int>> rows; // row, top
    int y = 0;
    for (int r = 0; r < m_fixedRows; ++r) {
        rows.emplace_back(r, y);
        y += m_rowHeights[static_cast<size_t>(r)];
    }
    for (int r = m_fixedRows + verticalScrollBar()->value(); r < GetRowCount() && y < height; ++r) {
        rows.emplace_back(r, y);
        y += m_rowHeights[static_cast<size_t>(r)];
    }
    const int bottom = std::min(y, height);
    std::vector<std::pair<int, int>> cols; // display position, left
    int x = 0;
    for (int p = 0; p < m_fixedCols; ++p) {
        cols.emplace_back(p, x);
        x += m_colWidths[static_cast<size_t>(ColumnAt(p))];
    }
    x = fixedWidth - horizontalScrollBar()->value();
    for (int p = m_fixedCols; p < GetColumnCount() && x < width; ++p) {
        const int w = m_colWidths[static_cast<size_t>(ColumnAt(p))];
        if (x + w > fixedWidth) {
            cols.emplace_back(p, x);
        }
        x += w;
    }
    const int right = std::min(x, width);
    // The lines show where cells leave a pixel uncovered.
    if (m_gridLines != GVL_NONE || m_fixedRows > 0 || m_fixedCols > 0) {
        painter.fillRect(QRect(0, 0, right, bottom).intersected(area), ToQColor(m_gridLineColour));
    }

    auto drawPart = [&](bool fixedRowsPart, bool fixedColsPart) {
        painter.save();
        painter.setClipRect(QRect(fixedColsPart ? 0 : fixedWidth, fixedRowsPart ? 0 : fixedHeight,
                                  fixedColsPart ? fixedWidth : width - fixedWidth,
                                  fixedRowsPart ? fixedHeight : height - fixedHeight)
                                .intersected(area));
        for (const auto& [row, top] : rows) {
            if ((row < m_fixedRows) != fixedRowsPart) {
                continue;
            }
            const int h = m_rowHeights[static_cast<size_t>(row)];
            if (h <= 0) {
                continue;
            }
            for (const auto& [position, left] : cols) {
                if ((position < m_fixedCols) != fixedColsPart) {
                    continue;
                }
                const int col = ColumnAt(position);
                const int w = m_colWidths[static_cast<size_t>(col)];
                if (w <= 0) {
                    continue;
                }
                const QRect full(left, top, w, h);
                // Outside the region painted a cell's pixels are clipped
                // away: it is not drawn at all.
                if (!full.intersects(area) || (painted != nullptr && !painted->intersects(full))) {
                    continue;
                }
                const bool fixed = fixedRowsPart || fixedColsPart;
                const int r = fixed || (m_gridLines & GVL_VERT) != 0 ? 1 : 0;
                const int b = fixed || (m_gridLines & GVL_HORZ) != 0 ? 1 : 0;
                DrawCellAt(painter, row, col, full.adjusted(0, 0, -r, -b));
            }
        }
        painter.restore();
    };
    drawPart(false, false);
    drawPart(true, false);
    drawPart(false, true);
    drawPart(true, true);
}

void CGridCtrl::paintEvent(QPaintEvent* event)
{
    if (!m_redraw) {
        return;
    }
    if (m_virtual && m_notify) {
        GV_CACHEHINT hint;
        hint.hwndFrom = this;
        hint.idFrom = m_id;
        hint.code = GVN_ODCACHEHINT;
        hint.range = GetVisibleNonFixedCellRange();
        m_notify(hint);
    }
    // Qt's raster engine hands a fill or a line of more than some 96 pixel
    // rows to its thread pool and waits for it; drawn in bands of whole
    // rows lower than that, a repaint stays on this thread.
    QPainter painter(viewport());
    const QRect area = event->rect();
    // A repaint of scattered cells (changed cells repainted together) draws
    // only the cells in its region, not every cell of the bounding rect.
    const QRegion& region = event->region();
    const QRegion* painted = region.rectCount() > 1 ? &region : nullptr;
    int top = area.top();
    int y = 0;
    const auto rowBottom = [&](int row) {
        y += m_rowHeights[static_cast<size_t>(row)];
        if (y > top && (y - top >= kPaintBand || y > area.bottom())) {
            const QRect band(area.left(), top, area.width(), std::min(y, area.bottom() + 1) - top);
            if (painted == nullptr || painted->intersects(band)) {
                DrawGrid(painter, band, painted);
            }
            top = y;
        }
        return top <= area.bottom();
    };
    bool more = true;
    for (int r = 0; r < m_fixedRows && more; ++r) {
        more = rowBottom(r);
    }
    for (int r = m_fixedRows + verticalScrollBar()->value(); r < GetRowCount() && more; ++r) {
        more = rowBottom(r);
    }
    // Below the last row.
    for (; top <= area.bottom(); top += kPaintBand) {
        DrawGrid(painter, QRect(area.left(), top, area.width(), std::min(kPaintBand, area.bottom() + 1 - top)));
    }
}

void CGridCtrl::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRanges();
}

void CGridCtrl::scrollContentsBy(int, int)
{
    if (m_edit != nullptr) {
        m_edit->EndEdit(false);
    }
    Invalidate();
}

} // namespace tw
