#include "charts/studies/HistSTOChart.h"

#include "client_framework/SettingsStore.h"
#include "platform/ui/chart/ChartControl.h"

namespace tw::charts {

namespace {

bool Fast() { return SettingsStore::Instance().GetInt("STO Fast") != 0; }

} // namespace

const sStochasticSeries& CHistSTOChart::Values(int first, int count)
{
    const double hole = Hole();
    const bool fast = Fast();
    WithBars([&](const CStudyBars& bars) { ComputeStochastic(bars, Period(), fast, first, count, hole, m_kd); });
    return m_kd;
}

void CHistSTOChart::Draw()
{
    RemoveValueLabels();
    int first = 0;
    int count = 0;
    if (!BeginLineDraw(4, {"STO %D Line Color", "STO Up Level Color", "STO Low Level Color"}, first, count)) {
        return;
    }
    const sStochasticSeries& values = Values(first, count);
    SetSeries(1, values.k);
    SetSeries(2, values.d);
    SetLevelSeries(3, "STO Upper Level", "STO Lower Level", count);
    ApplyFixedScale(0, 100);
    UpdateTitle();
}

void CHistSTOChart::AppendPoints(int n)
{
    sAppendPlan plan;
    if (!BeginAppend(n, plan)) {
        return;
    }
    const sStochasticSeries& values = Values(RecordOf(plan, plan.firstNew), plan.newCount);
    SetNewPoints(plan, 1, values.k);
    SetNewPoints(plan, 2, values.d);
    SetNewLevelPoints(plan, 3, "STO Upper Level", "STO Lower Level");
    UpdateTitle();
}

std::string CHistSTOChart::GetTitle()
{
    return StochasticTitle(Fast(), Period(), Settings().GetInt("STO Upper Level"), Settings().GetInt("STO Lower Level"),
                           CrosshairValue(1), CrosshairValue(2), TitleMinimized());
}

} // namespace tw::charts
