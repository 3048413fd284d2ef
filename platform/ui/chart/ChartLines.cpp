#include "platform/ui/chart/ChartLines.h"

#include "platform/ui/chart/ChartPaint.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

namespace tw {

CChartLines& CChartLines::Instance()
{
    static CChartLines lines;
    return lines;
}

size_t CChartLines::sKeyHash::operator()(const sKey& key) const
{
    const std::hash<double> hash;
    size_t h = hash(key.x);
    for (const double v : {key.y, key.dx, key.dy, key.width}) {
        h = h * 1000003u ^ hash(v);
    }
    return (h * 1000003u ^ static_cast<size_t>(key.style)) * 1000003u ^ static_cast<size_t>(key.format);
}

const CChartLines::sKept& CChartLines::Measure(const sKey& key, const QPainter& painter)
{
    if (m_kept.size() >= kMostKept) {
        m_kept.clear();
    }
    sKept& kept = m_kept[key];
    // Drawn white on black inside a margin wider than the pen, the start
    // at its own place within a pixel.
    const int margin = static_cast<int>(std::ceil(key.width)) + 3;
    const int left = margin + static_cast<int>(std::ceil(std::max(0.0, -key.dx)));
    const int top = margin + static_cast<int>(std::ceil(std::max(0.0, -key.dy)));
    const QSize size(left + static_cast<int>(std::ceil(std::max(0.0, key.dx))) + margin + 1,
                     top + static_cast<int>(std::ceil(std::max(0.0, key.dy))) + margin + 1);
    const QImage::Format format = static_cast<QImage::Format>(key.format);
    QImage picture(size, format);
    const QRgb black = qRgb(0, 0, 0);
    const QRgb white = qRgb(255, 255, 255);
    picture.fill(black);
    {
        QPainter on(&picture);
        on.setRenderHints(painter.renderHints());
        QPen pen = painter.pen();
        pen.setColor(Qt::white);
        on.setPen(pen);
        const QPointF from(left + key.x, top + key.y);
        on.drawLine(from, from + QPointF(key.dx, key.dy));
    }
    // Each row's runs of covered pixels, a run under one just like it
    // joined to it. A pixel covered in part, or one on the picture's edge,
    // leaves the line to be drawn.
    kept.fillable = true;
    std::vector<size_t> open; // the rects that reach the row above
    for (int y = 0; y < size.height() && kept.fillable; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        std::vector<size_t> next;
        for (int x = 0; x < size.width();) {
            if (row[x] == black) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < size.width() && row[x] == white) {
                ++x;
            }
            if ((x < size.width() && row[x] != black) || start == 0 || x == size.width() || y == 0 ||
                y == size.height() - 1) {
                kept.fillable = false;
                break;
            }
            const QRect run(start - left, y - top, x - start, 1);
            auto above = std::find_if(open.begin(), open.end(), [&](size_t i) {
                const QRect& rect = kept.rects[i];
                return rect.left() == run.left() && rect.right() == run.right();
            });
            if (above != open.end()) {
                kept.rects[*above].setBottom(run.top());
                next.push_back(*above);
            } else {
                kept.rects.push_back(run);
                next.push_back(kept.rects.size() - 1);
            }
        }
        open = std::move(next);
    }
    if (!kept.fillable) {
        kept.rects.clear();
    }
    return kept;
}

void CChartLines::Draw(QPainter& painter, const QPointF& from, const QPointF& to)
{
    const QImage* image = chartpaint::PaintedImage(painter);
    const QPen& pen = painter.pen();
    const QTransform transform = painter.deviceTransform();
    const double tx = transform.dx();
    const double ty = transform.dy();
    if (image == nullptr || pen.style() != Qt::SolidLine ||
        pen.brush().style() != Qt::SolidPattern || pen.color().alpha() != 255 ||
        painter.testRenderHint(QPainter::Antialiasing) || painter.hasClipping() ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1 ||
        transform.type() > QTransform::TxTranslate || tx != std::floor(tx) || ty != std::floor(ty)) {
        painter.drawLine(from, to);
        return;
    }
    const QImage& target = *image;
    const QImage::Format format = target.format();
    const double x = from.x() + tx;
    const double y = from.y() + ty;
    // Left of or above the image, far off it, or not a number: drawn.
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) ||
        target.devicePixelRatio() != 1 || !(x >= 0 && y >= 0 && x < 1e6 && y < 1e6) ||
        !(std::fabs(to.x() - from.x()) < 1e5 && std::fabs(to.y() - from.y()) < 1e5)) {
        painter.drawLine(from, to);
        return;
    }
    const double pixelX = std::floor(x);
    const double pixelY = std::floor(y);
    const sKey key{x - pixelX,
                   y - pixelY,
                   to.x() - from.x(),
                   to.y() - from.y(),
                   pen.widthF(),
                   int(pen.capStyle()) | int(pen.joinStyle()) << 8 | (pen.isCosmetic() ? 1 << 16 : 0),
                   int(format)};
    auto found = m_kept.find(key);
    const sKept& kept = found != m_kept.end() ? found->second : Measure(key, painter);
    if (!kept.fillable) {
        painter.drawLine(from, to);
        return;
    }
    const QPoint at(static_cast<int>(pixelX), static_cast<int>(pixelY));
    const QRect bounds = target.rect();
    if (!std::all_of(kept.rects.begin(), kept.rects.end(),
                     [&](const QRect& rect) { return bounds.contains(rect.translated(at)); })) {
        painter.drawLine(from, to);
        return;
    }
    // The pixels inside the paint's region are written straight, as the
    // painter writes an opaque colour there.
    const QRgb value = pen.color().rgb();
    for (const QRect& rect : kept.rects) {
        chartpaint::ForEachInRegion(painter, target, rect.translated(at), [&](QRgb* row, int width, QPoint) {
            std::fill_n(row, width, value);
        });
    }
    ++m_fills;
}

CChartFills::CChartFills(QPainter& painter, const QRectF& clip) : m_painter(painter)
{
    const QImage* image = chartpaint::PaintedImage(painter);
    const QTransform& transform = painter.deviceTransform();
    const double dx = transform.dx();
    const double dy = transform.dy();
    if (image == nullptr || painter.testRenderHint(QPainter::Antialiasing) ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1 ||
        transform.type() > QTransform::TxTranslate || dx != std::floor(dx) || dy != std::floor(dy) ||
        !(std::fabs(dx) < 1e6 && std::fabs(dy) < 1e6)) {
        return;
    }
    // The pixels wholly inside the clip, whichever way its edges round.
    const QRectF onImage = clip.translated(dx, dy);
    if (!(onImage.left() > -1e6 && onImage.top() > -1e6 && onImage.right() < 1e6 && onImage.bottom() < 1e6)) {
        return;
    }
    QRect inside(QPoint(static_cast<int>(std::ceil(onImage.left())), static_cast<int>(std::ceil(onImage.top()))),
                 QPoint(static_cast<int>(std::floor(onImage.right())) - 1,
                        static_cast<int>(std::floor(onImage.bottom())) - 1));
    inside &= image->rect();
    // The paint's region, in the image's pixels (none: the whole image):
    // the pixels written lie inside it, else every fill is the painter's.
    const QRegion system = painter.paintEngine()->systemClip();
    if (!system.isEmpty()) {
        inside &= system.boundingRect();
        if (system.rectCount() != 1 && !QRegion(inside).subtracted(system).isEmpty()) {
            return;
        }
    }
    if (inside.isEmpty()) {
        return;
    }
    m_shift = QPointF(dx, dy);
    m_inside = inside;
    m_line = image->bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    // The painter's engine writes these same pixels; reading them as
    // constant leaves the image undetached.
    m_pixels = reinterpret_cast<QRgb*>(const_cast<uchar*>(image->constBits()));
}

void CChartFills::Fill(const QRectF& rect, const sColour& colour)
{
    if (m_pixels != nullptr && colour.opaque) {
        // The rectangle moved onto the image, its edges rounded to whole
        // pixels as the painter rounds them.
        const double left = rect.left() + m_shift.x();
        const double top = rect.top() + m_shift.y();
        const double right = left + rect.width();
        const double bottom = top + rect.height();
        if (left > -1e6 && top > -1e6 && right < 1e6 && bottom < 1e6) {
            int x1 = qRound(left);
            int y1 = qRound(top);
            int x2 = qRound(right);
            int y2 = qRound(bottom);
            if (x2 < x1) {
                std::swap(x1, x2);
            }
            if (y2 < y1) {
                std::swap(y1, y2);
            }
            if (x1 == x2 || y1 == y2) {
                return; // no pixel
            }
            // x2 and y2 excluded.
            if (x1 >= m_inside.left() && x2 <= m_inside.right() + 1 && y1 >= m_inside.top() &&
                y2 <= m_inside.bottom() + 1) {
                Write(m_pixels + y1 * m_line + x1, x2 - x1, y2 - y1, colour.value);
                return;
            }
        }
    }
    m_painter.fillRect(rect, colour.colour);
}

void CChartFills::Write(QRgb* first, int width, int height, QRgb value) const
{
    // Four pixels at a time, the last four of a row written whole even
    // where they overlap the four before: a bar is a few pixels wide, and
    // a fill pixel by pixel costs more in its loop than in its writes.
    if (width < 4) {
        for (; height > 0; --height, first += m_line) {
            for (int x = 0; x < width; ++x) {
                first[x] = value;
            }
        }
        return;
    }
    const QRgb four[4] = {value, value, value, value};
    for (; height > 0; --height, first += m_line) {
        QRgb* const last = first + width - 4;
        for (QRgb* at = first; at < last; at += 4) {
            std::memcpy(at, four, sizeof(four));
        }
        std::memcpy(last, four, sizeof(four));
    }
}

} // namespace tw
