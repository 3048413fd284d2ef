#include "charts/studies/HistSTOChart.h"

#include "client_framework/SettingsStore.h"
#include "platform/ui/chart/ChartControl.h"

namespace tw::charts {

namespace {

bool Fast() { return SettingsStore::Instance().GetInt("STO Fast") != 0; }

} // namespace

sStochasticSeries CHistSTOChart::Values(int first, int count)
{
    sStochasticSeries out;
    const double hole = Hole();
    WithBars([&](const CStudyBars& bars) { ComputeStochastic(bars, Period(), Fast(), first, count, hole, out); });
    return out;
}

void CHistSTOChart::Draw()
{
    SetSeriesCount(4);
    RemoveValueLabels();
    int first = 0;
    int count = 0;
    if (!ShownWindow(first, count)) {
        return;
    }
    SetupPoints(count);
    m_pChart->ChartGroups().Item(1).SetChartType(chart::kTypePlot);
    SetLineColor(1, DataColor());
    SetLineColor(2, Settings().GetColor("STO %D Line Color"));
    SetLineColor(3, Settings().GetColor("STO Up Level Color"));
    SetLineColor(4, Settings().GetColor("STO Low Level Color"));
    ApplyLabelColor();
    const sStochasticSeries values = Values(first, count);
    SetSeries(1, values.k);
    SetSeries(2, values.d);
    SetConstantSeries(3, Settings().GetInt("STO Upper Level"), count);
    SetConstantSeries(4, Settings().GetInt("STO Lower Level"), count);
    ApplyFixedScale(0, 100);
    UpdateTitle();
}

void CHistSTOChart::AppendPoints(int n)
{
    sAppendPlan plan;
    if (!BeginAppend(n, plan)) {
        return;
    }
    const sStochasticSeries values = Values(RecordOf(plan, plan.firstNew), plan.newCount);
    for (int p = plan.firstNew; p <= plan.count; ++p) {
        const size_t at = static_cast<size_t>(p - plan.firstNew);
        SetPoint(1, p, values.k[at]);
        SetPoint(2, p, values.d[at]);
        SetPoint(3, p, Settings().GetInt("STO Upper Level"));
        SetPoint(4, p, Settings().GetInt("STO Lower Level"));
    }
    UpdateTitle();
}

std::string CHistSTOChart::GetTitle()
{
    return StochasticTitle(Fast(), Period(), Settings().GetInt("STO Upper Level"), Settings().GetInt("STO Lower Level"),
                           CrosshairValue(1), CrosshairValue(2), TitleMinimized());
}

} // namespace tw::charts
