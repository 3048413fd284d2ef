// CChartPaneLook: how the chart view's pane controls look - each control's
// set-up (axes, grid, series styles, colours, plot margins), the grid,
// colour, candle and value-axis settings brought onto the panes, and the
// panes' titles.
//
// It promises:
// - every call reads the settings table as it is then and writes only the
//   panes' controls (the price pane and the studies the resizer counts);
// - a pane set up by ConfigureChartControl has one label (the price bar's
//   title), one empty series in each group, the grid of "Show Grid" and the
//   value axis on the side "Y Axis Right" names, its margins following the
//   price pane's;
// - candles are 70% of the bar spacing wide, at least one pixel, and lose
//   their outline below three pixels;
// - the colour changes are written as one batch of settings, so a change of
//   many steps repaints once.
//
// It belongs to its view (CChartFormView), which must outlive it. UI
// thread only.
#pragma once

namespace tw {
class CChartControl;
}

namespace tw::charts {

class CChartFormView;

class CChartPaneLook {
public:
    explicit CChartPaneLook(CChartFormView& view) : m_view(view) {}

    void ConfigureChartControl(CChartControl& chart);
    void ApplyGrid();
    void ApplyColorSettings();
    void ApplyPriceColors();
    void ApplyAverageColors();
    void ApplyPriceChartStyle();
    void UpdateCandleWidth();
    void ApplyYAxisOrientation();
    void MoveValueLabels();
    void RefreshChartTitles(bool show);

private:
    CChartFormView& m_view;
};

} // namespace tw::charts
