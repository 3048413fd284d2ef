// The chart view's control look (CChartPaneLook), and the view's bar spacing
// and price scale the panes read.
#include "charts/app/engine/ChartPaneLook.h"

#include "charts/app/engine/ChartFormView.h"

#include "charts/studies/ChartSettings.h"
#include "platform/Registry.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace tw::charts {

// Writes the settings' colours, grid, value-axis side and bar style onto the chart controls of the
// view's panes, and works out the bar spacing that sets candle width. ConfigureChartControl gives
// a control its starting state with empty series, and the other methods rewrite single aspects on
// panes already set up. Pane 0 is the price pane and panes 1 to m_nStudyCount are the studies,
// which copy its plot margins, so pane 0 has to hold its margins first. Several methods find
// labels and line styles by position, so the order in which these are added matters. The grid
// style setting, clamped to 0 or 1, indexes the table below.
const std::array<sGridStyle, 2> GridStyleTable = {{{chart::kLineShortDash, 1}, {chart::kLineSolid, 1}}};

// The axis runs half a unit past the last point: 100 points give 0 to 100.5 with a number spacing
// of 20. The division is between integers, so 103 points also give 20. With value labels as the
// annotation method, the axis shows the labels put in its list, not computed numbers.
void ConfigureTimeAxis(CChartAxis& x, int points)
{
    x.SetIsShowing(true);
    x.Min().SetValue(0);
    x.Max().SetValue(points + 0.5);
    x.SetOriginPlacement(chart::kOriginMinimum);
    x.NumSpacing().SetValue(points / 5);
    x.TickSpacing().SetValue(10000);
    x.SetAnnotationMethod(chart::kAnnotateValueLabels);
}

// One colour serves both the line and the symbol. The fill gets a pattern only and keeps whatever
// colour it had.
void ApplySeriesStyle(CChartStyle& style, const SeriesStyle& record)
{
    style.Line().SetPattern(record.linePattern);
    style.Fill().SetPattern(record.fillPattern);
    style.Line().SetColor(static_cast<COLORREF>(record.color));
    style.Line().SetWidth(record.width);
    style.Symbol().SetShape(record.shape);
    style.Symbol().SetColor(static_cast<COLORREF>(record.color));
    style.Symbol().SetSize(record.size);
}

// Works from labels through data, axes and grid to margins. The margins come from pane 0, so
// configure that pane before the studies; when the control is pane 0 itself, it gets its own
// margin back.
void CChartPaneLook::ConfigureChartControl(CChartControl& chart)
{
    CChartLabelCollection& labels = chart.ChartLabels();
    // Old labels go first so that the one added next is item 1. ApplyColorSettings and
    // RefreshChartTitles reach a study's title by that position, and in the price pane the first
    // place is the info label's.
    if (labels.Count() != 0) {
        labels.RemoveAll();
    }
    CChartLabel& title = labels.Add();
    title.SetIsShowing(ChartSettings().showPriceBar.Get() != 0);
    title.SetAttachMethod(chart::kAttachCoord);
    const COLORREF background = ChartSettings().backgroundColor.Get();
    chart.Interior().SetBackgroundColor(background);
    chart.ChartArea().Interior().SetBackgroundColor(background);
    // Both groups are left with one series of zero points, so the pane has nothing to plot until
    // data is filled in. Only group 1 has its layout set here.
    for (int group = 1; group <= 2; ++group) {
        CChartData& data = chart.ChartGroups().Item(group).Data();
        if (group == 1) {
            data.SetLayout(chart::kDataArray);
        }
        data.SetNumSeries(1);
        data.SetFirstSeries(1);
        data.SetLastSeries(1);
        data.SetNumPoints(1, 0);
    }
    CChartAxisCollection& axes = chart.ChartArea().Axes();
    for (const char* name : {"y", "y2"}) {
        CChartAxis& axis = axes.Item(name);
        axis.SetNumMethod(chart::kNumPrecision);
        axis.Min().SetValue(1);
        axis.Max().SetValue(2);
        axis.DataMin().SetValue(1);
        axis.DataMax().SetValue(2);
        axis.Precision().SetValue(4);
        axis.NumSpacing().SetValue(15);
        axis.TickSpacing().SetValue(15);
        axis.SetAnnotationMethod(chart::kAnnotateValueLabels);
    }
    // A multiplier of 1.0 keeps y2 on the same values as y, so either axis can be the visible one.
    axes.Item("y2").SetMultiplier(1.0);
    axes.Item("y").SetOriginPlacement(chart::kOriginMinimum);
    const int points = m_view.Viewport().PointsPerScreen();
    CChartAxis& x = axes.Item("x");
    ConfigureTimeAxis(x, points);
    chart.ChartGroups().Item(1).SetChartType(chart::kTypePlot);
    // Zero is black as a COLORREF. It is a starting colour that ApplyColorSettings replaces with
    // the data colours from the settings.
    const int dataColor = 0;
    ApplySeriesStyle(chart.ChartGroups().Item(1).Styles().Item(1),
                     SeriesStyle{chart::kLineSolid, chart::kFillSolid, dataColor, 1, chart::kShapeNone, dataColor, 1});
    // With the grid off nothing is written here, and an existing grid is not cleared; ApplyGrid
    // does that by setting the spacing to 0.
    if (ChartSettings().showGrid.Get() == 1) {
        // The same value as the axis number spacing, so vertical grid lines fall in step with it;
        // the 15 on y matches that axis in the same way.
        x.MajorGrid().Spacing().SetValue(points / 5);
        axes.Item("y").MajorGrid().Spacing().SetValue(15);
        const sGridStyle& style =
            GridStyleTable[static_cast<size_t>(std::clamp(ChartSettings().gridStyle.Get(), 0, 1))];
        for (const char* name : {"x", "y"}) {
            CChartLine& line = axes.Item(name).MajorGrid().Style();
            line.SetPattern(style.pattern);
            line.SetColor(ChartSettings().gridColor.Get());
            line.SetWidth(style.width);
        }
    }
    CChartPlotArea& plot = chart.ChartArea().PlotArea();
    plot.Top().SetValue(27);
    plot.Bottom().SetValue(24);
    // A study takes the price pane's margin on the side of the visible axis and a fixed 23 on the
    // other, which keeps the bars of all panes in the same columns.
    const CChartPlotArea& pricePlot = m_view.Chart(0).ChartArea().PlotArea();
    if (ChartSettings().yAxisRight.Get()) {
        axes.Item("y2").SetIsShowing(true);
        axes.Item("y").SetIsShowing(false);
        const double right = pricePlot.Right().Value();
        plot.Left().SetValue(23);
        plot.Right().SetValue(right);
    } else {
        axes.Item("y").SetIsShowing(true);
        axes.Item("y2").SetIsShowing(false);
        plot.Left().SetValue(pricePlot.Left().Value());
        plot.Right().SetValue(23);
    }
}

// The loop includes the upper bound because pane 0 is the price pane: three studies mean panes 0
// to 3. Spacing is taken from each axis as it stands now, so the grid follows later changes of
// number spacing. A spacing of 0 turns the lines off.
void CChartPaneLook::ApplyGrid()
{
    const bool show = ChartSettings().showGrid.Get() == 1;
    const sGridStyle& style = GridStyleTable[static_cast<size_t>(std::clamp(ChartSettings().gridStyle.Get(), 0, 1))];
    for (int k = 0; k <= m_view.Resizer().m_nStudyCount; ++k) {
        CChartAxisCollection& axes = m_view.Chart(k).ChartArea().Axes();
        CChartAxis& x = axes.Item("x");
        CChartAxis& y = axes.Item("y");
        if (show) {
            x.MajorGrid().Spacing().SetValue(x.NumSpacing().Value());
            y.MajorGrid().Spacing().SetValue(y.NumSpacing().Value());
            for (CChartAxis* axis : {&x, &y}) {
                CChartLine& line = axis->MajorGrid().Style();
                line.SetPattern(style.pattern);
                line.SetColor(ChartSettings().gridColor.Get());
                line.SetWidth(style.width);
            }
        } else {
            x.MajorGrid().Spacing().SetValue(0);
            y.MajorGrid().Spacing().SetValue(0);
        }
        m_view.Chart(k).Refresh();
    }
}

// The changes sit between a batch begin and its end. An early return added in between would leave
// the price pane batched.
void CChartPaneLook::ApplyPriceColors()
{
    m_view.DrawManager().SetPriceBatched(true);
    CChartControl& price = m_view.Chart(0);
    const COLORREF background = ChartSettings().backgroundColor.Get();
    price.Interior().SetBackgroundColor(background);
    price.Interior().SetForegroundColor(ChartSettings().priceDataColor.Get());
    price.ChartArea().Interior().SetBackgroundColor(background);
    price.ChartArea().Interior().SetForegroundColor(ChartSettings().priceLabelColor.Get());
    for (int i = price.ChartLabels().Count(); i >= 1; --i) {
        price.ChartLabels().Item(i).Interior().SetForegroundColor(ChartSettings().priceLabelColor.Get());
    }
    m_view.DrawManager().SetPriceBatched(false);
}

// Bands and averages share line styles 1 to 3 of group 2. The averages are written second, so
// their colours win when both are shown.
void CChartPaneLook::ApplyAverageColors()
{
    WriteSettingsToldByStore([&] {
        for (int j = 1; j <= 3; ++j) {
            CChartLine& line = m_view.Chart(0).ChartGroups().Item(2).Styles().Item(j).Line();
            if (ChartSettings().bandsShown.Get() == 1) {
                line.SetColor(ChartSettings().bandColor.Get());
            }
            if (ChartSettings().averagesShown.Get() == 1) {
                line.SetColor(ChartSettings().averageColor.Get(j));
            }
        }
        return true;
    });
}

void CChartPaneLook::ApplyColorSettings()
{
    WriteSettingsToldByStore([&] {
        CChartControl& price = m_view.Chart(0);
        const COLORREF background = ChartSettings().backgroundColor.Get();
        // The price pane's interiors and labels.
        ApplyPriceColors();
        // Without a current symbol the studies get only their interior colours; titles, series,
        // grid and the price pane's bar style wait for a loaded chart.
        const bool loaded = !ChartSettings().currentSymbol.Get().empty();
        if (loaded) {
            ApplyPriceChartStyle();
        }
        for (int i = 1; i <= m_view.Resizer().m_nStudyCount; ++i) {
            // Study types are stored from 0 while panes count from 1, so pane 1 reads entry 0. The
            // type then picks the study's own colours.
            const int t = m_view.Resizer().m_studyTypes[static_cast<size_t>(i - 1)];
            CChartControl& chart = m_view.Chart(i);
            const COLORREF label = ChartSettings().studyLabelColor.Get(t);
            chart.Interior().SetBackgroundColor(background);
            chart.Interior().SetForegroundColor(label);
            chart.ChartArea().Interior().SetBackgroundColor(background);
            chart.ChartArea().Interior().SetForegroundColor(label);
            if (loaded) {
                if (chart.ChartLabels().Count() >= 1) {
                    chart.ChartLabels().Item(1).Interior().SetForegroundColor(label);
                }
                // Volume takes its data colour in the plot area's foreground as well as in the
                // line style set below for every study.
                if (t == kStudyVolume) {
                    chart.ChartArea().PlotArea().Interior().SetForegroundColor(
                        ChartSettings().studyDataColor.Get(kStudyVolume));
                }
                chart.ChartGroups().Item(1).Styles().Item(1).Line().SetColor(
                    ChartSettings().studyDataColor.Get(t));
                chart.ChartArea().Axes().Item("x").MajorGrid().Style().SetColor(ChartSettings().gridColor.Get());
                chart.ChartArea().Axes().Item("y").MajorGrid().Style().SetColor(ChartSettings().gridColor.Get());
            }
        }
        CChartStyleCollection& styles = price.ChartGroups().Item(1).Styles();
        styles.Item(1).Line().SetColor(ChartSettings().priceDataColor.Get());
        // Candles use style 2 for the up colour and style 3 for the down colour. Otherwise styles
        // 2 to 4 all take the price colour, so the parts of a bar look alike.
        if (ChartSettings().dataType.Get() == 1) {
            if (ChartSettings().candleStyle.Get() == 1) {
                styles.Item(2).Line().SetColor(ChartSettings().candleUpColor.Get());
                styles.Item(3).Line().SetColor(ChartSettings().candleDownColor.Get());
            } else {
                for (int s = 2; s <= 4; ++s) {
                    styles.Item(s).Line().SetColor(ChartSettings().priceDataColor.Get());
                }
            }
        }
        if (loaded) {
            ApplyAverageColors();
        }
        price.ChartArea().Axes().Item("x").MajorGrid().Style().SetColor(ChartSettings().gridColor.Get());
        price.ChartArea().Axes().Item("y").MajorGrid().Style().SetColor(ChartSettings().gridColor.Get());
        // Covers all kPaneCount panes, not just the ones in use, so a pane brought in later
        // already has the right crosshair colour.
        for (int k = 0; k < kPaneCount; ++k) {
            m_view.Chart(k).ChartArea().Markers().Item("x").Style().SetColor(ChartSettings().priceBarColor.Get());
        }
        return true;
    });
}

// For data type 0 the chart type stays as it was, which after ConfigureChartControl is a plain
// plot. The other types become candles or open-high-low-close bars.
void CChartPaneLook::ApplyPriceChartStyle()
{
    if (ChartSettings().dataType.Get() == 0) {
        return;
    }
    CChartGroup& group = m_view.Chart(0).ChartGroups().Item(1);
    if (ChartSettings().candleStyle.Get() == 1) {
        group.SetChartType(chart::kTypeCandle);
        m_view.Chart(0).ChartArea().Candle().SetIsComplex(true);
        CChartStyleCollection& styles = group.Styles();
        styles.Item(2).Fill().Interior().SetForegroundColor(ChartSettings().candleUpColor.Get());
        // This width, the one for style 3 and the solid pattern of style 4 are starting values;
        // UpdateCandleWidth below overwrites them from the current bar spacing.
        styles.Item(2).Line().SetWidth(5);
        styles.Item(3).Fill().Interior().SetForegroundColor(ChartSettings().candleDownColor.Get());
        styles.Item(3).Line().SetWidth(5);
        styles.Item(4).Fill().Interior().SetForegroundColor(ChartSettings().gridColor.Get());
        styles.Item(4).Line().SetPattern(chart::kLineSolid);
        UpdateCandleWidth();
    } else {
        group.SetChartType(chart::kTypeHiLoOpenClose);
    }
}

// The cast lets a const view hand out a price scale that can be changed. The pointer is
// dereferenced directly, so the price chart must exist before this is called.
IPriceScale& CChartFormView::PriceScale() const { return *const_cast<CHistChartDrawManager&>(m_drawManager).GetPriceChart(); }

// Divides the width between the price pane's margins by count less one half: 800 wide with margins
// of 57 and 23 and 100 bars gives 720 / 99.5, about 7.24. A single bar gets the full width,
// margins included. A zero, negative or non-finite result, as from a count of 0 or a pane narrower
// than its margins, becomes 1.0, so callers get a positive spacing.
double CChartFormView::BarSpacing(int count) const
{
    const double w = m_resizer.m_nWidth;
    const CChartPlotArea& plot = PaneChart(0).ChartArea().PlotArea();
    const double result = count == 1 ? w : (w - (plot.Left().Value() + plot.Right().Value())) / (count - 0.5);
    return result <= 0 || !std::isfinite(result) ? 1.0 : result;
}

void CChartPaneLook::UpdateCandleWidth()
{
    if (ChartSettings().dataType.Get() == 0 || ChartSettings().candleStyle.Get() != 1) {
        return;
    }
    const double spacing = m_view.BarSpacing(m_view.Viewport().PointsPerScreen());
    // A candle takes 70 percent of its bar's spacing, rounded, and at least 1: a spacing of 7.24
    // gives 5, and 0.5 gives 1.
    const int width = std::max(static_cast<int>(spacing * 0.7 + 0.5), 1);
    CChartStyleCollection& styles = m_view.Chart(0).ChartGroups().Item(1).Styles();
    styles.Item(2).Line().SetWidth(width);
    styles.Item(3).Line().SetWidth(width);
    // Style 4's line is dropped once candles are 2 wide or less; a spacing of 3 gives width 2 and
    // so no line.
    styles.Item(4).Line().SetPattern(width > 2 ? chart::kLineSolid : chart::kLineNone);
}

void CChartPaneLook::ApplyYAxisOrientation()
{
    const int code = m_view.Store().DisplayCode;
    // Codes above 10 carry the number of decimals plus 10, so 12 means 2 decimals, while 4 and 10
    // are used as they are.
    const int precision = code > 10 ? code - 10 : code;
    const bool right = ChartSettings().yAxisRight.Get();
    CHistPriceChart* price = m_view.DrawManager().GetPriceChart();
    for (int i = 0; i <= m_view.Resizer().m_nStudyCount; ++i) {
        CChartControl& chart = m_view.Chart(i);
        CChartAxisCollection& axes = chart.ChartArea().Axes();
        axes.Item("y").Precision().SetValue(precision);
        axes.Item("y2").Precision().SetValue(precision);
        CChartPlotArea& plot = chart.ChartArea().PlotArea();
        const CChartPlotArea& pricePlot = m_view.Chart(0).ChartArea().PlotArea();
        if (right) {
            axes.Item("y2").SetIsShowing(true);
            // Pane 0 comes first in the loop and measures its labels after the precision is set,
            // since the decimals affect their width. The studies then read the margin it has just
            // been given, so going through the panes in another order would hand them the old one.
            const double m = i == 0 ? price->MeasureValueLabelWidth("y2") : pricePlot.Right().Value();
            plot.Left().SetValue(23);
            plot.Right().SetValue(m);
        } else {
            axes.Item("y").SetIsShowing(true);
            axes.Item("y2").SetIsShowing(false);
            const double m = i == 0 ? price->MeasureValueLabelWidth("y") : pricePlot.Left().Value();
            plot.Left().SetValue(m);
            plot.Right().SetValue(23);
        }
    }
    // Runs once, after all panes have their new margins.
    m_view.Resizer().Layout();
}

// Expects yAxisRight to hold the new side already: when it is on, labels move from y to y2. Run it
// once per switch, because a second run clears the target and finds the source empty, losing the
// labels.
void CChartPaneLook::MoveValueLabels()
{
    const bool right = ChartSettings().yAxisRight.Get();
    for (int i = 0; i <= m_view.Resizer().m_nStudyCount; ++i) {
        CChartAxisCollection& axes = m_view.Chart(i).ChartArea().Axes();
        CChartValueLabels& from = axes.Item(right ? "y" : "y2").ValueLabels();
        CChartValueLabels& to = axes.Item(right ? "y2" : "y").ValueLabels();
        to.RemoveAll();
        for (int k = 1; k <= from.Count(); ++k) {
            to.Add(from.Item(k).Value(), from.Item(k).Text());
        }
        from.RemoveAll();
    }
}

void CChartPaneLook::RefreshChartTitles(bool show)
{
    if (ChartSettings().currentSymbol.Get().empty() || m_view.Store().GetRecordCount() < 1) {
        return;
    }
    auto& studies = m_view.DrawManager().GetStudyCharts();
    if (show) {
        m_view.DrawManager().UpdateChartTitles();
        for (int i = 1; i <= m_view.Resizer().m_nStudyCount; ++i) {
            // The minimized state is passed on for each pane just before its title is updated, so
            // it has to stay ahead of UpdateTitle. A pane with no study object is skipped.
            m_view.DrawManager().SetTitleStrip(m_view.Resizer().IsTitleMinimized(i));
            if (auto& study = studies[static_cast<size_t>(i - 1)]) {
                study->UpdateTitle();
            }
        }
    }
    // The pane's own labels after the info label; the retracements' labels
    // that follow them keep the visibility their lines gave them.
    CChartLabelCollection& labels = m_view.Chart(0).ChartLabels();
    // The smaller of the two limits keeps the index valid when the pane has fewer labels than
    // kOwnLabels.
    for (int k = 2; k <= std::min(labels.Count(), CTrendLists::kOwnLabels); ++k) {
        labels.Item(k).SetIsShowing(show);
    }
    for (int i = 1; i <= m_view.Resizer().m_nStudyCount; ++i) {
        if (m_view.Chart(i).ChartLabels().Count() >= 1) {
            m_view.Chart(i).ChartLabels().Item(1).SetIsShowing(show);
        }
    }
}

} // namespace tw::charts
