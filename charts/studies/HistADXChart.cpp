/*
 * Draws three directional movement lines from one computation over the study bars. Draw() asks
 * Values() for the whole shown window and then scales the axis to the results, while
 * AppendPoints() asks only for the newly added points. Both go through m_adx, so the reference
 * from Values() shows new contents after the next call.
 */
#include "charts/studies/HistADXChart.h"

#include "charts/studies/ChartSettings.h"
#include "charts/studies/StudyExtremes.h"
#include "platform/ui/chart/ChartControl.h"

namespace tw::charts {

const sAdxSeries& CHistADXChart::Values(int first, int count)
{
    const double hole = Hole();
    WithBars([&](const CStudyBars& bars) { ComputeAdx(bars, Period(), first, count, hole, m_adx, &Caches().adx); });
    return m_adx;
}

void CHistADXChart::Draw()
{
    RemoveValueLabels();
    int first = 0;
    int count = 0;
    if (!BeginLineDraw(3, {&ChartSettings().lowerStudies.positiveDirectionColor, &ChartSettings().lowerStudies.negativeDirectionColor}, first,
                       count)) {
        return;
    }
    const sAdxSeries& values = Values(first, count);
    SetSeries(1, values.adx);
    SetSeries(2, values.plusDi);
    SetSeries(3, values.minusDi);
    const CStudyExtremes extremes = ExtremesOf({&values.adx, &values.plusDi, &values.minusDi});
    SetValueAxisRange(extremes.Max(), extremes.Min());
    if (ShowGrid()) {
        Axis("y").MajorGrid().Spacing().SetValue(25);
    }
    UpdateTitle();
}

void CHistADXChart::AppendPoints(int n)
{
    sAppendPlan plan;
    if (!BeginAppend(n, plan)) {
        return;
    }
    // The plan counts in chart points but Values() wants records, so RecordOf translates the first
    // new point before the computation starts there.
    const sAdxSeries& values = Values(RecordOf(plan, plan.firstNew), plan.newCount);
    SetNewPoints(plan, 1, values.adx);
    SetNewPoints(plan, 2, values.plusDi);
    SetNewPoints(plan, 3, values.minusDi);
    UpdateTitle();
}

std::string CHistADXChart::GetTitle()
{
    return AdxTitle(Period(), CrosshairValue(1), CrosshairValue(2), CrosshairValue(3), TitleMinimized());
}

} // namespace tw::charts
