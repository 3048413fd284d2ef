// The price pane, the draw manager, the pane layout and the view's commands
// on chart controls without a display: value axis steps, the shown window,
// zoom, candle width, layout shares and strips, record texts, the request
// timer and the control batch.
#include "tests/charts/ChartViewSupport.h"

#include "charts/base/ChartFormatters.h"
#include "charts/app/engine/ChartHistoryEngine.h"
#include "charts/app/engine/KorvexRibbonPlusMinusButton.h"
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

using namespace charttest;

// The lower end is the low rounded down to a multiple of the step. The upper end is the next
// multiple above the high, even when the high is itself a multiple: 150 with step 10 ends at 160,
// and 101.37 with step 1 at 102.
TEST(ChartPriceAxis, StepsLabelsAndPrecisionFromTheRange)
{
    struct Case {
        double high, low;
        double step, min, max;
        std::vector<double> labels;
        int precision;
    };
    // The rows run from ranges of a hundred thousand down to a few thousandths, to show that the
    // step scales both ways. Labels go from min to max inclusive, so 98 to 102 in steps of 1 gives
    // five.
    const Case cases[] = {
        {101.37, 98.12, 1, 98, 102, {98, 99, 100, 101, 102}, 4},
        {150, 110, 10, 110, 160, {110, 120, 130, 140, 150, 160}, 4},
        {2512345, 2401000, 25000, 2400000, 2525000, {2400000, 2425000, 2450000, 2475000, 2500000, 2525000}, 4},
        // Narrow ranges step round too: 0.1, 0.25, 0.05, 0.02 and 0.0005.
        {176.1, 175.72, 0.1, 175.7, 176.2, {175.7, 175.8, 175.9, 176.0, 176.1, 176.2}, 4},
        {176.0112, 175.0, 0.25, 175.0, 176.25, {175.0, 175.25, 175.5, 175.75, 176.0, 176.25}, 4},
        {10.21, 10.02, 0.05, 10.0, 10.25, {10.0, 10.05, 10.1, 10.15, 10.2, 10.25}, 4},
        {5.07, 5.0, 0.02, 5.0, 5.08, {5.0, 5.02, 5.04, 5.06, 5.08}, 4},
        {1.0021, 1.0, 0.0005, 1.0, 1.0025, {1.0, 1.0005, 1.001, 1.0015, 1.002, 1.0025}, 4},
    };
    for (const Case& c : cases) {
        sChartView chart;
        CHistPriceChart& price = *chart.view->DrawManager().GetPriceChart();
        // The high comes first and the low second. Swapped arguments count as an inverted range
        // and are ignored, as the next test shows.
        price.SetValueAxisRange(c.high, c.low);
        const tw::CChartAxis& y = chart.Price().ChartArea().Axes().Item("y");
        // Steps such as 0.1 have no exact binary value, so the results are compared with a small
        // tolerance.
        EXPECT_NEAR(y.NumSpacing().Value(), c.step, 1e-9) << c.high;
        EXPECT_NEAR(y.Min().Value(), c.min, 1e-9) << c.high;
        EXPECT_NEAR(y.Max().Value(), c.max, 1e-9) << c.high;
        // Asserted before the loop, because the labels are then read one by one by number,
        // starting at 1.
        ASSERT_EQ(y.ValueLabels().Count(), static_cast<int>(c.labels.size())) << c.high;
        for (size_t i = 0; i < c.labels.size(); ++i) {
            EXPECT_NEAR(y.ValueLabels().Item(static_cast<int>(i) + 1).Value(), c.labels[i], 1e-9);
        }
        EXPECT_EQ(static_cast<int>(y.Precision().Value()), c.precision);
    }
}

// A high equal to the low leaves a range of zero, from which no step can be divided out. The axis
// must still open up around the price and get at least three labels.
TEST(ChartPriceAxis, AFlatWindowStillGetsAScaleAndAnInvertedRangeChangesNothing)
{
    sChartView chart;
    CHistPriceChart& price = *chart.view->DrawManager().GetPriceChart();
    price.SetValueAxisRange(100, 100);
    const tw::CChartAxis& y = chart.Price().ChartArea().Axes().Item("y");
    EXPECT_GT(y.NumSpacing().Value(), 0);
    EXPECT_LT(y.Min().Value(), 100);
    EXPECT_GT(y.Max().Value(), 100);
    EXPECT_GT(y.ValueLabels().Count(), 2);
    const double min = y.Min().Value();
    // The high, 90, is below the low, 110. The axis keeps its old range instead of turning upside
    // down.
    price.SetValueAxisRange(90, 110);
    EXPECT_EQ(y.Min().Value(), min);
}

// Looks for fixed starting limits in the search for high and low: a low that started at a million,
// or a high that started at zero, would stretch the axis for these bases.
TEST(ChartPricePane, PricesAboveAMillionAndBelowZeroScaleFromTheData)
{
    for (double base : {1500000.0, -500.0}) {
        sChartView chart;
        chart.AddBars(50, base);
        chart.Complete();
        const tw::CChartAxis& y = chart.Price().ChartArea().Axes().Item("y");
        EXPECT_LE(y.Min().Value(), base - 1) << base;
        // The test bars climb by 0.01 each and reach 1 above their base, so the 50th has its high
        // at base + 0.49 + 1. The lowest low is the first bar's, at base - 1.
        EXPECT_GE(y.Max().Value(), base + 1.49) << base;
        // The data spans about 2.5, so a limit of 20 leaves room for rounding, while an axis that
        // took in zero would span 500 or more.
        EXPECT_LT(y.Max().Value() - y.Min().Value(), 20) << base;
    }
}

// The window is the chosen number of points or all records, whichever is less. A short history
// fills up as live records arrive, and once there are more than 90 the window stays at the newest.
TEST(ChartPricePane, TheWindowIsTheChosenPointsSoAShortHistoryGrowsWithLiveRecords)
{
    sChartView chart(1, 2); // 90 points per screen
    chart.AddBars(40);
    chart.Complete();
    EXPECT_EQ(chart.view->Viewport().ShownCount(), 40);
    EXPECT_EQ(chart.Price().ChartGroups().Item(1).Data().NumPoints(1), 40);
    // The second number is the chosen window of 90 points and not the 40 records it holds.
    EXPECT_EQ(chart.Status(), "40 datapoints available.  Displaying 90.");

    chart.AddBars(20, 100, 40);
    chart.view->OnTimer(kRequestTimer);
    EXPECT_EQ(chart.view->Viewport().ShownCount(), 60);
    EXPECT_EQ(chart.view->Viewport().FirstShownRecord(), 0);

    chart.AddBars(100, 100, 60);
    chart.view->OnTimer(kRequestTimer);
    EXPECT_EQ(chart.view->Viewport().ShownCount(), 90);
    // 160 records less 90 shown points makes 70 the first shown record, and 159 the last.
    EXPECT_EQ(chart.view->Viewport().FirstShownRecord(), 70);
    EXPECT_EQ(chart.view->Viewport().LastShownRecord(), 159);
    const tw::CChartData& data = chart.Price().ChartGroups().Item(1).Data();
    // Series 4 is the close and series 1 the high. Points count from 1, so point 90 is record 159
    // and point 1 is record 70.
    EXPECT_DOUBLE_EQ(data.Y(4, 90), 100 + 159 * 0.01 + 0.5); // close of the newest
    EXPECT_DOUBLE_EQ(data.Y(1, 1), 100 + 70 * 0.01 + 1);     // high of the first shown
}

// Changes the newest record in place, without adding one, and lets the timer carry it to the pane.
// With 40 records and 30 points the window starts at record 10, so record 39 is point 30.
TEST(ChartPricePane, ALiveChangeOfTheLastBarRewritesOnlyThatPoint)
{
    sChartView chart(1, 0);
    chart.AddBars(40);
    chart.Complete();
    sTICK last;
    chart.Store().GetRecord(39, last);
    last.high += 5;
    last.close += 2;
    chart.Store().SetRecord(39, last);
    chart.view->OnTimer(kRequestTimer);
    const tw::CChartData& data = chart.Price().ChartGroups().Item(1).Data();
    EXPECT_DOUBLE_EQ(data.Y(1, 30), last.high);
    EXPECT_DOUBLE_EQ(data.Y(4, 30), last.close);
}

// Scrolls to the position already shown. The records must be copied again even though the window
// has not moved, or a change made in the store would stay invisible.
TEST(ChartPricePane, ARedrawOfTheSameWindowStillShowsAChangedRecord)
{
    sChartView chart(1, 0);
    chart.AddBars(40);
    chart.Complete();
    sTICK record;
    chart.Store().GetRecord(20, record);
    record.low -= 3;
    chart.Store().SetRecord(20, record);
    chart.view->ShowRecordsAt(chart.view->Viewport().ScrollBar().Pos());
    const tw::CChartData& data = chart.Price().ChartGroups().Item(1).Data();
    // Series 2 is the low. The window starts at record 10, so record 20 is point 20 - 10 + 1 = 11.
    // The axis has to reach down to the new low as well.
    EXPECT_DOUBLE_EQ(data.Y(2, 20 - chart.view->Viewport().FirstShownRecord() + 1), record.low);
    EXPECT_LE(chart.Price().ChartArea().Axes().Item("y").Min().Value(), record.low);
}

// Until the reply is complete, the timer shows the number of records received; afterwards it gives
// way to the first drawing and the ready status.
TEST(ChartPricePane, RequestProgressThenTheFirstDrawing)
{
    sChartView chart(1);
    chart.Store().SetReplyComplete(false);
    chart.AddBars(5);
    chart.view->OnTimer(kRequestTimer);
    EXPECT_EQ(chart.Status(), "Retrieving Minute Data (5 Minutes Received)");
    // The wording follows the data type setting at each tick of the timer, so the same five
    // records are now called ticks. It is set back to minutes before the chart is drawn.
    chart.Settings().SetInt("RequestDataType", 0);
    chart.view->OnTimer(kRequestTimer);
    EXPECT_EQ(chart.Status(), "Retrieving Tick Data (5 Ticks Received)");
    chart.Settings().SetInt("RequestDataType", 1);
    chart.Complete();
    EXPECT_EQ(chart.Status(), "5 datapoints available.  Displaying 120.");
    EXPECT_EQ(chart.Price().ChartGroups().Item(1).ChartType(), tw::chart::kTypeCandle);
    EXPECT_TRUE(chart.view->Viewport().ScrollBar().IsVisible());
    // The title shows the kind with blanks while no crosshair is set.
    EXPECT_EQ(chart.Price().ChartLabels().Item(2).Text().Text(), "Minute Price:" + std::string(10, ' '));
}

// A tick has one price, so high, low and open all answer with the close. Index 5 is past the
// single record and is clamped back to it.
TEST(ChartDrawManager, TicksAnswerTheLastPriceAndTheInfoTextShowsMicroseconds)
{
    sChartView chart(0);
    sTICK tick;
    tick.time = MakeDateTime({2024, 5, 1, 9, 31, 5});
    tick.microseconds = 123;
    tick.close = 101.25;
    tick.lastSize = 0;
    chart.Store().AddRecord(tick);
    chart.Complete();
    CHistChartDrawManager& manager = chart.view->DrawManager();
    EXPECT_EQ(manager.GetHigh(0), 101.25);
    EXPECT_EQ(manager.GetLow(0), 101.25);
    EXPECT_EQ(manager.GetOpen(5), 101.25);
    std::string text;
    manager.GetInfoText(1, text);
    // The microseconds are padded to six digits, 123 becoming .000123, so that ticks within one
    // second can be told apart.
    EXPECT_EQ(text, "Price: 101.2500\nTime: 09:31:05.000123");
}

// Formatting accepts indices outside the store: -3 reads the first record and 7 the last of the
// two. With no records at all, a fixed date comes back, so callers need not check first.
TEST(ChartDrawManager, RecordDatesAreClampedIntoTheRecords)
{
    sChartView chart;
    CHistChartDrawManager& manager = chart.view->DrawManager();
    std::string text;
    manager.FormatRecordDate(0, text);
    EXPECT_EQ(text, "1980/01/01");
    sTICK a;
    a.time = MakeDateTime({2024, 5, 1, 10, 0, 0});
    sTICK b;
    b.time = MakeDateTime({2024, 5, 2, 11, 0, 0});
    chart.Store().AddRecord(a);
    chart.Store().AddRecord(b);
    manager.FormatRecordDate(0, text);
    EXPECT_EQ(text, "2024/05/01");
    manager.FormatRecordDate(-3, text);
    EXPECT_EQ(text, "2024/05/01");
    manager.FormatRecordTime(7, text);
    EXPECT_EQ(text, "11:00:00 min");
    manager.FormatRecordStamp(1, text, false);
    // Passing false leaves off the " min" that FormatRecordTime adds for minute data.
    EXPECT_EQ(text, "11:00:00");
}

// The shown records' highest high, lowest low and largest volume (capped
// to a 32-bit integer), worked out here record by record with indices
// clamped into the records, as the bar access reads them.
TEST(ChartPricePane, VisibleRangeReadsTheShownRecordsAsTheBarAccessDoes)
{
    struct sCase {
        const char* what;
        int dataType;
        int records;
        int first;
        int count;
    };
    // The windows overrun the records on purpose. First -6 with count 10 reads record 0 for the
    // negative indices and then 1 to 3; first 45 with count 3 reads record 39 three times.
    const sCase cases[] = {
        {"inside", 1, 40, 5, 20},
        {"past the newest", 1, 40, 30, 25},
        {"before the oldest", 1, 40, -6, 10},
        {"wholly past the newest", 1, 40, 45, 3},
        {"ticks read the price", 0, 40, 0, 40},
        {"day bars read the day's volume", 2, 40, 10, 20},
        {"no records", 1, 0, 0, 10},
        {"nothing shown", 1, 40, 5, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        sChartView chart(c.dataType);
        std::vector<sTICK> added;
        for (int r = 0; r < c.records; ++r) {
            sTICK t;
            t.time = MakeDateTime({2024, 5, 1, 10, r, 0});
            t.close = 100 + 5 * std::sin(r * 0.7);
            // The offsets repeat every 3 and every 4 records while the price swings, so the
            // highest high and the lowest low do not simply sit at the same bar or at the edge of
            // the window.
            t.high = t.close + 1 + r % 3;
            t.low = t.close - 2 - r % 4;
            // 4000000000 fits the unsigned last size but not a signed 32-bit integer, and the
            // volume of record 23 exceeds both. The windows that read them must therefore answer
            // INT_MAX, 2147483647.
            t.lastSize = r == 17 ? 4000000000u : static_cast<uint32_t>(100 + 13 * r);
            t.volume = r == 23 ? 5000000000 : 1000 * r;
            ASSERT_TRUE(chart.Store().AddRecord(t));
            added.push_back(t);
        }
        double high = 0;
        double low = 0;
        int largest = 0;
        // The check for records is needed before clamping: std::clamp with an upper bound of -1
        // below the lower bound 0 is undefined.
        for (int i = c.first; i < c.first + c.count && c.records > 0; ++i) {
            const sTICK& t = added[static_cast<size_t>(std::clamp(i, 0, c.records - 1))];
            const double h = c.dataType == 0 ? t.close : t.high;
            const double l = c.dataType == 0 ? t.close : t.low;
            // The first record sets the starting values, so zero does not compete as a high or a
            // low. An empty window leaves all three at zero.
            high = i == c.first ? h : std::max(high, h);
            low = i == c.first ? l : std::min(low, l);
            // Ticks and minute bars use the last size; day bars and longer ones use the volume.
            // The cap is applied before the cast, as a larger value would not fit an int.
            const int64_t volume = c.dataType <= 1 ? int64_t(t.lastSize) : t.volume;
            largest = std::max(largest, static_cast<int>(std::min<int64_t>(volume, INT_MAX)));
        }
        chart.view->ShowWindow(c.first, c.count);
        CHistPriceChart& price = *chart.view->DrawManager().GetPriceChart();
        // Starting at -1 shows that the call writes all three results even when nothing is shown,
        // where zero is expected.
        double shownHigh = -1;
        double shownLow = -1;
        int shownVolume = -1;
        price.GetVisibleRange(shownHigh, shownLow, shownVolume);
        EXPECT_EQ(shownHigh, high);
        EXPECT_EQ(shownLow, low);
        EXPECT_EQ(shownVolume, largest);
    }
}

// One step of zoom must change what is seen. From 480 points with 100 records, it goes straight to
// 90, a size smaller than the history, instead of stopping at sizes where all records still fit.
TEST(ChartViewCommands, ZoomThroughThePointsTable)
{
    sChartView chart(1, 5); // 480 points
    chart.AddBars(100);
    chart.Complete();
    chart.view->OnZoomIn();
    EXPECT_EQ(chart.view->Viewport().PointsIndex(), 2); // 90 points, one step
    EXPECT_EQ(chart.view->Viewport().ShownCount(), 90);
    EXPECT_EQ(chart.view->Viewport().ScrollBar().Page(), 90);
    EXPECT_EQ(chart.Settings().GetInt("PTS INDEX"), 5); // not stored

    chart.view->SetPointsIndex(9);
    chart.view->OnZoomOut();
    EXPECT_EQ(chart.view->Viewport().PointsIndex(), 10);
    chart.view->OnZoomOut();
    // Index 10 is the end of the points table, and zooming out there does nothing.
    EXPECT_EQ(chart.view->Viewport().PointsIndex(), 10);

    chart.Settings().SetString("CurrentSymbol", "");
    chart.view->OnZoomIn();
    EXPECT_EQ(chart.view->Viewport().PointsIndex(), 10);
}

// The step is a percentage of the points: 20 percent of 30 is 6, while 1 percent is 0.3 and is
// raised to 1, as a step of zero would make the arrows useless.
TEST(ChartViewCommands, ScrollStepsAndScrollBarEnds)
{
    sChartView chart(1, 0); // 30 points
    chart.Settings().SetBool("Scrolling by Items", false);
    chart.Settings().SetInt("Scrolling by Percent", 20);
    // The view keeps its own copy of the scroll settings, so a changed value counts after it has
    // been loaded again.
    chart.view->LoadViewSettings();
    EXPECT_EQ(chart.view->Viewport().ScrollStep(), 6);
    chart.Settings().SetInt("Scrolling by Percent", 1);
    chart.view->LoadViewSettings();
    EXPECT_EQ(chart.view->Viewport().ScrollStep(), 1);

    chart.AddBars(100);
    chart.Complete();
    const CChartScrollBar& bar = chart.view->Viewport().ScrollBar();
    // After the first drawing, the bar stands at its limit, with the newest records in view.
    EXPECT_EQ(bar.Pos(), bar.Limit());
    chart.view->OnHScroll(1, 0); // line right at the limit
    EXPECT_EQ(bar.Pos(), bar.Limit());
    chart.view->OnHScroll(6, 0); // left end, then line left there
    EXPECT_EQ(bar.Pos(), 0);
    EXPECT_EQ(chart.view->Viewport().FirstShownRecord(), 0);
    chart.view->OnHScroll(1, 0); // an arrow at position 0 still moves
    EXPECT_EQ(bar.Pos(), 1);
    chart.view->OnHScroll(2, 0); // page left stops at the minimum
    EXPECT_EQ(bar.Pos(), 0);
    // Code 5 comes while the thumb is dragged and code 4 when it is let go. The position is also
    // the first shown record, so 40 shows record 40 at once, during the drag.
    chart.view->OnHScroll(5, 40);
    EXPECT_TRUE(chart.view->Viewport().IsTracking());
    EXPECT_EQ(chart.view->Viewport().FirstShownRecord(), 40);
    chart.view->OnHScroll(4, 40); // released where it was: nothing more
    EXPECT_FALSE(chart.view->Viewport().IsTracking());
}

// At a spacing of 3.5 the candles are 2 wide with no line in style 4; from 4.0 they are 3 wide and
// get a solid one. The two values lie on either side of the change.
TEST(ChartViewLook, CandleWidthFollowsTheBarSpacing)
{
    for (const auto& [spacing, width, pattern] :
         {std::tuple{3.5, 2, tw::chart::kLineNone}, std::tuple{4.0, 3, tw::chart::kLineSolid}}) {
        sChartView chart(1, 0); // 30 points
        chart.view->Resizer().m_nWidth = 400;
        tw::CChartPlotArea& plot = chart.Price().ChartArea().PlotArea();
        plot.Right().SetValue(23);
        // Chooses the left margin so that the wanted spacing results: 30 points take 29.5
        // spacings, so for 4.0 the plot is 118 wide and the margin 400 - 23 - 118 = 259.
        plot.Left().SetValue(400 - 23 - spacing * 29.5);
        EXPECT_DOUBLE_EQ(chart.view->BarSpacing(30), spacing);
        chart.view->Look().UpdateCandleWidth();
        tw::CChartStyleCollection& styles = chart.Price().ChartGroups().Item(1).Styles();
        EXPECT_EQ(styles.Item(2).Line().Width(), width);
        EXPECT_EQ(styles.Item(3).Line().Width(), width);
        EXPECT_EQ(styles.Item(4).Line().Pattern(), pattern);
        // A single point has no neighbour to measure to, so the answer is the full width of the
        // view.
        EXPECT_EQ(chart.view->BarSpacing(1), 400);
    }
}

// Both commands flip a stored setting and change the panes at once. The grid is switched off by a
// spacing of zero on both axes and comes back with a positive one.
TEST(ChartViewLook, GridToggleAndPriceBarToggle)
{
    sChartView chart;
    chart.AddBars(50);
    chart.Complete();
    const tw::CChartAxis& x = chart.Price().ChartArea().Axes().Item("x");
    EXPECT_GT(x.MajorGrid().Spacing().Value(), 0);
    chart.view->OnShowGrid();
    EXPECT_EQ(chart.Settings().GetInt("Show Grid"), 0);
    EXPECT_EQ(x.MajorGrid().Spacing().Value(), 0);
    EXPECT_EQ(chart.Price().ChartArea().Axes().Item("y").MajorGrid().Spacing().Value(), 0);
    chart.view->OnShowGrid();
    EXPECT_GT(x.MajorGrid().Spacing().Value(), 0);

    chart.view->OnShowPriceBar();
    EXPECT_EQ(chart.Settings().GetInt("Show Price Bar"), 0);
    EXPECT_FALSE(chart.Price().ChartArea().Markers().Item("x").IsShowing());
    EXPECT_FALSE(chart.Price().ChartLabels().Item(2).IsShowing());
    chart.view->OnShowPriceBar();
    // Checks a study pane, as the crosshair markers of the other panes must follow the price
    // pane's switch.
    EXPECT_TRUE(chart.window.Pane(3).ChartArea().Markers().Item("x").IsShowing());
    EXPECT_TRUE(chart.Price().ChartLabels().Item(2).IsShowing());
}

TEST(ChartPricePane, AReplyReachesTheViewAsNoticesAndDrawsOnlyAfterItsEnd)
{
    // The engine fills the view's store from Lookup lines; the view's ticks
    // show progress, draw when the end line's notice has come, and leave the
    // panes alone on the quiet ticks after it.
    sChartView chart(1, 0);
    chart.Store().RequestKind = 3;
    chart.Store().interval = 60;
    chart.Store().datapoints = 100;
    chart.Store().direction = "1";
    // The engine writes into the same store that the view reads; no other link exists between them
    // here. The view learns of new records through the store when its timer runs.
    CChartHistoryEngine engine(chart.Store(), [] {
        return sChartRequestSettings{{"false", "false", "false", "false", "false"}, true};
    });
    chart.view->SetLoading(true); // as when the view asked for the symbol
    // The send function reports success without sending anything, so the engine expects a reply,
    // and the test feeds it the lines by hand.
    ASSERT_TRUE(engine.SendHistoryRequest([](const std::string&) { return true; }));
    int repaints = 0;
    chart.Price().SetRepaintHandler([&] { ++repaints; });
    for (int i = 0; i < 3; ++i) {
        engine.OnHistoryReply(fmt::format("Lookup3,LH,2024-05-01 09:3{}:00,101.5,100.25,100.75,101.0,1000,10,", i));
        chart.view->OnTimer(kRequestTimer);
    }
    EXPECT_EQ(chart.Status(), "Retrieving Minute Data (3 Minutes Received)");
    // Three records have arrived and three ticks have run, yet nothing was painted: while loading,
    // just the status text changes.
    EXPECT_EQ(repaints, 0);
    engine.OnHistoryReply("Lookup3,!ENDMSG!,");
    chart.view->OnTimer(kRequestTimer);
    const int drawn = repaints; // one drawing of the panes, however many repaints it asks for
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(chart.Price().ChartGroups().Item(1).Data().NumPoints(1), 3);
    for (int i = 0; i < 3; ++i) {
        chart.view->OnTimer(kRequestTimer);
    }
    // Ticks without news must not repaint, or an idle chart would redraw itself on every timer
    // call.
    EXPECT_EQ(repaints, drawn);
    // A live record is one more notice: the panes follow it on the next tick.
    sTICK bar;
    chart.Store().GetRecord(2, bar);
    // One minute after the last reply line at 09:32, so it is added as a fourth record and not
    // taken as a change of the third.
    bar.time = MakeDateTime({2024, 5, 1, 9, 33, 0});
    chart.Store().AddRecord(bar);
    chart.view->OnTimer(kRequestTimer);
    EXPECT_GT(repaints, drawn);
    EXPECT_EQ(chart.Price().ChartGroups().Item(1).Data().NumPoints(1), 4);
}

// Batches nest. The price pane is opened three times, twice with all panes and once alone, and the
// study pane twice. After both closings for all panes, the study pane is free while the price pane
// still waits for its own.
TEST(ChartViewLook, OnlyTheOutermostBatchTouchesTheControls)
{
    sChartView chart;
    int repaints = 0;
    chart.Price().SetRepaintHandler([&] { ++repaints; });
    chart.view->DrawManager().SetAllBatched(true);
    chart.view->DrawManager().SetPriceBatched(true);
    chart.view->DrawManager().SetAllBatched(true);
    chart.Price().Interior().SetBackgroundColor(0x123456);
    chart.view->DrawManager().SetAllBatched(false);
    EXPECT_TRUE(chart.Price().IsBatched());
    chart.view->DrawManager().SetAllBatched(false);
    EXPECT_TRUE(chart.Price().IsBatched()); // the price batch is still open
    EXPECT_FALSE(chart.window.Pane(1).IsBatched());
    EXPECT_EQ(repaints, 0);
    chart.view->DrawManager().SetPriceBatched(false);
    EXPECT_FALSE(chart.Price().IsBatched());
    // The colour change made inside the batch is painted once, when the last one closes.
    EXPECT_EQ(repaints, 1);
}

// A new study gets an equal share among the panes: with the price pane and four studies, that is 1
// / 5 = 0.2. The older panes shrink by the factor 0.8, which keeps their proportions to one
// another.
TEST(ChartsResizer, AFourthStudyGetsAFifthAndTheOthersKeepTheirProportions)
{
    sChartView chart;
    CChartsResizer& resizer = chart.view->Resizer();
    resizer.SetStudyLayout(3, {6, 0, 4});
    // m_tops holds the borders as fractions of the view's height, starting at 0, so entry 1 is the
    // price pane's share and the entry after the last pane is 1.
    const double priceShare = resizer.m_tops[1];
    EXPECT_NEAR(resizer.m_tops[4], 1.0, 1e-12);
    resizer.SetStudyLayout(4, {6, 0, 4, 9});
    EXPECT_NEAR(resizer.m_tops[5] - resizer.m_tops[4], 0.2, 1e-12);
    EXPECT_NEAR(resizer.m_tops[1], priceShare * 0.8, 1e-12);
    EXPECT_NEAR(chart.Settings().GetDouble("Top of chart 5"), 1.0, 1e-12);
    EXPECT_EQ(resizer.m_nStudyCount, 4);
    resizer.Layout();
    int bottom = 0;
    // The panes must join without a gap or overlap: each begins where the one before ended. Pane 5
    // has no study and gets no height.
    for (int k = 0; k <= 4; ++k) {
        const sPaneRect rect = chart.window.PaneRect(k);
        EXPECT_EQ(rect.y, bottom) << k;
        EXPECT_GT(rect.height, 0) << k;
        bottom = rect.y + rect.height;
    }
    EXPECT_EQ(chart.window.PaneRect(5).height, 0);
}

// Volume, then RSI and MACD added as the program adds them, in a short
// view: every pane keeps room for its margins and two value labels, the
// price pane giving up what the smaller ones need; a taller view gives each
// its share again.
TEST(ChartsResizer, EveryPaneKeepsRoomForTwoValueLabels)
{
    sChartView chart;
    CChartsResizer& resizer = chart.view->Resizer();
    chart.window.Resize(800, 330);
    // The studies are added one by one because each addition divides the shares anew; setting all
    // three at once would test a different history of shares.
    resizer.SetStudyLayout(1, {kStudyVolume});
    resizer.SetStudyLayout(2, {kStudyVolume, kStudyRSI});
    resizer.SetStudyLayout(3, {kStudyVolume, kStudyRSI, kStudyMACD});
    const std::array<double, 12> shares = resizer.m_tops;
    resizer.Layout();
    int bottom = 0;
    for (int k = 0; k <= 3; ++k) {
        const sPaneRect rect = chart.window.PaneRect(k);
        EXPECT_EQ(rect.y, bottom) << k;
        EXPECT_GE(rect.height, resizer.ReadableHeight(k)) << k;
        bottom = rect.y + rect.height;
    }
    EXPECT_EQ(bottom, 330);
    // Layout makes room in pixels and leaves the stored shares as they were. Without that, a short
    // view would change the proportions for good, and the taller view below could not give them
    // back.
    EXPECT_EQ(resizer.m_tops, shares);

    chart.window.Resize(800, 2000);
    resizer.Layout();
    EXPECT_NEAR(chart.window.PaneRect(1).height, 2000 * (shares[2] - shares[1]), 1.0);
}

// A pane dragged to 19 pixels or less becomes a strip, while at 20 it keeps its height and the new
// share is stored. With two panes, turning one into a strip leaves the other as the maximised one.
TEST(ChartsResizer, ADragTo19PixelsMinimisesAndTheOtherPaneIsMaximised)
{
    sChartView chart;
    CChartsResizer& resizer = chart.view->Resizer();
    resizer.Layout();
    const double top = resizer.m_tops[1];
    resizer.m_nDragSplitter = 1;
    resizer.MoveSplitter(20); // upper pane 20 pixels: stays, share stored
    EXPECT_FALSE(resizer.m_minimized[0]);
    EXPECT_NE(resizer.m_tops[1], top);
    EXPECT_NEAR(chart.Settings().GetDouble("Top of chart 1"), resizer.m_tops[1], 1e-6);

    // Laid out again first, so that the pixel borders match the share just stored before the next
    // drag starts from them.
    resizer.Layout();
    resizer.MoveSplitter(19);
    EXPECT_TRUE(resizer.m_minimized[0]);
    EXPECT_TRUE(chart.Settings().GetBool("Chart 0 Minimized"));
    EXPECT_EQ(resizer.m_nMaximized, 1);
    EXPECT_EQ(chart.Settings().GetInt("Maximized Chart Index"), 1);

    // Restoring the maximised pane with every other one a strip restores all.
    resizer.m_nMenuPane = 1;
    resizer.RestoreChart();
    EXPECT_FALSE(resizer.m_minimized[0]);
    EXPECT_EQ(resizer.m_nMaximized, kNoMaximizedPane);
}

TEST(ChartsResizer, StripsSharesOfZeroAndATinyViewNeverBreakTheLayout)
{
    sChartView chart;
    CChartsResizer& resizer = chart.view->Resizer();
    // Ten studies and the price pane make eleven panes, the most that the twelve borders of m_tops
    // can describe.
    resizer.SetStudyLayout(10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Pane 10 keeps its strip state in the settings too.
    resizer.m_nMenuPane = 10;
    resizer.MinimizeChart();
    EXPECT_TRUE(chart.Settings().GetBool("Chart 10 Minimized"));
    // A minimised pane keeps a strip of 16 pixels, enough to reach it again with the mouse.
    EXPECT_EQ(chart.window.PaneRect(10).height, 16);

    // Shares that add up to nothing: equal heights, no division by zero.
    resizer.m_tops.fill(0.5);
    // Pane 10 was minimised above; cleared here so that all panes take part in the sharing.
    resizer.m_minimized.fill(false);
    resizer.Layout();
    for (int k = 1; k <= 10; ++k) {
        EXPECT_GT(chart.window.PaneRect(k).height, 0) << k;
    }
    // Smaller than eleven strips: shares alone.
    chart.window.Resize(300, 100);
    // Eleven strips of 16 need 176 pixels and the view has 100, so no minimum height can be kept.
    // The price pane gets its plain half, 50 pixels, and the last pane must still end at 100.
    resizer.m_tops = {0, 0.5, 0.55, 0.6, 0.65, 0.7, 0.75, 0.8, 0.85, 0.9, 0.95, 1.0};
    resizer.Layout();
    EXPECT_EQ(chart.window.PaneRect(0).height, 50); // no data yet: no scroll bar
    EXPECT_EQ(chart.window.PaneRect(10).y + chart.window.PaneRect(10).height, 100);
}

// A comma, a ";" (a second request), a control character or a symbol
// longer than twconnect takes never reaches a request line.
TEST(ChartViewCommands, ASymbolNoRequestCanCarryIsRefusedAfterTheOldChartIsCleared)
{
    // The literal with \x01 is split because B is a hex digit: written together, the escape would
    // swallow it and give one other character.
    for (const std::string& symbol : std::vector<std::string>{"AB,C", "A;B:C=D", "A\x01" "B", std::string(65, 'A')}) {
        SCOPED_TRACE(symbol);
        sChartView chart;
        chart.AddBars(10);
        chart.Settings().SetString("CurrentSymbol", symbol);
        // Loading fails, yet the bars are gone: the old chart is cleared before the symbol is
        // checked, so it cannot be mistaken for the new symbol's. The same message serves for all
        // four symbols.
        EXPECT_FALSE(chart.view->LoadSymbol());
        EXPECT_EQ(chart.Status(), "Symbols cannot contain any commas.");
        EXPECT_EQ(chart.Store().GetRecordCount(), 0);
        EXPECT_TRUE(chart.view->IsLoading());
    }
}

// Interval index 6 stands for 15 minutes, written differently in the status pane and in the print
// header. Once the data type is daily, the index is left out of the text.
TEST(ChartViewCommands, StatusPanesAndThePrintHeader)
{
    sChartView chart(1);
    chart.Settings().SetInt("RequestIntervalIndex", 6);
    chart.view->UpdateRequestStatus();
    EXPECT_EQ(chart.frameWindow.panes[ID_STATUS_CHART_TYPE], "15 - Minute");
    EXPECT_EQ(chart.frameWindow.panes[ID_STATUS_SYMBOL], "KRNX");
    const std::string header = chart.view->PrintHeaderText(0);
    // rfind from position 0 finds the text only at the very start, so this checks how the header
    // begins and leaves the rest open.
    EXPECT_EQ(header.rfind("KRNX 15-Minute Chart\t\t", 0), 0u) << header;
    chart.Settings().SetInt("RequestDataType", 2);
    chart.view->UpdateRequestStatus();
    EXPECT_EQ(chart.frameWindow.panes[ID_STATUS_CHART_TYPE], "Daily");
}

TEST(ChartViewCommands, PrintCopiesEqualThePaneOnWhiteAndLeaveNoFileBehind)
{
    // A temporary folder of this test's own, to see that nothing stays in it.
    const std::filesystem::path folder = std::filesystem::path(std::getenv("TIDEWELL_HOME")) / "tmp";
    std::filesystem::create_directories(folder);
    ::setenv("TMPDIR", folder.c_str(), 1);
    sChartView chart;
    chart.AddBars(50);
    chart.Complete();
    // TMPDIR points to the test's own folder just for this call, so any temporary file made while
    // copying would land there. It is unset before the first assertion, which could otherwise
    // leave the test early with the variable still set.
    std::unique_ptr<tw::CChartControl> copy = chart.view->CreatePrintCopy(0);
    ::unsetenv("TMPDIR");
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    // Compares the closes of all points. Together with the equal left margin below, this shows
    // that the copy keeps both the data and the plot's place; only the look changes to a white
    // background for paper.
    EXPECT_EQ(copy->ChartGroups().Item(1).Data().YValues(4), chart.Price().ChartGroups().Item(1).Data().YValues(4));
    EXPECT_EQ(copy->Interior().BackgroundColor(), 0xFFFFFFu);
    EXPECT_FALSE(copy->AllowUserChanges());
    EXPECT_EQ(copy->ChartArea().PlotArea().Left().Value(), chart.Price().ChartArea().PlotArea().Left().Value());
}

} // namespace

namespace {

using namespace charttest;

// The boxes are squares 2 pixels smaller than the button's height: 20 gives 18. "-" lies at 180 to
// 198 and "+" just left of it at 162 to 180, and the text gets what remains up to 158.
TEST(ChartZoomButton, BoxesTextAreaAndCommandsOnlyWhenReleasedInTheSameBox)
{
    CKorvexRibbonPlusMinusButton button("Zoom", ID_ZOOM_IN, ID_ZOOM_OUT);
    button.SetRect({100, 10, 200, 30}); // 20 pixels high
    EXPECT_EQ(button.MinusBox().right - button.MinusBox().left, 18);
    EXPECT_EQ(button.MinusBox().right, 198);
    EXPECT_EQ(button.PlusBox().right, button.MinusBox().left);
    EXPECT_EQ(button.PlusBox().top, 11);
    EXPECT_EQ(button.TextArea().right, 200 - 42);

    button.OnLButtonDown(button.PlusBox().left + 3, 15);
    // Press and release must fall in the same box. Sliding off to the other one cancels and
    // returns 0, so a slip does not zoom the wrong way.
    EXPECT_EQ(button.OnLButtonUp(button.MinusBox().left + 3, 15), 0u); // pressed "+", released on "-"
    button.OnLButtonDown(button.MinusBox().left + 3, 15);
    EXPECT_EQ(button.OnLButtonUp(button.MinusBox().left + 5, 20), ID_ZOOM_OUT);
    button.OnLButtonDown(button.PlusBox().left + 3, 15);
    EXPECT_EQ(button.OnLButtonUp(button.PlusBox().left + 3, 15), ID_ZOOM_IN);
    EXPECT_EQ(button.OnLButtonUp(button.PlusBox().left + 3, 15), 0u); // nothing pressed

    EXPECT_TRUE(button.OnMouseMove(button.PlusBox().left + 1, 15));
    // A move returns whether the button must be drawn again, which is when the box under the
    // pointer changes. Going on to the text at x = 120 counts as a change, since the highlight has
    // to go.
    EXPECT_FALSE(button.OnMouseMove(button.PlusBox().left + 5, 16)); // same box: no redraw
    EXPECT_TRUE(button.OnMouseMove(120, 15));
    int width = 0;
    int height = 0;
    CKorvexRibbonPlusMinusButton::GetIntermediateSize(30, 13, width, height);
    // The text's width, plus two boxes as wide as the text is high, 2 * 13 = 26, plus 18 pixels of
    // spacing. The height is the text's 13 plus 4.
    EXPECT_EQ(width, 30 + 26 + 18);
    EXPECT_EQ(height, 17);
}

// "Daily" sets the data type and a matching request kind together, so the two cannot contradict
// each other. An interval without a type is ignored and all three stay 0. Symbols are turned into
// capitals.
TEST(ChartCommandLine, ATypeAlsoTakesTheRequestKindAndAnIntervalNeedsAType)
{
    struct Case {
        std::vector<std::string> args;
        int dataType, requestType, interval;
    };
    const Case cases[] = {
        {{"-symbol", "krnx", "-type", "Daily", "-interval", "5-Minute"}, 2, 6, 4},
        {{"-symbol", "KRNX", "-interval", "5-Minute"}, 0, 0, 0},
        {{"-symbol", "KRNX", "-type", "Weekly"}, 3, 8, 0},
    };
    for (const Case& c : cases) {
        // The store is one object for the whole program, so the values of the previous row have to
        // go before the new frame registers its defaults.
        tw::SettingsStore::Instance().Reset();
        tw::CKorvexWinAppEx app(*tw::FindProgramConstants("TWCharts.exe"));
        app.CommandLine().ParseCommandLine(c.args);
        CMainFrame frame(&app);
        // Order matters: the settings are registered first and the command line is applied on top
        // of them.
        frame.RegisterSettings();
        frame.ApplyCommandLineRequest();
        tw::SettingsStore& settings = tw::SettingsStore::Instance();
        EXPECT_EQ(settings.GetString("CurrentSymbol"), "KRNX");
        EXPECT_EQ(settings.GetInt("RequestDataType"), c.dataType) << c.args[2];
        EXPECT_EQ(settings.GetInt("RequestType"), c.requestType) << c.args[2];
        EXPECT_EQ(settings.GetInt("RequestIntervalIndex"), c.interval) << c.args[2];
        // Applied once: a second greeting loads nothing again.
        EXPECT_TRUE(app.CommandLine().m_symbol.empty());
        // Type and interval are empty because they were used up when applied. The symbol is still
        // named although the parsed command line no longer holds it.
        EXPECT_EQ(frame.GetWorkspaceCommandLine(), "-symbol KRNX -type  -interval ");
        EXPECT_EQ(frame.GetLaunchArguments("TWWatchlist.exe"), "-symbol KRNX");
    }
    tw::SettingsStore::Instance().Reset();
}

} // namespace

namespace {

using namespace charttest;

// The request settings are lists of five values, one per data type from 0 to 4. Kind 3 with data
// type 1 takes the second, 600 datapoints; kind 9 with data type 4 takes the fifth, 900.
TEST(ChartRequestHistory, EachKindTakesItsDataTypesEntries)
{
    struct Case {
        int kind, dataType;
        std::string line;
    };
    const Case cases[] = {
        {0, 0, "HTX,KRNX,500,1,Lookup0\n"},
        {1, 0, "HTD,KRNX,2,5000000,,,1,Lookup1\n"},
        {2, 0, "HTT,KRNX,20240102 093000,20240102 160000,5000000,,,1,Lookup2\n"},
        {3, 1, "HIX,KRNX,300,600,1,Lookup3,,s,1\n"},
        {5, 1, "HIT,KRNX,300,20240103 093100,20240103 160100,5000000,,,1,Lookup5,,s,1\n"},
        {7, 2, "HDT,KRNX,20240104,20240105,,1,Lookup7\n"},
        {9, 4, "HMX,KRNX,900,1,Lookup9\n"},
    };
    for (const Case& c : cases) {
        sChartView chart(c.dataType);
        tw::SettingsStore& settings = chart.Settings();
        settings.SetInt("RequestType", c.kind);
        // Index 4 is the five-minute interval. It appears as 300 seconds in the minute requests
        // and is absent from the others.
        settings.SetInt("RequestIntervalIndex", 4);
        settings.SetString("RequestDatapoints", "500,600,700,800,900");
        settings.SetString("RequestDays", "2,3,4,0,0");
        settings.SetString("RequestBeginDate", "20240102,20240103,20240104,20240104,20240104");
        settings.SetString("RequestEndDate", "20240102,20240103,20240105,20240105,20240105");
        settings.SetString("RequestBeginTime", "093000,093100,093000,093000,093000");
        settings.SetString("RequestEndTime", "160000,160100,160000,160000,160000");
        EXPECT_FALSE(chart.view->RequestHistory()); // no Lookup connection: nothing goes out
        EXPECT_EQ(chart.Status(), "Unable to request data: not connected to Tidewell.");
        sChartRequestSettings request{{"false", "false", "false", "false", "false"}, true};
        // The failed call above still matters: it has copied the chosen entries into the store,
        // and the line is built from there. A request that could not be built would compare as an
        // empty line and fail the check.
        EXPECT_EQ(CChartHistoryEngine::BuildHistoryRequest(chart.Store(), request).value_or(""), c.line) << c.kind;
    }
    // A list without the entry the kind needs stops the request.
    sChartView chart(2);
    chart.Settings().SetInt("RequestType", 7);
    // Data type 2 needs the third entry, and this list has just one.
    chart.Settings().SetString("RequestEndDate", "20240102");
    chart.Settings().SetString("RequestRecentType", "0,3,6,8,9");
    EXPECT_FALSE(chart.view->RequestHistory());
    // The status differs from the connection message, which shows that the request was stopped by
    // the list before a connection was looked for.
    EXPECT_NE(chart.Status(), "Unable to request data: not connected to Tidewell.");
}

} // namespace
