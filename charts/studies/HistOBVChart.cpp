/*
 * Draws on-balance volume over a constant zero line. Values() computes a range of records into
 * m_values: the whole shown window for Draw(), which then fits the axis, and just the new records
 * for AppendPoints(), which widens it. The title reads series 1 at the crosshair, so it is updated
 * last, once the new values are in the chart.
 */
#include "charts/studies/HistOBVChart.h"

#include "charts/studies/ChartSettings.h"
#include "charts/studies/OnBalanceVolume.h"
#include "charts/studies/StudyExtremes.h"
#include "platform/ui/chart/ChartControl.h"

namespace tw::charts {

const std::vector<double>& CHistOBVChart::Values(int first, int count)
{
    const double hole = Hole();
    WithBars([&](const CStudyBars& bars) { ComputeOnBalanceVolume(bars, Period(), first, count, hole, m_values); });
    return m_values;
}

void CHistOBVChart::Draw()
{
    int first = 0;
    int count = 0;
    if (!BeginLineDraw(2, {&ChartSettings().lowerStudies.obvZeroColor}, first, count)) {
        return;
    }
    const std::vector<double>& obv = Values(first, count);
    SetConstantSeries(2, 0, count);
    SetSeries(1, obv);
    const CStudyExtremes extremes = ExtremesOf({&obv});
    SetValueAxisRange(extremes.Max(), extremes.Min());
    UpdateTitle();
}

void CHistOBVChart::AppendPoints(int n)
{
    sAppendPlan plan;
    if (!BeginAppend(n, plan)) {
        return;
    }
    const std::vector<double>& obv = Values(RecordOf(plan, plan.firstNew), plan.newCount);
    SetNewPoints(plan, 1, obv);
    // The zero line is stored point by point like the volume line and has to be extended along
    // with it.
    SetNewPointsTo(plan, 2, 0);
    WidenAfterAppend({&obv});
    UpdateTitle();
}

std::string CHistOBVChart::GetTitle() { return OnBalanceVolumeTitle(Period(), CrosshairValue(1), TitleMinimized()); }

} // namespace tw::charts
