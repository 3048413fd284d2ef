/*
 * Draws two money flow panes that differ in how they scale. The flow pane computes three series
 * into m_flows, fits its axis to them and widens it on append; the index pane computes one series
 * into m_values and keeps a fixed scale, so its append leaves the axis alone. In both, Values()
 * serves the full redraw and the append, and a later call overwrites what an earlier one returned.
 */
#include "charts/studies/HistMFChart.h"

#include "charts/studies/ChartSettings.h"
#include "charts/studies/MoneyFlow.h"
#include "charts/studies/StudyExtremes.h"
#include "platform/ui/chart/ChartControl.h"

namespace tw::charts {

const sMoneyFlowSeries& CHistMFChart::Values(int first, int count)
{
    const double hole = Hole();
    WithBars([&](const CStudyBars& bars) { ComputeMoneyFlow(bars, Period(), first, count, hole, m_flows); });
    return m_flows;
}

void CHistMFChart::Draw()
{
    int first = 0;
    int count = 0;
    // Three series but two colours: the list starts with series 2, the positive flow, followed by
    // series 3, the negative flow.
    if (!BeginLineDraw(3, {&ChartSettings().lowerStudies.positiveFlowColor, &ChartSettings().lowerStudies.negativeFlowColor}, first, count)) {
        return;
    }
    const sMoneyFlowSeries& flows = Values(first, count);
    SetSeries(1, flows.flow);
    SetSeries(2, flows.positive);
    SetSeries(3, flows.negative);
    // The origin is pinned to 0 whatever range the axis gets below, since the negative flow calls
    // for a fixed dividing level.
    Axis("y").Origin().SetValue(0);
    const CStudyExtremes extremes = ExtremesOf({&flows.flow, &flows.positive, &flows.negative});
    SetValueAxisRange(extremes.Max(), extremes.Min());
    UpdateTitle();
}

void CHistMFChart::AppendPoints(int n)
{
    sAppendPlan plan;
    if (!BeginAppend(n, plan)) {
        return;
    }
    // Only plan.newCount records are computed, so from here m_flows holds the new points alone and
    // no longer the whole window.
    const sMoneyFlowSeries& flows = Values(RecordOf(plan, plan.firstNew), plan.newCount);
    SetNewPoints(plan, 1, flows.flow);
    SetNewPoints(plan, 2, flows.positive);
    SetNewPoints(plan, 3, flows.negative);
    WidenAfterAppend({&flows.flow, &flows.positive, &flows.negative});
    UpdateTitle();
}

std::string CHistMFChart::GetTitle()
{
    return MoneyFlowTitle(Period(), CrosshairValue(1), CrosshairValue(2), CrosshairValue(3), TitleMinimized());
}

const std::vector<double>& CHistMFIChart::Values(int first, int count)
{
    const double hole = Hole();
    WithBars([&](const CStudyBars& bars) { ComputeMoneyFlowIndex(bars, Period(), first, count, hole, m_values); });
    return m_values;
}

void CHistMFIChart::Draw()
{
    int first = 0;
    int count = 0;
    if (!BeginLineDraw(3, {&ChartSettings().lowerStudies.mfiUpperColor, &ChartSettings().lowerStudies.mfiLowerColor}, first, count)) {
        return;
    }
    SetSeries(1, Values(first, count));
    // One call fills two series, the upper level as series 2 and the lower as series 3, each over
    // all count points.
    SetLevelSeries(2, ChartSettings().lowerStudies.mfiUpperLevel, ChartSettings().lowerStudies.mfiLowerLevel, count);
    // The half unit beyond 0 and 100 keeps a line lying exactly on either limit off the edge of
    // the plot.
    ApplyFixedScale(-0.5, 100.5);
    UpdateTitle();
}

void CHistMFIChart::AppendPoints(int n)
{
    sAppendPlan plan;
    if (!BeginAppend(n, plan)) {
        return;
    }
    SetNewPoints(plan, 1, Values(RecordOf(plan, plan.firstNew), plan.newCount));
    // The level lines have to grow with the index line, or they would end before the newest point.
    SetNewLevelPoints(plan, 2, ChartSettings().lowerStudies.mfiUpperLevel, ChartSettings().lowerStudies.mfiLowerLevel);
    UpdateTitle();
}

std::string CHistMFIChart::GetTitle()
{
    // The levels are read from the settings at the time of the call, not remembered from the last
    // Draw().
    return MoneyFlowIndexTitle(Period(), ChartSettings().lowerStudies.mfiUpperLevel.Get(), ChartSettings().lowerStudies.mfiLowerLevel.Get(),
                               CrosshairValue(1), TitleMinimized());
}

} // namespace tw::charts
