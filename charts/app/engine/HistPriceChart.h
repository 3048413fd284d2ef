// CHistPriceChart: the price pane (pane 0) of the chart view. It shows the
// window of records the scroll position and the points per screen pick, as
// high-low-open-close bars or candles for bar data and as a line of last
// prices for ticks; scales its value axis to the shown prices in steps of
// 1, 2 or 5 times a power of ten (a quarter of the range for narrow ones);
// writes its own time and value labels; and writes its title with the
// values under the crosshair.
//
// It reads records through the history store's read-only view, one lock
// for the whole window, never copying a record per value. Moving averages,
// bands and trend lines are drawn by overlay hooks the studies plug in.
// Member of the draw manager; UI thread only.
#pragma once

#include "charts/base/ChartPaneView.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tw {
class CChartControl;
class CChartAxis;
}

namespace tw::charts {

class CChartFormView;

class CHistPriceChart : public IPriceScale {
public:
    // Points series of a bar: high, low, open, close.
    static constexpr int kBarSeries = 4;

    void Attach(CChartFormView* view, CChartControl* chart)
    {
        m_pView = view;
        m_pChart = chart;
    }
    CChartControl* Chart() const { return m_pChart; }

    void ApplySettings();
    // The window of records the view's viewport shows.
    void Draw();
    void UpdateLastBar();
    void UpdateTitle();
    void UpdateTimeLabels();
    void SetValueAxisRange(double high, double low) override;
    void GetVisibleRange(double& high, double& low, int& maxVolume) override;
    int MeasureValueLabelWidth(const std::string& axis);

    void SetupSeries();
    void SetChartType();
    void FillSeries(int first, int count);
    void CreateLabels();
    // Up to eight title parts; the number written.
    int GetTitleParts(std::array<std::string, 8>& parts);
    void SetTitleText(const std::string& text);

    double GetClose(int i);
    double GetHigh(int i);
    double GetLow(int i);
    int GetVolume(int i);
    int GetRecordCount();

    int64_t m_nMaxVolume = 0;

    // Draws moving averages or bands over the bars (studies); null: none.
    std::function<void(CHistPriceChart&)> m_drawOverlays;
    // Called at the end of every Draw (the view shows its scroll bar).
    std::function<void()> m_drawn;

private:
    bool IsBarData() const;
    CChartAxis& ShownValueAxis();

    CChartFormView* m_pView = nullptr;
    CChartControl* m_pChart = nullptr;
    std::vector<double> m_x;
    std::array<std::vector<double>, kBarSeries> m_series;
    // What the price series hold: the window and the store's generation it
    // was filled from (count -1: nothing), and its extremes.
    struct sFilled {
        int first = 0;
        int count = -1;
        uint64_t generation = 0;
        bool bars = false;
        bool any = false;
        double high = 0;
        double low = 0;
        int64_t maxVolume = 0;
    } m_filled;
    // Spread for a window whose highest high equals its lowest low.
    static double FlatWindowMargin(double price);
    friend class CHistPriceChartTest;
};

} // namespace tw::charts
