// CGridCtrl's painting on screen: drawing the visible cells and grid
// lines, in bands, and repainting on resize and scroll.

#include "platform/ui/grid/GridCtrl.h"

#include "platform/ui/UiColor.h"
#include "platform/ui/grid/CellPictures.h"
#include "platform/ui/grid/InPlaceEdit.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <typeinfo>
#include <utility>

namespace tw {

namespace {

// The height of the bands a repaint is drawn in (see paintEvent).
constexpr int kPaintBand = 40;

// QRect::contains for two rects of some size, without a call (each cell
// drawn asks it); any other is asked of QRect.
inline bool Contains(const QRect& outer, const QRect& inner)
{
    if (outer.isEmpty() || inner.isEmpty()) {
        return outer.contains(inner);
    }
    return outer.left() <= inner.left() && outer.top() <= inner.top() && outer.right() >= inner.right() &&
           outer.bottom() >= inner.bottom();
}

} // namespace

// ---- painting ----

bool CGridCtrl::DrawCellAt(QPainter& painter, int row, int col, const QRect& rect)
{
    // Drawing reads the cell only: a cell not made yet is drawn as its
    // area's blank cell, and painting makes none.
    auto* cell = const_cast<CGridCellBase*>(PeekCell(row, col));
    if (cell == nullptr) {
        return false;
    }
    // A plain cell (drawn as the kit draws it, no derived drawing) inside
    // the rectangle being painted is drawn unclipped where it draws inside
    // itself; any other sets the clip that rectangle is owed, which then
    // holds for the rest of it.
    if (m_clipOwed) {
        if (typeid(*cell) == typeid(CGridCell) && Contains(m_owedClip, rect) && cell->DrawWithin(painter, row, col, rect)) {
            return true;
        }
        painter.setClipRect(m_owedClip, Qt::ReplaceClip);
        m_clipOwed = false;
        m_clipSet = true;
    }
    // A cell of another kind may draw beyond its rectangle (a spanned one
    // across the cells it covers), over cells drawn straight before it.
    if (typeid(*cell) != typeid(CGridCell)) {
        CCellPictures::Instance().ForgetDrawn();
    }
    return cell->Draw(painter, row, col, rect, true);
}

void CGridCtrl::LayOutPaint(sPaintLayout& layout) const
{
    const int width = viewport()->width();
    const int height = viewport()->height();
    layout.rows.clear();
    layout.cols.clear();
    int y = 0;
    const auto addRow = [&](int r) {
        const int h = m_rowHeights[static_cast<size_t>(r)];
        layout.rows.push_back({r, y, h});
        y += h;
    };
    for (int r = 0; r < m_fixedRows; ++r) {
        addRow(r);
    }
    for (int r = m_fixedRows + verticalScrollBar()->value(); r < GetRowCount() && y < height; ++r) {
        addRow(r);
    }
    layout.bottom = std::min(y, height);
    int x = 0;
    for (int p = 0; p < m_fixedCols; ++p) {
        const int col = ColumnAt(p);
        const int w = m_colWidths[static_cast<size_t>(col)];
        layout.cols.push_back({p, col, x, w});
        x += w;
    }
    const int fixedWidth = GetFixedColumnWidth();
    x = fixedWidth - horizontalScrollBar()->value();
    for (int p = m_fixedCols; p < GetColumnCount() && x < width; ++p) {
        const int col = ColumnAt(p);
        const int w = m_colWidths[static_cast<size_t>(col)];
        if (x + w > fixedWidth) {
            layout.cols.push_back({p, col, x, w});
        }
        x += w;
    }
    layout.right = std::min(x, width);
}

// A cell drawn covers its whole rect (its background is filled or copied),
// so the grid's own colours are filled only where no cell draws: beside and
// below the last cells, the grid lines between cells, and a cell that drew
// nothing. Filled under every cell, they would double the pixels a repaint
// of changed cells writes.
void CGridCtrl::DrawGrid(QPainter& painter, const QRect& area, const sPaintLayout& layout)
{
    const int width = viewport()->width();
    const int height = viewport()->height();
    const int fixedHeight = GetFixedRowHeight();
    const int fixedWidth = GetFixedColumnWidth();

    // The rows on screen that meet the area, found in the paint's list by
    // their tops (which increase): a band of a tall grid draws its few rows
    // without walking the others. The columns are few; each is tried.
    const auto meetsCols = [&](const sPaintColumn& col) {
        return col.left <= area.right() && col.left + col.width > area.left();
    };
    auto firstRow = std::partition_point(layout.rows.begin(), layout.rows.end(),
                                         [&](const sPaintRow& row) { return row.top + row.height <= area.top(); });
    const auto endRow = std::partition_point(firstRow, layout.rows.end(),
                                             [&](const sPaintRow& row) { return row.top <= area.bottom(); });
    const int bottom = layout.bottom;
    const int right = layout.right;
    const QColor background = ToQColor(m_gridBk);
    const auto fill = [&](const QRect& rect, const QColor& colour) {
        const QRect part = rect.intersected(area);
        if (!part.isEmpty()) {
            painter.fillRect(part, colour);
        }
    };
    // Beside and below the last cells (nothing to fill where the area ends
    // before them, as a repaint of cells does; the tests are needed, as a
    // rectangle of negative size would meet the area turned round).
    if (right <= area.right()) {
        fill(QRect(right, area.top(), area.right() + 1 - right, area.height()), background);
    }
    if (bottom <= area.bottom()) {
        fill(QRect(area.left(), bottom, std::min(right, area.right() + 1) - area.left(), area.bottom() + 1 - bottom),
             background);
    }
    // The lines show where cells leave a pixel uncovered.
    const QColor gap =
        m_gridLines != GVL_NONE || m_fixedRows > 0 || m_fixedCols > 0 ? ToQColor(m_gridLineColour) : background;

    auto drawPart = [&](bool fixedRowsPart, bool fixedColsPart) {
        // Without fixed rows or columns their parts are empty.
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
        // Inside the part's clip no rectangle's clip is owed (the part's
        // lies within it).
        const bool clipped = clip != area;
        const bool owed = m_clipOwed;
        if (clipped) {
            m_clipOwed = false;
            painter.save();
            painter.setClipRect(clip);
        }
        const bool fixed = fixedRowsPart || fixedColsPart;
        const int r = fixed || (m_gridLines & GVL_VERT) != 0 ? 1 : 0;
        const int b = fixed || (m_gridLines & GVL_HORZ) != 0 ? 1 : 0;
        // The lines: a row's bottom pixel row across the part, a column's
        // right pixel column down it.
        const QRect cellsRect = clip.intersected(QRect(0, 0, right, bottom));
        // A line outside the cells' part of the area (the area a cell's
        // inside, as a repaint of cells has it) has nothing to fill.
        const auto lineMeets = [](int at, int first, int last) { return at >= first && at <= last; };
        for (auto row = firstRow; row != endRow; ++row) {
            if ((row->row < m_fixedRows) == fixedRowsPart && row->height > 0 && b > 0 &&
                lineMeets(row->top + row->height - b, cellsRect.top() - b + 1, cellsRect.bottom())) {
                fill(QRect(cellsRect.left(), row->top + row->height - b, cellsRect.width(), b).intersected(cellsRect),
                     gap);
            }
        }
        for (const sPaintColumn& col : layout.cols) {
            if ((col.position < m_fixedCols) == fixedColsPart && col.width > 0 && r > 0 &&
                lineMeets(col.left + col.width - r, cellsRect.left() - r + 1, cellsRect.right())) {
                fill(QRect(col.left + col.width - r, cellsRect.top(), r, cellsRect.height()).intersected(cellsRect),
                     gap);
            }
        }
        for (auto row = firstRow; row != endRow; ++row) {
            if ((row->row < m_fixedRows) != fixedRowsPart || row->height <= 0) {
                continue;
            }
            for (const sPaintColumn& col : layout.cols) {
                if ((col.position < m_fixedCols) != fixedColsPart || col.width <= 0 || !meetsCols(col)) {
                    continue;
                }
                const QRect inside = QRect(col.left, row->top, col.width, row->height).adjusted(0, 0, -r, -b);
                if (!DrawCellAt(painter, row->row, col.col, inside)) {
                    fill(inside, gap);
                }
            }
        }
        if (clipped) {
            painter.restore();
            m_clipOwed = owed;
        }
    };
    drawPart(false, false);
    drawPart(true, false);
    drawPart(false, true);
    drawPart(true, true);
}

// DrawGrid over a cell's inside draws that cell alone: no line and no other
// cell meets the area, nor does any part's clip cut it when the area lies
// in the cell's part. What it would do is done here at once.
bool CGridCtrl::DrawOneCell(QPainter& painter, const QRect& area, const sPaintLayout& layout)
{
    // The first row reaching into the area (rows of no height never do)
    // must start at its top; the columns are few, each is tried.
    const auto row = std::partition_point(layout.rows.begin(), layout.rows.end(),
                                          [&](const sPaintRow& r) { return r.top + r.height <= area.top(); });
    if (row == layout.rows.end() || row->top != area.top()) {
        return false;
    }
    const auto col = std::find_if(layout.cols.begin(), layout.cols.end(),
                                  [&](const sPaintColumn& c) { return c.width > 0 && c.left == area.left(); });
    if (col == layout.cols.end()) {
        return false;
    }
    const bool fixedRow = row->row < m_fixedRows;
    const bool fixedCol = col->position < m_fixedCols;
    const bool fixed = fixedRow || fixedCol;
    const int r = fixed || (m_gridLines & GVL_VERT) != 0 ? 1 : 0;
    const int b = fixed || (m_gridLines & GVL_HORZ) != 0 ? 1 : 0;
    const QRect inside = QRect(col->left, row->top, col->width, row->height).adjusted(0, 0, -r, -b);
    const int fixedHeight = GetFixedRowHeight();
    const int fixedWidth = GetFixedColumnWidth();
    const QRect part(fixedCol ? 0 : fixedWidth, fixedRow ? 0 : fixedHeight,
                     fixedCol ? fixedWidth : viewport()->width() - fixedWidth,
                     fixedRow ? fixedHeight : viewport()->height() - fixedHeight);
    if (inside != area || !Contains(part, area)) {
        return false;
    }
    if (!DrawCellAt(painter, row->row, col->col, area)) {
        const bool lines = m_gridLines != GVL_NONE || m_fixedRows > 0 || m_fixedCols > 0;
        painter.fillRect(area, ToQColor(lines ? m_gridLineColour : m_gridBk));
    }
    return true;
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
    // The rows and columns on screen are laid out once for every band of
    // the paint.
    sPaintLayout& layout = m_paintLayout;
    LayOutPaint(layout);
    // Qt's raster engine hands a fill or a line of more than some 96 pixel
    // rows to its thread pool and waits for it; drawn in bands of whole
    // rows lower than that, a repaint stays on this thread.
    QPainter painter(viewport());
    // Cells drawn straight before this paint are not copied in it: a
    // painter shared from a render through a caller's painter is not begun
    // again, so its image keeps its cache key, while the pixels noted may
    // since have been drawn over or show other texts.
    CCellPictures::Instance().ForgetDrawn();
    // Each plain cell asks how the painter draws on its device (see
    // CSteadyPainter): asked once here, a cell only checks that it still
    // draws so.
    const CCellPictures::CSteadyPainter steady(painter, true);
    const auto drawBands = [&](const QRect& area) {
        if (DrawOneCell(painter, area, layout)) {
            return;
        }
        int top = area.top();
        // The rows above the area add only their heights: the walk starts
        // at the first row reaching into it, at that row's top.
        auto row = std::partition_point(layout.rows.begin(), layout.rows.end(),
                                        [&](const sPaintRow& r) { return r.top + r.height <= top; });
        for (; row != layout.rows.end() && top <= area.bottom(); ++row) {
            const int y = row->top + row->height;
            if (y > top && (y - top >= kPaintBand || y > area.bottom())) {
                DrawGrid(painter, QRect(area.left(), top, area.width(), std::min(y, area.bottom() + 1) - top), layout);
                top = y;
            }
        }
        // Below the last row.
        for (; top <= area.bottom(); top += kPaintBand) {
            DrawGrid(painter, QRect(area.left(), top, area.width(), std::min(kPaintBand, area.bottom() + 1 - top)),
                     layout);
        }
    };
    // A repaint of scattered cells (changed cells repainted together) is
    // drawn one rectangle of its region at a time: only the cells in the
    // region are drawn, not every cell of its bounding rect. A cell across
    // two rectangles is drawn in each, its pixels the same either way. The
    // grid's own fills are cut to the rectangle, and a plain cell inside it
    // draws inside itself, so a rectangle starts unclipped; its clip (which
    // costs more than copying a cell's picture) is set only once some other
    // cell comes (DrawCellAt), and then holds for the rest of the
    // rectangle. A single rectangle is the clip the raster engine fills and
    // copies pictures through directly, where a clip of several rectangles
    // would send every line through its clipping spans. The next rectangle
    // starts unclipped again (the paint's own region still clips, whatever
    // the painter's clip), and nothing is drawn after the last, so the clip
    // is neither saved nor restored.
    const QRegion& region = event->region();
    if (region.rectCount() <= 1) {
        drawBands(event->rect());
        return;
    }
    for (const QRect& rect : region) {
        if (m_clipSet) {
            painter.setClipping(false);
            m_clipSet = false;
        }
        m_owedClip = rect;
        m_clipOwed = true;
        drawBands(rect);
    }
    m_clipOwed = false;
    m_clipSet = false;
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
