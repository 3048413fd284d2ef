/*
 * Draws how far the close moved, as a momentum line over a zero line and as rate of change bars.
 * Both panes find the shown window, compute into m_values, hand the series to the chart and then
 * scale the axis. On append they compute the new points alone, and widen the axis instead of
 * fitting it again. Only the momentum pane can keep its old axis range through a full redraw.
 */
#include "charts/studies/HistMOMChart.h"

#include "charts/base/ChartPaneView.h"
#include "charts/studies/ChartSettings.h"
#include "charts/studies/MomentumStudies.h"
#include "charts/studies/StudyExtremes.h"
#include "platform/ui/chart/ChartControl.h"

namespace tw::charts {

void CHistMOMChart::Draw()
{
    // Series count, chart type and colours are set before the window is looked up, so they take
    // effect even when there is nothing to show.
    SetSeriesCount(2);
    m_pChart->ChartGroups().Item(1).SetChartType(chart::kTypePlot);
    SetLineColor(1, DataColor());
    SetLineColor(2, ChartSettings().lowerStudies.momentumZeroColor.Get());
    ApplyLabelColor();
    int first = 0;
    int count = 0;
    if (!ShownWindow(first, count)) {
        return;
    }
    SetupPoints(count);
    // The member is reused under a local name as the output buffer; the next Draw() or
    // AppendPoints() overwrites it.
    std::vector<double>& momentum = m_values;
    const double hole = Hole();
    WithBars([&](const CStudyBars& bars) { ComputeMomentum(bars, Period(), first, count, hole, momentum); });
    SetConstantSeries(2, 0, count);
    SetSeries(1, momentum);
    const CStudyExtremes extremes = ExtremesOf({&momentum});
    // Fixed scaling keeps the axis while scrolling through a longer history,
    // until a rescale is asked for.
    const bool keep = m_pView->FixedYAxisScaling() && !m_pView->RescaleAll() && RecordCount() > 30;
    if (!keep) {
        SetValueAxisRange(extremes.Max(), extremes.Min());
    }
    Data().SetLastPoint(1, 0);
    Data().DrawNewPoints(1, count);
    UpdateTitle();
}

void CHistMOMChart::AppendPoints(int n)
{
    sAppendPlan plan;
    if (!BeginAppend(n, plan)) {
        return;
    }
    std::vector<double>& momentum = m_values;
    const double hole = Hole();
    WithBars([&](const CStudyBars& bars) {
        // The start is the record behind the first new point, and the result holds plan.newCount
        // values rather than the whole window.
        ComputeMomentum(bars, Period(), RecordOf(plan, plan.firstNew), plan.newCount, hole, momentum);
    });
    SetNewPoints(plan, 1, momentum);
    // The zero line is a series of its own and needs the same new points as the momentum line.
    SetNewPointsTo(plan, 2, 0);
    WidenAfterAppend({&momentum});
    UpdateTitle();
}

std::string CHistMOMChart::GetTitle() { return MomentumTitle(Period(), CrosshairValue(1), TitleMinimized()); }

void CHistROCChart::Draw()
{
    // The bars need no zero line, so one series is enough.
    SetSeriesCount(1);
    int first = 0;
    int count = 0;
    if (!ShownWindow(first, count)) {
        return;
    }
    SetupPoints(count);
    m_pChart->ChartGroups().Item(1).SetChartType(chart::kTypeBar);
    SetLineColor(1, DataColor());
    Axis("y").SetOriginPlacement(chart::kOriginAutomatic);
    ApplyLabelColor();
    std::vector<double>& rates = m_values;
    const double hole = Hole();
    WithBars([&](const CStudyBars& bars) { ComputeRateOfChange(bars, Period(), first, count, hole, rates); });
    SetSeries(1, rates);
    const CStudyExtremes extremes = ExtremesOf({&rates});
    SetValueAxisRange(extremes.Max(), extremes.Min());
    UpdateTitle();
}

void CHistROCChart::AppendPoints(int n)
{
    sAppendPlan plan;
    if (!BeginAppend(n, plan)) {
        return;
    }
    std::vector<double>& rates = m_values;
    const double hole = Hole();
    WithBars([&](const CStudyBars& bars) {
        ComputeRateOfChange(bars, Period(), RecordOf(plan, plan.firstNew), plan.newCount, hole, rates);
    });
    SetNewPoints(plan, 1, rates);
    // The axis was fitted to the values of the last Draw(), and a new rate may exceed them.
    WidenAfterAppend({&rates});
    UpdateTitle();
}

std::string CHistROCChart::GetTitle() { return RateOfChangeTitle(Period(), CrosshairValue(1), TitleMinimized()); }

} // namespace tw::charts
