// What a pane's drawing reads of the chart it belongs to, read-only: the
// shown window of records, the history store, the data type drawn, the
// scaling switches, the crosshair and the pane's chart controls. Study panes
// (charts/studies) and the price pane's overlays see the chart only through
// it, so they know nothing of the view or its windows.
//
// IPriceScale is what an overlay over the price bars needs of the price
// pane: the shown bars' range and the value axis.
//
// The chart view implements both; it outlives every pane. UI thread only.
#pragma once

namespace tw {
class CChartControl;
}

namespace tw::charts {

class CChartHistRequest;

class IPriceScale {
public:
    virtual ~IPriceScale() = default;
    // The shown records' highest high, lowest low and largest volume.
    virtual void GetVisibleRange(double& high, double& low, int& maxVolume) = 0;
    virtual void SetValueAxisRange(double high, double low) = 0;
};

class IChartPaneView {
public:
    virtual ~IChartPaneView() = default;

    // The shown window: its first record (from 0) and its number of records.
    virtual int FirstShownRecord() const = 0;
    virtual int ShownCount() const = 0;
    // The points per screen's index into VisiblePointsTable.
    virtual int PointsIndex() const = 0;
    // The crosshair's point in the shown window (1 .. shown), or kNoCrosshair.
    virtual int CrosshairPoint() const = 0;
    // Data type of the last request: 0 ticks, 1 minute, 2 daily, 3 weekly, 4 monthly.
    virtual int DataType() const = 0;
    // A fixed value scale is kept, unless it is to be worked out anew.
    virtual bool FixedYAxisScaling() const = 0;
    virtual bool RescaleAll() const = 0;
    // Whether the pane whose title is being written shows as a strip.
    virtual bool TitleMinimized() const = 0;
    // Pixels between two bars when count bars fill the price pane.
    virtual double BarSpacing(int count) const = 0;

    virtual CChartHistRequest& HistoryStore() const = 0;
    // The chart control of pane k (0 the price pane, 1 .. 10 the studies).
    virtual CChartControl& PaneChart(int k) const = 0;
    virtual IPriceScale& PriceScale() const = 0;
};

} // namespace tw::charts
