/*
 * Computes the overlay lines for the shown records and copies them into the price control's trend
 * group. Sizes and x values are set first, then each series is computed from the history, copied
 * in and measured against the visible price range, and finally the points are drawn and the axis
 * is widened once if needed. The settings choose between bands and averages, and both fill the
 * same three series.
 */
#include "charts/studies/PriceOverlays.h"

#include "charts/base/ChartHistRequest.h"
#include "charts/base/ChartPaneView.h"
#include "charts/studies/ChartSettings.h"
#include "charts/studies/StudyBars.h"
#include "charts/studies/StudyExtremes.h"
#include "charts/studies/StudySettings.h"
#include "platform/ui/chart/ChartControl.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <vector>

namespace tw::charts {

void CPriceOverlays::Draw(IChartPaneView& view)
{
    CChartControl& price = view.PaneChart(0);
    CChartData& trend = price.ChartGroups().Item(2).Data();
    const int first = std::max(view.FirstShownRecord(), 0);
    const int count = std::max(view.ShownCount(), 0);
    if (count == 0 || view.HistoryStore().GetRecordCount() == 0) {
        return;
    }
    if (trend.NumSeries() < 3) {
        trend.SetNumSeries(3);
    }
    const double hole = trend.HoleValue();
    const int dataType = view.DataType();
    // The price bars' x values (another group of the control: they stay as
    // they are while the trend group changes).
    const CChartData& bars = price.ChartGroups().Item(1).Data();
    // The overlays take over the bars' x values so that each point sits at its bar; with no bar
    // series the span is empty.
    const std::span<const double> x =
        bars.NumSeries() > 0 ? std::span<const double>(bars.XValues()) : std::span<const double>();
    trend.SetNumPoints(1, count);
    trend.CopyXVectorIn(1, x);

    IPriceScale& pane = view.PriceScale();
    const bool rescale = !view.FixedYAxisScaling() || view.RescaleAll();
    double high = 0;
    double low = 0;
    int maxVolume = 0;
    pane.GetVisibleRange(high, low, maxVolume);
    // Seeding with the visible range means the result can only grow: bars from 100 to 110 with an
    // upper band reaching 112 give an axis from 100 to 112.
    CStudyExtremes range(high, low);
    bool widened = false;
    // One pass over a series: its own extremes say whether it leaves the
    // bars' range and widen the axis range.
    auto note = [&](const std::vector<double>& values) {
        CStudyExtremes own;
        own.TakeAll(values, hole);
        if (!own.Any()) {
            return;
        }
        // The comparison uses the bars' own high and low, not the growing range, so the outcome
        // doesn't depend on the order of the series.
        if (own.Max() > high || own.Min() < low) {
            widened = true;
        }
        range.Take(own);
    };

    if (ChartSettings().bandsShown.Get() == 1) {
        sBollingerBands& bands = m_bands;
        const int period = CheckedPeriod(ChartSettings().bandPeriod.Get());
        const double deviations = ChartSettings().bandDeviations.Get();
        // Inside the callback, bars means the history's records and hides the chart data of the
        // same name above.
        ReadStudyBars(view.HistoryStore(), dataType, [&](const CStudyBars& bars) {
            ComputeBollingerBands(bars, period, deviations, first, count, hole, bands);
        });
        trend.CopyYVectorIn(1, bands.lower);
        trend.CopyYVectorIn(2, bands.upper);
        trend.CopyYVectorIn(3, bands.middle);
        // The middle band needs no check because it lies between the other two.
        note(bands.upper);
        note(bands.lower);
    } else {
        const bool shown = ChartSettings().averagesShown.Get() == 1;
        const bool exponential = ChartSettings().averageExponential.Get() != 0;
        for (int m = 1; m <= 3; ++m) {
            std::vector<double>& values = m_average;
            // One buffer serves all three averages, so it is refilled with holes and copied out on
            // each turn. An average that is switched off thus overwrites its old line with holes.
            values.assign(static_cast<size_t>(count), hole);
            if (shown && ChartSettings().averageSelect.Get(m) == 1) {
                const int period = CheckedPeriod(ChartSettings().averagePoints.Get(m));
                ReadStudyBars(view.HistoryStore(), dataType, [&](const CStudyBars& bars) {
                    ComputeMovingAverage(bars, period, exponential, first, count, hole, values);
                });
                note(values);
            }
            trend.CopyYVectorIn(m, values);
        }
    }
    for (int s = 1; s <= 3; ++s) {
        trend.SetLastPoint(s, 0);
        trend.DrawNewPoints(s, count);
    }
    // This waits until all series are noted, so the axis is set once to a range that holds them
    // all.
    if (rescale && widened) {
        pane.SetValueAxisRange(range.Max(), range.Min());
    }
}

} // namespace tw::charts
