// CGridCtrl's painting on screen: drawing the visible cells and grid
// lines, in bands, and repainting on resize and scroll.

#include "platform/ui/grid/GridCtrl.h"

#include "platform/ui/UiColor.h"
#include "platform/ui/grid/InPlaceEdit.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVarLengthArray>

#include <algorithm>
#include <utility>

namespace tw {

namespace {

// The height of the bands a repaint is drawn in (see paintEvent).
constexpr int kPaintBand = 40;

} // namespace

// ---- painting ----

bool CGridCtrl::DrawCellAt(QPainter& painter, int row, int col, const QRect& rect)
{
    // Drawing reads the cell only: a cell not made yet is drawn as its
    // area's blank cell, and painting makes none.
    if (auto* cell = const_cast<CGridCellBase*>(PeekCell(row, col))) {
        return cell->Draw(painter, row, col, rect, true);
    }
    return false;
}

// A cell drawn covers its whole rect (its background is filled or copied),
// so the grid's own colours are filled only where no cell draws: beside and
// below the last cells, the grid lines between cells, and a cell that drew
// nothing. Filled under every cell, they would double the pixels a repaint
// of changed cells writes.
void CGridCtrl::DrawGrid(QPainter& painter, const QRect& area)
{
    const int width = viewport()->width();
    const int height = viewport()->height();
    const int fixedHeight = GetFixedRowHeight();
    const int fixedWidth = GetFixedColumnWidth();

    // Rows on screen (the fixed ones, then from the scroll position on) and
    // columns on screen, each kept only where it meets the area: a band of a
    // tall grid draws its few rows without walking all the others' cells.
    // The rows' and columns' ends are summed over all of them.
    // Kept on the stack: a repaint of scattered cells calls this once per cell.
    QVarLengthArray<std::pair<int, int>, 16> rows; // row, top
    int y = 0;
    const auto addRow = [&](int r) {
        const int h = m_rowHeights[static_cast<size_t>(r)];
        if (y <= area.bottom() && y + h > area.top()) {
            rows.emplace_back(r, y);
        }
        y += h;
    };
    for (int r = 0; r < m_fixedRows; ++r) {
        addRow(r);
    }
    for (int r = m_fixedRows + verticalScrollBar()->value(); r < GetRowCount() && y < height; ++r) {
        addRow(r);
    }
    const int bottom = std::min(y, height);
    QVarLengthArray<std::pair<int, int>, 16> cols; // display position, left
    int x = 0;
    const auto addColumn = [&](int p, int w) {
        if (x <= area.right() && x + w > area.left()) {
            cols.emplace_back(p, x);
        }
        x += w;
    };
    for (int p = 0; p < m_fixedCols; ++p) {
        addColumn(p, m_colWidths[static_cast<size_t>(ColumnAt(p))]);
    }
    x = fixedWidth - horizontalScrollBar()->value();
    for (int p = m_fixedCols; p < GetColumnCount() && x < width; ++p) {
        const int w = m_colWidths[static_cast<size_t>(ColumnAt(p))];
        if (x + w > fixedWidth) {
            addColumn(p, w);
        } else {
            x += w;
        }
    }
    const int right = std::min(x, width);
    const QColor background = ToQColor(m_gridBk);
    const auto fill = [&](const QRect& rect, const QColor& colour) {
        const QRect part = rect.intersected(area);
        if (!part.isEmpty()) {
            painter.fillRect(part, colour);
        }
    };
    fill(QRect(right, area.top(), area.right() + 1 - right, area.height()), background);
    fill(QRect(area.left(), bottom, std::min(right, area.right() + 1) - area.left(), area.bottom() + 1 - bottom),
         background);
    // The lines show where cells leave a pixel uncovered.
    const QColor gap =
        m_gridLines != GVL_NONE || m_fixedRows > 0 || m_fixedCols > 0 ? ToQColor(m_gridLineColour) : background;

    auto drawPart = [&](bool fixedRowsPart, bool fixedColsPart) {
        const QRect partRect(fixedColsPart ? 0 : fixedWidth, fixedRowsPart ? 0 : fixedHeight,
                             fixedColsPart ? fixedWidth : width - fixedWidth,
                             fixedRowsPart ? fixedHeight : height - fixedHeight);
        const QRect clip = partRect.intersected(area);
        if (clip.isEmpty()) {
            return;
        }
        // The part's clip keeps scrolled cells out of the fixed rows and
        // columns. Where the part holds the whole area it would clip
        // nothing the painter's own clip lets through (each cell drawn lies
        // within its row, the band's rows end where the band does, and
        // across, the area is as wide as the painter's clip), so it is not
        // set.
        const bool clipped = clip != area;
        if (clipped) {
            painter.save();
            painter.setClipRect(clip);
        }
        const bool fixed = fixedRowsPart || fixedColsPart;
        const int r = fixed || (m_gridLines & GVL_VERT) != 0 ? 1 : 0;
        const int b = fixed || (m_gridLines & GVL_HORZ) != 0 ? 1 : 0;
        // The lines: a row's bottom pixel row across the part, a column's
        // right pixel column down it.
        const QRect cellsRect = clip.intersected(QRect(0, 0, right, bottom));
        for (const auto& [row, top] : rows) {
            const int h = m_rowHeights[static_cast<size_t>(row)];
            if ((row < m_fixedRows) == fixedRowsPart && h > 0 && b > 0) {
                fill(QRect(cellsRect.left(), top + h - b, cellsRect.width(), b).intersected(cellsRect), gap);
            }
        }
        for (const auto& [position, left] : cols) {
            const int w = m_colWidths[static_cast<size_t>(ColumnAt(position))];
            if ((position < m_fixedCols) == fixedColsPart && w > 0 && r > 0) {
                fill(QRect(left + w - r, cellsRect.top(), r, cellsRect.height()).intersected(cellsRect), gap);
            }
        }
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
                if (!full.intersects(area)) {
                    continue;
                }
                const QRect inside = full.adjusted(0, 0, -r, -b);
                if (!DrawCellAt(painter, row, col, inside)) {
                    fill(inside, gap);
                }
            }
        }
        if (clipped) {
            painter.restore();
        }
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
    const auto drawBands = [&](const QRect& area) {
        int top = area.top();
        int y = 0;
        const auto rowBottom = [&](int row) {
            y += m_rowHeights[static_cast<size_t>(row)];
            if (y > top && (y - top >= kPaintBand || y > area.bottom())) {
                DrawGrid(painter, QRect(area.left(), top, area.width(), std::min(y, area.bottom() + 1) - top));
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
    };
    // A repaint of scattered cells (changed cells repainted together) is
    // drawn one rectangle of its region at a time, clipped to it: only the
    // cells in the region are drawn, not every cell of its bounding rect,
    // and each drawing meets a rectangular clip, which the raster engine
    // fills and copies pictures through directly, where a clip of several
    // rectangles sends every line through its clipping spans. A cell across
    // two rectangles is drawn in each, its pixels the same either way. Each
    // rectangle's clip replaces the one before (the paint's own region still
    // clips, whatever the painter's clip), and nothing is drawn after the
    // last, so the clip is neither saved nor restored.
    const QRegion& region = event->region();
    if (region.rectCount() <= 1) {
        drawBands(event->rect());
        return;
    }
    for (const QRect& rect : region) {
        painter.setClipRect(rect, Qt::ReplaceClip);
        drawBands(rect);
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
