// Trend lines on a headless price control: what each kind writes into the
// trend group, the hit tests, and the lists' series and label bookkeeping.
#include "TrendTestSupport.h"

#include "charts/studies/FibonacciTrends.h"
#include "charts/studies/PitchforkTrend.h"
#include "charts/studies/TrendLists.h"

#include <cmath>
#include <optional>

namespace trendtest {
namespace {

// Each test builds its own sTrendChart and a CTrendLists over it, so series numbers and label ids
// start afresh after the fixture's three series and nine labels. Lines are made through the lists,
// given their second anchor, and drawn with Draw or DrawAll, which writes values into the series
// of chart group 2. The tests then read those values back by series and point, or ask the line for
// its distance in pixels. Records count from 0 and points from 1: record r is at point r - first +
// 1.
sTrendLook Look(bool extendable = true) { return sTrendLook{0x00FF00, 1, extendable}; }

// Anchors (record, price) in click order.
CBaseTrend* Make(CTrendLists& lists, int kind, int r1, double p1, int r2, double p2, bool extendable = true)
{
    // Create takes only the first anchor, so the second record and the end price are set
    // afterwards. Nothing is drawn here; callers draw before they read points. The lists keep the
    // line, and tests remove it through DeleteTrend or DeleteAll, not through the pointer.
    CBaseTrend* trend = lists.Create(kind, r1, p1, Look(extendable));
    trend->m_nSecondRecord = r2;
    trend->SetEndPrice(p2);
    return trend;
}

// The points of a series that hold a value, with the value; holes left out.
std::vector<std::pair<int, double>> Points(const sTrendChart& c, int series)
{
    std::vector<std::pair<int, double>> points;
    // Points are numbered from 1, so the loop includes the last shown one. Since holes are
    // skipped, the front and back of the result give the drawn range, but only its size tells
    // whether there is a gap inside.
    for (int i = 1; i <= c.shown; ++i) {
        if (!c.Hole(series, i)) {
            points.emplace_back(i, c.Y(series, i));
        }
    }
    return points;
}

TEST(TrendGeometry, HorizontalLinesAreClippedAndExtended)
{
    // Example for the scrolled case: with first 10, record 4 would be at point -5 and is clipped
    // to 1, while record 19 is at point 10. With first 0, record 45 would be point 46 and is
    // clipped to 30, the last shown.
    struct sCase {
        const char* name;
        int first;      // first shown record
        int r1, r2;     // anchors
        bool extendable;
        int from, to;   // points with the level, 0 0 for none
    } const cases[] = {
        {"between anchors", 0, 4, 9, false, 5, 10},
        {"clicked right to left", 0, 9, 4, false, 5, 10},
        {"extended to the last point", 0, 4, 9, true, 5, 30},
        {"left anchor scrolled off", 10, 4, 19, false, 1, 10},
        {"right anchor past the last point", 0, 20, 45, false, 21, 30},
        {"one record", 0, 7, 7, false, 8, 8},
        {"one record, extended", 0, 7, 7, true, 8, 30},
        {"scrolled off to the right", 0, 40, 45, true, 0, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        sTrendChart chart;
        chart.first = c.first;
        CTrendLists lists(&chart);
        // The second price, 120, differs from the first on purpose: the level must come from the
        // first anchor alone, even when that anchor is the right one.
        CBaseTrend* line = Make(lists, kTrendHorizontal, c.r1, 101.5, c.r2, 120, c.extendable);
        line->Draw();
        const auto points = Points(chart, line->m_nSeries);
        if (c.from == 0) {
            EXPECT_TRUE(points.empty());
            continue;
        }
        // ASSERT leaves the test here on failure, so front and back are not called on an empty
        // vector.
        ASSERT_FALSE(points.empty());
        EXPECT_EQ(points.front().first, c.from);
        EXPECT_EQ(points.back().first, c.to);
        // The count must equal the span, which proves there is no hole between the first and last
        // point.
        EXPECT_EQ(static_cast<int>(points.size()), c.to - c.from + 1);
        for (const auto& [point, value] : points) {
            EXPECT_EQ(value, 101.5) << point;
        }
    }
}

TEST(TrendGeometry, SlopingLinesDrawnEitherWayAreTheSame)
{
    for (bool extendable : {false, true}) {
        sTrendChart chart;
        CTrendLists lists(&chart);
        // The slope is 1 per record: record 4 is point 5 at 100 and record 14 is point 15 at 110.
        // Extended to point 30, which is record 29, the line gains 25 and ends at 125.
        CBaseTrend* forward = Make(lists, kTrendSloping, 4, 100, 14, 110, extendable);
        CBaseTrend* backward = Make(lists, kTrendSloping, 14, 110, 4, 100, extendable);
        lists.DrawAll();
        const auto a = Points(chart, forward->m_nSeries);
        // The values are compared without a tolerance, so both click orders have to arrive at
        // equal doubles, not merely close ones.
        EXPECT_EQ(a, Points(chart, backward->m_nSeries));
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(a.front(), (std::pair<int, double>{5, 100}));
        EXPECT_EQ(a.back().first, extendable ? 30 : 15);
        EXPECT_DOUBLE_EQ(a.back().second, extendable ? 125 : 110);
    }
    // Both anchors on one record: slope 0, nothing divided by zero.
    sTrendChart chart;
    CTrendLists lists(&chart);
    CBaseTrend* flat = Make(lists, kTrendSloping, 9, 100, 9, 140, true);
    flat->Draw();
    const auto points = Points(chart, flat->m_nSeries);
    // Record 9 is point 10, so an extended line fills points 10 to 30, which is 21 values. The
    // level is the first price; the 140 has no effect.
    ASSERT_EQ(points.size(), 21u);
    EXPECT_EQ(points.front(), (std::pair<int, double>{10, 100}));
    EXPECT_EQ(points.back(), (std::pair<int, double>{30, 100}));
}

TEST(TrendGeometry, ParallelLineFollowsItsBaseAtTheOffset)
{
    sTrendChart chart;
    CTrendLists lists(&chart);
    CBaseTrend* line = Make(lists, kTrendParallel, 4, 100, 14, 110, false);
    // The offset is signed and in price units: -3.5 puts the second series below the base, for
    // example 96.5 under the base's 100 at point 5.
    line->SetParallelOffset(-3.5);
    line->Draw();
    const auto base = Points(chart, line->GetSeries(1));
    const auto parallel = Points(chart, line->GetSeries(2));
    ASSERT_EQ(base.size(), parallel.size());
    for (size_t k = 0; k < base.size(); ++k) {
        EXPECT_EQ(parallel[k].first, base[k].first);
        EXPECT_DOUBLE_EQ(parallel[k].second, base[k].second - 3.5);
    }
    EXPECT_EQ(line->GetParallelOffset(), -3.5);
}

TEST(TrendGeometry, FanAndSpeedRays)
{
    sTrendChart chart(40, 60, 140);
    chart.first = 1; // record r at point r
    CTrendLists lists(&chart);
    CBaseTrend* fan = Make(lists, kTrendFibonacciFan, 10, 100, 20, 110);
    // The anchors are given right to left here, yet the rays must still start from the left one,
    // record 10 at 100.
    CBaseTrend* speed = Make(lists, kTrendSpeedResistance, 20, 110, 10, 100);
    lists.DrawAll();
    // The first ray rises 1 per record, so 20 by point 30. The others rise by 0.618, 0.5 and 0.382
    // of that: 12.36, 10 and 7.64 above 100.
    const double fanAt30[] = {120, 112.36, 110, 107.64};
    for (int k = 1; k <= 4; ++k) {
        EXPECT_NEAR(chart.Y(fan->GetSeries(k), 30), fanAt30[k - 1], 1e-9) << k;
        // The rays start at the left anchor: one point before it is a hole, and on it the four
        // series share the price 100.
        EXPECT_TRUE(chart.Hole(fan->GetSeries(k), 9)) << k;
        EXPECT_DOUBLE_EQ(chart.Y(fan->GetSeries(k), 10), 100) << k;
    }
    // Base, two thirds, one third.
    const double speedAt40[] = {130, 120, 110};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_NEAR(chart.Y(speed->GetSeries(k), 40), speedAt40[k - 1], 1e-9) << k;
    }
}

TEST(TrendGeometry, RetracementLevelsAndLabels)
{
    // Levels count down from the higher price whichever way the line was clicked: 110 less 10
    // times 0, 0.236, 0.382, 0.5, 0.618, 1, 1.618, 2.618 and 4.236. The last one, 67.64, is why
    // the chart's price axis starts as low as 60.
    const double expected[] = {110, 107.64, 106.18, 105, 103.82, 100, 93.82, 83.82, 67.64};
    for (bool falling : {true, false}) {
        SCOPED_TRACE(falling ? "110 down to 100" : "100 up to 110");
        sTrendChart chart(30, 60, 120);
        chart.first = 1;
        CTrendLists lists(&chart);
        CBaseTrend* line = falling ? Make(lists, kTrendFibonacciRetracements, 5, 110, 15, 100)
                                   : Make(lists, kTrendFibonacciRetracements, 5, 100, 15, 110);
        line->Draw();
        EXPECT_EQ(line->GetLabelId(), 10);
        int lastShown = -1000;
        for (int level = 0; level < 9; ++level) {
            // Series 1 of the line is its base line, so level 0 is in series 2.
            const int series = line->GetSeries(level + 2);
            EXPECT_NEAR(chart.Y(series, 30), expected[level], 1e-9) << level;
            EXPECT_TRUE(chart.Hole(series, 4)) << level;
            const tw::CChartLabel& label = chart.chart.ChartLabels().Item(10 + level);
            EXPECT_EQ(label.Text().Text(), CFibonacciRetracementsTrend::kTexts[static_cast<size_t>(level)]);
            EXPECT_EQ(label.AttachCoord().X(), sTrendChart::Px(5));
            EXPECT_EQ(label.AttachCoord().Y(), chart.Py(expected[level]));
            EXPECT_EQ(label.Interior().ForegroundColor(), 0xFF0080u);
            // Shown exactly when 15 pixels or more below the last shown one.
            const bool far = label.AttachCoord().Y() - lastShown >= 15;
            EXPECT_EQ(label.IsShowing(), level == 0 || far) << level;
            if (label.IsShowing()) {
                lastShown = label.AttachCoord().Y();
            }
        }
        // 0 %, 23.6 % and 38.2 % lie 23.6 and 14.6 pixels apart: 38.2 % hides.
        EXPECT_TRUE(chart.chart.ChartLabels().Item(11).IsShowing());
        EXPECT_FALSE(chart.chart.ChartLabels().Item(12).IsShowing());
        // The base line joins the anchors and is never extended.
        EXPECT_EQ(Points(chart, line->GetSeries(1)).size(), 11u);
    }
}

TEST(TrendGeometry, PitchforkFromItsPivot)
{
    sTrendChart chart(40, 60, 140);
    chart.first = 1;
    CTrendLists lists(&chart);
    CBaseTrend* fork = Make(lists, kTrendPitchfork, 10, 100, 20, 110);
    fork->Draw();
    // Before the pivot only the anchor line.
    EXPECT_EQ(Points(chart, fork->GetSeries(1)).size(), 11u);
    for (int k = 2; k <= 4; ++k) {
        EXPECT_TRUE(Points(chart, fork->GetSeries(k)).empty()) << k;
    }
    // The median runs from the pivot to the midpoint of the anchors, record 15 at 105. Its slope
    // is (105 - 90) / (15 - 5) = 1.5, and the two outer lines start at their own anchors with the
    // same slope.
    fork->SetThirdPoint(5, 90);
    fork->Draw();
    const auto median = Points(chart, fork->GetSeries(2));
    ASSERT_EQ(median.size(), 11u);
    EXPECT_EQ(median.front(), (std::pair<int, double>{5, 90}));
    EXPECT_EQ(median.back(), (std::pair<int, double>{15, 105}));
    EXPECT_DOUBLE_EQ(chart.Y(fork->GetSeries(2), 6), 91.5);
    const auto left = Points(chart, fork->GetSeries(3));
    EXPECT_EQ(left.front(), (std::pair<int, double>{10, 100}));
    // This comes to 145, above the axis maximum of 140: values are stored as computed and not cut
    // to the visible price range.
    EXPECT_DOUBLE_EQ(chart.Y(fork->GetSeries(3), 40), 100 + 30 * 1.5);
    const auto right = Points(chart, fork->GetSeries(4));
    EXPECT_EQ(right.front(), (std::pair<int, double>{20, 110}));
    EXPECT_DOUBLE_EQ(chart.Y(fork->GetSeries(4), 40), 110 + 20 * 1.5);
    // The anchor line is never extended, whatever the flag says.
    EXPECT_EQ(Points(chart, fork->GetSeries(1)).back().first, 20);

    // Anchors at 10 and 21: the slope takes the midpoint 15.5, the median
    // ends at record 15.
    fork->m_nSecondRecord = 21;
    fork->SetEndPrice(111);
    fork->Draw();
    // The slope is 15.5 / 10.5, about 1.476. Record 15 lies half a record before the midpoint, so
    // the median ends at about 104.76 and not at the midpoint price of 105.5.
    const double slope = ((100 + 111) / 2.0 - 90) / (15.5 - 5);
    const auto odd = Points(chart, fork->GetSeries(2));
    EXPECT_EQ(odd.back().first, 15);
    EXPECT_NEAR(odd.back().second, 90 + 10 * slope, 1e-9);

    // A pivot below zero is a pivot.
    sTrendChart spread(40, -20, 20);
    spread.first = 1;
    CTrendLists spreadLists(&spread);
    CBaseTrend* negative = Make(spreadLists, kTrendPitchfork, 10, 1, 20, 3);
    negative->SetThirdPoint(5, -2);
    negative->Draw();
    EXPECT_EQ(Points(spread, negative->GetSeries(2)).front(), (std::pair<int, double>{5, -2}));
    EXPECT_FALSE(Points(spread, negative->GetSeries(4)).empty());
}

TEST(TrendHitTests, SegmentRuleAndItsRounding)
{
    // A line from point 11 at 100 to point 21 at 110 rises 45 degrees on
    // screen; the perpendicular quotient is ((y2 - y) + (x2 - x)) / sqrt 2.
    sTrendChart chart;
    CTrendLists lists(&chart);
    CBaseTrend* line = Make(lists, kTrendSloping, 10, 100, 20, 110, false);
    line->Draw();
    // With a window height of 400 the ends are at pixels (150, 300) and (250, 200). Pixel y grows
    // downward, so a larger y is below the line.
    const int x1 = sTrendChart::Px(11);
    const int y1 = chart.Py(100);
    const int x2 = sTrendChart::Px(21);
    const int y2 = chart.Py(110);
    struct sCase {
        const char* name;
        int x, y;
        // Beyond either end the distance is measured to that end point: 3 across and 4 down give
        // 5. On the last case the root is 1.41, plus a half 1.91, truncated to 1.
        int distance;
    } const cases[] = {
        {"on the line", x1 + 30, y1 - 30, 0},
        // quotient -4.24, plus a half -3.74, truncated toward zero: 3
        {"below the line", x1 + 30, y1 - 30 + 6, 3},
        // quotient 4.24, plus a half 4.74: 4
        {"above the line", x1 + 30, y1 - 30 - 6, 4},
        {"left of the first point", x1 - 3, y1 + 4, 5},
        {"right of the last point", x2 + 6, y2, 6},
        {"half up on the root", x1 - 1, y1 - 1, 1},
    };
    for (const sCase& c : cases) {
        EXPECT_EQ(line->GetDistance(c.x, c.y), c.distance) << c.name;
    }
}

TEST(TrendHitTests, LinesThatCannotBeMeasuredAnswerAThousand)
{
    // Each case leaves no measurable stretch on the screen. With 30 points shown, record 29 is the
    // last point when first is 0; with first 10, a right anchor at record 10 is on point 1, so the
    // rest of the line is scrolled off.
    struct sCase {
        const char* name;
        int kind;
        int first;
        int r1, r2;
        bool extendable;
    } const cases[] = {
        {"horizontal starting at the last point", kTrendHorizontal, 0, 29, 35, true},
        {"horizontal on point 1, not extendable", kTrendHorizontal, 5, 5, 5, false},
        {"horizontal ending left of point 2", kTrendHorizontal, 10, 2, 10, false},
        {"sloping starting at the last point", kTrendSloping, 0, 29, 35, true},
        {"sloping with its right anchor at point 1", kTrendSloping, 10, 3, 10, false},
        {"sloping on one record", kTrendSloping, 0, 12, 12, false},
        {"parallel off the screen", kTrendParallel, 0, 40, 50, true},
        {"fan starting at the last point", kTrendFibonacciFan, 0, 29, 31, true},
        {"speed lines off the screen", kTrendSpeedResistance, 0, 35, 31, true},
        {"retracement starting at the last point", kTrendFibonacciRetracements, 0, 29, 33, true},
        {"pitchfork off the screen", kTrendPitchfork, 0, 31, 40, true},
    };
    for (const sCase& c : cases) {
        sTrendChart chart;
        chart.first = c.first;
        CTrendLists lists(&chart);
        CBaseTrend* line = Make(lists, c.kind, c.r1, 100, c.r2, 104, c.extendable);
        line->Draw();
        // The mouse is held at the height of the first anchor's price, where a horizontal line
        // would otherwise answer 0, and tried from the window's left edge to its right.
        for (int x : {0, 100, 250, 400}) {
            EXPECT_EQ(line->GetDistance(x, chart.Py(100)), CBaseTrend::kNoDistance) << c.name << " x " << x;
        }
    }
}

TEST(TrendHitTests, NearestLineTiesGoToTheEarlierKindThenTheOlderLine)
{
    sTrendChart chart;
    CTrendLists lists(&chart);
    // Starting from 0 shows that the search itself writes -1 when there is no line to find.
    int distance = 0;
    EXPECT_EQ(lists.FindNearestTrend(100, 100, distance), nullptr);
    EXPECT_EQ(distance, -1);

    // A sloping line 40 pixels below the mouse (a positive quotient rounds
    // half up) and a horizontal line 40 pixels above it.
    CBaseTrend* sloping = Make(lists, kTrendSloping, 0, 96, 20, 96);
    CBaseTrend* horizontal = Make(lists, kTrendHorizontal, 0, 104, 20, 104);
    CBaseTrend* second = Make(lists, kTrendSloping, 0, 96, 20, 96);
    lists.DrawAll();
    EXPECT_EQ(sloping->GetDistance(150, chart.Py(100)), 40);
    // The horizontal line was created after the first sloping one, so it can win only by the order
    // of kinds, not by age.
    EXPECT_EQ(lists.FindNearestTrend(150, chart.Py(100), distance), horizontal);
    EXPECT_EQ(distance, 40);
    // Two sloping lines at one distance: the older one.
    lists.DeleteTrend(horizontal);
    EXPECT_EQ(lists.FindNearestTrend(150, chart.Py(100), distance), sloping);
    // A strictly nearer later line wins.
    second->m_dFirstPrice = 98;
    second->SetEndPrice(98);
    lists.DrawAll();
    EXPECT_EQ(lists.FindNearestTrend(150, chart.Py(100), distance), second);
    EXPECT_EQ(distance, 20);
}

TEST(TrendLists, SeriesAllocator)
{
    sTrendChart chart;
    CTrendLists lists(&chart);
    const tw::CChartData& data = chart.chart.ChartGroups().Item(2).Data();
    CBaseTrend* first = lists.Create(kTrendSloping, 3, 100, Look());
    // The fixture's trend group already has series 1 to 3, so the first free number is 4.
    EXPECT_EQ(first->m_nSeries, 4);
    EXPECT_EQ(data.NumSeries(), 4);
    lists.DeleteTrend(first);

    // Series of a line, in order, as one list.
    const auto seriesOf = [](const CBaseTrend* trend) {
        std::vector<int> series;
        for (int k = 1; k <= trend->SeriesCount(); ++k) {
            series.push_back(trend->GetSeries(k));
        }
        return series;
    };
    CBaseTrend* fan = lists.Create(kTrendFibonacciFan, 3, 100, Look());
    EXPECT_EQ(seriesOf(fan), (std::vector<int>{4, 5, 6, 7}));
    lists.DeleteTrend(fan);
    // The deleted fan's numbers 4 to 7 are free again, so numbering restarts at 4. The three lines
    // made here take one, one and four series, which with the fixture's three makes 9.
    EXPECT_EQ(lists.Create(kTrendHorizontal, 3, 100, Look())->m_nSeries, 4);
    EXPECT_EQ(lists.Create(kTrendSloping, 3, 100, Look())->m_nSeries, 5);
    EXPECT_EQ(seriesOf(lists.Create(kTrendFibonacciFan, 3, 100, Look())), (std::vector<int>{6, 7, 8, 9}));
    EXPECT_EQ(data.NumSeries(), 9);
    EXPECT_EQ(lists.TotalCount(), 3);

    // A line no list holds is left alone.
    CBaseTrend stranger(sTrendStart{{4}, 1, 100, 0, true});
    stranger.SetView(&chart);
    lists.DeleteTrend(&stranger);
    EXPECT_EQ(lists.TotalCount(), 3);

    lists.DeleteAll();
    EXPECT_EQ(lists.TotalCount(), 0);
    EXPECT_EQ(lists.Create(kTrendParallel, 3, 100, Look())->m_nSeries, 4);
    EXPECT_EQ(data.NumSeries(), 5);
}

TEST(TrendLists, RetracementLabelsCloseTheGap)
{
    sTrendChart chart;
    CTrendLists lists(&chart);
    CBaseTrend* first = Make(lists, kTrendFibonacciRetracements, 3, 100, 8, 110);
    CBaseTrend* second = Make(lists, kTrendFibonacciRetracements, 5, 120, 12, 105);
    EXPECT_EQ(first->GetLabelId(), 10);
    // Labels come in blocks of nine: 1 to 9 are the fixture's, 10 to 18 the first line's and 19 to
    // 27 the second's. LabelCount includes the fixture's nine.
    EXPECT_EQ(second->GetLabelId(), 19);
    EXPECT_EQ(lists.LabelCount(), 27);
    EXPECT_EQ(chart.chart.ChartLabels().Count(), 27);
    lists.DrawAll();
    EXPECT_EQ(chart.chart.ChartLabels().Item(19).Text().Text(), "0%");

    lists.DeleteTrend(first);
    // Deleting the first block moves the second line's labels down by nine, so its stored id must
    // follow from 19 to 10. A stale id would point past the 18 labels that remain.
    EXPECT_EQ(second->GetLabelId(), 10);
    EXPECT_EQ(lists.LabelCount(), 18);
    EXPECT_EQ(chart.chart.ChartLabels().Count(), 18);
    // The price pane's own labels are untouched.
    EXPECT_EQ(chart.chart.ChartLabels().Item(2).Text().Text(), "own");
    lists.DrawAll();
    EXPECT_EQ(chart.chart.ChartLabels().Item(18).Text().Text(), "423.6%");
    // 120 is the higher anchor of the second line, so label 10 now really belongs to it and not to
    // the deleted line, whose top was 110.
    EXPECT_EQ(chart.chart.ChartLabels().Item(10).AttachCoord().Y(), chart.Py(120));

    lists.DeleteAll();
    EXPECT_EQ(lists.LabelCount(), 9);
    EXPECT_EQ(chart.chart.ChartLabels().Count(), 9);
}

TEST(TrendLists, EraseMarkersAndLooks)
{
    sTrendChart chart;
    CTrendLists lists(&chart);
    CBaseTrend* fork = Make(lists, kTrendPitchfork, 4, 100, 14, 110);
    fork->SetThirdPoint(1, 95);
    CBaseTrend* level = Make(lists, kTrendHorizontal, 4, 101, 14, 101);
    lists.DrawAll();
    const tw::CChartStyleCollection& styles = chart.chart.ChartGroups().Item(2).Styles();
    // New series carry grey box markers until a completed line hides them.
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(styles.Item(fork->GetSeries(k)).Symbol().Shape(), tw::chart::kShapeBox);
        EXPECT_EQ(styles.Item(fork->GetSeries(k)).Symbol().Color(), CTrendLists::kPointColor);
    }
    fork->ShowPoints(false);
    // The toggle flips the state set by ShowPoints, so the boxes return on the line's four series;
    // the second toggle takes them away again.
    fork->TogglePoints();
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(styles.Item(fork->GetSeries(k)).Symbol().Shape(), tw::chart::kShapeBox);
    }
    fork->TogglePoints();
    EXPECT_EQ(styles.Item(fork->GetSeries(3)).Symbol().Shape(), tw::chart::kShapeNone);

    // A kind's look reaches its lines at their next drawing only.
    CTrendLooks looks;
    for (int kind = 0; kind < kTrendKindCount; ++kind) {
        looks[kind] = sTrendLook{0x0000FF, 1, true};
    }
    looks[kTrendHorizontal] = sTrendLook{0x123456, 3, false};
    lists.ApplyLooks(looks);
    // The new look is already set, but the series still has the colour from Look until DrawAll
    // runs.
    EXPECT_EQ(styles.Item(level->m_nSeries).Line().Color(), 0x00FF00u);
    lists.DrawAll();
    EXPECT_EQ(styles.Item(level->m_nSeries).Line().Color(), 0x123456u);
    EXPECT_EQ(styles.Item(level->m_nSeries).Line().Width(), 3);
    // The new look also turned off extending: the line now stops at record 14, which is point 15,
    // instead of running on to point 30.
    EXPECT_EQ(Points(chart, level->m_nSeries).back().first, 15);
    EXPECT_EQ(styles.Item(fork->GetSeries(2)).Line().Color(), 0x0000FFu);

    const int before = chart.batches;
    fork->Erase();
    // Erase clears the line's four series within a single batch. The depth of 0 below shows that
    // the batch was closed again.
    EXPECT_EQ(chart.batches, before + 1);
    EXPECT_EQ(chart.batchDepth, 0);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_TRUE(Points(chart, fork->GetSeries(k)).empty()) << k;
    }
    EXPECT_EQ(chart.chart.ErrorCount(), 0);
}

TEST(TrendLists, RebuiltTrendGroupGetsItsSeriesBack)
{
    sTrendChart chart;
    CTrendLists lists(&chart);
    CBaseTrend* fan = Make(lists, kTrendFibonacciFan, 4, 100, 14, 110);
    tw::CChartData& data = chart.chart.ChartGroups().Item(2).Data();
    // The price pane's rebuild trims the group to its own three series.
    data.SetNumSeries(3);
    data.SetLastSeries(3);
    lists.DrawAll();
    EXPECT_EQ(data.NumSeries(), 7);
    EXPECT_EQ(data.LastSeries(), 7);
    EXPECT_FALSE(Points(chart, fan->GetSeries(4)).empty());
    EXPECT_EQ(chart.chart.ErrorCount(), 0);
}

} // namespace
} // namespace trendtest
