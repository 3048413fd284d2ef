#include "charts/studies/HistADXChart.h"

#include "charts/studies/StudyExtremes.h"
#include "client_framework/SettingsStore.h"
#include "platform/ui/chart/ChartControl.h"

namespace tw::charts {

sAdxSeries CHistADXChart::Values(int first, int count)
{
    sAdxSeries out;
    const double hole = Hole();
    WithBars([&](const CStudyBars& bars) { ComputeAdx(bars, Period(), first, count, hole, out, &Caches().adx); });
    return out;
}

void CHistADXChart::Draw()
{
    SetSeriesCount(3);
    RemoveValueLabels();
    int first = 0;
    int count = 0;
    if (!ShownWindow(first, count)) {
        return;
    }
    SetupPoints(count);
    m_pChart->ChartGroups().Item(1).SetChartType(chart::kTypePlot);
    SetLineColor(1, DataColor());
    SetLineColor(2, Settings().GetColor("Positive Directional Indicator Color"));
    SetLineColor(3, Settings().GetColor("Negative Directional Indicator Color"));
    ApplyLabelColor();
    const sAdxSeries values = Values(first, count);
    SetSeries(1, values.adx);
    SetSeries(2, values.plusDi);
    SetSeries(3, values.minusDi);
    CStudyExtremes extremes;
    const double hole = Hole();
    for (size_t p = 0; p < values.adx.size(); ++p) {
        extremes.Take(values.adx[p], hole);
        extremes.Take(values.plusDi[p], hole);
        extremes.Take(values.minusDi[p], hole);
    }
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
    const sAdxSeries values = Values(RecordOf(plan, plan.firstNew), plan.newCount);
    for (int p = plan.firstNew; p <= plan.count; ++p) {
        const size_t at = static_cast<size_t>(p - plan.firstNew);
        SetPoint(1, p, values.adx[at]);
        SetPoint(2, p, values.plusDi[at]);
        SetPoint(3, p, values.minusDi[at]);
    }
    UpdateTitle();
}

std::string CHistADXChart::GetTitle()
{
    return AdxTitle(Period(), CrosshairValue(1), CrosshairValue(2), CrosshairValue(3), TitleMinimized());
}

} // namespace tw::charts
