// The two steps CChartWidget draws a control in: what lies under the
// series (the backgrounds and the major grids) and everything over it (the
// series clipped to the plot area, the marker, the axes, the free labels).
// PaintChart is the one after the other; the widget keeps a drawing of the
// first step and draws only the second again while the first one's plan
// stays equal, which gives the pixels PaintChart gives. A pane whose time
// axis moves on with its records keeps its grid lines in the same pixels,
// so the plan holds the lines' pixels, not the axis range.
#pragma once

#include "platform/ColorRef.h"
#include "platform/ui/chart/ChartControl.h"

#include <array>
#include <vector>

class QImage;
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
struct sUnderPlan {
    using sBox = std::array<double, 4>; // left, top, right, bottom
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

sUnderPlan UnderPlan(const CChartControl& control);
void PaintUnder(const sUnderPlan& plan, QPainter& painter);
void PaintOver(const CChartControl& control, QPainter& painter);

} // namespace tw::chartpaint
