#include "charts/studies/HistMFChart.h"

#include "charts/studies/MoneyFlow.h"
#include "charts/studies/StudyExtremes.h"
#include "client_framework/SettingsStore.h"
#include "platform/ui/chart/ChartControl.h"

namespace tw::charts {

void CHistMFChart::Draw()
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
    SetLineColor(2, Settings().GetColor("Positive Flow Line Color"));
    SetLineColor(3, Settings().GetColor("Negative Flow Line Color"));
    ApplyLabelColor();
    sMoneyFlowSeries flows;
    const double hole = Hole();
    WithBars([&](const CStudyBars& bars) { ComputeMoneyFlow(bars, Period(), first, count, hole, flows); });
    SetSeries(1, flows.flow);
    SetSeries(2, flows.positive);
    SetSeries(3, flows.negative);
    Axis("y").Origin().SetValue(0);
    CStudyExtremes extremes;
    for (size_t p = 0; p < flows.flow.size(); ++p) {
        extremes.Take(flows.flow[p], hole);
        extremes.Take(flows.positive[p], hole);
        extremes.Take(flows.negative[p], hole);
    }
    SetValueAxisRange(extremes.Max(), extremes.Min());
    UpdateTitle();
}

void CHistMFChart::AppendPoints(int n)
{
    sAppendPlan plan;
    if (!BeginAppend(n, plan)) {
        return;
    }
    sMoneyFlowSeries flows;
    const double hole = Hole();
    WithBars([&](const CStudyBars& bars) {
        ComputeMoneyFlow(bars, Period(), RecordOf(plan, plan.firstNew), plan.newCount, hole, flows);
    });
    std::vector<double> all;
    for (int p = plan.firstNew; p <= plan.count; ++p) {
        const size_t at = static_cast<size_t>(p - plan.firstNew);
        SetPoint(1, p, flows.flow[at]);
        SetPoint(2, p, flows.positive[at]);
        SetPoint(3, p, flows.negative[at]);
        all.insert(all.end(), {flows.flow[at], flows.positive[at], flows.negative[at]});
    }
    WidenAfterAppend(all);
    UpdateTitle();
}

std::string CHistMFChart::GetTitle()
{
    return MoneyFlowTitle(Period(), CrosshairValue(1), CrosshairValue(2), CrosshairValue(3), TitleMinimized());
}

std::vector<double> CHistMFIChart::Values(int first, int count)
{
    std::vector<double> index;
    const double hole = Hole();
    WithBars([&](const CStudyBars& bars) { ComputeMoneyFlowIndex(bars, Period(), first, count, hole, index); });
    return index;
}

void CHistMFIChart::Draw()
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
    SetLineColor(2, Settings().GetColor("MFI Up Level Color"));
    SetLineColor(3, Settings().GetColor("MFI Low Level Color"));
    ApplyLabelColor();
    SetSeries(1, Values(first, count));
    SetConstantSeries(2, Settings().GetInt("MFI Upper Level"), count);
    SetConstantSeries(3, Settings().GetInt("MFI Lower Level"), count);
    ApplyFixedScale(-0.5, 100.5);
    UpdateTitle();
}

void CHistMFIChart::AppendPoints(int n)
{
    sAppendPlan plan;
    if (!BeginAppend(n, plan)) {
        return;
    }
    const std::vector<double> index = Values(RecordOf(plan, plan.firstNew), plan.newCount);
    for (int p = plan.firstNew; p <= plan.count; ++p) {
        SetPoint(1, p, index[static_cast<size_t>(p - plan.firstNew)]);
        SetPoint(2, p, Settings().GetInt("MFI Upper Level"));
        SetPoint(3, p, Settings().GetInt("MFI Lower Level"));
    }
    UpdateTitle();
}

std::string CHistMFIChart::GetTitle()
{
    return MoneyFlowIndexTitle(Period(), Settings().GetInt("MFI Upper Level"), Settings().GetInt("MFI Lower Level"),
                               CrosshairValue(1), TitleMinimized());
}

} // namespace tw::charts
