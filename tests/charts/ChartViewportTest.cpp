// The chart's viewport alone: the shown window after scrolling and zooming
// at both ends, the record under an x position, charts of one record and
// of none.
#include "charts/base/ChartViewport.h"

#include <gtest/gtest.h>

namespace {

using namespace tw::charts;

// A viewport over count records at pointsIndex, its scroll bar set up as
// the view sets it when a reply has ended (newest records in view).
CChartViewport Viewport(int pointsIndex, int count, int pos)
{
    CChartViewport viewport;
    viewport.SetPointsIndex(pointsIndex);
    viewport.ScrollBar().SetRange(0, count);
    viewport.ScrollBar().SetPage(viewport.PointsPerScreen());
    viewport.ScrollBar().SetPos(pos);
    viewport.ShowAt(viewport.ScrollBar().Pos(), count);
    return viewport;
}

TEST(ChartViewport, ShownWindowFollowsPositionAndRecords)
{
    struct Case {
        int pointsIndex, count, pos;
        int first, last, shown;
    };
    const Case cases[] = {
        {0, 0, 0, 0, -1, 0},       // no records
        {0, 1, 0, 0, 0, 1},        // one record
        {0, 20, 0, 0, 19, 20},     // fewer than a screen: all of them
        {0, 100, 0, 0, 29, 30},    // left end
        {0, 100, 71, 70, 99, 30},  // right end: the newest record last
        {0, 100, 40, 40, 69, 30},
        {3, 500, 500, 380, 499, 120},
        {10, 20000, 0, 0, 15359, 15360},
    };
    for (const Case& c : cases) {
        const CChartViewport v = Viewport(c.pointsIndex, c.count, c.pos);
        EXPECT_EQ(v.FirstShownRecord(), c.first) << c.pointsIndex << " " << c.count << " " << c.pos;
        EXPECT_EQ(v.LastShownRecord(), c.last) << c.pointsIndex << " " << c.count << " " << c.pos;
        EXPECT_EQ(v.ShownCount(), c.shown) << c.pointsIndex << " " << c.count << " " << c.pos;
    }
    // A position past either end shows the end's window.
    CChartViewport v = Viewport(0, 100, 0);
    v.ShowAt(-5, 100);
    EXPECT_EQ(v.FirstShownRecord(), 0);
    v.ShowAt(500, 100);
    EXPECT_EQ(v.FirstShownRecord(), 70);
}

TEST(ChartViewport, ScrollingStopsAtBothEnds)
{
    // 100 records at 30 points: positions 0 .. 71.
    struct Case {
        int from, code, thumb;
        bool moved;
        int pos, first;
    };
    const Case cases[] = {
        {0, kScrollLineLeft, 0, true, 0, 0},
        {0, kScrollLineRight, 0, true, 1, 1},
        {71, kScrollLineRight, 0, true, 71, 70},
        {71, kScrollPageLeft, 0, true, 41, 41},
        {10, kScrollPageLeft, 0, true, 0, 0},
        {60, kScrollPageRight, 0, true, 71, 70},
        {40, kScrollLeftEnd, 0, true, 0, 0},
        {40, kScrollRightEnd, 0, true, 71, 70},
        {40, kScrollThumbTrack, 50, true, 50, 50},
        {40, kScrollThumbPosition, 90, true, 71, 70},
        {40, kScrollThumbPosition, 40, false, 40, 40}, // released where it was
        {40, kScrollEnd, 0, false, 40, 40},
    };
    for (const Case& c : cases) {
        CChartViewport v = Viewport(0, 100, c.from);
        EXPECT_EQ(v.Scroll(c.code, c.thumb), c.moved) << c.from << " code " << c.code;
        v.ShowAt(v.ScrollBar().Pos(), 100);
        EXPECT_EQ(v.ScrollBar().Pos(), c.pos) << c.from << " code " << c.code;
        EXPECT_EQ(v.FirstShownRecord(), c.first) << c.from << " code " << c.code;
        EXPECT_EQ(v.IsTracking(), c.code == kScrollThumbTrack) << c.from << " code " << c.code;
    }
}

TEST(ChartViewport, ZoomStepsThroughThePointsTableAndKeepsTheRightEdge)
{
    struct Case {
        int pointsIndex, count, pos;
        bool in; // zoom in, else out
        bool zoomed;
        int index, page, pos2;
    };
    const Case cases[] = {
        {5, 100, 0, true, true, 2, 90, 11},      // to the largest entry not above the records
        {3, 1000, 881, true, true, 2, 90, 911},  // one step, right edge kept
        {3, 10, 0, true, true, 0, 30, 0},        // fewer records than any entry
        {0, 100, 0, true, false, 0, 30, 0},      // smallest entry: nothing
        {9, 20000, 0, false, true, 10, 15360, 0},
        {2, 1000, 911, false, true, 3, 120, 881},
        {10, 20000, 0, false, false, 10, 15360, 0}, // largest entry: nothing
        {0, 0, 0, false, true, 1, 60, 0},        // a chart of no records
    };
    for (const Case& c : cases) {
        CChartViewport v = Viewport(c.pointsIndex, c.count, c.pos);
        EXPECT_EQ(c.in ? v.ZoomIn(c.count) : v.ZoomOut(), c.zoomed) << c.pointsIndex << " " << c.count;
        EXPECT_EQ(v.PointsIndex(), c.index) << c.pointsIndex << " " << c.count;
        EXPECT_EQ(v.ScrollBar().Page(), c.page) << c.pointsIndex << " " << c.count;
        EXPECT_EQ(v.ScrollBar().Pos(), c.pos2) << c.pointsIndex << " " << c.count;
        if (c.zoomed) {
            EXPECT_EQ(v.ShownCount(), c.page);
        }
    }
}

TEST(ChartViewport, RecordUnderAnXPosition)
{
    struct Case {
        int count, pos;
        double dataX, xmin;
        int record;
    };
    const Case cases[] = {
        {100, 71, 1.0, 1.0, 70}, {100, 71, 1.4, 1.0, 70}, {100, 71, 1.6, 1.0, 71},
        {100, 71, 30.0, 1.0, 99}, {100, 0, 15.2, 1.0, 14}, {100, 0, 0.6, 0.9, 1},
        {1, 0, 1.0, 1.0, 0},      // one record
        {0, 0, 1.0, 1.0, 0},      // none: the caller checks against the store
    };
    for (const Case& c : cases) {
        const CChartViewport v = Viewport(0, c.count, c.pos);
        EXPECT_EQ(v.RecordAt(c.dataX, c.xmin), c.record) << c.count << " " << c.pos << " " << c.dataX;
    }
    const CChartViewport v = Viewport(0, 100, 71);
    EXPECT_EQ(v.RecordOfPoint(1), 70);
    EXPECT_EQ(v.RecordOfPoint(30), 99);
}

TEST(ChartViewport, ScrollStepByItemsOrByPercentOfTheScreen)
{
    struct Case {
        int pointsIndex;
        bool byItems;
        int items, percent, step;
    };
    const Case cases[] = {
        {0, true, 7, 20, 7}, {0, false, 7, 20, 6}, {0, false, 7, 1, 1}, {5, false, 7, 20, 96}, {5, false, 7, 0, 1},
    };
    for (const Case& c : cases) {
        CChartViewport v;
        v.SetPointsIndex(c.pointsIndex);
        v.SetScrollMode(c.byItems, c.items, c.percent);
        v.UpdateScrollStep();
        EXPECT_EQ(v.ScrollStep(), c.step) << c.pointsIndex << " " << c.percent;
    }
}

} // namespace
