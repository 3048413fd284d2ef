// CBaseTrend: a trend line the user draws on the price pane, and the
// horizontal line itself. A line writes its series into the price pane's
// trend group (chart group 2, series 4 and up) for the points the view
// shows, and answers how far, in pixels, a mouse point lies from it.
//
// Anchors are record indexes; the view shows N points from its first shown
// record F, so record r lies at point r - F + 1. Anchors stay in click
// order; drawing and hit tests order them themselves, each price staying
// with its own anchor. Nothing outside points 1 to N is ever written, and
// no value that is not finite reaches a series.
//
// ITrendView is what a line needs of the view that owns it: the price
// pane's control, F and N, the price control's batch, and two colours for
// the retracements' labels. The view outlives its lines. The kinds derive
// from this class (SlopingTrend.h, PitchforkTrend.h, FibonacciTrends.h);
// CTrendLists owns them (TrendLists.h). UI thread only.
#pragma once

#include "platform/ColorRef.h"
#include "platform/ui/chart/ChartParts.h"

#include <functional>
#include <vector>

namespace tw {
class CChartControl;
class CChartGroup;
}

namespace tw::charts {

class ITrendView {
public:
    virtual ~ITrendView() = default;
    virtual CChartControl& TrendChart() = 0;
    virtual int TrendFirstShownRecord() const = 0;
    virtual int TrendShownCount() const = 0;
    // Nests: the control repaints once when the outermost batch ends.
    virtual void SetTrendBatched(bool begin) = 0;
    // Background and text colour of the retracements' level labels.
    virtual COLORREF TrendLabelBackground() const = 0;
    virtual COLORREF TrendLabelColor() const = 0;
};

// What a line starts with on the first click: its series (the first is the
// line's own, the rest its further lines in the kind's order), both anchors
// on the clicked record and price, the kind's colour and extendable flag.
struct sTrendStart {
    std::vector<int> series;
    int record = 0;
    double price = 0;
    COLORREF color = 0;
    bool extendable = true;
};

class CBaseTrend {
public:
    // A hit test that finds no line answers this; callers accept 10 or less.
    static constexpr int kNoDistance = 1000;
    // The price getters' answer for a kind without that price.
    static constexpr double kNoPrice = 1000000;

    explicit CBaseTrend(const sTrendStart& start);
    virtual ~CBaseTrend() = default;
    CBaseTrend(const CBaseTrend&) = delete;
    CBaseTrend& operator=(const CBaseTrend&) = delete;

    virtual int Kind() const;
    // Writes the line's series for the shown points. The caller batches.
    virtual void Draw();
    // Every shown point of every series becomes a hole, in one batch.
    virtual void Erase();
    // Pixels from the mouse point (x, y of the price control) to the line;
    // kNoDistance when it cannot be measured.
    virtual int GetDistance(int x, int y);

    virtual double GetEndPrice() const { return kNoPrice; }
    virtual void SetEndPrice(double) {}
    virtual double GetParallelOffset() const { return kNoPrice; }
    virtual void SetParallelOffset(double) {}
    virtual void SetThirdPoint(int, double) {}
    virtual int GetLabelId() const { return 0; }
    virtual void SetLabelId(int) {}

    // Series n of the line (1 its own); 0 when the kind has none.
    int GetSeries(int n) const;
    int SeriesCount() const { return static_cast<int>(m_series.size()); }
    void GetRecordRange(int& first, int& second) const
    {
        first = m_nFirstRecord;
        second = m_nSecondRecord;
    }

    // Anchor markers (boxes) on every series, or none.
    void ShowPoints(bool show);
    // Flips the markers of every series, as the first series shows them.
    void TogglePoints();

    void SetView(ITrendView* view) { m_pView = view; }
    ITrendView* View() const { return m_pView; }

    int m_nSeries = 0;
    int m_nFirstRecord = 0;
    int m_nSecondRecord = 0;
    double m_dFirstPrice = 0;
    COLORREF m_nColor = 0;
    int m_nWidth = 1;
    bool m_bExtendable = true;

protected:
    // The line's value at point i, or nothing (a hole).
    using PointValue = std::function<bool(int point, double& value)>;

    CChartGroup& Group() const;
    int FirstShown() const;
    int Shown() const;
    // Point of a record.
    int PointOf(int record) const { return record - FirstShown() + 1; }
    // Styles series s (colour, pattern, width) and writes its values for
    // points 1 to N, then draws them.
    void WriteSeries(int s, const PointValue& value, int pattern);
    // A straight line into series s: price + (i - from) * slope at points
    // from .. last, holes elsewhere.
    void WriteLine(int s, int from, double price, double slope, int last, int pattern = chart::kLineSolid);
    // The segment rule over points from..to (clipped to 1..N) of series s.
    int SegmentDistance(int s, int from, int to, int x, int y, int* firstFound = nullptr) const;
    // Distance from (x, y) to the horizontal span x1..x2 at height y2.
    static int SpanDistance(int x1, int x2, int y2, int x, int y);
    static int PointDistance(int px, int py, int x, int y);
    // Anchors ordered by point: left point and price, right point and price.
    void OrderedAnchors(int& a, double& pa, int& b, double& pb, double secondPrice) const;

    std::vector<int> m_series;
    ITrendView* m_pView = nullptr;
};

} // namespace tw::charts
