// The axis lines and ticks of a chart, drawn again at every drawing in the
// same places. A line drawn without antialiasing in an opaque solid pen
// sets each pixel it covers to the pen's colour, whatever was under it, and
// which pixels it covers depends only on its place within a pixel, its
// run and its pen. CChartLines finds those pixels once, drawing the line
// on a picture of its own, and fills them after: a fraction of what
// stroking the line costs, with the pixels drawing it gives. Any other line
// (antialiased, translucent or patterned, on a painter that clips, scales
// or blends otherwise, or draws on no image - an image painted on, or the
// backing store a window paints into - or reaching off it) is drawn as it
// comes.
//
// Bounded: at kMostKept lines it drops them all and starts again. UI
// thread only, as all drawing.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <cstddef>
#include <unordered_map>
#include <vector>

class QPainter;

namespace tw {

class CChartLines {
public:
    static constexpr size_t kMostKept = 512;

    static CChartLines& Instance();

    // painter.drawLine(from, to), in the painter's pen.
    void Draw(QPainter& painter, const QPointF& from, const QPointF& to);

    size_t Count() const { return m_kept.size(); }
    // How many lines were drawn by filling the pixels kept for them.
    size_t Fills() const { return m_fills; }

private:
    struct sKey {
        double x, y;   // the start's place within its pixel, from 0 up to 1
        double dx, dy; // the run to the end
        double width;
        int style; // the pen's cap, join and cosmetic flag
        int format;
        bool operator==(const sKey&) const = default;
    };
    struct sKeyHash {
        size_t operator()(const sKey& key) const;
    };
    struct sKept {
        bool fillable = false;
        std::vector<QRect> rects; // the pixels covered, from the start's pixel
    };
    const sKept& Measure(const sKey& key, const QPainter& painter);

    std::unordered_map<sKey, sKept, sKeyHash> m_kept;
    size_t m_fills = 0;
};

// Opaque fills of a chart's bars, many to a drawing: QPainter::fillRect
// without antialiasing sets the pixels between the rectangle's edges, each
// rounded to a whole pixel, to the colour. CChartFills writes those pixels
// straight into the image the painter draws on where they lie inside the
// painter's clip (clip, the rectangle the caller set it to) and the paint's
// region; any other fill (antialiased, translucent, on a painter that draws
// on no image or transforms more than by whole pixels, reaching past the
// clip) is the painter's. It lives for one run of fills on one painter,
// whose clip and transform stay as they were when it was made.
class CChartFills {
public:
    CChartFills(QPainter& painter, const QRectF& clip);

    // A colour as the fills write it, worked out once for many fills.
    struct sColour {
        QColor colour;
        QRgb value = 0;      // its pixel, where opaque
        bool opaque = false;
        explicit sColour(const QColor& of) : colour(of), value(of.rgb()), opaque(of.alpha() == 255) {}
    };

    // painter.fillRect(rect, colour).
    void Fill(const QRectF& rect, const QColor& colour) { Fill(rect, sColour(colour)); }
    void Fill(const QRectF& rect, const sColour& colour);

private:
    // value into height rows of width pixels from first on.
    void Write(QRgb* first, int width, int height, QRgb value) const;

    QPainter& m_painter;
    QRgb* m_pixels = nullptr; // the image's first pixel; none: every fill is the painter's
    qsizetype m_line = 0;     // pixels from one line to the next
    QPointF m_shift;          // the painter's whole transform, onto the image
    QRect m_inside;           // the image's pixels inside the clip and the paint's region
};

} // namespace tw
