// The two steps CChartWidget draws a control in: what lies under the
// series (the backgrounds and the major grids) and everything over it (the
// series clipped to the plot area, the marker, the axes, the free labels).
// PaintChart is the one after the other; the widget keeps a drawing of the
// first step and draws only the second again while the first one's plan
// stays equal, which gives the pixels PaintChart gives. A pane whose time
// axis moves on with its records keeps its grid lines in the same pixels,
// so the plan holds the lines' pixels, not the axis range.
//
// The second step in parts, each drawing inside a zone of its own: the
// series and the marker inside the plot's clip, each axis (its line, ticks
// and texts) inside a band along its side of the plot, each free label
// inside its box. A part whose plan is unchanged draws the same pixels;
// between two drawings on the same first step the pixels can differ only
// inside the plot's clip and the zones of the parts that changed, so a
// window paints only those again.
#pragma once

#include "platform/ColorRef.h"
#include "platform/ui/chart/ChartControl.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <vector>

class QPaintDevice;
class QPainter;

namespace tw::chartpaint {

// The image under a painter's raster engine (an image painted on, or the
// backing store a widget paints into), when the painter writes its pixels
// there as they are: RGB32 or premultiplied pixels at a device pixel ratio
// of 1. Null for any other painter. The painter's whole transform
// (deviceTransform, a widget's place in its window included) leads onto
// the image; whether it moves by whole pixels only is the caller's to ask.
// The painter's own calls still honour the paint's region and its clip.
const QImage* PaintedImage(const QPainter& painter);

// The first step as the drawing calls it makes, in their order: three
// fills (the window, the chart area, the plot area) and the lines of the
// two major grids ("x" then "y") in their pens. Its pixels are these calls'
// alone, so two equal plans give the same pixels. Numbers compare exactly.
using sBoxF = std::array<double, 4>; // left, top, right, bottom

struct sUnderPlan {
    using sBox = sBoxF;
    struct sFill {
        sBox box{};
        COLORREF colour = 0;
        bool operator==(const sFill&) const = default;
    };
    struct sGrid {
        COLORREF colour = 0;
        int width = 0;
        int pattern = 0;
        std::vector<sBox> lines; // x1, y1, x2, y2
        bool operator==(const sGrid&) const = default;
    };
    int width = 0;
    int height = 0;
    std::array<sFill, 3> fills;
    std::array<sGrid, 2> grids;
    bool operator==(const sUnderPlan&) const = default;
};

// The parts of the second step, as what decides their pixels and the zone
// (whole pixels of the window) they draw inside. Numbers compare exactly.
struct sOverPlan {
    struct sFont {
        std::string name;
        double size = 0;
        int weight = 0;
        bool bold = false, italic = false, underline = false, strikethrough = false;
        bool operator==(const sFont&) const = default;
    };
    struct sAxis {
        bool showing = false;
        sFont font;
        QColor colour;
        sBoxF plot;
        double low = 0, high = 0;
        std::vector<CChartValueLabel> annotations;
        QRect zone;
        bool operator==(const sAxis&) const = default;
    };
    struct sLabel {
        QRectF box;
        double pad = 0; // between the box and its text's
        std::optional<QColor> fill;
        double border = 0; // the plain border's width; 0: none
        QColor colour;     // the border's and the text's
        int align = 0;
        QString text;
        QRect zone;
        bool operator==(const sLabel&) const = default;
    };
    int dpiX = 0, dpiY = 0; // the device's, the texts being laid out for it
    QRect plot;              // the clip of the series and the marker
    std::array<sAxis, 3> axes; // x, y, y2
    std::vector<sLabel> labels; // the free labels drawn, in their order
    bool operator==(const sOverPlan&) const = default;
};

sUnderPlan UnderPlan(const CChartControl& control);
void PaintUnder(const sUnderPlan& plan, QPainter& painter);
// The plan of the second step drawn on device.
sOverPlan OverPlan(const CChartControl& control, const QPaintDevice& device);
// Where a drawing of after may differ from one of before, both on the same
// first step: the plot's clip, and the zones (before's and after's) of each
// part that changed, inside window. A change of the device's resolution
// touches the whole window.
QRegion ChangedRegion(const sOverPlan& before, const sOverPlan& after, const QRect& window);
// The second step; with a region (the painter's clip is then to keep
// inside it), the series and the marker are passed over where the plot's
// clip lies clear of it.
void PaintOver(const CChartControl& control, QPainter& painter, const QRegion* region = nullptr);

// The rows of rect (pixels of image, the one painter draws on) inside the
// paint's region (none: the whole image), each as its first pixel, its
// width and that pixel's place, for writing straight what the painter
// would write there. The
// painter's engine writes these same pixels; reading them as constant
// leaves the image undetached.
template <class Row>
void ForEachInRegion(const QPainter& painter, const QImage& image, const QRect& rect, Row&& row);
// The paint's region of painter, in the pixels of the image it draws on
// (none: the whole image).
QRegion PaintRegion(const QPainter& painter);

template <class Row>
void ForEachInRegion(const QPainter& painter, const QImage& image, const QRect& rect, Row&& row)
{
    const QRegion region = PaintRegion(painter);
    auto* pixels = reinterpret_cast<QRgb*>(const_cast<uchar*>(image.constBits()));
    const qsizetype line = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    const auto rows = [&](const QRect& part) {
        const QRect inside = part & rect & image.rect();
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            row(pixels + y * line + inside.left(), inside.width(), QPoint(inside.left(), y));
        }
    };
    if (region.isEmpty()) {
        rows(rect);
        return;
    }
    // The region's rectangles do not overlap.
    for (const QRect& part : region) {
        rows(part);
    }
}

} // namespace tw::chartpaint
