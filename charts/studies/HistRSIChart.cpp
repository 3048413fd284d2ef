#include "charts/studies/HistRSIChart.h"

#include "charts/studies/RelativeStrength.h"
#include "client_framework/SettingsStore.h"
#include "platform/ui/chart/ChartControl.h"

namespace tw::charts {

std::vector<double> CHistRSIChart::Values(int first, int count)
{
    std::vector<double> rsi;
    const double hole = Hole();
    WithBars([&](const CStudyBars& bars) { ComputeRsi(bars, Period(), first, count, hole, rsi, &Caches().rsi); });
    return rsi;
}

void CHistRSIChart::Draw()
{
    SetSeriesCount(3);
    int first = 0;
    int count = 0;
    if (!ShownWindow(first, count)) {
        return;
    }
    SetupPoints(count);
    m_pChart->ChartGroups().Item(1).SetChartType(chart::kTypePlot);
    SetLineColor(1, DataColor());
    SetLineColor(2, Settings().GetColor("RSI Up Level Color"));
    SetLineColor(3, Settings().GetColor("RSI Low Level Color"));
    ApplyLabelColor();
    SetConstantSeries(2, Settings().GetInt("RSI Upper Level"), count);
    SetConstantSeries(3, Settings().GetInt("RSI Lower Level"), count);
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
    const std::vector<double> rsi = Values(RecordOf(plan, plan.firstNew), plan.newCount);
    for (int p = plan.firstNew; p <= plan.count; ++p) {
        SetPoint(1, p, rsi[static_cast<size_t>(p - plan.firstNew)]);
        SetPoint(2, p, Settings().GetInt("RSI Upper Level"));
        SetPoint(3, p, Settings().GetInt("RSI Lower Level"));
    }
    UpdateTitle();
}

std::string CHistRSIChart::GetTitle()
{
    return RsiTitle(Period(), Settings().GetInt("RSI Upper Level"), Settings().GetInt("RSI Lower Level"),
                    CrosshairValue(1), TitleMinimized());
}

} // namespace tw::charts
