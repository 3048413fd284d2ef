// The chart view's mouse work on a loaded headless chart: trend lines drawn
// click by click with their prompts, cancelling, delete mode with its
// flashing line, the info label, the crosshair, border drags, record
// deletion and restoring, and the context menus' item states.
#include "ChartViewSupport.h"

#include "charts/studies/FibonacciTrends.h"
#include "charts/studies/PitchforkTrend.h"
#include "platform/ui/UiMessageBox.h"

#include <gtest/gtest.h>

#include <cmath>

namespace charttest {
namespace {

using tw::mb::kAnswerNo;
using tw::mb::kAnswerYes;

// Control id of the price pane. Study pane k answers to kPriceId + k, so kPriceId + 1 is the first
// study below. The mouse handlers take this id first because their x and y are relative to that
// pane; on the price pane, which starts at the top of the view, y is also the view's y.
constexpr int kPriceId = kFirstPaneId;

// A minute chart of 30 shown bars (records 30 to 59 of 60) in four blocks,
// so bars lie in every quarter of the pane: high, low, low, high.
struct sMouseChart : sChartView {
    // Passes points index 0 to the base, a window of 30 points. With 60 bars the newest 30 are
    // shown, points 1 to 30. With fewer than 30 bars, all of them are shown and record 0 becomes
    // point 1, which the anchor checks need.
    explicit sMouseChart(int dataType = 1, int bars = 60) : sChartView(dataType, 0)
    {
        // Minute records start at 09:30: record 41 is 30 + 41 = 71 minutes after nine, so 10:11.
        // Longer bars take a new month after 28 records, so that no day of the month can be
        // invalid; record 28 is February 1.
        for (int i = 0; i < bars; ++i) {
            // Zero-based place in the shown window, negative for records left of it. Places 0 to 7
            // and 23 to 29 are high, so points 1 to 8 and 24 to 30 close at 120.5 and points 9 to
            // 23 at 100.5. The tests pick their points by these blocks.
            const int shown = i - (bars - 30);
            const bool high = shown < 8 || shown >= 23;
            sTICK r;
            // Minutes of one day, or one day per record for longer bars.
            r.time = dataType >= 2 ? MakeDateTime({2024, 1 + i / 28, 1 + i % 28, 16, 0, 0})
                                       : MakeDateTime({2024, 5, 1, 9 + (30 + i) / 60, (30 + i) % 60, 0});
            r.open = high ? 120 : 100;
            r.high = r.open + 1;
            r.low = r.open - 1;
            r.close = r.open + 0.5;
            // The last size and the volume differ on purpose: the tick deletion question must show
            // 100, the last size, and not a number from 1000 upwards.
            r.lastSize = 100;
            r.volume = 1000 + i;
            Store().AddRecord(r);
        }
        // Comes after the last record, so the first drawing already holds the whole chart and the
        // tests can read the shown window and pixel positions straight after construction.
        Complete();
    }

    // Pixels of a point and a price on the price pane.
    int Px(double point) { return static_cast<int>(std::lround(Price().XToPixel(point))); }
    // Rounding to whole pixels can shift a price by up to half a pixel. Prices read back after a
    // click are therefore compared within 0.1 and not exactly.
    int Py(double price) { return static_cast<int>(std::lround(Price().YToPixel(price))); }
    // Sends the press alone, without a release, as drawing, labels and menus all react to it.
    // Button 1 is the left one and 2 the right one.
    void Click(int x, int y, int button = 1) { view->OnChartMouseDown(kPriceId, button, 0, x, y); }
    void ClickAt(double point, double price) { Click(Px(point), Py(price)); }
    // A move with no button held. While a line is half drawn, its open end or offset follows such
    // moves, before the click that fixes it.
    void MoveTo(double point, double price) { view->OnChartMouseMove(kPriceId, 0, 0, Px(point), Py(price)); }
    // Points count from 1 and records from 0, hence the - 1. With 60 bars the first shown record
    // is 30, so point 5 is record 34.
    int Record(int point) const { return view->Viewport().FirstShownRecord() + point - 1; }
    CTrendLists& Lists() { return view->TrendLists(); }
    int Lines() { return Lists().TotalCount(); }
    // Reads the values of the kind's lines from the chart data and stops at the first infinity or
    // NaN. A kind without lines gives true, so the result means something only after a line of
    // that kind was drawn.
    bool AllFinite(int kind)
    {
        // Group 2 holds the trend line series; the price bars are in group 1. The point count is
        // taken from series 1 and used for the other series of the group as well.
        const tw::CChartData& data = Price().ChartGroups().Item(2).Data();
        for (int n = 0; n < Lists().List(kind).Count(); ++n) {
            const CBaseTrend* line = Lists().List(kind).At(n);
            for (int k = 1; k <= line->SeriesCount(); ++k) {
                for (int i = 1; i <= data.NumPoints(1); ++i) {
                    if (!std::isfinite(data.Y(line->GetSeries(k), i))) {
                        return false;
                    }
                }
            }
        }
        return true;
    }
};

// Runs one table row per kind through the real menu command and clicks. The modes form a run per
// kind, for example 5, 6 and 7 for the parallel line, and the last click goes back to the kind's
// first mode, so that another line can be started without choosing the command again.
TEST(ChartTrendDrawing, EveryKindClickByClickWithItsPrompts)
{
    struct sStep {
        double point, price; // moved to, then clicked
        const char* prompt;  // status pane 0 after the click
        int mode;            // state after the click
    };
    struct sCase {
        uint32_t command;
        int kind;
        int firstState;
        const char* startPrompt;
        std::vector<sStep> steps;
    };
    // Used as the start prompt and again after the last click, where the horizontal line has the
    // same text. Other kinds differ: the pitchfork starts with "1st point" but later asks for the
    // "beginning point", so their rows spell out both.
    const char* const horizontalAgain =
        "Click on the beginning point of the new horizontal trendline (Right click to cancel)";
    // The first click is at price 110 in all rows, which lets the checks below share one expected
    // first price. Two-point lines use points 5 and 15. The pitchfork uses 10 and 20, leaving room
    // on the left for its third click at point 5.
    const sCase cases[] = {
        {ID_DRAW_HORIZONTAL, kTrendHorizontal, 1, horizontalAgain,
         {{5, 110, "Click on the end point of the new horizontal trendline (Right click to cancel)", 2},
          {15, 112, horizontalAgain, 1}}},
        {ID_DRAW_SLOPING, kTrendSloping, 3,
         "Click on the beginning point of the new sloping trendline (Right click to cancel)",
         {{5, 110, "Click on the end point of the new sloping trendline (Right click to cancel)", 4},
          {15, 112, "Click on the beginning point of the new sloping trendline (Right click to cancel)", 3}}},
        {ID_DRAW_PARALLEL, kTrendParallel, 5,
         "Click on the beginning point of the new parallel trendline (Right click to cancel)",
         {{5, 110, "Click on the end point of the new parallel trendline (Right click to cancel)", 6},
          {15, 112, "Click to set a second line of the new parallel trendline (Right click to cancel)", 7},
          {10, 105, "Click on the beginning point of the new parallel trendline (Right click to cancel)", 5}}},
        {ID_DRAW_PITCHFORK, kTrendPitchfork, 8,
         "Click on the 1st point of the new Andrew's pitchfork trendline (Right click to cancel)",
         {{10, 110, "Click on the 2nd point of the new pitchfork trendline (Right click to cancel)", 9},
          {20, 114, "Move the mouse to the left and click on the 3rd point of the new pitchfork trendline "
                    "(Right click to cancel)",
           10},
          {5, 104, "Click on the beginning point of the new Andrew's pitchfork trendline (Right click to cancel)",
           8}}},
        {ID_DRAW_FIBONACCI_FAN, kTrendFibonacciFan, 11,
         "Click on the 1st point of the new Fibonacci Fan trendline (Right click to cancel)",
         {{5, 110, "Click on the end point of the new Fibonacci Fan trendline (Right click to cancel)", 12},
          {15, 112, "Click on the beginning point of the new Fibonacci Fan trendline (Right click to cancel)", 11}}},
        {ID_DRAW_FIBONACCI_RETRACEMENTS, kTrendFibonacciRetracements, 13,
         "Click on the beginning point of the new Fibonacci Retracements trendline (Right click to cancel)",
         {{5, 110, "Click on the end point of the new Fibonacci Retracements trendline (Right click to cancel)", 14},
          {15, 104,
           "Click on the beginning point of the new Fibonacci Retracements trendline (Right click to cancel)", 13}}},
        {ID_DRAW_SPEED_RESISTANCE, kTrendSpeedResistance, 15,
         "Click on the 1st point of the new speed resistance trendline (Right click to cancel)",
         {{5, 110, "Click on the end point of the new trendline (Right click to cancel)", 16},
          {15, 112, "Click on the beginning point of the new speed resistance trendline (Right click to cancel)",
           15}}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(TrendKindName(c.kind));
        // The settings outlive a chart. Without the reset, the width stored for the previous kind
        // and its other stored values would carry over into this row.
        sChartView::Settings().Reset();
        sMouseChart chart;
        // The width changes after the view was built, so the looks have to be applied again before
        // drawing; the check for width 3 below depends on this order.
        sChartView::Settings().SetInt(CTrendLooks::WidthKey(c.kind), 3);
        chart.view->Mouse().ApplyTrendLooks();
        ASSERT_TRUE(chart.view->OnMenuCommand(c.command));
        EXPECT_EQ(chart.view->Mouse().TrendMode(), c.firstState);
        EXPECT_EQ(chart.frameWindow.panes[0], c.startPrompt);
        for (const sStep& step : c.steps) {
            // Moves first and then clicks at the same place, as a real pointer does, so that the
            // code dragging the open end along runs as well as the click handler.
            chart.MoveTo(step.point, step.price);
            chart.ClickAt(step.point, step.price);
            EXPECT_EQ(chart.frameWindow.panes[0], step.prompt);
            EXPECT_EQ(chart.view->Mouse().TrendMode(), step.mode);
        }
        // Still a single line although the mode waits for a first point again: a new line comes
        // into being with the next click and not with the return to the first mode. The assertion
        // also guards the At(0) below.
        ASSERT_EQ(chart.Lists().List(c.kind).Count(), 1);
        const CBaseTrend* line = chart.Lists().List(c.kind).At(0);
        // Anchors are kept as store records and not as window points: point 5 is record 34 and
        // point 15 is record 44, while the pitchfork's points 10 and 20 are records 39 and 49.
        EXPECT_EQ(line->m_nFirstRecord, chart.Record(c.kind == kTrendPitchfork ? 10 : 5));
        EXPECT_EQ(line->m_nSecondRecord, chart.Record(c.kind == kTrendPitchfork ? 20 : 15));
        EXPECT_NEAR(line->m_dFirstPrice, 110, 0.1);
        // The horizontal line is left out because it keeps the price of its first click, 110, even
        // though its second click was at 112.
        if (c.kind != kTrendHorizontal) {
            EXPECT_NEAR(line->GetEndPrice(), c.steps[1].price, 0.1);
        }
        EXPECT_EQ(line->m_nWidth, 3);
        const tw::CChartStyleCollection& styles = chart.Price().ChartGroups().Item(2).Styles();
        // Once a line is finished, its series carry no marker symbols; these are for lines being
        // drawn or flashing.
        for (int k = 1; k <= line->SeriesCount(); ++k) {
            EXPECT_EQ(styles.Item(line->GetSeries(k)).Symbol().Shape(), tw::chart::kShapeNone) << k;
        }
        // The base line rises from 110 to 112 over 10 points, so at point 10 it stands at 110 + 2
        // / 10 * 5 = 111. The third click at 105 must therefore give an offset of about -6.
        if (c.kind == kTrendParallel) {
            // The second line runs through the third click.
            EXPECT_NEAR(line->m_dFirstPrice + (line->GetEndPrice() - line->m_dFirstPrice) / 10 * 5 +
                            line->GetParallelOffset(),
                        105, 0.1);
        }
        // The cast relies on the pitchfork list holding CPitchforkTrend objects. The third anchor
        // is compared with point 5, left of both others, where its prompt sends the user.
        if (c.kind == kTrendPitchfork) {
            const auto* fork = static_cast<const CPitchforkTrend*>(line);
            EXPECT_EQ(fork->m_nThirdRecord, chart.Record(5));
            EXPECT_TRUE(fork->m_bThirdSet);
            EXPECT_NEAR(fork->m_dThirdPrice, 104, 0.1);
        }
        EXPECT_TRUE(chart.AllFinite(c.kind));
        EXPECT_EQ(chart.Price().ErrorCount(), 0) << chart.Price().LastError();
    }
}

// A right click means different things by mode: with a line half drawn it deletes that line and
// leaves drawing, while in a mode waiting for its first click it leaves the mode and touches no
// line. Neither case may open the context menu.
TEST(ChartTrendDrawing, RightClicksCancelAndStartsAreChecked)
{
    sMouseChart chart;
    // A half-drawn sloping line is deleted by a right click.
    chart.view->OnMenuCommand(ID_DRAW_SLOPING);
    chart.ClickAt(5, 110);
    // The first click already creates the line, so it counts before its second anchor is set. This
    // is why a cancel has something to delete.
    EXPECT_EQ(chart.Lines(), 1);
    chart.ClickAt(20, 110);
    chart.view->OnMenuCommand(ID_DRAW_SLOPING);
    chart.ClickAt(8, 104);
    chart.MoveTo(12, 106);
    EXPECT_EQ(chart.Lines(), 2);
    chart.Click(chart.Px(12), chart.Py(106), 2);
    // Two lines existed, one finished and one half drawn. The cancel may remove just the
    // half-drawn one.
    EXPECT_EQ(chart.Lines(), 1);
    EXPECT_EQ(chart.view->Mouse().TrendMode(), 0);
    EXPECT_EQ(chart.frameWindow.panes[0], "");
    EXPECT_TRUE(chart.window.menus.empty());
    // Waiting for a first point, a right click only leaves the mode.
    chart.view->OnMenuCommand(ID_DELETE_TRENDLINE);
    chart.Click(chart.Px(12), chart.Py(106), 2);
    EXPECT_EQ(chart.view->Mouse().TrendMode(), 0);
    EXPECT_EQ(chart.Lines(), 1);

    // Record 0 can anchor every kind but the horizontal line.
    sMouseChart few(1, 20);
    // 20 bars are fewer than the 30 points of the window, so the window starts at record 0 and
    // point 1 can reach it. With 60 bars this edge would lie outside the view.
    ASSERT_EQ(few.view->Viewport().FirstShownRecord(), 0);
    few.view->OnMenuCommand(ID_DRAW_HORIZONTAL);
    few.ClickAt(1, 110);
    EXPECT_EQ(few.Lines(), 0);
    // The refused click leaves the mode at 1, so the next click still counts as the first one; at
    // point 2, record 1, it is accepted.
    EXPECT_EQ(few.view->Mouse().TrendMode(), 1);
    few.ClickAt(2, 110);
    EXPECT_EQ(few.Lines(), 1);
    // The horizontal line is half drawn here, so this right click deletes it and ends its mode
    // before the next kind begins.
    few.Click(0, 0, 2);
    few.view->OnMenuCommand(ID_DRAW_SLOPING);
    few.ClickAt(1, 110);
    EXPECT_EQ(few.Lists().List(kTrendSloping).Count(), 1);
    EXPECT_EQ(few.Lists().List(kTrendSloping).At(0)->m_nFirstRecord, 0);
    // Outside the chart area nothing starts.
    few.Click(0, 0, 2);
    few.view->OnMenuCommand(ID_DRAW_FIBONACCI_FAN);
    // An x of -5 lies left of the pane. The drawing command is active, yet no line may be created
    // from such a click.
    few.Click(-5, 10);
    EXPECT_EQ(few.Lists().List(kTrendFibonacciFan).Count(), 0);
}

// Two anchors on one record have a distance of zero, and a slope worked out by dividing through it
// would be infinite. The series must stay finite, and the chart control must report no error, both
// while the mouse moves and after the last click.
TEST(ChartTrendDrawing, AnchorsOnOneRecordWriteNoInfinity)
{
    sMouseChart chart;
    // Parallel: both anchors on one record, then the offset follows the mouse.
    chart.view->OnMenuCommand(ID_DRAW_PARALLEL);
    chart.ClickAt(10, 110);
    chart.MoveTo(10, 115);
    chart.ClickAt(10, 115);
    chart.MoveTo(14, 108);
    // The offset is measured from the first anchor's price: 108 - 110 = -2. The second anchor at
    // 115 on the same record does not count, otherwise the result would be -7.
    EXPECT_NEAR(chart.Lists().List(kTrendParallel).At(0)->GetParallelOffset(), -2, 0.1);
    chart.ClickAt(14, 108);
    // Pitchfork with its anchors on one record: the pivot left of them.
    chart.view->OnMenuCommand(ID_DRAW_PITCHFORK);
    chart.ClickAt(10, 110);
    chart.ClickAt(10, 110);
    // 9.6 is nearer to point 10, where both anchors are, than to point 9, so the third anchor
    // passes close by them before it moves well to the left.
    chart.MoveTo(9.6, 104);
    chart.MoveTo(4, 104);
    chart.ClickAt(4, 104);
    EXPECT_TRUE(chart.AllFinite(kTrendParallel));
    EXPECT_TRUE(chart.AllFinite(kTrendPitchfork));
    EXPECT_EQ(chart.Price().ErrorCount(), 0) << chart.Price().LastError();
}

// Goes through the whole of delete mode: a miss, a question answered No, one answered Yes, and the
// last line's deletion that ends the mode. A click up to 10 pixels from a line selects it.
TEST(ChartTrendDeleting, FlashingLineIsDeletedAfterTheQuestion)
{
    sMouseChart chart;
    // The lines are made directly and not by clicks. Create takes just the first anchor, so the
    // sloping line needs its second record and end price set afterwards. Both ends are at 104,
    // which makes it flat: its distance from a click is simply vertical.
    CBaseTrend* level = chart.Lists().Create(kTrendHorizontal, chart.Record(3), 110, sTrendLook{0xFF, 1, true});
    CBaseTrend* sloping = chart.Lists().Create(kTrendSloping, chart.Record(3), 104, sTrendLook{0xFF, 1, true});
    sloping->m_nSecondRecord = chart.Record(20);
    sloping->SetEndPrice(104);
    level->ShowPoints(false);
    sloping->ShowPoints(false);
    // Record, price and marker state were changed by hand, so the lines are drawn once with their
    // final values before the clicks are aimed at them.
    chart.Lists().DrawAll();
    chart.view->OnMenuCommand(ID_DELETE_TRENDLINE);
    EXPECT_EQ(chart.frameWindow.panes[0], "Click on a trendline to delete (Right click to cancel)");

    // 11 pixels from every line: nothing.
    chart.Click(chart.Px(10), chart.Py(110) + 11);
    EXPECT_TRUE(chart.frameWindow.boxes.empty());

    // 10 pixels from the level: it flashes on timer 108 while asked.
    const tw::CChartStyleCollection& styles = chart.Price().ChartGroups().Item(2).Styles();
    bool timerOn = false;
    std::vector<int> shapes;
    std::string prompt;
    // Runs while the question is open. No real timer fires in the test, so the hook calls the
    // timer handler twice itself and notes the marker shape after each call: a box first, then
    // none again.
    chart.frameWindow.whileBoxOpen = [&] {
        timerOn = chart.window.HasTimer(kBlinkTimer);
        prompt = chart.frameWindow.panes[0];
        for (int blink = 0; blink < 2; ++blink) {
            chart.view->OnTimer(kBlinkTimer);
            shapes.push_back(styles.Item(level->m_nSeries).Symbol().Shape());
        }
    };
    chart.frameWindow.answers = {kAnswerNo};
    chart.Click(chart.Px(10), chart.Py(110) - 10);
    // Cleared so that the later questions do not run the hook again and add more shapes to the
    // list.
    chart.frameWindow.whileBoxOpen = nullptr;
    ASSERT_EQ(chart.frameWindow.boxes.size(), 1u);
    EXPECT_EQ(chart.frameWindow.boxes[0], (std::pair<std::string, std::string>{"", "Delete flashing trendline?"}));
    EXPECT_TRUE(timerOn);
    EXPECT_EQ(prompt, "Confirm the trendline deleting");
    EXPECT_EQ(shapes, (std::vector<int>{tw::chart::kShapeBox, tw::chart::kShapeNone}));
    // The timer runs just as long as the question is open. After No, both lines are still there
    // and the prompt asks for a line again.
    EXPECT_FALSE(chart.window.HasTimer(kBlinkTimer));
    EXPECT_EQ(chart.Lines(), 2);
    EXPECT_EQ(chart.frameWindow.panes[0], "Click on a trendline to delete (Right click to cancel)");

    // Yes: deleted, and with a line left the mode stays.
    chart.frameWindow.answers = {kAnswerYes};
    chart.Click(chart.Px(10), chart.Py(110));
    EXPECT_EQ(chart.Lines(), 1);
    // Mode 17 is delete mode. It stays on while a line is left, so several lines can be deleted in
    // a row without going back to the menu.
    EXPECT_EQ(chart.view->Mouse().TrendMode(), 17);
    EXPECT_EQ(chart.frameWindow.panes[0], "Click on a trendline to delete (Right click to cancel)");
    // The last one leaves delete mode.
    chart.frameWindow.answers = {kAnswerYes};
    chart.Click(chart.Px(10), chart.Py(104) + 2);
    EXPECT_EQ(chart.Lines(), 0);
    EXPECT_EQ(chart.view->Mouse().TrendMode(), 0);
    EXPECT_EQ(chart.frameWindow.panes[0], "");
    // Three questions in all: No, Yes and Yes. The click 11 pixels away added none.
    EXPECT_EQ(chart.frameWindow.boxes.size(), 3u);
}

// Lines can all go in two ways: by the menu command after a question, and by a new history
// request. Labels are counted too, as retracement lines bring their own and must take them along.
TEST(ChartTrendDeleting, AllLinesGoOnYesAndWithEveryNewRequest)
{
    sMouseChart chart;
    chart.view->OnMenuCommand(ID_DRAW_FIBONACCI_RETRACEMENTS);
    chart.ClickAt(5, 110);
    chart.ClickAt(15, 100);
    chart.view->OnMenuCommand(ID_DRAW_HORIZONTAL);
    chart.ClickAt(5, 110);
    chart.ClickAt(15, 100);
    chart.view->Mouse().SetTrendMode(0);
    // Nine labels belong to the price pane and nine to the retracement line, one per level. The
    // horizontal line adds none.
    EXPECT_EQ(chart.Price().ChartLabels().Count(), 18);

    chart.frameWindow.answers = {kAnswerNo};
    chart.view->Mouse().OnDeleteAllTrendlines();
    EXPECT_EQ(chart.Lines(), 2);
    EXPECT_EQ(chart.frameWindow.boxes.back().second, "Delete all trendlines?");
    // No answer is queued for this second question, and the message box then answers Yes. Other
    // tests use the same default when they leave the answers empty.
    chart.view->Mouse().OnDeleteAllTrendlines();
    EXPECT_EQ(chart.Lines(), 0);
    EXPECT_EQ(chart.Price().ChartLabels().Count(), 9);

    chart.view->OnMenuCommand(ID_DRAW_SLOPING);
    chart.ClickAt(5, 110);
    chart.view->OnHScroll(kScrollLeftEnd, 0);
    EXPECT_FALSE(chart.view->RequestHistory()); // no connection here; the lines go anyway
    EXPECT_EQ(chart.Lines(), 0);
    // The sloping line was half drawn. Its mode has to end with it, or the next click would go on
    // with a line that is no longer in the lists.
    EXPECT_EQ(chart.view->Mouse().TrendMode(), 0);
}

// A line remembers the id of its first label, so a rebuild must hand out the same ids in the same
// order. Two lines are drawn because a mix-up between their labels would not show with one.
TEST(ChartTrendDrawing, RetracementLabelsSurviveARebuild)
{
    sMouseChart chart;
    chart.view->OnMenuCommand(ID_DRAW_FIBONACCI_RETRACEMENTS);
    chart.ClickAt(5, 110);
    chart.ClickAt(15, 100);
    chart.ClickAt(3, 120);
    chart.ClickAt(9, 101);
    chart.view->Mouse().SetTrendMode(0);
    CTrendList& list = chart.Lists().List(kTrendFibonacciRetracements);
    ASSERT_EQ(list.Count(), 2);
    // Ids 1 to 9 are the price pane's own labels. The first line takes 10 to 18, and the second
    // starts at 19.
    EXPECT_EQ(list.At(0)->GetLabelId(), 10);
    EXPECT_EQ(list.At(1)->GetLabelId(), 19);
    // The whole chart is rebuilt (the price pane makes its labels anew).
    chart.view->RedrawAll();
    tw::CChartLabelCollection& labels = chart.Price().ChartLabels();
    // 9 + 2 * 9 = 27. More would mean that the old level labels stayed beside the new ones, fewer
    // that a line lost some.
    ASSERT_EQ(labels.Count(), 27);
    for (int level = 0; level < 9; ++level) {
        EXPECT_EQ(labels.Item(10 + level).Text().Text(), CFibonacciRetracementsTrend::kTexts[level]);
        EXPECT_EQ(labels.Item(19 + level).Text().Text(), CFibonacciRetracementsTrend::kTexts[level]);
    }
    // Completed lines keep their anchor markers hidden.
    const tw::CChartStyleCollection& styles = chart.Price().ChartGroups().Item(2).Styles();
    EXPECT_EQ(styles.Item(list.At(1)->GetSeries(10)).Symbol().Shape(), tw::chart::kShapeNone);
    // A higher last series would mean that the rebuild had added the lines' series a second time
    // instead of using their places again.
    EXPECT_EQ(chart.Price().ChartGroups().Item(2).Data().LastSeries(), 23);
    // Showing the titles leaves the levels' own visibility alone.
    const bool hidden = labels.Item(12).IsShowing();
    chart.view->Look().RefreshChartTitles(true);
    EXPECT_EQ(labels.Item(12).IsShowing(), hidden);
    EXPECT_EQ(chart.Price().ErrorCount(), 0) << chart.Price().LastError();
}

// The four blocks give one bar for each quarter of the pane. The anchor names the direction in
// which the label opens: a bar at the upper left gets south-east, so the label stays inside the
// pane. The last row follows a shown label, so it also checks that a miss hides it.
TEST(ChartMouse, InfoLabelOpensTowardTheMiddleAndHidesBeyondNinePixels)
{
    sMouseChart chart;
    struct sCase {
        int point;
        int dx;
        bool shown;
        int anchor;
    } const cases[] = {
        {3, 0, true, tw::chart::kAnchorSouthEast},   // left, upper half
        {10, 0, true, tw::chart::kAnchorNorthEast},  // left, lower half
        {20, 9, true, tw::chart::kAnchorNorthWest},  // right, lower half
        {27, -9, true, tw::chart::kAnchorSouthWest}, // right, upper half
        {20, 10, false, 0},
    };
    tw::CChartLabel& label = chart.Price().ChartLabels().Item(1);
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.point);
        const double close = chart.Store().GetRecordClose(chart.Record(c.point));
        // The y is exactly the bar's close, so dx alone decides the distance: 9 pixels to either
        // side still find the bar and 10 do not.
        chart.Click(chart.Px(c.point) + c.dx, chart.Py(close));
        EXPECT_EQ(label.IsShowing(), c.shown);
        if (c.shown) {
            EXPECT_EQ(label.Anchor(), c.anchor);
            // The label is tied to the bar's point and not to the pixel clicked, so a click 9
            // pixels beside the bar still gives the bar's own number.
            EXPECT_EQ(label.AttachDataCoord().X(), c.point);
            EXPECT_NE(label.Text().Text().find("Hi: "), std::string::npos);
            EXPECT_EQ(chart.Status(), "Ready...");
        }
    }
}

TEST(ChartMouse, CrosshairOnEveryPaneWithTitlesAtIt)
{
    sMouseChart chart;
    // With one study, the panes in use are 0 and 1, the two that the marker loop below checks.
    ASSERT_EQ(chart.view->Resizer().m_nStudyCount, 1);
    // Near a bar on the price pane the crosshair snaps to it.
    const int point = 12;
    const double close = chart.Store().GetRecordClose(chart.Record(point));
    chart.view->OnChartMouseMove(kPriceId, 0, 0, chart.Px(point) + 2, chart.Py(close));
    EXPECT_EQ(chart.view->CrosshairPoint(), point);
    for (int k = 0; k <= 1; ++k) {
        EXPECT_EQ(chart.window.Pane(k).ChartArea().Markers().Item("x").Index().Point(), point) << k;
    }
    // The title label takes its values from the bar under the crosshair: point 12 is record 41, in
    // the low block, so 100.5 at 10:11.
    const std::string title = chart.Price().ChartLabels().Item(2).Text().Text();
    EXPECT_NE(title.find("Close: 100.5000"), std::string::npos) << title;
    EXPECT_NE(title.find("Time: 10:11:00"), std::string::npos) << title;
    // Away from the bars, the point under the pointer.
    chart.view->OnChartMouseMove(kPriceId, 0, 0, chart.Px(25), 40);
    EXPECT_EQ(chart.view->CrosshairPoint(), 25);
    EXPECT_NE(chart.Price().ChartLabels().Item(2).Text().Text().find("Close: 120.5000"), std::string::npos);
    // Without the price bar nothing follows the mouse.
    sChartView::Settings().SetInt("Show Price Bar", 0);
    // The setting is read on the move itself. Switched off, the crosshair stays at point 25
    // although the pointer is now at point 4.
    chart.view->OnChartMouseMove(kPriceId, 0, 0, chart.Px(4), 40);
    EXPECT_EQ(chart.view->CrosshairPoint(), 25);
}

// Drags the border between the price pane and the study. The release position decides the new
// border, after clamping, and a price pane of 19 pixels or less becomes a strip. So 5 is first
// raised to 16 and then counts as minimised, while 20 stays an ordinary height.
TEST(ChartMouse, BorderDragStopsShortOfTheNeighboursAndMinimises)
{
    struct sCase {
        int releaseAt; // view y
        int top;       // the border after the release
        bool priceMinimized;
    } const cases[] = {
        {300, 300, false},
        {5, 16, true},    // clamped 16 pixels below the top
        {19, 19, true},   // 19 pixels or less: a strip
        {20, 20, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.releaseAt);
        // Borders and strip states are stored in the settings, so without a reset the next row
        // would start from the last row's layout.
        sChartView::Settings().Reset();
        sMouseChart chart;
        CChartsResizer& layout = chart.view->Resizer();
        const int border = layout.m_pixelTops[1];
        const int bottom = layout.m_pixelTops[2];
        // Hovering within 3 pixels of the border shows the splitter.
        chart.view->OnChartMouseMove(kPriceId, 0, 0, 300, border - 4);
        EXPECT_FALSE(chart.window.splitterCursor);
        chart.view->OnChartMouseMove(kPriceId, 0, 0, 300, border - 3);
        EXPECT_TRUE(chart.window.splitterCursor);
        chart.view->OnChartMouseDown(kPriceId, 1, 0, 300, border - 3);
        EXPECT_TRUE(layout.m_bDragging);
        // Pressing draws the line where the pointer is, border - 3, and not on the border itself.
        EXPECT_EQ(chart.window.trackingLines, (std::vector<int>{border - 3}));
        // The line follows only between the neighbours' limits.
        chart.view->OnChartMouseMove(kPriceId, 1, 0, 300, bottom - 16);
        EXPECT_EQ(chart.window.trackingLines.size(), 1u);
        chart.view->OnChartMouseMove(kPriceId, 1, 0, 300, 100);
        // Drawing the line a second time at the same place erases it. A move therefore adds two
        // entries: the old position once more, then the new one. The refused move to bottom - 16
        // added nothing.
        EXPECT_EQ(chart.window.trackingLines, (std::vector<int>{border - 3, border - 3, 100}));
        chart.view->OnChartMouseUp(kPriceId, 1, 0, 300, c.releaseAt);
        EXPECT_FALSE(layout.m_bDragging);
        EXPECT_EQ(chart.window.trackingLines.back(), 100); // erased where it was
        EXPECT_EQ(layout.m_pixelTops[1], c.top);
        EXPECT_EQ(layout.m_minimized[0], c.priceMinimized);
    }
}

// A right click on a bar asks to delete its record; one away from the bars opens the menu.
// Deleting marks the data as edited, which enables the restore item, and restoring empties the
// store and requests everything again.
TEST(ChartMouse, RecordDeletionNamesTheRecordAndRestoreRequestsAgain)
{
    sMouseChart chart;
    const int point = 12;
    const int record = chart.Record(point);
    const double close = chart.Store().GetRecordClose(record);
    const int count = chart.Store().GetRecordCount();
    // No: nothing changes.
    chart.frameWindow.answers = {kAnswerNo};
    chart.Click(chart.Px(point), chart.Py(close), 2);
    ASSERT_EQ(chart.frameWindow.boxes.size(), 1u);
    EXPECT_EQ(chart.frameWindow.boxes[0].first, "Interval deletion");
    EXPECT_EQ(chart.frameWindow.boxes[0].second,
              "Do you really want to delete this interval?\n\nTime: 10:11:00 min on 2024/05/01\n"
              "Hi: 101.00, Low: 99.00, Open: 100.00, Close: 100.50\n");
    EXPECT_EQ(chart.Store().GetRecordCount(), count);
    // Yes: the record goes and the bars close up.
    chart.Click(chart.Px(point), chart.Py(close), 2);
    // This question had no queued answer, so it was answered Yes and the store went from 60
    // records to 59.
    EXPECT_EQ(chart.Store().GetRecordCount(), count - 1);
    EXPECT_TRUE(chart.view->DrawManager().m_bEdited);
    // Away from the bars: the menu, now offering to restore bars.
    chart.window.menuAnswers = {ID_RESTORE_BARS};
    // 60 pixels above the bar is far beyond the reach of 9, so the menu opens instead of a
    // question.
    chart.Click(chart.Px(point), chart.Py(close) - 60, 2);
    ASSERT_EQ(chart.window.menus.size(), 1u);
    // Of the two restore items, the one matching the data type is enabled: bars here, as this is a
    // minute chart.
    EXPECT_FALSE(FindMenuItem(chart.window.menus[0], ID_RESTORE_TICKS)->enabled);
    EXPECT_TRUE(FindMenuItem(chart.window.menus[0], ID_RESTORE_BARS)->enabled);
    EXPECT_EQ(chart.frameWindow.boxes.back(),
              (std::pair<std::string, std::string>{"Restoring intervals", "Restore deleted intervals?"}));
    // Requested again into an empty store.
    EXPECT_EQ(chart.Store().GetRecordCount(), 0);
    EXPECT_TRUE(chart.view->IsLoading());

    // Weekly bars name their own week.
    sChartView::Settings().Reset();
    sMouseChart weekly(3);
    const int weekRecord = weekly.Record(4);
    std::string date;
    // The expected date comes from the draw manager's own formatting, so the check is about which
    // record the question names and not about how the date is written.
    weekly.view->DrawManager().FormatRecordDate(weekRecord, date);
    weekly.frameWindow.answers = {kAnswerNo};
    weekly.Click(weekly.Px(4), weekly.Py(weekly.Store().GetRecordClose(weekRecord)), 2);
    ASSERT_EQ(weekly.frameWindow.boxes.size(), 1u);
    EXPECT_NE(weekly.frameWindow.boxes[0].second.find("Week ending: " + date + "\n"), std::string::npos);
}

// Data type 0 has its own wording, with price and last size in place of the four bar prices. Point
// 5 is record 34, 30 + 34 = 64 minutes after nine, so 10:04, and it lies in the high block at
// 120.5.
TEST(ChartMouse, TickDeletionText)
{
    sMouseChart chart(0);
    const int point = 5;
    const int record = chart.Record(point);
    const double close = chart.Store().GetRecordClose(record);
    chart.frameWindow.answers = {kAnswerNo};
    chart.Click(chart.Px(point), chart.Py(close) + 9, 2);
    ASSERT_EQ(chart.frameWindow.boxes.size(), 1u);
    EXPECT_EQ(chart.frameWindow.boxes[0],
              (std::pair<std::string, std::string>{
                  "Tick deletion", "Do you really want to delete this tick?\n\nPrice: 120.50 Volume: 100 Time: "
                                   "10:04:00 min on 2024/05/01"}));
    // Ten pixels away: the menu instead, with Restore Ticks greyed.
    chart.Click(chart.Px(point), chart.Py(close) + 10, 2);
    EXPECT_EQ(chart.frameWindow.boxes.size(), 1u);
    ASSERT_EQ(chart.window.menus.size(), 1u);
    EXPECT_FALSE(FindMenuItem(chart.window.menus[0], ID_RESTORE_TICKS)->enabled);
    // Set by hand in place of a real deletion: the flag alone must enable the restore item, and on
    // tick data that is the tick one.
    chart.view->DrawManager().m_bEdited = true;
    chart.view->Mouse().ShowContextMenu();
    EXPECT_TRUE(FindMenuItem(chart.window.menus[1], ID_RESTORE_TICKS)->enabled);
    EXPECT_FALSE(FindMenuItem(chart.window.menus[1], ID_RESTORE_BARS)->enabled);
}

// Each row sets the layout state and lists which items must be enabled for the price pane. With no
// study pane, none of the size items can be used. When the study pane is maximised, the price pane
// can be maximised or restored but not minimised further.
TEST(ChartMouse, ContextMenuItemStates)
{
    struct sCase {
        const char* name;
        int studies;
        int maximized;
        bool priceMinimized;
        bool lines;
        bool maximize, restore, minimize, deleteLines;
    } const cases[] = {
        {"normal", 1, kNoMaximizedPane, false, false, true, false, true, false},
        {"with lines", 1, kNoMaximizedPane, false, true, true, false, true, true},
        {"price pane maximised", 1, 0, false, false, false, true, true, false},
        {"study pane maximised", 1, 1, false, false, true, true, false, false},
        {"price pane a strip", 1, kNoMaximizedPane, true, false, true, true, false, false},
        {"no study pane", 0, kNoMaximizedPane, false, false, false, false, false, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        sChartView::Settings().Reset();
        sMouseChart chart;
        CChartsResizer& layout = chart.view->Resizer();
        // The layout fields are written directly, so a row tests how the menu reads the state and
        // does not depend on the commands that would lead there.
        layout.m_nStudyCount = c.studies;
        layout.m_nMaximized = c.maximized;
        layout.m_minimized[0] = c.priceMinimized;
        if (c.lines) {
            chart.Lists().Create(kTrendSloping, chart.Record(3), 110, sTrendLook{});
        }
        chart.view->Mouse().ShowContextMenu();
        ASSERT_EQ(chart.window.menus.size(), 1u);
        const ChartMenu& menu = chart.window.menus[0];
        EXPECT_EQ(FindMenuItem(menu, ID_MAXIMIZE_CHART)->enabled, c.maximize);
        EXPECT_EQ(FindMenuItem(menu, ID_RESTORE_CHART)->enabled, c.restore);
        EXPECT_EQ(FindMenuItem(menu, ID_MINIMIZE_CHART)->enabled, c.minimize);
        EXPECT_EQ(FindMenuItem(menu, ID_DELETE_TRENDLINE)->enabled, c.deleteLines);
        EXPECT_EQ(FindMenuItem(menu, ID_DELETE_ALL_TRENDLINES)->enabled, c.deleteLines);
        EXPECT_TRUE(FindMenuItem(menu, ID_DRAW_PITCHFORK)->enabled);
    }

    // The study pane's menu, opened on that pane.
    sChartView::Settings().Reset();
    sMouseChart chart;
    CChartsResizer& layout = chart.view->Resizer();
    const int studyTop = layout.m_pixelTops[1];
    chart.window.menuAnswers = {ID_MAXIMIZE_CHART};
    chart.view->OnChartMouseDown(kPriceId + 1, 2, 0, 300, 40);
    ASSERT_EQ(chart.window.menus.size(), 1u);
    // The study pane's menu has three items, maximise, restore and minimise, without the drawing
    // and deleting commands.
    EXPECT_EQ(chart.window.menus[0].size(), 3u);
    EXPECT_TRUE(FindMenuItem(chart.window.menus[0], ID_MAXIMIZE_CHART)->enabled);
    EXPECT_FALSE(FindMenuItem(chart.window.menus[0], ID_RESTORE_CHART)->enabled);
    EXPECT_EQ(layout.m_nMenuPane, 1);
    EXPECT_EQ(layout.m_nMaximized, 1);
    // Maximising moved the pane's top, and y is relative to the pane. Adding the difference keeps
    // the pointer at the same place in the view: were the top to go from 300 to 16, y would become
    // 40 + 300 - 16 = 324.
    chart.view->OnChartMouseDown(kPriceId + 1, 2, 0, 300, 40 + studyTop - layout.m_pixelTops[1]);
    ASSERT_EQ(chart.window.menus.size(), 2u);
    EXPECT_FALSE(FindMenuItem(chart.window.menus[1], ID_MAXIMIZE_CHART)->enabled);
    EXPECT_TRUE(FindMenuItem(chart.window.menus[1], ID_RESTORE_CHART)->enabled);
    EXPECT_TRUE(FindMenuItem(chart.window.menus[1], ID_MINIMIZE_CHART)->enabled);
}

} // namespace
} // namespace charttest
