// A price control laid out so that one point is 10 pixels across and one
// price unit 10 pixels up, with the price pane's nine own labels and the
// trend group's three series, and a view over it for the trend lines.
#pragma once

#include "charts/studies/BaseTrend.h"
#include "platform/ui/chart/ChartControl.h"

#include <gtest/gtest.h>

#include <cmath>

namespace trendtest {

using namespace tw::charts;
using tw::CChartControl;

// Price low at the bottom, high at the top; point 1 at x 50, point p at
// 50 + 10 (p - 1).
struct sTrendChart : public ITrendView {
    CChartControl chart;
    int first = 0;
    int shown = 30;
    int batchDepth = 0;
    int batches = 0;
    double bottomPrice = 90;

    explicit sTrendChart(int points = 30, double low = 90, double high = 130)
    {
        shown = points;
        bottomPrice = low;
        chart.SetWindowSize(100 + 10 * points, static_cast<int>(10 * (high - low)));
        tw::CChartPlotArea& plot = chart.ChartArea().PlotArea();
        plot.Left().SetValue(50);
        plot.Right().SetValue(50);
        plot.Top().SetValue(0);
        plot.Bottom().SetValue(0);
        tw::CChartAxis& x = chart.ChartArea().Axes().Item("x");
        x.Min().SetValue(1);
        x.Max().SetValue(points + 1);
        tw::CChartAxis& y = chart.ChartArea().Axes().Item("y");
        y.Min().SetValue(low);
        y.Max().SetValue(high);
        tw::CChartData& trends = chart.ChartGroups().Item(2).Data();
        trends.SetNumSeries(3);
        trends.SetLastSeries(3);
        trends.SetNumPoints(1, points);
        for (int k = 0; k < 9; ++k) {
            chart.ChartLabels().Add().Text().SetText(k < 2 ? "own" : "");
        }
    }

    tw::CChartControl& TrendChart() override { return chart; }
    int TrendFirstShownRecord() const override { return first; }
    int TrendShownCount() const override { return shown; }
    void SetTrendBatched(bool begin) override
    {
        batchDepth += begin ? 1 : -1;
        batches += begin ? 1 : 0;
    }
    tw::COLORREF TrendLabelBackground() const override { return 0x101010; }
    tw::COLORREF TrendLabelColor() const override { return 0xFF0080; }

    double Y(int series, int point) const { return chart.ChartGroups().Item(2).Data().Y(series, point); }
    bool Hole(int series, int point) const { return Y(series, point) == chart.ChartGroups().Item(2).Data().HoleValue(); }
    // Pixel of a point and price.
    static int Px(int point) { return 50 + 10 * (point - 1); }
    int Py(double price) const { return static_cast<int>(std::lround(chart.WindowHeight() - 10 * (price - bottomPrice))); }
};

} // namespace trendtest
