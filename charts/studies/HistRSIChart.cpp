/*
 * Draws the relative strength index between two level lines. Values() computes the records asked
 * for into m_values, with a cache from Caches() handed along, for both the full redraw and the
 * append. The scale is fixed, so new points never call for a change of the axis.
 */
#include "charts/studies/HistRSIChart.h"

#include "charts/studies/ChartSettings.h"
#include "charts/studies/RelativeStrength.h"
#include "platform/ui/chart/ChartControl.h"

namespace tw::charts {

const std::vector<double>& CHistRSIChart::Values(int first, int count)
{
    const double hole = Hole();
    WithBars([&](const CStudyBars& bars) { ComputeRsi(bars, Period(), first, count, hole, m_values, &Caches().rsi); });
    return m_values;
}

void CHistRSIChart::Draw()
{
    int first = 0;
    int count = 0;
    if (!BeginLineDraw(3, {&ChartSettings().lowerStudies.rsiUpperColor, &ChartSettings().lowerStudies.rsiLowerColor}, first, count)) {
        return;
    }
    // Fills series 2 with the upper and series 3 with the lower level, matching the order of the
    // colours given to BeginLineDraw.
    SetLevelSeries(2, ChartSettings().lowerStudies.rsiUpperLevel, ChartSettings().lowerStudies.rsiLowerLevel, count);
    SetSeries(1, Values(first, count));
    ApplyFixedScale(0, 100);
    UpdateTitle();
}

void CHistRSIChart::AppendPoints(int n)
{
    sAppendPlan plan;
    if (!BeginAppend(n, plan)) {
        return;
    }
    // After this call m_values holds the new points alone, not the shown window.
    SetNewPoints(plan, 1, Values(RecordOf(plan, plan.firstNew), plan.newCount));
    SetNewLevelPoints(plan, 2, ChartSettings().lowerStudies.rsiUpperLevel, ChartSettings().lowerStudies.rsiLowerLevel);
    UpdateTitle();
}

std::string CHistRSIChart::GetTitle()
{
    return RsiTitle(Period(), ChartSettings().lowerStudies.rsiUpperLevel.Get(), ChartSettings().lowerStudies.rsiLowerLevel.Get(),
                    CrosshairValue(1), TitleMinimized());
}

} // namespace tw::charts
