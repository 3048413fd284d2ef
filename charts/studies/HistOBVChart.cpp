#include "charts/studies/HistOBVChart.h"

#include "charts/studies/OnBalanceVolume.h"
#include "charts/studies/StudyExtremes.h"
#include "client_framework/SettingsStore.h"
#include "platform/ui/chart/ChartControl.h"

namespace tw::charts {

std::vector<double> CHistOBVChart::Values(int first, int count)
{
    std::vector<double> obv;
    const double hole = Hole();
    WithBars([&](const CStudyBars& bars) { ComputeOnBalanceVolume(bars, Period(), first, count, hole, obv); });
    return obv;
}

void CHistOBVChart::Draw()
{
    SetSeriesCount(2);
    int first = 0;
    int count = 0;
    if (!ShownWindow(first, count)) {
        return;
    }
    SetupPoints(count);
    m_pChart->ChartGroups().Item(1).SetChartType(chart::kTypePlot);
    SetLineColor(1, DataColor());
    SetLineColor(2, Settings().GetColor("OBV zero Color"));
    ApplyLabelColor();
    const std::vector<double> obv = Values(first, count);
    SetConstantSeries(2, 0, count);
    SetSeries(1, obv);
    CStudyExtremes extremes;
    for (double v : obv) {
        extremes.Take(v, Hole());
    }
    SetValueAxisRange(extremes.Max(), extremes.Min());
    UpdateTitle();
}

void CHistOBVChart::AppendPoints(int n)
{
    sAppendPlan plan;
    if (!BeginAppend(n, plan)) {
        return;
    }
    const std::vector<double> obv = Values(RecordOf(plan, plan.firstNew), plan.newCount);
    for (int p = plan.firstNew; p <= plan.count; ++p) {
        SetPoint(1, p, obv[static_cast<size_t>(p - plan.firstNew)]);
        SetPoint(2, p, 0);
    }
    WidenAfterAppend(obv);
    UpdateTitle();
}

std::string CHistOBVChart::GetTitle() { return OnBalanceVolumeTitle(Period(), CrosshairValue(1), TitleMinimized()); }

} // namespace tw::charts
