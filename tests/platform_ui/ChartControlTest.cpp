// The chart control: its model headless (pixel mapping, data layout, holes,
// point drawing and shifting, labels, batching, saved state, refused
// indexes) and its window on Qt's offscreen platform (no drawing while
// batched, holes left out of the picture, a screenshot of every chart type).
#include "platform/ui/UiApplication.h"
#include "platform/ui/chart/ChartControl.h"
#include "platform/ui/chart/ChartWidget.h"

#include <QImage>
#include <QFontMetricsF>
#include <QPainter>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/support/Screenshots.h"
#include "tests/support/TextRecorder.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

using namespace tw;

// A COLORREF keeps red in its lowest byte, so the hex constants in these tests read as blue,
// green, red: 0xFF0000 becomes QColor(0, 0, 255), blue, and 0x0000FF becomes red.
QColor Colour(COLORREF c) { return QColor(int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c))); }

// A pane as the chart program sets one up: fixed margins and axis ranges.
void SetUpPane(CChartControl& chart, int width = 400, int height = 300)
{
    // With the default 400 by 300 window and the margins set below, the plot area runs from 60 to
    // 377 across and from 27 to 276 down. The pixel checks in the tests rest on these numbers.
    chart.SetWindowSize(width, height);
    CChartPlotArea& plot = chart.ChartArea().PlotArea();
    plot.Left().SetValue(60);
    plot.Right().SetValue(23);
    plot.Top().SetValue(27);
    plot.Bottom().SetValue(24);
    CChartAxis& x = chart.ChartArea().Axes().Item("x");
    // Ten points at X 1 to 10 get one unit each, with half a unit free at both ends. One unit is
    // 317 / 10 = 31.7 pixels, so point 1 sits at 60 + 0.5 * 31.7 = 75.85.
    x.Min().SetValue(0.5);
    x.Max().SetValue(10.5);
    CChartAxis& y = chart.ChartArea().Axes().Item("y");
    y.Min().SetValue(97.5);
    // The range is 4.0625, which is five steps of 0.8125. These values are exact in binary, so
    // axis ends and label positions can be compared without rounding error.
    y.Max().SetValue(101.5625);
}

// Bars: series 1 high, 2 low, 3 open, 4 close, X 1..n.
void FillBars(CChartData& data, const std::vector<std::vector<double>>& hloc)
{
    // hloc must hold four rows in the order high, low, open, close. The first row decides the
    // number of points. The other rows must not be longer, since CopyYVectorIn refuses more values
    // than there are points.
    data.SetNumSeries(4);
    data.SetNumPoints(1, static_cast<int>(hloc[0].size()));
    std::vector<int32_t> x(hloc[0].size());
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] = static_cast<int32_t>(i + 1);
    }
    // X is copied for series 1 only, because the other series share its X values.
    data.CopyXVectorIn(1, std::span<const int32_t>(x));
    for (int s = 1; s <= 4; ++s) {
        data.CopyYVectorIn(s, hloc[static_cast<size_t>(s - 1)]);
    }
}

TEST(ChartControl, PixelsAndDataCoordinatesConvertBothWaysThroughExactAxisRanges)
{
    CChartControl chart;
    SetUpPane(chart);
    const CChartGroup& group = chart.ChartGroups().Item(1);
    // Min and Max are used exactly as set: they sit on the plot area's edges.
    const sChartRect plot = chart.PlotRect();
    EXPECT_EQ(plot.left, 60);
    EXPECT_EQ(plot.right, 400 - 23);
    EXPECT_EQ(plot.top, 27);
    EXPECT_EQ(plot.bottom, 300 - 24);
    EXPECT_EQ(chart.ChartArea().Axes().Item("y").Min().Value(), 97.5);
    EXPECT_DOUBLE_EQ(chart.XToPixel(0.5), plot.left);
    EXPECT_DOUBLE_EQ(chart.YToPixel(101.5625), plot.top);

    struct Case {
        double x, y;
    };
    // The last case lies outside both axis ranges. The mapping simply runs on past the plot area:
    // x 12 lands at 60 + 11.5 * 31.7 = 424.55, beyond the window's right edge, and must still
    // convert back.
    for (const Case c : {Case{1, 98.3125}, Case{5.5, 99.9375}, Case{10, 101.5}, Case{0.5, 97.5}, Case{12, 90}}) {
        int px = 0;
        int py = 0;
        ASSERT_TRUE(group.DataCoordToCoord(c.x, c.y, px, py));
        double x = 0;
        double y = 0;
        group.CoordToDataCoord(px, py, x, y);
        // Back within half a pixel of data.
        EXPECT_NEAR(x, c.x, 0.5 * 10 / plot.Width()) << c.x;
        // The tolerance is half a pixel expressed in data units: 0.5 * 4.0625 / 249, about 0.0082
        // for y, and 0.5 * 10 / 317, about 0.0158 for x. Rounding to whole pixels can lose that
        // much and no more.
        EXPECT_NEAR(y, c.y, 0.5 * 4.0625 / plot.Height()) << c.y;
    }
    // The opposite round trip, from pixel to data and back, must be exact. The samples take in the
    // window's corners, the margins, the plot's own edges and its inside. The margins too count as
    // inside the chart area.
    for (int px : {0, 60, 61, 200, 377, 399}) {
        for (int py : {0, 27, 150, 276, 299}) {
            double x = 0;
            double y = 0;
            EXPECT_EQ(group.CoordToDataCoord(px, py, x, y), chart::kRegionInChartArea);
            int bx = 0;
            int by = 0;
            ASSERT_TRUE(group.DataCoordToCoord(x, y, bx, by));
            EXPECT_EQ(bx, px);
            EXPECT_EQ(by, py);
        }
    }
    // Outside the chart area (a smaller Location) the region says so, and
    // the coordinates still come back.
    chart.ChartArea().Location().Width().SetValue(200);
    double x = 0;
    double y = 0;
    EXPECT_EQ(group.CoordToDataCoord(300, 100, x, y), chart::kRegionOutside);
    // This also shows that the plot area narrows with the chart area. Were it still 317 pixels
    // wide, pixel 300 would give 0.5 + 240 / 31.7, about 8.07. With the right edge at 200 - 23 =
    // 177 it gives about 21.
    EXPECT_GT(x, 10.5);
    int px = 0;
    int py = 0;
    // A coordinate that is not a number has no pixel, so the call reports failure.
    EXPECT_FALSE(group.DataCoordToCoord(std::nan(""), 99, px, py));
}

TEST(ChartControl, PointIndexesMapToPixelsAndHolesHaveNoPosition)
{
    CChartControl chart;
    SetUpPane(chart);
    CChartGroup& group = chart.ChartGroups().Item(1);
    CChartData& data = group.Data();
    ASSERT_TRUE(data.SetNumPoints(1, 4));
    // The values 98, hole, 100, 101 go in first. The last one is then replaced by a NaN, so that
    // points 2 and 4 are missing for two different reasons.
    const double values[] = {98, data.HoleValue(), 100, 101};
    ASSERT_TRUE(data.CopyYVectorIn(1, values));
    ASSERT_TRUE(data.SetY(1, 4, std::nan(""))); // not finite: no position either

    int px = 0;
    int py = 0;
    int ex = 0;
    int ey = 0;
    // No X values were set here, so a point's X is its own index. That is why point 3 must land
    // where the data coordinate (3, 100) does.
    EXPECT_TRUE(group.DataIndexToCoord(1, 3, px, py));
    group.DataCoordToCoord(3, 100, ex, ey);
    EXPECT_EQ(px, ex);
    EXPECT_EQ(py, ey);
    // The result is true because the index itself is valid. A caller has to test py for -1 to
    // learn that the point has no position; the return value alone does not tell.
    EXPECT_TRUE(group.DataIndexToCoord(1, 2, px, py));
    EXPECT_EQ(py, -1);
    EXPECT_TRUE(group.DataIndexToCoord(1, 4, px, py));
    EXPECT_EQ(py, -1);

    // The nearest drawn point skips holes; nothing drawn gives series -1.
    int series = 0;
    int point = 0;
    int distance = 0;
    // The probe stands at x 2, right over the hole. Point 3 is one unit away, about 32 pixels.
    // Point 1 is as far across but also 2 / 4.0625 * 249, about 123 pixels, lower, so point 3 must
    // win.
    group.DataCoordToCoord(2, 100, ex, ey);
    ASSERT_TRUE(group.CoordToDataIndex(ex, ey, chart::kFocusXY, series, point, distance));
    EXPECT_EQ(series, 1);
    EXPECT_EQ(point, 3);
    data.SetNumPoints(1, 0);
    // The outputs are written on failure as well: series becomes -1 and distance kNoDistance, so
    // no result of the earlier search is left in them.
    EXPECT_FALSE(group.CoordToDataIndex(ex, ey, chart::kFocusXY, series, point, distance));
    EXPECT_EQ(series, -1);
    EXPECT_EQ(distance, CChartGroup::kNoDistance);
}

TEST(ChartControl, BadIndexesAreRefusedWithAnErrorAndChangeNothing)
{
    CChartControl chart;
    SetUpPane(chart);
    CChartData& data = chart.ChartGroups().Item(1).Data();
    data.SetNumSeries(2);
    data.SetNumPoints(1, 3);
    data.SetY(2, 3, 7);
    // The snapshot is taken after the valid setup, so comparing it at the end shows whether a
    // refused call changed any saved state. The error count is also read here, which keeps setup
    // out of the total.
    const std::string before = chart.SaveToText();
    const int errors = chart.ErrorCount();
    int px = 0;
    int py = 0;
    const double tooMany[] = {1, 2, 3, 4};

    // A read outside the data gives the hole value, so a caller that ignores the error sees a
    // missing point. Such a read still counts as an error.
    EXPECT_EQ(data.Y(3, 1), data.HoleValue());
    EXPECT_EQ(data.Y(1, 0), data.HoleValue());
    EXPECT_FALSE(data.SetY(1, 4, 5));
    EXPECT_FALSE(data.SetX(0, 1, 5));
    EXPECT_FALSE(data.CopyYVectorIn(1, tooMany));
    // The arguments are series, count, target and source. Three points from point 2 on would need
    // a point 4, which does not exist; the next call fails because its target is 0 and points
    // start at 1.
    EXPECT_FALSE(data.ShiftPoints(1, 3, 1, 2));
    EXPECT_FALSE(data.ShiftPoints(1, 1, 0, 1));
    EXPECT_FALSE(data.SetNumPoints(1, CChartData::kMaxPoints + 1));
    EXPECT_FALSE(data.SetLastPoint(1, 4));
    EXPECT_FALSE(data.SetLayout(2));
    EXPECT_FALSE(data.DrawNewPoints(3, 1));
    // A bad index also leaves -1 in py, as a hole does, but here the result is false. The two
    // cases differ only in the return value.
    EXPECT_FALSE(chart.ChartGroups().Item(1).DataIndexToCoord(1, 0, px, py));
    EXPECT_EQ(py, -1);
    EXPECT_FALSE(chart.ChartGroups().Item(1).SetChartType(3));
    // A missing group, axis, marker, style or label is a detached object:
    // writing to it shows nowhere.
    chart.ChartGroups().Item(3).Data().SetNumPoints(1, 5);
    chart.ChartArea().Axes().Item("z").Min().SetValue(5);
    chart.ChartArea().Markers().Item("y").SetIsShowing(true);
    chart.ChartGroups().Item(1).Styles().Item(0).Line().SetColor(0x123456);
    chart.ChartLabels().Item(1).Text().SetText("nowhere");
    EXPECT_FALSE(chart.ChartLabels().Remove(1));
    // This must stay the last refused call, since the check on LastError below expects the text of
    // the latest error to name ClusterWidth.
    EXPECT_FALSE(chart.ChartArea().Bar().SetClusterWidth(0));

    // Each of the 20 bad calls above adds exactly one error. A chain on a detached object counts
    // once, for the failed lookup, and the write that follows adds nothing. Whoever adds or drops
    // a call must adjust the number.
    EXPECT_EQ(chart.ErrorCount() - errors, 20);
    EXPECT_NE(chart.LastError().find("ClusterWidth"), std::string::npos);
    EXPECT_EQ(chart.SaveToText(), before);
}

TEST(ChartControl, DrawNewPointsMovesTheLastDrawnPointOnUpToTheNumberOfPoints)
{
    CChartControl chart;
    CChartData& data = chart.ChartGroups().Item(1).Data();
    data.SetNumSeries(4);
    data.SetNumPoints(1, 10);
    EXPECT_EQ(data.LastPoint(1), 10); // follows the points until set
    // Setting a last point, even to 0, ends the automatic following. From here on only explicit
    // calls move it forward.
    for (int s = 1; s <= 4; ++s) {
        data.SetLastPoint(s, 0);
    }
    // Series 1 moves along with this call, from 0 to 6, although the first argument is 4.
    EXPECT_TRUE(data.DrawNewPoints(4, 6));
    EXPECT_EQ(data.LastPoint(1), 6);
    EXPECT_EQ(data.DrawnLastPoint(), 6);
    // Ten more than 6 would be 16. The last point stops at 10, the number of points, and the call
    // still succeeds because some points were new.
    EXPECT_TRUE(data.DrawNewPoints(1, 10));
    EXPECT_EQ(data.LastPoint(1), 10);
    EXPECT_FALSE(data.DrawNewPoints(1, 1)); // nothing left to draw
    // Growing the data does not draw the new points until asked.
    data.SetNumPoints(1, 12);
    EXPECT_EQ(data.DrawnLastPoint(), 10);
    EXPECT_TRUE(data.DrawNewPoints(1, 2));
    EXPECT_EQ(data.DrawnLastPoint(), 12);
    // Shrinking takes the last point along.
    data.SetNumPoints(1, 5);
    EXPECT_EQ(data.LastPoint(2), 5);
}

TEST(ChartControl, ShiftPointsMovesXAndEverySeriesAsOneBlock)
{
    CChartControl chart;
    CChartData& data = chart.ChartGroups().Item(2).Data();
    data.SetNumSeries(2);
    data.SetNumPoints(1, 6);
    for (int p = 1; p <= 6; ++p) {
        // X becomes 11 to 16, series 1 gets 1 to 6 and series 2 the same values negated, so each
        // value shows which point and series it came from.
        data.SetX(1, p, 10 + p);
        data.SetY(1, p, p);
        data.SetY(2, p, -p);
    }
    // Two points go out at the front: points 3..6 become 1..4.
    ASSERT_TRUE(data.ShiftPoints(1, 4, 1, 3));
    const std::vector<double> x = data.CopyXVectorOut(1);
    // Only the four targets change. Points 5 and 6 keep their old X values 15 and 16, so a caller
    // that scrolls the data has to fill the freed end itself.
    EXPECT_EQ(x, (std::vector<double>{13, 14, 15, 16, 15, 16}));
    EXPECT_EQ(data.Y(1, 1), 3);
    // Series 2 has moved too, although the call named series 1: its old point 6, with -6, is now
    // point 4.
    EXPECT_EQ(data.Y(2, 4), -6);
    // Overlapping the other way keeps the block intact.
    ASSERT_TRUE(data.ShiftPoints(1, 3, 2, 1));
    EXPECT_EQ(data.Y(1, 2), 3);
    EXPECT_EQ(data.Y(1, 3), 4);
    EXPECT_EQ(data.Y(1, 4), 5);
    // A count of zero is accepted and moves nothing, so callers need no check of their own.
    EXPECT_TRUE(data.ShiftPoints(1, 0, 1, 1));
    // Every series shares series 1's X values.
    EXPECT_EQ(data.X(2, 2), data.X(1, 2));
}

TEST(ChartControl, LabelsAreNumberedFromOneAndRemovingOneMovesTheLaterOnesDown)
{
    CChartControl chart;
    CChartLabelCollection& labels = chart.ChartLabels();
    for (const char* text : {"A", "B", "C", "D"}) {
        labels.Add().Text().SetText(text);
    }
    ASSERT_EQ(labels.Count(), 4);
    // Numbers are positions, not lasting identities: after this C is 2 and D is 3. Code that
    // removes several labels by number should go from the highest down.
    ASSERT_TRUE(labels.Remove(2));
    ASSERT_EQ(labels.Count(), 3);
    EXPECT_EQ(labels.Item(1).Text().Text(), "A");
    EXPECT_EQ(labels.Item(2).Text().Text(), "C");
    EXPECT_EQ(labels.Item(3).Text().Text(), "D");
    EXPECT_FALSE(labels.Remove(4));
    EXPECT_FALSE(labels.Remove(0));
    EXPECT_EQ(labels.Count(), 3);
    labels.RemoveAll();
    EXPECT_EQ(labels.Count(), 0);
    EXPECT_EQ(labels.Add().Text().Text(), "");
}

TEST(ChartControl, NothingRepaintsWhileBatchedAndOneRepaintFollowsTheBatch)
{
    CChartControl chart;
    int repaints = 0;
    chart.SetRepaintHandler([&] { ++repaints; });
    // Outside a batch a single property change repaints at once.
    chart.ChartArea().Axes().Item("y").Min().SetValue(1);
    EXPECT_EQ(repaints, 1);

    chart.SetIsBatched(true);
    chart.ChartGroups().Item(1).Data().SetNumPoints(1, 50);
    chart.ChartArea().Axes().Item("y").ValueLabels().Add(2, "2");
    chart.ChartLabels().Add().Text().SetText("title");
    // Even an explicit Refresh waits for the batch to end.
    chart.Refresh();
    EXPECT_EQ(repaints, 1);
    // All the changes above and the Refresh fold into one repaint, which takes the count from 1 to
    // 2.
    chart.SetIsBatched(false);
    EXPECT_EQ(repaints, 2);
    chart.SetIsBatched(true);
    chart.SetIsBatched(false);
    EXPECT_EQ(repaints, 2); // an empty batch draws nothing

    // A batched label holds back repaints the same way, also when it goes.
    CChartLabel& label = chart.ChartLabels().Item(1);
    label.SetIsBatched(true);
    label.SetAnchor(chart::kAnchorSouthEast);
    label.Text().SetText("new title");
    EXPECT_EQ(repaints, 2);
    label.SetIsBatched(false);
    EXPECT_EQ(repaints, 3);
    // This label is removed while still batched, so its hold on the chart has to go with it. The
    // removal and the Refresh then account for two repaints, from 3 to 5. Were the hold left
    // behind, the count would stay at 3.
    chart.ChartLabels().Item(1).SetIsBatched(true);
    chart.ChartLabels().Remove(1);
    chart.Refresh();
    EXPECT_EQ(repaints, 5);
}

// A chart with something of everything: candles, averages, value labels,
// labels of both attachments, a marker, a grid, holes.
void BuildFullChart(CChartControl& chart)
{
    SetUpPane(chart);
    chart.Interior().SetBackgroundColor(0xF0F0F0);
    chart.ChartArea().Interior().SetForegroundColor(0x202020);
    CChartGroup& price = chart.ChartGroups().Item(1);
    price.SetChartType(chart::kTypeCandle);
    chart.ChartArea().Candle().SetIsComplex(true);
    // Styles 2 and 3 give the candles their green and red fills. The chart type test counts
    // exactly these two colours, so changing them here means changing them there.
    price.Styles().Item(2).Fill().Interior().SetForegroundColor(0x00FF00);
    price.Styles().Item(2).Line().SetWidth(9);
    price.Styles().Item(3).Fill().Interior().SetForegroundColor(0x0000FF);
    price.Styles().Item(3).Line().SetWidth(9);
    price.Styles().Item(4).Line().SetColor(0);
    const double hole = price.Data().HoleValue();
    // The rows are in the order FillBars expects. Each has the hole in third place, so point 3 is
    // missing from the whole bar. Other tests rely on single values, such as the close of 101.0 at
    // point 4.
    FillBars(price.Data(), {{99.5, 100.2, hole, 101.3, 100.5, 100.9, 101.1, 100.2, 99.9, 99.5},
                            {98.1, 98.9, hole, 99.8, 99.1, 99.6, 100.0, 99.0, 98.4, 98.3},
                            {98.4, 99.9, hole, 100.0, 100.3, 99.8, 100.9, 100.0, 99.6, 98.6},
                            {99.2, 99.0, hole, 101.0, 99.4, 100.7, 100.2, 99.2, 98.7, 99.4}});
    CChartGroup& averages = chart.ChartGroups().Item(2);
    averages.Data().SetNumSeries(1);
    averages.Data().SetNumPoints(1, 10);
    // The two leading holes stand for an average that has too few points yet. No X is copied in,
    // so the points fall on their indexes 1 to 10, in line with the bars.
    const double average[] = {hole, hole, 99.0, 99.6, 99.8, 100.1, 100.2, 100.0, 99.7, 99.5};
    averages.Data().CopyYVectorIn(1, average);
    averages.Styles().Item(1).Line().SetColor(0xFF0000);
    averages.Styles().Item(1).Line().SetWidth(2);
    CChartAxis& y = chart.ChartArea().Axes().Item("y");
    y.SetAnnotationMethod(chart::kAnnotateValueLabels);
    // The loop gives 98.3125, 99.125, 99.9375, 100.75 and 101.5625. The step is exact in binary,
    // so the sum meets the end value exactly and the fifth label is not lost to rounding.
    for (double v = 98.3125; v <= 101.5625; v += 0.8125) {
        y.ValueLabels().Add(v, fmt::format("{:.4f}", v));
    }
    y.MajorGrid().Spacing().SetValue(0.8125);
    y.MajorGrid().Style().SetPattern(chart::kLineShortDash);
    CChartAxis& x = chart.ChartArea().Axes().Item("x");
    x.SetAnnotationMethod(chart::kAnnotateValueLabels);
    x.ValueLabels().Add(1, "2024/05/01 09:31");
    x.ValueLabels().Add(6, "09:36");
    x.MajorGrid().Spacing().SetValue(2);
    CChartMarker& marker = chart.ChartArea().Markers().Item("x");
    marker.SetIsShowing(true);
    marker.Index().SetPoint(7);
    marker.Style().SetColor(0x808080);
    CChartLabel& title = chart.ChartLabels().Add();
    title.Text().SetText("Minute Price: Hi: 101.1000 Low: 100.0000");
    title.SetAnchor(chart::kAnchorSouthEast);
    // The 60 matches the left margin and the 2 lies above the plot's top at 27, so the title is
    // attached in the margin over the plot.
    title.AttachCoord().SetX(60);
    title.AttachCoord().SetY(2);
    CChartLabel& info = chart.ChartLabels().Add();
    info.SetAttachMethod(chart::kAttachDataCoord);
    // The label is tied to the high of point 7, the same point the marker stands on. Being a data
    // coordinate, it follows the axes where the title keeps its pixel position.
    info.AttachDataCoord().SetX(7);
    info.AttachDataCoord().SetY(101.1);
    info.SetAnchor(chart::kAnchorSouthWest);
    info.Border().SetType(chart::kBorderPlain);
    info.Border().SetWidth(2);
    info.Interior().SetBackgroundColor(0xFFFFFF);
    info.Interior().SetForegroundColor(0x232323);
    // The line break matters to the save test: the saved text must carry it and give it back
    // unchanged.
    info.Text().SetText("Hi: 101.1000\nLow: 100.0000");
}

TEST(ChartControl, SaveAndLoadGiveTheSameChartAndABadFileChangesNothing)
{
    // Qt needs its application object before any widget is made, so this line comes first in each
    // test that uses a widget.
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    CChartWidget original;
    BuildFullChart(original.Control());
    const std::string home = std::getenv("TIDEWELL_HOME");
    ASSERT_TRUE(original.Control().Save(home + "/chart.txt"));

    CChartWidget copy;
    // The copy gets the size SetUpPane gave the original, because the two rendered images are
    // compared pixel by pixel below.
    copy.Control().SetWindowSize(400, 300);
    ASSERT_TRUE(copy.Control().Load(home + "/chart.txt"));
    EXPECT_EQ(copy.Control().SaveToText(), original.Control().SaveToText());
    EXPECT_EQ(copy.Control().ChartGroups().Item(1).Data().Y(4, 4), 101.0);
    EXPECT_EQ(copy.Control().ChartLabels().Item(2).Text().Text(), "Hi: 101.1000\nLow: 100.0000");
    EXPECT_EQ(copy.Render(), original.Render());

    // Cut short, or not ours at all: refused, the loaded chart stays.
    const std::string text = original.Control().SaveToText();
    // The third text is a complete file with one extra number pushed in at the first space from
    // position 20 on. The number is too large for 32 bits and shifts everything after it.
    for (const std::string& bad : {text.substr(0, text.size() / 2), std::string("hello"),
                                  text.substr(0, text.find(' ', 20)) + " 99999999999 " + text.substr(text.find(' ', 20))}) {
        // The stream is a temporary, destroyed at the end of this statement. That writes out and
        // closes the file before Load opens it.
        std::ofstream(home + "/bad.txt", std::ios::trunc) << bad;
        EXPECT_FALSE(copy.Control().Load(home + "/bad.txt"));
        // The comparison after each attempt shows that a file refused partway leaves none of its
        // contents in the chart.
        EXPECT_EQ(copy.Control().SaveToText(), text);
    }
    EXPECT_FALSE(copy.Control().Load(home + "/missing.txt"));
}

TEST(ChartControl, CloneCopiesTheChartAndStandsAlone)
{
    CChartControl original;
    BuildFullChart(original);
    int originalRepaints = 0;
    // The handler is set after the chart is built, so it counts only repaints caused by work on
    // the clone.
    original.SetRepaintHandler([&] { ++originalRepaints; });
    const std::string text = original.SaveToText();

    std::unique_ptr<CChartControl> copy = original.Clone();
    EXPECT_EQ(copy->SaveToText(), text);
    EXPECT_EQ(copy->ChartLabels().Item(2).Text().Text(), "Hi: 101.1000\nLow: 100.0000");
    // The copy's parts answer to the copy: its changes repaint it alone and
    // leave the original as it was, and its automatic values follow its own
    // window.
    int copyRepaints = 0;
    copy->SetRepaintHandler([&] { ++copyRepaints; });
    copy->ChartGroups().Item(1).Data().SetY(4, 4, 55.0);
    copy->ChartArea().Axes().Item("y").Min().SetValue(50);
    copy->ChartLabels().Item(1).Text().SetText("copy");
    copy->ChartGroups().Item(2).Styles().Item(1).Line().SetWidth(3);
    EXPECT_GT(copyRepaints, 0);
    EXPECT_EQ(originalRepaints, 0);
    EXPECT_EQ(original.SaveToText(), text);
    // The width of Location was not set by hand, so it follows the window. The clone must read 321
    // from its own window and leave the original's width alone.
    copy->SetWindowSize(321, 123);
    EXPECT_EQ(copy->ChartArea().Location().Width().Value(), 321);
    EXPECT_NE(original.ChartArea().Location().Width().Value(), 321);
}

TEST(ChartWidget, DrawsNothingNewWhileBatchedAndOnceAfterTheBatch)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    CChartWidget widget;
    widget.resize(400, 300);
    BuildFullChart(widget.Control());
    widget.show();
    const QImage before = widget.grab().toImage();
    // The count is read after the first grab, since that grab may itself have drawn the chart.
    const int renders = widget.RenderCount();
    EXPECT_GT(renders, 0);

    widget.Control().SetIsBatched(true);
    widget.Control().Interior().SetBackgroundColor(0x000080);
    widget.Control().ChartGroups().Item(1).SetChartType(chart::kTypeHiLoOpenClose);
    EXPECT_EQ(widget.RenderCount(), renders);
    // Grabbing a batched widget gives the old picture and does not draw the changed chart.
    EXPECT_EQ(widget.grab().toImage(), before);

    widget.Control().SetIsBatched(false);
    // Column 2 is in the left margin, which shows the control's own background, here a dark red.
    // The grab comes before the count so that the one expected drawing has happened by then.
    EXPECT_EQ(widget.grab().toImage().pixelColor(2, 150), Colour(0x000080));
    EXPECT_EQ(widget.RenderCount(), renders + 1);
}

// Pixels of a colour in the plot area's column at data x (plus offset).
int CountInColumn(const QImage& image, const CChartControl& chart, double x, QColor colour, int offset = 0)
{
    const int column = static_cast<int>(std::lround(chart.XToPixel(x))) + offset;
    int n = 0;
    for (int y = static_cast<int>(chart.PlotRect().top); y <= static_cast<int>(chart.PlotRect().bottom); ++y) {
        // Only an exact match counts. A pixel blended with its surroundings at the edge of a line
        // is not included.
        n += image.pixelColor(column, y) == colour ? 1 : 0;
    }
    return n;
}

// Drawn scaled down, as on a printed page, a bar of one pixel on screen
// still shows: every bar of a pane of thin bars leaves its own run of its
// colour along a row above the baseline, at each scale down to 0.3.
TEST(ChartWidget, EveryThinBarShowsWhenTheChartIsDrawnScaledDown)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    CChartWidget widget;
    widget.resize(400, 300);
    CChartControl& chart = widget.Control();
    SetUpPane(chart);
    // Forty points share 317 pixels, about 7.9 each. At a scale of 0.3 that leaves about 2.4
    // device pixels per bar, still enough for a gap between neighbours.
    const int points = 40;
    CChartAxis& x = chart.ChartArea().Axes().Item("x");
    x.Min().SetValue(0.5);
    x.Max().SetValue(points + 0.5);
    chart.ChartArea().Axes().Item("y").Min().SetValue(0);
    chart.ChartArea().Axes().Item("y").Max().SetValue(10);
    CChartGroup& bars = chart.ChartGroups().Item(1);
    ASSERT_TRUE(bars.SetChartType(chart::kTypeBar));
    bars.Data().SetNumSeries(1);
    bars.Data().SetNumPoints(1, points);
    // At 8 on an axis from 0 to 10 each bar fills most of the height, so the row examined near the
    // baseline cuts through all of them.
    const std::vector<double> values(points, 8.0);
    bars.Data().CopyYVectorIn(1, values);
    bars.Styles().Item(1).Line().SetColor(0x008000);
    chart.ChartArea().Bar().SetClusterWidth(10); // thinner than a pixel: drawn a pixel wide
    const QColor green = Colour(0x008000);
    for (const double scale : {1.0, 0.75, 0.5, 0.3}) {
        const QSize size(static_cast<int>(400 * scale), static_cast<int>(300 * scale));
        QImage page(size, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            // The inner block ends the painter before the image is saved and read.
            QPainter painter(&page);
            widget.DrawToDC(painter, page.rect());
        }
        if (scale == 0.5) {
            ASSERT_TRUE(page.save(QString::fromStdString(twtest::ScreenshotPath("chart_thin_bars_half_size.png"))));
        }
        // A row two device pixels above the baseline (the plot's bottom).
        const int row = static_cast<int>(std::floor(chart.PlotRect().bottom * scale)) - 2;
        // A run starts at a green pixel whose left neighbour is not green. A lost bar lowers the
        // count, and so do two bars that merge, so equality with the number of points rules out
        // both.
        int runs = 0;
        for (int column = 0; column < size.width(); ++column) {
            const bool here = page.pixelColor(column, row) == green;
            const bool before = column > 0 && page.pixelColor(column - 1, row) == green;
            runs += here && !before ? 1 : 0;
        }
        EXPECT_EQ(runs, points) << "at " << scale;
    }
}

TEST(ChartWidget, HolesAndPointsAfterTheLastDrawnOneLeaveNoMark)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    CChartWidget widget;
    widget.resize(400, 300);
    CChartControl& chart = widget.Control();
    SetUpPane(chart);
    chart.ChartArea().Axes().Item("y").Min().SetValue(0);
    chart.ChartArea().Axes().Item("y").Max().SetValue(10);
    CChartGroup& line = chart.ChartGroups().Item(1);
    line.Data().SetNumPoints(1, 10);
    const double hole = line.Data().HoleValue();
    const double values[] = {5, 5, 5, hole, 5, 5, 5, 5, 5, 5};
    line.Data().CopyYVectorIn(1, values);
    line.Styles().Item(1).Line().SetColor(0xFF0000);
    // Starting from 0 and drawing 8 leaves points 9 and 10 in the data but not on the chart.
    line.Data().SetLastPoint(1, 0);
    line.Data().DrawNewPoints(1, 8);
    const QImage image = widget.Render();
    const QColor blue = Colour(0xFF0000);
    // The columns lie halfway between points, so they test the connecting segments rather than the
    // points themselves.
    EXPECT_GT(CountInColumn(image, chart, 2.5, blue), 0);
    EXPECT_EQ(CountInColumn(image, chart, 3.5, blue), 0); // 3 to the hole
    EXPECT_EQ(CountInColumn(image, chart, 4.5, blue), 0); // the hole to 5
    EXPECT_GT(CountInColumn(image, chart, 6.5, blue), 0);
    EXPECT_EQ(CountInColumn(image, chart, 8.5, blue), 0); // after LastPoint
}

using twtest::TextRecorder;

// Axis labels stay readable: on a value axis too short for all its labels
// (a pane a few lines tall) those that would print over another are left
// out, and on the time axis a label that repeats its neighbour's text (two
// ticks in one second) is left out.
TEST(ChartWidget, AxisLabelsNeverOverlapAndNeighboursNeverRepeatATime)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    CChartControl chart;
    // The margins take 27 and 24 pixels, which leaves 40 for the plot. Five labels from 0K to 200K
    // would stand only 10 pixels apart, too close for a line of text.
    SetUpPane(chart, 400, 27 + 24 + 40);
    CChartAxis& y = chart.ChartArea().Axes().Item("y");
    y.Min().SetValue(0);
    y.Max().SetValue(200000);
    y.SetAnnotationMethod(chart::kAnnotateValueLabels);
    for (int v = 0; v <= 200000; v += 50000) {
        y.ValueLabels().Add(v, fmt::format("{}K", v / 1000));
    }
    CChartAxis& x = chart.ChartArea().Axes().Item("x");
    x.SetAnnotationMethod(chart::kAnnotateValueLabels);
    // The same second appears at points 2 to 4 and again at 6 and 7, so both a run of three and a
    // pair are covered.
    const char* times[] = {"11:00:17", "11:00:18", "11:00:18", "11:00:18", "11:00:19", "11:00:20",
                           "11:00:20", "11:00:21", "11:00:22", "11:00:23"};
    for (int p = 1; p <= 10; ++p) {
        x.ValueLabels().Add(p, times[p - 1]);
    }

    TextRecorder device(400, 27 + 24 + 40);
    {
        QPainter painter(&device);
        PaintChart(chart, painter);
    }
    // The metrics come from the axis's own font, so the spacing demanded below is the height of
    // the text as drawn.
    const QFontMetricsF metrics(QFont(QString::fromStdString(y.Font().Name()), static_cast<int>(y.Font().Size())));
    std::vector<TextRecorder::sText> values;
    std::vector<TextRecorder::sText> timeLabels;
    // Value labels are told from times by their closing K, the only text here that ends that way.
    for (const auto& t : device.Texts()) {
        (t.text.endsWith('K') ? values : timeLabels).push_back(t);
    }
    // The lower bound keeps the test from passing on an axis with hardly any labels; the upper one
    // shows that some of the five were left out.
    ASSERT_GE(values.size(), 2u);
    EXPECT_LT(values.size(), 5u);
    for (size_t i = 1; i < values.size(); ++i) {
        EXPECT_GE(std::fabs(values[i].at.y() - values[i - 1].at.y()), metrics.height() - 0.5)
            << values[i - 1].text.toStdString() << " and " << values[i].text.toStdString();
    }
    ASSERT_GE(timeLabels.size(), 2u);
    for (size_t i = 1; i < timeLabels.size(); ++i) {
        EXPECT_NE(timeLabels[i].text, timeLabels[i - 1].text) << timeLabels[i].text.toStdString();
        // Positions that rise from left to right show that neighbours in the recorded list are
        // neighbours on the axis, which the comparison of texts depends on.
        EXPECT_GT(timeLabels[i].at.x(), timeLabels[i - 1].at.x());
    }
}

// One run of the test below: the chart type to set and the name of the screenshot to write.
struct ChartTypeCase {
    int type;
    const char* file;
};

class ChartTypes : public ::testing::TestWithParam<ChartTypeCase> {};

TEST_P(ChartTypes, EveryChartTypePaintsItsPointsAndLeavesTheHoleEmpty)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    CChartWidget widget;
    widget.resize(400, 300);
    CChartControl& chart = widget.Control();
    BuildFullChart(chart);
    CChartGroup& price = chart.ChartGroups().Item(1);
    ASSERT_TRUE(price.SetChartType(GetParam().type));
    const COLORREF seriesColour = 0x008000;
    // These three types draw a single value per point, so the data is cut to one series. The other
    // two need all four series and keep the bars from BuildFullChart.
    if (GetParam().type == chart::kTypePlot || GetParam().type == chart::kTypeBar || GetParam().type == chart::kTypeArea) {
        // One series of closes, drawn in green from the axis minimum.
        price.Data().SetNumSeries(1);
        const double closes[] = {99.2, 99.0, price.Data().HoleValue(), 101.0, 99.4, 100.7, 100.2, 99.2, 98.7, 99.4};
        price.Data().CopyYVectorIn(1, closes);
        price.Styles().Item(1).Line().SetColor(seriesColour);
        price.Styles().Item(1).Line().SetWidth(2);
        price.Styles().Item(1).Symbol().SetShape(chart::kShapeBox);
        price.Styles().Item(1).Symbol().SetColor(seriesColour);
        chart.ChartArea().Axes().Item("y").SetOriginPlacement(chart::kOriginMinimum);
        // 60 percent of the 31.7 pixels between points is about 19, so the bars at 2 and 4 stay
        // clear of the column at 3, which must be empty.
        chart.ChartArea().Bar().SetClusterWidth(60);
    } else {
        price.Styles().Item(1).Line().SetColor(seriesColour);
        price.Styles().Item(3).Line().SetColor(seriesColour);
        price.Styles().Item(4).Line().SetColor(seriesColour);
    }
    widget.show();
    ASSERT_TRUE(widget.SaveImage(twtest::ScreenshotPath(GetParam().file)));
    const QImage image = widget.Render();
    const QColor green = Colour(seriesColour);
    const bool candles = GetParam().type == chart::kTypeCandle;
    int painted = 0;
    // Point 3 is left out as the hole. The columns stop before 7, where the marker line runs.
    for (int p : {1, 2, 4, 5, 6}) {
        // Candle bodies use their own two fill colours, so those are added for candles. The three
        // colours differ, so no pixel is counted twice.
        painted += CountInColumn(image, chart, p, green) +
                   (candles ? CountInColumn(image, chart, p, Colour(0x00FF00)) + CountInColumn(image, chart, p, Colour(0x0000FF))
                            : 0);
    }
    EXPECT_GT(painted, 10);
    // The hole at point 3: nothing of the series in its column (the plot
    // line from 2 to 4 is broken there, bars and candles are left out).
    EXPECT_EQ(CountInColumn(image, chart, 3, green), 0);
    // The marker line is there.
    const QColor grey = Colour(0x808080);
    // Point 7 maps to 60 + 6.5 * 31.7 = 266.05. A one pixel line may be rasterised into column 266
    // or the next, so either will do.
    EXPECT_GT(CountInColumn(image, chart, 7, grey) + CountInColumn(image, chart, 7, grey, 1), 0);
}

// The last argument names each run after its type number. GoogleTest requires unique names within
// a suite, so a type can be listed only once unless the naming changes too.
INSTANTIATE_TEST_SUITE_P(Chart, ChartTypes,
                         ::testing::Values(ChartTypeCase{chart::kTypePlot, "chart_plot.png"},
                                           ChartTypeCase{chart::kTypeBar, "chart_bar.png"},
                                           ChartTypeCase{chart::kTypeArea, "chart_area.png"},
                                           ChartTypeCase{chart::kTypeHiLoOpenClose, "chart_hloc.png"},
                                           ChartTypeCase{chart::kTypeCandle, "chart_candle.png"}),
                         [](const auto& info) { return "Type" + std::to_string(info.param.type); });

} // namespace
