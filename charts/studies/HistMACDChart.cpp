/*
 * Plots MACD and its signal as lines in chart group 1 and their histogram as an area in group 2.
 * Draw() computes the whole shown window and AppendPoints() only the new points, both through
 * Values() into the shared m_macd. The short and long periods are read afresh from the settings
 * for values and title alike, so the two agree after a settings change.
 */
#include "charts/studies/HistMACDChart.h"

#include "charts/base/ChartPaneView.h"
#include "charts/studies/ChartSettings.h"
#include "charts/studies/StudyExtremes.h"
#include "charts/studies/StudySettings.h"
#include "platform/ui/chart/ChartControl.h"

#include <algorithm>

namespace tw::charts {

namespace {

sMacdPeriods StoredPeriods()
{
    return CheckedMacdPeriods(ChartSettings().lowerStudies.macdShortPeriod.Get(), ChartSettings().lowerStudies.macdLongPeriod.Get());
}

} // namespace

const sMacdSeries& CHistMACDChart::Values(int first, int count)
{
    const sMacdPeriods periods = StoredPeriods();
    const double hole = Hole();
    WithBars([&](const CStudyBars& bars) {
        ComputeMacd(bars, periods.shortPeriod, periods.longPeriod, Period(), first, count, hole, m_macd,
                    &Caches().macd);
    });
    return m_macd;
}

void CHistMACDChart::Draw()
{
    // Series numbers restart in each chart group: the histogram is series 1 of group 2, which is
    // why later calls name series 1 twice with different groups.
    SetSeriesCount(2, 1);
    SetSeriesCount(1, 2);
    int first = 0;
    int count = 0;
    if (!ShownWindow(first, count)) {
        return;
    }
    SetupPoints(count, {1, 2});
    m_pChart->ChartGroups().Item(1).SetChartType(chart::kTypePlot);
    m_pChart->ChartGroups().Item(2).SetChartType(chart::kTypeArea);
    SetLineColor(1, DataColor());
    SetLineColor(2, ChartSettings().lowerStudies.macdSignalColor.Get());
    const uint32_t histogram = ChartSettings().lowerStudies.macdHistogramColor.Get();
    SetLineColor(1, histogram, 2);
    Axis("y").SetOriginPlacement(chart::kOriginAutomatic);
    m_pChart->ChartArea().PlotArea().Interior().SetForegroundColor(histogram);
    ApplyLabelColor();
    const sMacdSeries& values = Values(first, count);
    SetSeries(1, values.macd, 1);
    SetSeries(2, values.signal, 1);
    SetSeries(1, values.histogram, 2);
    // The axis always holds 0.
    CStudyExtremes extremes = ExtremesOf({&values.macd, &values.signal, &values.histogram});
    // Adding 0 as if it were a drawn value keeps the zero level in range: results between 1.5 and
    // 4 give the limits 4 and 0.
    extremes.Take(0, Hole());
    SetValueAxisRange(extremes.Max(), extremes.Min());
    AdjustBarWidth();
    UpdateTitle();
}

void CHistMACDChart::AppendPoints(int n)
{
    sAppendPlan plan;
    if (!BeginAppend(n, plan, {1, 2})) {
        return;
    }
    const sMacdSeries& values = Values(RecordOf(plan, plan.firstNew), plan.newCount);
    SetNewPoints(plan, 1, values.macd, 1);
    SetNewPoints(plan, 2, values.signal, 1);
    SetNewPoints(plan, 1, values.histogram, 2);
    // New values may lie outside the range set by the last Draw(), so all three series are offered
    // for widening.
    WidenAfterAppend({&values.macd, &values.signal, &values.histogram});
    UpdateTitle();
}

void CHistMACDChart::AdjustBarWidth()
{
    const double spacing = std::max(m_pView->BarSpacing(std::max(m_pView->ShownCount(), 1)), 1.0);
    // The width is a percentage that shrinks as bars move apart: spacing 8 gives 12.5 + 0.75, cut
    // to 13. The floor of 1 on the spacing rules out a division by zero, and the clamp catches
    // spacings above 400, where the cut result would be 0.
    const int width = static_cast<int>(100 / spacing + 0.75);
    m_pChart->ChartArea().Bar().SetClusterWidth(std::clamp(width, 1, 100));
}

std::string CHistMACDChart::GetTitle()
{
    const sMacdPeriods periods = StoredPeriods();
    return MacdTitle(periods.shortPeriod, periods.longPeriod, Period(), CrosshairValue(1), CrosshairValue(2),
                     TitleMinimized());
}

} // namespace tw::charts
