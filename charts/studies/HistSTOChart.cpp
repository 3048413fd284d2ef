/*
 * Draws the %K and %D lines with two level lines on a fixed scale. Draw() and AppendPoints() both
 * get their values from Values(), which reads the fast or slow setting on each call and refills
 * m_kd. The title reads the same setting through Fast(), so a changed setting shows in the title
 * at once but in the lines only after a full redraw.
 */
#include "charts/studies/HistSTOChart.h"

#include "charts/studies/ChartSettings.h"
#include "platform/ui/chart/ChartControl.h"

namespace tw::charts {

namespace {

bool Fast() { return ChartSettings().lowerStudies.stoFast.Get() != 0; }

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
    const CChartSettings& s = ChartSettings();
    // Four series and three colours: the list covers series 2 to 4, that is %D, the upper level
    // and the lower level.
    if (!BeginLineDraw(4, {&s.lowerStudies.stoDColor, &s.lowerStudies.stoUpperColor, &s.lowerStudies.stoLowerColor}, first, count)) {
        return;
    }
    const sStochasticSeries& values = Values(first, count);
    SetSeries(1, values.k);
    SetSeries(2, values.d);
    SetLevelSeries(3, ChartSettings().lowerStudies.stoUpperLevel, ChartSettings().lowerStudies.stoLowerLevel, count);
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
    // The levels start at series 3 here, as in Draw(), because %D takes series 2.
    SetNewLevelPoints(plan, 3, ChartSettings().lowerStudies.stoUpperLevel, ChartSettings().lowerStudies.stoLowerLevel);
    UpdateTitle();
}

std::string CHistSTOChart::GetTitle()
{
    return StochasticTitle(Fast(), Period(), ChartSettings().lowerStudies.stoUpperLevel.Get(), ChartSettings().lowerStudies.stoLowerLevel.Get(),
                           CrosshairValue(1), CrosshairValue(2), TitleMinimized());
}

} // namespace tw::charts
