/*
 * Plots volumes divided by a common unit in chart group 1 and their average as a level line in
 * group 2. Draw() settles the unit first, since the average, the axis and the title depend on it.
 * AppendPoints() keeps the unit and average of the last Draw(), adds the new volumes and moves the
 * average line along, but sets the axis anew from the shown window. In Draw(), m_values holds
 * first the volumes and then the average line.
 */
#include "charts/studies/HistVOLChart.h"

#include "charts/base/ChartPaneView.h"
#include "charts/studies/ChartSettings.h"
#include "charts/studies/VolumeStudy.h"
#include "platform/ui/chart/ChartControl.h"

#include <algorithm>
#include <climits>

namespace tw::charts {

namespace {

// Only the value 1 selects all data; any other setting averages over the pane's period.
bool AllData() { return ChartSettings().lowerStudies.volumeAverageAllData.Get() == 1; }

} // namespace

int CHistVOLChart::GetVolumeAverage()
{
    const bool allData = AllData();
    // The result depends on m_nVolumeUnit, so Draw() calls this only after storing the unit of the
    // current volumes.
    return WithBars([&](const CStudyBars& bars) {
        return VolumeAverage(bars, Period(), allData, m_nVolumeUnit, &Caches().volumeSum);
    });
}

void CHistVOLChart::SetVolumeAxis(int64_t largest)
{
    const sVolumeAxis axis = VolumeAxis(largest);
    // Both value axes get the same limits and steps, so that a value lies at the same height on
    // either.
    for (const char* name : {"y", "y2"}) {
        CChartAxis& y = Axis(name);
        y.Max().SetValue(static_cast<double>(axis.max));
        y.DataMax().SetValue(static_cast<double>(axis.dataMax));
        y.Min().SetValue(0);
        y.DataMin().SetValue(0);
        y.NumSpacing().SetValue(static_cast<double>(axis.step));
        y.TickSpacing().SetValue(static_cast<double>(axis.step));
    }
    if (ShowGrid()) {
        Axis("y").MajorGrid().Spacing().SetValue(static_cast<double>(axis.step));
    }
    // Old labels go first; otherwise those of the previous scale would remain among the new ones.
    RemoveValueLabels();
    CChartAxis& labels = LabelAxis();
    for (const auto& [value, text] : axis.labels) {
        labels.ValueLabels().Add(value, text);
    }
}

void CHistVOLChart::AdjustBarWidth()
{
    const double spacing = m_pView->BarSpacing(std::max(m_pView->ShownCount(), 1));
    CChartGroup& group = m_pChart->ChartGroups().Item(1);
    // Bars less than one unit apart have no room for a width, so a line replaces them. Spacing 0.5
    // gives the line, spacing 1 gives bars of width 100 and spacing 40 gives 2.5 + 0.75, cut to 3.
    // The type is set on both paths so that zooming back restores the bars.
    if (spacing < 1) {
        group.SetChartType(chart::kTypePlot);
        return;
    }
    group.SetChartType(chart::kTypeBar);
    m_pChart->ChartArea().Bar().SetClusterWidth(std::clamp(static_cast<int>(100 / spacing + 0.75), 1, 100));
}

void CHistVOLChart::Draw()
{
    m_nVolumeUnit = 1;
    SetSeriesCount(1, 1);
    SetSeriesCount(1, 2);
    // With no points in the first pane's chart there is nothing to line up with, and the volume
    // pane stays undrawn.
    if (m_pView->PaneChart(0).ChartGroups().Item(1).Data().NumPoints(1) == 0) {
        return;
    }
    int first = 0;
    int count = 0;
    if (!ShownWindow(first, count)) {
        return;
    }
    SetupPoints(count);
    Axis("x").DataMax().SetIsDefault(true);
    const uint32_t colour = DataColor();
    SetLineColor(1, colour);
    m_pChart->ChartArea().PlotArea().Interior().SetForegroundColor(colour);
    ApplyLabelColor();
    SetLineColor(1, ChartSettings().lowerStudies.volumeAverageColor.Get(), 2);
    m_pChart->ChartGroups().Item(2).Styles().Item(1).Symbol().SetShape(chart::kShapeNone);
    AdjustBarWidth();

    const bool fixed = m_pView->FixedYAxisScaling() && RecordCount() > 30;
    const bool rescale = m_pView->RescaleAll();
    sScaledVolumes& volumes = m_volumes;
    int64_t storeLargest = 0;
    WithBars([&](const CStudyBars& bars) {
        ScaleVolumes(bars, first, count, volumes);
        // The scan over all records is made only when a fixed axis is being rescaled. That axis
        // must also suit records scrolled to later, so the shown window is not enough.
        if (fixed && rescale) {
            for (int r = 0; r < bars.Count(); ++r) {
                storeLargest = std::max(storeLargest, bars.Volume(r));
            }
        }
    });
    m_nVolumeUnit = volumes.unit;
    m_values.assign(volumes.values.begin(), volumes.values.end());
    SetSeries(1, m_values);
    if (!fixed) {
        SetVolumeAxis(volumes.largest);
    } else if (rescale) {
        // The store's largest volume is raw, while the axis counts in units: 5,000,000 with a unit
        // of 1,000 becomes 5,000. Under fixed scaling without a rescale the axis is left as it
        // was.
        SetVolumeAxis(std::min<int64_t>(storeLargest / m_nVolumeUnit, INT32_MAX));
    }
    Data().SetLastPoint(1, 0);
    Data().DrawNewPoints(1, count);

    m_nVolumeAverage = GetVolumeAverage();
    CChartData& average = Data(2);
    if (ChartSettings().lowerStudies.showVolumeAverage.Get() == 1) {
        const sPointSpan span = VolumeAverageSpan(RecordCount(), Period(), AllData(), first, count);
        std::vector<double>& line = m_values; // the volumes are in the chart control by now
        line.assign(static_cast<size_t>(count), Hole());
        // Points count from 1 and the vector from 0. The span is cut to the shown points; those
        // outside it keep the hole value, and an empty span leaves nothing but holes.
        for (int p = std::max(span.firstPoint, 1); p <= std::min(span.lastPoint, count); ++p) {
            line[static_cast<size_t>(p - 1)] = m_nVolumeAverage;
        }
        SetupPoints(count, {2});
        average.SetLastPoint(1, 0);
        SetSeries(1, line, 2);
        average.DrawNewPoints(1, count);
    } else {
        // Switched off: no average line is left behind.
        average.SetNumPoints(1, 0);
    }
    UpdateTitle();
}

void CHistVOLChart::AppendPoints(int n)
{
    // The average line moves on with the volumes so that it keeps lying over
    // the whole pane, or over the last n records; its value stays as the
    // last rebuild computed it.
    const bool averageLine = Data(2).NumPoints(1) > 0;
    sAppendPlan plan;
    // Group 2 joins the append only if it holds an average line; without one, only the default
    // group is extended.
    if (!(averageLine ? BeginAppend(n, plan, {1, 2}) : BeginAppend(n, plan))) {
        return;
    }
    if (averageLine) {
        const int records = RecordCount();
        const int onLine = AllData() ? records : std::min(records, Period());
        // Starting newCount points early blanks the points that have just left the average's
        // range. With 500 records, period 20, 100 points and 1 new one, the loop starts at point
        // 80. If point 100 is record 499, point 80 is record 479, below 500 - 20, and becomes a
        // hole.
        const int from = AllData() ? plan.firstNew : std::max(1, plan.count - onLine - plan.newCount + 1);
        for (int p = from; p <= plan.count; ++p) {
            const bool on = RecordOf(plan, p) >= records - onLine;
            SetPoint(1, p, on ? static_cast<double>(m_nVolumeAverage) : Hole(), 2);
        }
    }
    // Holds the record of the first new point; the loop below steps on from it, so point firstNew
    // + 2 reads record newest + 2.
    const int newest = RecordOf(plan, plan.firstNew);
    int first = 0;
    int count = 0;
    ShownWindow(first, count);
    // New volumes use the unit of those already plotted, as a different one would put them on
    // another scale. The floor of 1 protects the divisions.
    const int64_t unit = std::max<int64_t>(m_nVolumeUnit, 1);
    int64_t largest = 0;
    WithBars([&](const CStudyBars& bars) {
        for (int p = plan.firstNew; p <= plan.count; ++p) {
            const int64_t v = std::min<int64_t>(bars.Volume(newest + p - plan.firstNew) / unit, INT32_MAX);
            SetPoint(1, p, static_cast<double>(v));
        }
        // The maximum covers the whole shown window because SetVolumeAxis replaces the range
        // instead of widening it. The bound on r stops at the last stored bar if the window
        // reaches past it.
        for (int r = first; r < std::min(first + count, bars.Count()); ++r) {
            largest = std::max(largest, bars.Volume(r) / unit);
        }
    });
    SetVolumeAxis(std::min<int64_t>(largest, INT32_MAX));
    AdjustBarWidth();
    UpdateTitle();
}

std::string CHistVOLChart::GetTitle()
{
    sVolumeTitle title;
    // Average and unit come from the last Draw(), while the period and the settings are read now.
    title.average = m_nVolumeAverage;
    title.unit = m_nVolumeUnit;
    title.allData = AllData();
    title.dataType = ChartSettings().dataType.Get();
    title.intervalIndex = ChartSettings().intervalIndex.Get();
    title.period = Period();
    title.volume = CrosshairValue(1);
    title.minimized = TitleMinimized();
    return VolumeTitle(title);
}

} // namespace tw::charts
