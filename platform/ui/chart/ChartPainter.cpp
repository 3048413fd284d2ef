// Drawing of a chart control with QPainter: backgrounds, major grids, the
// series of both chart groups by chart type (holes left out), axes with
// their numbers or value labels, the marker line and the free labels.
#include "platform/ui/chart/ChartLines.h"
#include "platform/ui/chart/ChartPaint.h"
#include "platform/ui/chart/ChartTexts.h"
#include "platform/ui/chart/ChartWidget.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace tw {

namespace {

// Grid lines and numbers per axis are bounded: a tiny spacing on a wide
// range must not stall the drawing.
constexpr int kMaxSteps = 2000;
// Pixels kept free between two neighbouring time-axis labels.
constexpr double kLabelGap = 4;

// COLORREF keeps red in its lowest byte, so 0x0000FF comes out red. No alpha is passed, which
// leaves the colour opaque; CChartFills writes pixels straight only for opaque colours.
QColor ToQColor(COLORREF colour)
{
    return QColor(static_cast<int>(GetRValue(colour)), static_cast<int>(GetGValue(colour)),
                  static_cast<int>(GetBValue(colour)));
}

// CLR_DEFAULT stands for a colour not set. Calls are nested to walk outwards, for instance from
// the chart area to the control to a fixed colour.
COLORREF Or(COLORREF colour, COLORREF fallback) { return colour == CLR_DEFAULT ? fallback : colour; }

QPen MakePen(COLORREF colour, int width, int pattern)
{
    // A width of 0 has to be caught here: Qt would take it as a cosmetic pen and draw a line one
    // pixel wide.
    if (pattern == chart::kLineNone || width <= 0) {
        return QPen(Qt::NoPen);
    }
    QPen pen(ToQColor(colour));
    pen.setWidth(width);
    // Qt's default square cap would lengthen a line by half its width at both ends, and each dash
    // likewise, eating into the gaps.
    pen.setCapStyle(Qt::FlatCap);
    switch (pattern) {
    case chart::kLineLongDash:
        // Dash lengths count in pen widths, not pixels: with a pen 2 wide this gives dashes of 16
        // and gaps of 8.
        pen.setDashPattern({8, 4});
        break;
    case chart::kLineDotted:
        pen.setDashPattern({1, 2});
        break;
    case chart::kLineShortDash:
        pen.setDashPattern({3, 3});
        break;
    case chart::kLineLongShortLongDash:
        pen.setDashPattern({8, 3, 3, 3});
        break;
    case chart::kLineDashDot:
        pen.setDashPattern({6, 3, 1, 3});
        break;
    // Any pattern not named above is drawn as a solid line.
    default:
        break;
    }
    return pen;
}

QPen MakePen(const CChartLine& line) { return MakePen(line.Color(), line.Width(), line.Pattern()); }

// Reads the same seven properties that OverPlan copies into sFont. A property added here must be
// added there too, or a change of it would leave the axis plan equal and its texts not painted
// again.
QFont MakeFont(const CChartFont& font)
{
    QFont qfont(QString::fromStdString(font.Name()));
    qfont.setPointSizeF(font.Size());
    // Either source makes the font bold: a weight of 700 does so even where Bold() is false.
    qfont.setBold(font.Bold() || font.Weight() >= 700);
    qfont.setItalic(font.Italic());
    qfont.setUnderline(font.Underline());
    qfont.setStrikeOut(font.Strikethrough());
    return qfont;
}

// Everything one drawing needs of the axes, worked out once.
struct sMapping {
    sChartRect plot;
    double xLow = 0, xHigh = 1, yLow = 0, yHigh = 1;
    // Linear from the range onto the plot: with a range of 0 to 10, plot.left 50 and a width of
    // 200, the value 5 lands on 150. The range must not be empty, as its length is the divisor.
    // Values outside it give pixels outside the plot, which the clip cuts off.
    double X(double x) const { return plot.left + (x - xLow) / (xHigh - xLow) * plot.Width(); }
    // Pixels grow downwards, so the value is taken off the bottom: with bottom 300, height 200 and
    // a range of 0 to 100, the value 25 lands on 250.
    double Y(double y) const { return plot.bottom - (y - yLow) / (yHigh - yLow) * plot.Height(); }
    // Pixels between two neighbouring X values one apart.
    double Spacing() const { return std::fabs(plot.Width() / (xHigh - xLow)); }
};

// Only the x and y ranges enter the mapping, and both chart groups are drawn with it. The range of
// y2 is read by DrawAxes and OverPlan themselves.
sMapping MakeMapping(const CChartControl& control)
{
    const CChartAxisCollection& axes = control.ChartArea().Axes();
    sMapping m;
    m.plot = control.PlotRect();
    m.xLow = axes.Item("x").RangeMin();
    m.xHigh = axes.Item("x").RangeMax();
    m.yLow = axes.Item("y").RangeMin();
    m.yHigh = axes.Item("y").RangeMax();
    return m;
}

// The whole pixels a box in fractional pixels touches, with one to spare
// each way (a box far off the window is cut to a size a rectangle holds).
QRect Zone(double left, double top, double right, double bottom)
{
    // Numbers past what an int holds must not reach the conversion to whole pixels; 3e9 becomes
    // 1e6, and an infinity or a NaN becomes 0.
    const auto cut = [](double v) { return std::isfinite(v) ? std::clamp(v, -1e6, 1e6) : 0.0; };
    // normalized puts swapped edges in order and toAlignedRect rounds outwards: edges at 10.2 and
    // 20.5 become 10 and 21, then 9 and 22 with the spare pixel.
    return QRectF(QPointF(cut(left), cut(top)), QPointF(cut(right), cut(bottom)))
        .normalized()
        .toAlignedRect()
        .adjusted(-1, -1, 1, 1);
}

// The series and the marker are drawn clipped to the plot and a pixel
// about it.
QRectF PlotClip(const sMapping& m)
{
    // A vertical line at the high end of the range lies on plot.right, the first pixel past the
    // plot; without the extra pixel the clip would cut it away.
    return QRectF(m.plot.left, m.plot.top, m.plot.Width(), m.plot.Height()).adjusted(-1, -1, 1, 1);
}

// The clip in whole pixels, rounded outwards. OverPlan keeps it as the plot's part and PaintOver
// tests the region against it, so the two agree on when the series need drawing.
QRect PlotZone(const sMapping& m)
{
    const QRectF clip = PlotClip(m);
    return Zone(clip.left(), clip.top(), clip.right(), clip.bottom());
}

// The order is shared: it indexes sOverPlan::axes, is the which of AxisZone, and DrawAxes takes 2
// as the axis on the right. Change them together.
constexpr const char* kAxisNames[] = {"x", "y", "y2"};

// Where axis which (0 x, 1 y, 2 y2) draws: its line and ticks on its side
// of the plot, its texts beside them (the time axis's centred on points of
// the plot, a value axis's on values inside its range), two lines of its
// font to spare about the texts for glyphs that reach past their advance
// or their line. Sideways a zone reaches to the window's edge.
QRect AxisZone(int which, const sMapping& m, double lineHeight, double windowWidth)
{
    // With a line height of 20 the spare is 42, so the time axis under a plot that ends at 300
    // gets a zone from 298 to 366, before Zone adds its pixel.
    const double spare = 2 * lineHeight + 2;
    switch (which) {
    case 0:
        return Zone(0, m.plot.bottom - 2, windowWidth, m.plot.bottom + 4 + lineHeight + spare);
    case 1:
        // The spare above and below the plot is needed because a number is centred on its value:
        // at either end of the range half its line sticks out.
        return Zone(0, m.plot.top - spare, m.plot.left + spare, m.plot.bottom + spare);
    default:
        return Zone(m.plot.right - spare, m.plot.top - spare, windowWidth, m.plot.bottom + spare);
    }
}

// More than the height of a line of a font of that size in points at that
// resolution (a line is some way taller than the font's size, never twice
// it), without asking the font: a zone's spare, where too much costs only
// pixels painted again.
double LineHeightBound(double points, int dpi) { return 2 * std::max(points, 1.0) * std::max(dpi, 1) / 72.0; }

// The colour of the axes' lines and texts.
QColor AxisColour(const CChartControl& control)
{
    // The chart area's own foreground comes first, then the control's, then black.
    return ToQColor(Or(control.ChartArea().Interior().ForegroundColor(), Or(control.Interior().ForegroundColor(), 0)));
}

// The grid lines every MajorGrid().Spacing() from the axis's low end, in
// the major grid's pen.
chartpaint::sUnderPlan::sGrid GridPlan(const CChartAxis& axis, const sMapping& m, bool vertical)
{
    // Each early return below hands back the pen without lines, and DrawGrid then draws nothing.
    // The pen still counts when two plans are compared.
    chartpaint::sUnderPlan::sGrid grid;
    const CChartLine& style = axis.MajorGrid().Style();
    grid.colour = style.Color();
    grid.width = style.Width();
    grid.pattern = style.Pattern();
    const double spacing = axis.MajorGrid().Spacing().Value();
    // Written as a negation so that a NaN is refused along with zero and negative spacings. A
    // spacing of 0 would never move v and the loop below would not end.
    if (!(spacing > 0) || MakePen(style).style() == Qt::NoPen) {
        return grid;
    }
    const double low = vertical ? m.xLow : m.yLow;
    const double high = vertical ? m.xHigh : m.yHigh;
    // A grid too dense is left out whole, not thinned: a range of 1000000 with a spacing of 1 gets
    // no lines.
    if ((high - low) / spacing > kMaxSteps) {
        return grid;
    }
    for (int k = 0;; ++k) {
        // Multiplied afresh for each line instead of added up, so rounding errors do not grow
        // along the axis.
        const double v = low + k * spacing;
        // The tolerance keeps a last line that rounding pushed just past the end: 3 * 0.1 is a
        // hair more than 0.3 and would otherwise be lost on a range of 0 to 0.3.
        if (v > high + spacing * 1e-9) {
            break;
        }
        if (vertical) {
            const double x = m.X(v);
            grid.lines.push_back({x, m.plot.top, x, m.plot.bottom});
        } else {
            const double y = m.Y(v);
            grid.lines.push_back({m.plot.left, y, m.plot.right, y});
        }
    }
    return grid;
}

void DrawGrid(QPainter& painter, const chartpaint::sUnderPlan::sGrid& grid)
{
    if (grid.lines.empty()) {
        return;
    }
    painter.setPen(MakePen(grid.colour, grid.width, grid.pattern));
    for (const auto& [x1, y1, x2, y2] : grid.lines) {
        painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }
}

void DrawSymbol(QPainter& painter, const CChartSymbol& symbol, QPointF at)
{
    if (symbol.Shape() == chart::kShapeNone || symbol.Size() <= 0) {
        return;
    }
    // Whatever the shape, a filled square centred on the point: a size of 6 at (100, 50) covers 97
    // to 103 across and 47 to 53 down.
    const double half = symbol.Size() / 2.0;
    painter.fillRect(QRectF(at.x() - half, at.y() - half, symbol.Size(), symbol.Size()), ToQColor(symbol.Color()));
}

// Draws each series as lines joining neighbouring points, broken at holes, then its symbols in a
// second pass so that they lie over the line. Points are numbered from 1, the vectors from 0,
// hence the p - 1 throughout.
void DrawPlot(QPainter& painter, const CChartGroup& group, const sMapping& m)
{
    const CChartData& data = group.Data();
    const std::vector<double>& xs = data.XValues();
    const int firstPoint = data.DrawnFirstPoint();
    const int lastPoint = data.DrawnLastPoint();
    QPolygonF run;
    // One polygon serves all series to save allocations; an empty point range gives a count of 0
    // or less, which max turns into 0.
    run.reserve(std::max(0, lastPoint - firstPoint + 1));
    for (int s = data.DrawnFirstSeries(); s <= data.DrawnLastSeries(); ++s) {
        const CChartStyle& style = group.Styles().Item(s);
        const std::vector<double>& ys = data.YValues(s);
        if (ys.empty()) {
            continue; // no points: nothing to draw, nor a pen to set for it
        }
        const auto has = [&](int p) {
            const size_t i = static_cast<size_t>(p - 1);
            // The size is tested first because a series may have fewer values than the drawn
            // points; the points it lacks count as holes. xs is indexed on the strength of this
            // test, so it must be at least as long as ys.
            return i < ys.size() && CChartData::IsPosition(xs[i], ys[i]);
        };
        painter.setPen(MakePen(style.Line()));
        const auto flush = [&] {
            // A point alone between two holes makes no line and shows only through its symbol: of
            // the values 5, hole, 7, 8 just the stretch from 7 to 8 is drawn.
            if (run.size() > 1) {
                painter.drawPolyline(run);
            }
            run.clear();
        };
        for (int p = firstPoint; p <= lastPoint; ++p) {
            if (!has(p)) {
                flush(); // a hole breaks the line
                continue;
            }
            run << QPointF(m.X(xs[static_cast<size_t>(p - 1)]), m.Y(ys[static_cast<size_t>(p - 1)]));
        }
        // The loop flushes at holes only, so the last stretch is drawn here; this also empties run
        // for the next series.
        flush();
        if (style.Symbol().Shape() != chart::kShapeNone) {
            for (int p = firstPoint; p <= lastPoint; ++p) {
                if (has(p)) {
                    DrawSymbol(painter, style.Symbol(),
                               QPointF(m.X(xs[static_cast<size_t>(p - 1)]), m.Y(ys[static_cast<size_t>(p - 1)])));
                }
            }
        }
    }
}

// clip: the painter's whole clip, the bars written straight inside it;
// none, every bar is the painter's.
void DrawBars(QPainter& painter, const CChartControl& control, const CChartGroup& group, const sMapping& m,
              const QRectF* clip)
{
    // Sets the bars of all drawn series side by side in a cluster about each X value, reaching
    // from the baseline to the value. The series are the outer loop, so a colour is worked out
    // once per series.
    const CChartData& data = group.Data();
    const int first = data.DrawnFirstSeries();
    const int count = data.DrawnLastSeries() - first + 1;
    if (count <= 0) {
        return;
    }
    // ClusterWidth is a percentage of the distance between X values one apart: 80 at a spacing of
    // 10 pixels makes a cluster of 8, or two bars of 4.
    const double cluster = m.Spacing() * control.ChartArea().Bar().ClusterWidth() / 100.0;
    // At least a pixel wide on the device too: drawn scaled down (a printed
    // page), a bar narrower than a device pixel falls between two and
    // vanishes, one in two or so across the pane.
    const double scale = std::fabs(painter.deviceTransform().m11());
    // Where the painter scales by 0.5, the least width is 2 units, which is one device pixel.
    const double width = std::max({cluster / count, 1.0, scale > 0 && scale < 1 ? 1 / scale : 1.0});
    const double base = m.Y(control.ChartArea().Axes().Item("y").Baseline());
    painter.setPen(Qt::NoPen);
    const std::vector<double>& xs = data.XValues();
    const int firstPoint = data.DrawnFirstPoint();
    const int lastPoint = data.DrawnLastPoint();
    std::optional<CChartFills> fills;
    if (clip != nullptr) {
        // Made after PaintOver has set the clip, since it reads the painter's transform and render
        // hints once; nothing in the loops below may change them or the clip.
        fills.emplace(painter, *clip);
    }
    for (int s = first; s < first + count; ++s) {
        const CChartFills::sColour colour(ToQColor(group.Styles().Item(s).Line().Color()));
        const std::vector<double>& ys = data.YValues(s);
        for (int p = firstPoint; p <= lastPoint; ++p) {
            const size_t i = static_cast<size_t>(p - 1);
            if (i >= ys.size() || !CChartData::IsPosition(xs[i], ys[i])) {
                continue;
            }
            // The cluster is centred on the value. When the least width applies, the bars together
            // are wider than the cluster and reach further to the right: a single bar with a
            // cluster of 0.4 runs from 0.2 left to 0.8 right of the value.
            const double x = m.X(xs[i]) - cluster / 2 + (s - first) * width;
            const double y = m.Y(ys[i]);
            // A value under the baseline lies below it in pixels, so the two are put in order to
            // get a rectangle of positive height.
            const QRectF bar(QPointF(x, std::min(y, base)), QPointF(x + width, std::max(y, base)));
            if (fills) {
                fills->Fill(bar, colour);
            } else {
                painter.fillRect(bar, colour.colour);
            }
        }
    }
}

void DrawAreas(QPainter& painter, const CChartControl& control, const CChartGroup& group, const sMapping& m)
{
    const CChartData& data = group.Data();
    const double base = m.Y(control.ChartArea().Axes().Item("y").Baseline());
    for (int s = data.DrawnFirstSeries(); s <= data.DrawnLastSeries(); ++s) {
        const CChartStyle& style = group.Styles().Item(s);
        QColor fill = ToQColor(style.Line().Color());
        // About 63 percent opaque, so the grid and the areas drawn earlier show through.
        fill.setAlpha(160);
        painter.setPen(MakePen(style.Line()));
        painter.setBrush(fill);
        QPolygonF run;
        const auto flush = [&] {
            if (run.size() > 1) {
                // Closes the shape along the baseline, last point first: (10, 40) and (20, 30)
                // with a base of 100 gain (20, 100) and (10, 100). The pen therefore runs along
                // the sides and the baseline as well.
                run << QPointF(run.back().x(), base) << QPointF(run.front().x(), base);
                painter.drawPolygon(run);
            }
            run.clear();
        };
        for (int p = data.DrawnFirstPoint(); p <= data.DrawnLastPoint(); ++p) {
            if (!data.HasValue(s, p)) {
                flush();
                continue;
            }
            run << QPointF(m.X(data.XValues()[static_cast<size_t>(p - 1)]), m.Y(data.YValues(s)[static_cast<size_t>(p - 1)]));
        }
        flush();
    }
    // The second group is drawn on the same painter state: a brush left set would fill the
    // rectangles that DrawPriceBars draws as outlines.
    painter.setBrush(Qt::NoBrush);
}

// Series 1 high, 2 low, 3 open, 4 close; a point with a hole in any of
// them is not drawn.
void DrawPriceBars(QPainter& painter, const CChartControl& control, const CChartGroup& group, const sMapping& m)
{
    const CChartData& data = group.Data();
    if (data.NumSeries() < 4) {
        return;
    }
    const bool candle = group.ChartType() == chart::kTypeCandle;
    const bool complex = control.ChartArea().Candle().IsComplex();
    const CChartStyleCollection& styles = group.Styles();
    // About a third of the spacing, but 2 pixels at least: a spacing of 10 gives 3, a spacing of 4
    // would give 1 and is raised to 2.
    const double tick = std::max(2.0, std::floor(m.Spacing() * 0.35));
    for (int p = data.DrawnFirstPoint(); p <= data.DrawnLastPoint(); ++p) {
        if (!data.HasValue(1, p) || !data.HasValue(2, p) || !data.HasValue(3, p) || !data.HasValue(4, p)) {
            continue;
        }
        const size_t i = static_cast<size_t>(p - 1);
        // Rounded once, so that the high-low line, the ticks and the body are all placed from the
        // same whole pixel.
        const double x = std::round(m.X(data.XValues()[i]));
        const double high = m.Y(data.YValues(1)[i]);
        const double low = m.Y(data.YValues(2)[i]);
        const double open = m.Y(data.YValues(3)[i]);
        const double close = m.Y(data.YValues(4)[i]);
        // The line from high to low goes first because a candle's body is then painted over its
        // middle. The pen stays set and outlines the rising body of a simple candle below.
        painter.setPen(MakePen(styles.Item(1).Line()));
        painter.drawLine(QPointF(x, high), QPointF(x, low));
        // A plain bar takes style 3 for the opening tick on the left and style 4 for the closing
        // tick on the right.
        if (!candle) {
            painter.setPen(MakePen(styles.Item(3).Line()));
            painter.drawLine(QPointF(x - tick, open), QPointF(x, open));
            painter.setPen(MakePen(styles.Item(4).Line()));
            painter.drawLine(QPointF(x, close), QPointF(x + tick, close));
            continue;
        }
        // Prices grow upwards, pixels downwards: a rising bar closes above.
        const bool rising = close <= open;
        // An open equal to the close counts as rising. A complex candle takes its body from style
        // 2 when rising and 3 when falling, and its outline from style 4; a simple one uses style
        // 1 alone.
        if (complex) {
            const CChartStyle& body = styles.Item(rising ? 2 : 3);
            // The body of a complex candle is as wide as its style's line width and does not
            // follow the spacing.
            const double width = std::max(1, body.Line().Width());
            // The extra pixel at the bottom keeps a body visible when open and close are equal:
            // both at 50 give a body from 50 to 51.
            const QRectF rect(QPointF(x - width / 2, std::min(open, close)),
                              QPointF(x + width / 2, std::max(open, close) + 1));
            painter.fillRect(rect, ToQColor(body.Fill().Interior().ForegroundColor()));
            const QPen outline = MakePen(styles.Item(4).Line());
            if (outline.style() != Qt::NoPen) {
                painter.setPen(outline);
                painter.drawRect(rect);
            }
        } else {
            // Six tenths of the spacing, at least 3 pixels: a spacing of 10 gives a body 6 wide.
            const double width = std::max(3.0, std::floor(m.Spacing() * 0.6));
            const QRectF rect(QPointF(x - width / 2, std::min(open, close)),
                              QPointF(x + width / 2, std::max(open, close) + 1));
            const QColor colour = ToQColor(styles.Item(1).Line().Color());
            // Rising is a white body inside an outline, falling a solid one. The outline comes
            // from style 1's pen set above and needs the painter to have no brush, which would
            // cover the white.
            if (rising) {
                painter.fillRect(rect, Qt::white);
                painter.drawRect(rect);
            } else {
                painter.fillRect(rect, colour);
            }
        }
    }
}

void DrawGroup(QPainter& painter, const CChartControl& control, const CChartGroup& group, const sMapping& m,
               const QRectF* clip)
{
    switch (group.ChartType()) {
    case chart::kTypeBar:
        DrawBars(painter, control, group, m, clip);
        break;
    case chart::kTypeArea:
        DrawAreas(painter, control, group, m);
        break;
    case chart::kTypeHiLoOpenClose:
    case chart::kTypeCandle:
        DrawPriceBars(painter, control, group, m);
        break;
    // Any other chart type, an unknown one included, is drawn as lines with symbols.
    default:
        DrawPlot(painter, group, m);
        break;
    }
}

// Numbers every NumSpacing, or the value labels alone.
std::vector<CChartValueLabel> Annotations(const CChartAxis& axis, double low, double high)
{
    // Value labels are returned as they were set, neither sorted nor limited to the range;
    // DrawAxes does both. OverPlan calls this with the same range as DrawAxes, so the plan
    // compares the very labels the drawing starts from.
    if (axis.AnnotationMethod() == chart::kAnnotateValueLabels) {
        return axis.ValueLabels().All();
    }
    std::vector<CChartValueLabel> numbers;
    const double step = axis.NumSpacing().Value();
    // A step of zero, below zero or NaN, or one giving too many numbers, leaves the axis with its
    // line but no numbers.
    if (!(step > 0) || (high - low) / step > kMaxSteps) {
        return numbers;
    }
    const int precision = std::clamp(static_cast<int>(axis.Precision().Value()), 0, 10);
    // Starts at the first multiple of the step not below low: for a low of 12 and a step of 5,
    // ceil(2.4) is 3, so the numbers begin at 15. The small tolerance keeps a low that is itself a
    // multiple from being passed over through rounding.
    for (double v = std::ceil(low / step - 1e-9) * step; v <= high + step * 1e-9; v += step) {
        // Adding steps up from a negative start can leave a tiny negative remainder in place of
        // zero, which would print as "-0.00".
        numbers.emplace_back(v, fmt::format("{:.{}f}", std::fabs(v) < step * 1e-9 ? 0.0 : v, precision));
    }
    return numbers;
}

// Draws outside the plot's clip, as the texts lie beside the plot. Whatever it takes from an axis
// must also be in sAxis, and whatever it draws must stay inside AxisZone, or a partial repaint
// would miss it.
void DrawAxes(QPainter& painter, const CChartControl& control, const sMapping& m)
{
    CChartTexts& texts = CChartTexts::Instance();
    CChartLines& lines = CChartLines::Instance();
    const CChartArea& area = control.ChartArea();
    // CChartLines draws in the painter's pen, so this one pen serves the lines, ticks and texts of
    // all three axes.
    painter.setPen(AxisColour(control));
    const CChartAxis& x = area.Axes().Item("x");
    if (x.IsShowing()) {
        painter.setFont(MakeFont(x.Font()));
        const QFontMetricsF metrics(painter.font());
        // Text is placed by its baseline, so the ascent is added to start the glyphs 4 pixels
        // under the plot: a bottom of 300 and an ascent of 11 give 315.
        const double baseline = m.plot.bottom + 4 + metrics.ascent();
        lines.Draw(painter, QPointF(m.plot.left, m.plot.bottom), QPointF(m.plot.right, m.plot.bottom));
        // Left to right; a label that would repeat its left neighbour's text
        // (two ticks in one second) or run into it is left out.
        std::vector<CChartValueLabel> labels = Annotations(x, m.xLow, m.xHigh);
        // Stable, so that of several labels at one value the one added first is kept and the rest
        // are dropped as overlapping.
        std::stable_sort(labels.begin(), labels.end(),
                         [](const CChartValueLabel& a, const CChartValueLabel& b) { return a.Value() < b.Value(); });
        // Being empty at the start, it also rules out labels without text until a first one is
        // drawn.
        QString previous;
        double previousRight = -std::numeric_limits<double>::infinity();
        for (const CChartValueLabel& label : labels) {
            if (label.Value() < m.xLow || label.Value() > m.xHigh) {
                continue;
            }
            const QString text = QString::fromStdString(label.Text());
            const double px = m.X(label.Value());
            const double advance = texts.Advance(painter, text);
            const double left = px - advance / 2;
            // Compared with the last label drawn, not the last one looked at: after one covering
            // 100 to 140 the next must start at 144 or later. A label left out loses its tick too.
            if (text == previous || left < previousRight + kLabelGap) {
                continue;
            }
            previous = text;
            previousRight = left + advance;
            lines.Draw(painter, QPointF(px, m.plot.bottom), QPointF(px, m.plot.bottom + 3));
            texts.Draw(painter, QPointF(left, baseline), text);
        }
    }
    for (int which = 1; which <= 2; ++which) {
        const CChartAxis& axis = area.Axes().Item(kAxisNames[which]);
        if (!axis.IsShowing()) {
            continue;
        }
        const bool right = which == 2;
        const double low = axis.RangeMin();
        const double high = axis.RangeMax();
        // Each value axis is placed by its own range, since the mapping holds that of y alone.
        const auto toPixel = [&](double v) { return m.plot.bottom - (v - low) / (high - low) * m.plot.Height(); };
        painter.setFont(MakeFont(axis.Font()));
        const QFontMetricsF metrics(painter.font());
        const double lineHeight = metrics.height();
        // Shifts the baseline down so the text is centred on its value: with an ascent of 12 and a
        // descent of 4 the shift is 4, and the line reaches 8 pixels either way.
        const double middle = (metrics.ascent() - metrics.descent()) / 2;
        const double edge = right ? m.plot.right : m.plot.left;
        lines.Draw(painter, QPointF(edge, m.plot.top), QPointF(edge, m.plot.bottom));
        // From the bottom up; a label closer than one line to the last one
        // drawn would print over it and is left out.
        std::vector<CChartValueLabel> labels = Annotations(axis, low, high);
        std::stable_sort(labels.begin(), labels.end(),
                         [](const CChartValueLabel& a, const CChartValueLabel& b) { return a.Value() < b.Value(); });
        std::optional<double> lastDrawn;
        for (const CChartValueLabel& label : labels) {
            if (label.Value() < low || label.Value() > high) {
                continue;
            }
            const QString text = QString::fromStdString(label.Text());
            const double py = toPixel(label.Value());
            // With a line height of 16 and a label drawn at 200, one at 190 is left out and one at
            // 184 is drawn.
            if (lastDrawn && std::fabs(*lastDrawn - py) < lineHeight) {
                continue;
            }
            lastDrawn = py;
            const double width = texts.Advance(painter, text);
            lines.Draw(painter, QPointF(edge, py), QPointF(right ? edge + 3 : edge - 3, py));
            // Left of the plot the texts end 5 pixels short of the edge, which aligns them on the
            // right: an edge at 60 and a width of 20 put the text from 35 to 55.
            const double tx = right ? edge + 5 : edge - 5 - width;
            texts.Draw(painter, QPointF(tx, py + middle), text);
        }
    }
}

void DrawMarker(QPainter& painter, const CChartControl& control, const sMapping& m)
{
    const CChartMarker& marker = control.ChartArea().Markers().Item("x");
    const CChartData& data = control.ChartGroups().Item(1).Data();
    // Points count from 1, so 0 or less marks nothing, nor does an index past the X values of
    // group 1.
    const int point = marker.Index().Point();
    if (!marker.IsShowing() || marker.Method() != chart::kMarkerDataIndex || point < 1 ||
        point > static_cast<int>(data.XValues().size())) {
        return;
    }
    const double x = data.XValues()[static_cast<size_t>(point - 1)];
    if (!std::isfinite(x) || x == CChartData::kHoleValue) {
        return;
    }
    painter.setPen(MakePen(marker.Style()));
    // The line spans the plot's full height. A point outside the X range needs no test of its own:
    // the clip set by PaintOver cuts its line off.
    const double px = std::round(m.X(x));
    painter.drawLine(QPointF(px, m.plot.top), QPointF(px, m.plot.bottom));
}

// The free labels' font.
QFont LabelFont()
{
    // Measuring in LabelPlans and drawing in DrawLabels both use this font, so a text fits its
    // box. As it is fixed, sLabel holds no font; one that could change would have to be added to
    // the plan.
    QFont font("Arial");
    font.setPointSizeF(8);
    return font;
}

// The free labels drawn, in their order: each one's box from its text's
// size and its attachment, its colours, border and text. A label's zone is
// its box with a line of its font to spare (its text is drawn clipped to
// the box where drawText clips, its border inside it).
std::vector<chartpaint::sOverPlan::sLabel> LabelPlans(const CChartControl& control, const QFont& font,
                                                      double lineHeight)
{
    // Serves both the plan and the drawing, so boxes compared and boxes drawn come from one
    // calculation.
    std::vector<chartpaint::sOverPlan::sLabel> plans;
    const CChartLabelCollection& labels = control.ChartLabels();
    CChartTexts& texts = CChartTexts::Instance();
    const COLORREF text = Or(control.Interior().ForegroundColor(), 0);
    for (int i = 1; i <= labels.Count(); ++i) {
        const CChartLabel& label = labels.Item(i);
        // Labels left out take no place in the result, so a position in it is not the label's
        // number.
        if (!label.IsShowing() || label.Text().Text().empty()) {
            continue;
        }
        int ax = label.AttachCoord().X();
        int ay = label.AttachCoord().Y();
        // The data point is turned into pixels, written to ax and ay; where that fails the label
        // has no place and is left out.
        if (label.AttachMethod() == chart::kAttachDataCoord &&
            !control.ChartGroups().Item(1).DataCoordToCoord(label.AttachDataCoord().X(), label.AttachDataCoord().Y(), ax,
                                                            ay)) {
            continue;
        }
        chartpaint::sOverPlan::sLabel plan;
        plan.text = QString::fromStdString(label.Text().Text());
        plan.align = label.Adjust() == chart::kAdjustRight    ? Qt::AlignRight
                     : label.Adjust() == chart::kAdjustCenter ? Qt::AlignHCenter
                                                              : Qt::AlignLeft;
        const QSizeF textRect = texts.BlockSize(font, plan.align, plan.text);
        const bool bordered = label.Border().Type() == chart::kBorderPlain;
        // With a text of 40 by 12 and a plain border of 1, pad is 3 and the box 46 by 18.
        const double pad = 2 + (bordered ? label.Border().Width() : 0);
        const double w = textRect.width() + 2 * pad;
        const double h = textRect.height() + 2 * pad;
        const int anchor = label.Anchor();
        // The anchor is read as bits: east starts the box at the point, west ends it there,
        // neither centres it. A box of 46 by 18 anchored north-east at (100, 80) covers 100 to 146
        // across and 62 to 80 down.
        const double left = anchor & chart::kAnchorEast ? ax : anchor & chart::kAnchorWest ? ax - w : ax - w / 2;
        const double top = anchor & chart::kAnchorSouth ? ay : anchor & chart::kAnchorNorth ? ay - h : ay - h / 2;
        plan.box = QRectF(left, top, w, h);
        plan.pad = pad;
        // Without a background of its own the label gets no fill, and the chart shows through
        // behind its text.
        if (label.Interior().BackgroundColor() != CLR_DEFAULT) {
            plan.fill = ToQColor(label.Interior().BackgroundColor());
        }
        if (bordered && label.Border().Width() > 0) {
            plan.border = label.Border().Width();
        }
        plan.colour = ToQColor(Or(label.Interior().ForegroundColor(), text));
        plan.zone = Zone(left - lineHeight, top - lineHeight, left + w + lineHeight, top + h + lineHeight);
        plans.push_back(std::move(plan));
    }
    return plans;
}

void DrawLabels(QPainter& painter, const CChartControl& control)
{
    const QFont font = LabelFont();
    painter.setFont(font);
    CChartTexts& texts = CChartTexts::Instance();
    // The zones are not asked for here.
    for (const chartpaint::sOverPlan::sLabel& label : LabelPlans(control, font, 0)) {
        const QRectF& box = label.box;
        if (label.fill) {
            painter.fillRect(box, *label.fill);
        }
        if (label.border > 0) {
            const double bw = label.border;
            QPen pen(label.colour);
            pen.setWidthF(bw);
            painter.setPen(pen);
            // A pen is centred on its path, so the rectangle is drawn in by half the width: a
            // border of 2 then covers just the outer 2 pixels of the box.
            painter.drawRect(box.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2));
        }
        painter.setPen(label.colour);
        texts.DrawBlock(painter, box.adjusted(label.pad, label.pad, -label.pad, -label.pad), label.align, label.text);
    }
}

} // namespace

namespace chartpaint {

const QImage* PaintedImage(const QPainter& painter)
{
    const QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster) {
        return nullptr;
    }
    const QPaintDevice* target = engine->paintDevice();
    // The device type must be known before the cast below, which checks nothing itself.
    if (target == nullptr || target->devType() != QInternal::Image) {
        return nullptr;
    }
    const auto* image = static_cast<const QImage*>(target);
    const QImage::Format format = image->format();
    // In both formats an opaque pixel is stored as its plain QRgb value, which lets callers write
    // colours without converting them.
    return (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied) &&
                   image->devicePixelRatio() == 1
               ? image
               : nullptr;
}

sUnderPlan UnderPlan(const CChartControl& control)
{
    sUnderPlan plan;
    // The size is part of the plan, so a resized window never matches a drawing kept from before.
    plan.width = control.WindowWidth();
    plan.height = control.WindowHeight();
    // White when nothing is set. Each inner background falls back to the one around it, so a
    // single colour on the control reaches the chart area and the plot.
    const COLORREF background = Or(control.Interior().BackgroundColor(), 0xFFFFFF);
    plan.fills[0] = {{0, 0, double(plan.width), double(plan.height)}, background};
    const CChartArea& area = control.ChartArea();
    const sChartRect chartArea = control.ChartAreaRect();
    const COLORREF areaBackground = Or(area.Interior().BackgroundColor(), background);
    plan.fills[1] = {{chartArea.left, chartArea.top, chartArea.right, chartArea.bottom}, areaBackground};
    const sMapping m = MakeMapping(control);
    plan.fills[2] = {{m.plot.left, m.plot.top, m.plot.right, m.plot.bottom},
                     Or(area.PlotArea().Interior().BackgroundColor(), areaBackground)};
    plan.grids[0] = GridPlan(area.Axes().Item("x"), m, true);
    plan.grids[1] = GridPlan(area.Axes().Item("y"), m, false);
    return plan;
}

void PaintUnder(const sUnderPlan& plan, QPainter& painter)
{
    // Draws from the plan alone. Anything new painted here has to become a field of sUnderPlan, or
    // a kept drawing would be taken as current when it is not.
    for (const sUnderPlan::sFill& fill : plan.fills) {
        const auto& [left, top, right, bottom] = fill.box;
        painter.fillRect(QRectF(left, top, right - left, bottom - top), ToQColor(fill.colour));
    }
    for (const sUnderPlan::sGrid& grid : plan.grids) {
        DrawGrid(painter, grid);
    }
}

// The painter must be active, as it has no engine otherwise. An empty region means no limit, not
// that nothing may be painted.
QRegion PaintRegion(const QPainter& painter) { return painter.paintEngine()->systemClip(); }

sOverPlan OverPlan(const CChartControl& control, const QPaintDevice& device)
{
    sOverPlan plan;
    plan.dpiX = device.logicalDpiX();
    plan.dpiY = device.logicalDpiY();
    const sMapping m = MakeMapping(control);
    plan.plot = PlotZone(m);
    const QColor colour = AxisColour(control);
    for (int which = 0; which < 3; ++which) {
        const CChartAxis& axis = control.ChartArea().Axes().Item(kAxisNames[which]);
        sOverPlan::sAxis& a = plan.axes[static_cast<size_t>(which)];
        a.showing = axis.IsShowing();
        // A hidden axis keeps the default fields, so changes to it cause no repaint; its empty
        // zone adds nothing when it is shown or hidden later.
        if (!a.showing) {
            continue;
        }
        const CChartFont& font = axis.Font();
        a.font = {font.Name(), font.Size(), font.Weight(), font.Bold(), font.Italic(), font.Underline(),
                  font.Strikethrough()};
        a.colour = colour;
        a.plot = {m.plot.left, m.plot.top, m.plot.right, m.plot.bottom};
        a.low = which == 0 ? m.xLow : axis.RangeMin();
        a.high = which == 0 ? m.xHigh : axis.RangeMax();
        a.annotations = Annotations(axis, a.low, a.high);
        // For a font of 10 points at 96 dpi the bound is 2 * 10 * 96 / 72, about 27 pixels.
        a.zone = AxisZone(which, m, LineHeightBound(font.Size(), plan.dpiY), control.WindowWidth());
    }
    const QFont font = LabelFont();
    plan.labels = LabelPlans(control, font, LineHeightBound(font.pointSizeF(), plan.dpiY));
    return plan;
}

QRegion ChangedRegion(const sOverPlan& before, const sOverPlan& after, const QRect& window)
{
    if (before.dpiX != after.dpiX || before.dpiY != after.dpiY) {
        return QRegion(window);
    }
    // The plot is included even when the plans are equal: the series' values and the marker are
    // not in the plan, so a change in them cannot be seen here.
    QRegion region(before.plot);
    region += after.plot;
    for (size_t which = 0; which < after.axes.size(); ++which) {
        const sOverPlan::sAxis& was = before.axes[which];
        const sOverPlan::sAxis& is = after.axes[which];
        if (!(was == is)) {
            // The old zone has to be cleared of what was drawn there, and the new one painted.
            region += was.zone;
            region += is.zone;
        }
    }
    // Labels are compared by position. Removing or hiding one shifts those after it, so their
    // zones may be painted again though they look the same: more pixels than needed, but none
    // missed.
    for (size_t i = 0; i < std::max(before.labels.size(), after.labels.size()); ++i) {
        const sOverPlan::sLabel* was = i < before.labels.size() ? &before.labels[i] : nullptr;
        const sOverPlan::sLabel* is = i < after.labels.size() ? &after.labels[i] : nullptr;
        if (was == nullptr || is == nullptr || !(*was == *is)) {
            region += was != nullptr ? was->zone : QRect();
            region += is != nullptr ? is->zone : QRect();
        }
    }
    return region & window;
}

void PaintOver(const CChartControl& control, QPainter& painter, const QRegion* region)
{
    const sMapping m = MakeMapping(control);
    if (region == nullptr || region->intersects(PlotZone(m))) {
        const QRectF clip = PlotClip(m);
        // Without a clip of its own before, the painter's clip is the plot's.
        const bool clippedBefore = painter.hasClipping();
        // Confines the clip and the render hint to the series and the marker; the axes and labels
        // that follow must reach outside the plot.
        painter.save();
        // Intersecting keeps a clip the caller had set, such as the region being painted again.
        painter.setClipRect(clip, Qt::IntersectClip);
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (int g = 1; g <= CChartGroupCollection::kGroups; ++g) {
            // With an earlier clip the real one may be smaller than this rectangle, and bars
            // written straight into the image would spill past it; they are then left to the
            // painter.
            DrawGroup(painter, control, control.ChartGroups().Item(g), m, clippedBefore ? nullptr : &clip);
        }
        DrawMarker(painter, control, m);
        painter.restore();
    }

    // Over the series, with the free labels on top of everything. Both leave the painter's pen and
    // font changed, so a caller who needs its own must save them.
    DrawAxes(painter, control, m);
    DrawLabels(painter, control);
}

} // namespace chartpaint

void PaintChart(const CChartControl& control, QPainter& painter)
{
    // What is drawn over the backgrounds and grids starts from the
    // painter's own state, as it does on a kept copy of them.
    painter.save();
    chartpaint::PaintUnder(chartpaint::UnderPlan(control), painter);
    painter.restore();
    chartpaint::PaintOver(control, painter);
}

} // namespace tw
