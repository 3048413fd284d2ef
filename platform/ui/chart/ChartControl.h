// CChartControl: the 2-D chart control as a model without any UI library.
// It holds what a chart shows - the chart area with its axes, plot-area
// margins and marker, two chart groups of points in array layout with a
// chart type and series styles, free labels, colours - and maps between
// pixels of its window and data coordinates, so code that drives a chart
// is tested without a display. CChartWidget (ChartWidget.h) shows a control
// in a window and paints it; nothing here includes Qt.
//
// Objects are reached the way chart code names them:
//   control.ChartGroups().Item(2).Data().Y(series, point)
//   control.ChartArea().Axes().Item("y").Min().SetValue(97.5)
// and are used at once; references stay valid while the control lives,
// except a label's after Remove/RemoveAll and everything after Load.
//
// Every change asks for a repaint through the repaint handler, unless the
// control (IsBatched) or a label is batched: then one repaint follows the
// end of the batch. A bad index or value is refused: the call changes
// nothing, returns false (or a neutral value, or a detached object whose
// changes show nowhere), the control counts the error and keeps its text,
// and a log line names it.
//
// Pixels: the window is WindowWidth x WindowHeight; the chart area is
// Location (the whole window by default); the plot area is the chart area
// less the PlotArea margins Left, Right, Top and Bottom. Axis "x" maps
// Min..Max onto the plot area's left..right edge, axis "y" Min..Max onto its
// bottom..top edge.
//
// One thread: the control and everything reached through it belong to the
// thread that made it (the UI thread).
#pragma once

#include "platform/ui/chart/ChartAxis.h"
#include "platform/ui/chart/ChartData.h"
#include "platform/ui/chart/ChartLabels.h"
#include "platform/ui/chart/ChartParts.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tw {

class CChartControl;

class CChartMarkerIndex : public CChartNode {
public:
    int Point() const { return m_point; }
    void SetPoint(int point) { Put(m_point, point); }
    int Series() const { return m_series; }
    void SetSeries(int series) { Put(m_series, series); }

private:
    friend class CChartArchive;
    int m_point = 0;
    int m_series = 1;
};

// A vertical line through point Index().Point() of group 1 (method
// kMarkerDataIndex); a point that does not exist draws nothing.
class CChartMarker : public CChartNode {
public:
    int Method() const { return m_method; }
    void SetMethod(int method) { Put(m_method, method); }
    CChartMarkerIndex& Index() { return m_index; }
    const CChartMarkerIndex& Index() const { return m_index; }
    CChartLine& Style() { return m_style; }
    const CChartLine& Style() const { return m_style; }
    bool IsShowing() const { return m_isShowing; }
    void SetIsShowing(bool showing) { Put(m_isShowing, showing); }

private:
    friend class CChartArchive;
    friend class CChartControl;
    int m_method = chart::kMarkerDataIndex;
    CChartMarkerIndex m_index;
    CChartLine m_style;
    bool m_isShowing = false;
};

class CChartMarkerCollection : public CChartNode {
public:
    CChartMarkerCollection() = default;
    CChartMarkerCollection(const CChartMarkerCollection& other) : CChartNode(other), m_x(other.m_x) {}
    // "x", the vertical marker; any other name is refused.
    CChartMarker& Item(const std::string& name);
    const CChartMarker& Item(const std::string& name) const;

private:
    friend class CChartArchive;
    friend class CChartControl;
    CChartMarker m_x;
    mutable std::unique_ptr<CChartMarker> m_detached;
};

class CChartAxisCollection : public CChartNode {
public:
    CChartAxisCollection() = default;
    CChartAxisCollection(const CChartAxisCollection& other)
        : CChartNode(other), m_x(other.m_x), m_y(other.m_y), m_y2(other.m_y2)
    {
    }
    // "x", "y" or "y2"; any other name is refused.
    CChartAxis& Item(const std::string& name);
    const CChartAxis& Item(const std::string& name) const;

private:
    friend class CChartArchive;
    friend class CChartControl;
    CChartAxis m_x;
    CChartAxis m_y;
    CChartAxis m_y2;
    mutable std::unique_ptr<CChartAxis> m_detached;
};

// Margins of the plot area inside the chart area, in pixels.
class CChartPlotArea : public CChartNode {
public:
    CChartDerived& Left() { return m_left; }
    const CChartDerived& Left() const { return m_left; }
    CChartDerived& Right() { return m_right; }
    const CChartDerived& Right() const { return m_right; }
    CChartDerived& Top() { return m_top; }
    const CChartDerived& Top() const { return m_top; }
    CChartDerived& Bottom() { return m_bottom; }
    const CChartDerived& Bottom() const { return m_bottom; }
    CChartInterior& Interior() { return m_interior; }
    const CChartInterior& Interior() const { return m_interior; }

private:
    friend class CChartArchive;
    friend class CChartControl;
    CChartDerived m_left;
    CChartDerived m_right;
    CChartDerived m_top;
    CChartDerived m_bottom;
    CChartInterior m_interior;
};

// The chart area's rectangle in the window, in pixels.
class CChartLocation : public CChartNode {
public:
    CChartDerived& Left() { return m_left; }
    const CChartDerived& Left() const { return m_left; }
    CChartDerived& Top() { return m_top; }
    const CChartDerived& Top() const { return m_top; }
    CChartDerived& Width() { return m_width; }
    const CChartDerived& Width() const { return m_width; }
    CChartDerived& Height() { return m_height; }
    const CChartDerived& Height() const { return m_height; }

private:
    friend class CChartArchive;
    friend class CChartControl;
    CChartDerived m_left;
    CChartDerived m_top;
    CChartDerived m_width;
    CChartDerived m_height;
};

class CChartBar : public CChartNode {
public:
    // Bar width in percent of the space between two points (1 to 100).
    int ClusterWidth() const { return m_clusterWidth; }
    bool SetClusterWidth(int percent);

private:
    friend class CChartArchive;
    int m_clusterWidth = 80;
};

class CChartCandle : public CChartNode {
public:
    // Complex candles: wick in style 1, rising bodies filled with style 2's
    // fill colour, falling ones with style 3's, body width style 2's line
    // width, body outline style 4's line. Simple candles use style 1 alone.
    bool IsComplex() const { return m_isComplex; }
    void SetIsComplex(bool complex) { Put(m_isComplex, complex); }

private:
    friend class CChartArchive;
    bool m_isComplex = false;
};

class CChartArea : public CChartNode {
public:
    CChartLocation& Location() { return m_location; }
    const CChartLocation& Location() const { return m_location; }
    CChartPlotArea& PlotArea() { return m_plotArea; }
    const CChartPlotArea& PlotArea() const { return m_plotArea; }
    CChartBar& Bar() { return m_bar; }
    const CChartBar& Bar() const { return m_bar; }
    CChartCandle& Candle() { return m_candle; }
    const CChartCandle& Candle() const { return m_candle; }
    CChartMarkerCollection& Markers() { return m_markers; }
    const CChartMarkerCollection& Markers() const { return m_markers; }
    CChartAxisCollection& Axes() { return m_axes; }
    const CChartAxisCollection& Axes() const { return m_axes; }
    CChartInterior& Interior() { return m_interior; }
    const CChartInterior& Interior() const { return m_interior; }

private:
    friend class CChartArchive;
    friend class CChartControl;
    CChartLocation m_location;
    CChartPlotArea m_plotArea;
    CChartBar m_bar;
    CChartCandle m_candle;
    CChartMarkerCollection m_markers;
    CChartAxisCollection m_axes;
    CChartInterior m_interior;
};

class CChartStyleCollection : public CChartNode {
public:
    CChartStyleCollection() = default;
    CChartStyleCollection(const CChartStyleCollection& other);
    // Style of series 1 .. CChartData::kMaxSeries, made on first use.
    CChartStyle& Item(int series);
    const CChartStyle& Item(int series) const;
    int Count() const { return static_cast<int>(m_styles.size()); }

private:
    friend class CChartArchive;
    friend class CChartControl;
    CChartStyle& Make(int series) const;
    mutable std::vector<std::unique_ptr<CChartStyle>> m_styles;
    mutable std::unique_ptr<CChartStyle> m_detached;
};

// One chart group: a chart type, the series styles and the data, and the
// conversions between its data and the window's pixels.
class CChartGroup : public CChartNode {
public:
    int ChartType() const { return m_chartType; }
    bool SetChartType(int type);
    CChartStyleCollection& Styles() { return m_styles; }
    const CChartStyleCollection& Styles() const { return m_styles; }
    CChartData& Data() { return m_data; }
    const CChartData& Data() const { return m_data; }

    // Pixel (x, y) to data coordinates; kRegionInChartArea when the pixel
    // lies in the chart area, kRegionOutside otherwise (the data
    // coordinates are given either way).
    int CoordToDataCoord(int x, int y, double& dataX, double& dataY) const;
    // Data coordinates to the pixel; false (and nothing written) for values
    // that are not finite.
    bool DataCoordToCoord(double dataX, double dataY, int& x, int& y) const;
    // Pixel of point p of series s; y = -1 when the point has no position
    // (a hole, or an index that does not exist, which is also refused).
    bool DataIndexToCoord(int series, int point, int& x, int& y) const;
    // The drawn point nearest to the pixel: by both directions, by x or by
    // y (focus). Nothing drawn near: series and point -1, distance
    // kNoDistance.
    static constexpr int kNoDistance = 1000;
    bool CoordToDataIndex(int x, int y, int focus, int& series, int& point, int& distance) const;

private:
    friend class CChartArchive;
    friend class CChartControl;
    int m_chartType = chart::kTypePlot;
    CChartStyleCollection m_styles;
    CChartData m_data;
};

class CChartGroupCollection : public CChartNode {
public:
    CChartGroupCollection() = default;
    CChartGroupCollection(const CChartGroupCollection& other)
        : CChartNode(other), m_groups{other.m_groups[0], other.m_groups[1]}
    {
    }
    static constexpr int kGroups = 2;
    int Count() const { return kGroups; }
    // Group 1 or 2; any other number is refused.
    CChartGroup& Item(int index);
    const CChartGroup& Item(int index) const;

private:
    friend class CChartArchive;
    friend class CChartControl;
    CChartGroup m_groups[kGroups];
    mutable std::unique_ptr<CChartGroup> m_detached;
};

struct sChartRect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
    bool Contains(double x, double y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

class CChartControl {
public:
    CChartControl();
    ~CChartControl();
    CChartControl(const CChartControl&) = delete;
    CChartControl& operator=(const CChartControl&) = delete;

    bool IsBatched() const { return m_isBatched; }
    // True while the control or a label is batched: a window shows the
    // last picture instead of painting a new one.
    bool IsPaintHeldBack() const { return m_isBatched || m_batchedLabels > 0 || m_loading; }
    // Ending a batch repaints once when anything changed during it.
    void SetIsBatched(bool batched);
    bool AllowUserChanges() const;
    void SetAllowUserChanges(bool allow);
    CChartInterior& Interior();
    const CChartInterior& Interior() const;
    CChartArea& ChartArea();
    const CChartArea& ChartArea() const;
    CChartGroupCollection& ChartGroups();
    const CChartGroupCollection& ChartGroups() const;
    CChartLabelCollection& ChartLabels();
    const CChartLabelCollection& ChartLabels() const;

    // Repaints now, unless batched.
    void Refresh();

    // The whole chart (everything above but the window size) to a file of
    // our own text format, and back. Load replaces the chart only when the
    // whole file reads; otherwise nothing changes and false comes back.
    bool Save(const std::string& path) const;
    // A new control holding a copy of everything Save writes, at no window
    // size and with no repaint handler.
    std::unique_ptr<CChartControl> Clone() const;
    bool Load(const std::string& path);
    std::string SaveToText() const;
    bool LoadFromText(const std::string& text);

    // The window's size, set by the window that shows the control.
    void SetWindowSize(int width, int height);
    int WindowWidth() const { return m_width; }
    int WindowHeight() const { return m_height; }
    sChartRect ChartAreaRect() const;
    sChartRect PlotRect() const;
    // Axis "x" and "y" mappings, in fractional pixels.
    double XToPixel(double x) const;
    double YToPixel(double y) const;
    double PixelToX(double px) const;
    double PixelToY(double py) const;

    // Called for every repaint the control asks for.
    void SetRepaintHandler(std::function<void()> handler) { m_repaint = std::move(handler); }
    int ErrorCount() const { return m_errorCount; }
    const std::string& LastError() const { return m_lastError; }

    // For the property objects: a change happened / a call was refused.
    void Invalidate();
    void ReportError(const std::string& message);
    void LabelBatchChanged(bool batched);
    void Bind(CChartLabel& label);

private:
    friend class CChartArchive;
    friend class CChartStyleCollection;
    struct sState {
        CChartInterior interior;
        CChartArea area;
        CChartGroupCollection groups;
        CChartLabelCollection labels;
        bool allowUserChanges = true;
    };
    // A control holding a copy of state (Clone).
    explicit CChartControl(const sState& state);
    std::unique_ptr<sState> NewState();
    void Bind(sState& state);
    void Bind(CChartAxis& axis, const char* name);
    void Bind(CChartStyle& style);
    void Bind(CChartGroup& group);
    double AutomaticAxisValue(const char* axis, int which) const;

    std::unique_ptr<sState> m_state;
    bool m_isBatched = false;
    int m_batchedLabels = 0;
    bool m_loading = false;
    bool m_pending = false;
    int m_width = 0;
    int m_height = 0;
    std::function<void()> m_repaint;
    int m_errorCount = 0;
    std::string m_lastError;
};

} // namespace tw
