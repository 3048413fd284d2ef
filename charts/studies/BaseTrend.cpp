/*
 * Turns a trend line into chart data, one value per shown point with holes elsewhere, and measures
 * mouse distances on what was drawn. Draw orders the anchors, WriteLine supplies the line as a
 * function of the point, and WriteSeries styles the series and stores the values. The hit tests
 * read pixel positions back from those same series, so they answer for the last drawing and need
 * Draw to have run first. All of this goes through the view pointer, which the constructor leaves
 * null: SetView must come before any drawing, erasing or hit test.
 */
#include "charts/studies/BaseTrend.h"

#include "charts/studies/TrendLook.h"
#include "platform/ui/chart/ChartControl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tw::charts {

namespace {

// Keeps the view's batch open for a scope, so that every way out of it ends the batch. A copy
// would end the same batch twice, hence the deleted copy operations.
class CTrendBatch {
public:
    explicit CTrendBatch(ITrendView* view) : m_view(view) { m_view->SetTrendBatched(true); }
    ~CTrendBatch() { m_view->SetTrendBatched(false); }
    CTrendBatch(const CTrendBatch&) = delete;
    CTrendBatch& operator=(const CTrendBatch&) = delete;

private:
    ITrendView* m_view;
};

// Pixel positions reach a billion for values far off the axis, so the
// products are taken in 64 bits and results beyond any hit are capped.
int Capped(double distance)
{
    // Clamped before the cast, because converting a double outside the range of int is undefined.
    return static_cast<int>(std::clamp(distance, -double(CBaseTrend::kNoDistance), double(CBaseTrend::kNoDistance)));
}

// Half up, as the hit tests round a square root.
int RoundedRoot(double squared) { return Capped(std::sqrt(squared) + 0.5); }

} // namespace

CBaseTrend::CBaseTrend(const sTrendStart& start)
    : m_nSeries(start.series.empty() ? 0 : start.series.front()),
      m_nFirstRecord(start.record),
      m_nSecondRecord(start.record),
      m_dFirstPrice(start.price),
      m_nColor(start.color),
      m_bExtendable(start.extendable),
      m_series(start.series)
{
}

int CBaseTrend::Kind() const { return kTrendHorizontal; }

// Counts from 1, while the vector counts from 0. The 0 for a series the line lacks is no valid
// series number, and Erase skips it.
int CBaseTrend::GetSeries(int n) const
{
    return n >= 1 && n <= SeriesCount() ? m_series[static_cast<size_t>(n - 1)] : 0;
}

CChartGroup& CBaseTrend::Group() const { return m_pView->TrendChart().ChartGroups().Item(2); }
int CBaseTrend::FirstShown() const { return m_pView->TrendFirstShownRecord(); }
int CBaseTrend::Shown() const { return std::max(m_pView->TrendShownCount(), 0); }

// Points are not clipped to the view. With first shown record 100, anchors on records 120 and 110
// lie at points 21 and 11 and are swapped together with their prices.
void CBaseTrend::OrderedAnchors(int& a, double& pa, int& b, double& pb, double secondPrice) const
{
    a = PointOf(m_nFirstRecord);
    pa = m_dFirstPrice;
    b = PointOf(m_nSecondRecord);
    pb = secondPrice;
    if (b < a) {
        std::swap(a, b);
        std::swap(pa, pb);
    }
}

void CBaseTrend::WriteSeries(int s, const PointValue& value, int pattern)
{
    CChartGroup& group = Group();
    CChartStyle& style = group.Styles().Item(s);
    style.Fill().Interior().SetForegroundColor(m_nColor);
    // The stand-in control draws a plot series in its line colour.
    style.Line().SetColor(m_nColor);
    style.Line().SetPattern(pattern);
    style.Line().SetWidth(m_nWidth);
    const double xmin = std::trunc(m_pView->TrendChart().ChartArea().Axes().Item("x").Min().Value());
    CChartData& data = group.Data();
    const int n = Shown();
    // The trend group holds as many points as the price pane shows.
    if (data.NumPoints(1) != n) {
        data.SetNumPoints(1, n);
    }
    data.SetFirstPoint(s, 1);
    data.SetLastPoint(s, 0);
    const double hole = data.HoleValue();
    for (int i = 1; i <= n; ++i) {
        // The x values go to series 1 whichever series is being written.
        data.SetX(1, i, xmin + i - 1);
        double y = hole;
        // WriteLine sets y even for points it rejects, so y must be put back to the hole here.
        if (!value(i, y) || !std::isfinite(y)) {
            y = hole;
        }
        data.SetY(s, i, y);
    }
    data.DrawNewPoints(s, n);
}

// The start may lie left of the view: from -4, price 50 and slope 0.5 give 52.5 at point 1, so a
// scrolled line keeps its course.
void CBaseTrend::WriteLine(int s, int from, double price, double slope, int last, int pattern)
{
    WriteSeries(
        s,
        [&](int i, double& y) {
            y = price + (i - from) * slope;
            return i >= from && i <= last;
        },
        pattern);
}

void CBaseTrend::Draw()
{
    int a = 0;
    int b = 0;
    double pa = 0;
    double pb = 0;
    OrderedAnchors(a, pa, b, pb, m_dFirstPrice);
    WriteLine(m_nSeries, a, m_dFirstPrice, 0, m_bExtendable ? Shown() : b);
}

void CBaseTrend::Erase()
{
    CTrendBatch batch(m_pView);
    CChartData& data = Group().Data();
    // The group may still hold fewer points than the view now shows, if nothing was drawn since
    // the view changed.
    const int n = std::min(Shown(), data.NumPoints(1));
    for (int s : m_series) {
        if (s < 1 || s > data.NumSeries()) {
            continue;
        }
        for (int i = 1; i <= n; ++i) {
            data.SetY(s, i, data.HoleValue());
        }
    }
}

int CBaseTrend::PointDistance(int px, int py, int x, int y)
{
    // In 32 bits a difference of 46341 pixels would already overflow when squared.
    const int64_t dx = int64_t(px) - x;
    const int64_t dy = int64_t(py) - y;
    return RoundedRoot(static_cast<double>(dx * dx + dy * dy));
}

// Expects x1 <= x2. Beside the span the nearer end counts: for 10..50 at height 20, the mouse at
// (53, 24) is 3 and 4 pixels off, which gives 5.
int CBaseTrend::SpanDistance(int x1, int x2, int y2, int x, int y)
{
    if (x >= x1 && x <= x2) {
        return Capped(std::fabs(double(y2) - y));
    }
    return PointDistance(x < x1 ? x1 : x2, y2, x, y);
}

int CBaseTrend::GetDistance(int x, int y)
{
    const int n = Shown();
    const int lo = std::min(m_nFirstRecord, m_nSecondRecord);
    const int hi = std::max(m_nFirstRecord, m_nSecondRecord);
    // A line that starts on the last shown point or beyond has no stretch to hit.
    if (PointOf(lo) >= n) {
        return kNoDistance;
    }
    const int end = m_bExtendable ? n : PointOf(hi);
    if (end < 2) {
        return kNoDistance;
    }
    const CChartGroup& group = Group();
    int x1 = 0;
    int y1 = 0;
    group.DataIndexToCoord(m_nSeries, std::max(PointOf(lo), 1), x1, y1);
    if (y1 == -1) {
        return kNoDistance;
    }
    int x2 = 0;
    int y2 = 0;
    group.DataIndexToCoord(m_nSeries, std::min(n, end), x2, y2);
    return SpanDistance(x1, x2, y2, x, y);
}

// Treats the stretch as one straight segment between the outermost points that have a position; a
// y of -1 means a point has none.
int CBaseTrend::SegmentDistance(int s, int from, int to, int x, int y, int* firstFound) const
{
    const int n = Shown();
    const int j = std::max(from, 1);
    const int last = std::min(to, n);
    const CChartGroup& group = Group();
    int x1 = 0;
    int y1 = -1;
    int first = j;
    for (; first <= last; ++first) {
        group.DataIndexToCoord(s, first, x1, y1);
        if (y1 != -1) {
            break;
        }
    }
    // Reported before the early returns, so a caller learns the starting point even when the
    // answer is kNoDistance. A search without success leaves it past the last point.
    if (firstFound != nullptr) {
        *firstFound = first;
    }
    if (first > last || first == last) {
        return kNoDistance;
    }
    int x2 = 0;
    int y2 = -1;
    int second = last;
    for (; second > first; --second) {
        group.DataIndexToCoord(s, second, x2, y2);
        if (y2 != -1) {
            break;
        }
    }
    if (second == first) {
        return kNoDistance;
    }
    if (x <= x1) {
        return PointDistance(x1, y1, x, y);
    }
    if (x >= x2) {
        return PointDistance(x2, y2, x, y);
    }
    // Cross product over length is the signed distance from the line; the sign only tells the
    // side. For (0, 0) to (30, 40) and the mouse at (15, 0), c is 600 and the length 50, giving
    // 12. The length cannot be 0, as x lies strictly between x1 and x2 here.
    const int64_t c = (int64_t(y2) - y) * (int64_t(x2) - x1) - (int64_t(x2) - x) * (int64_t(y2) - y1);
    const double dy = double(y2) - y1;
    const double dx = double(x2) - x1;
    // Truncated toward zero after adding a half: a quotient of -4.2 gives 3.
    return std::abs(Capped(std::trunc(static_cast<double>(c) / std::sqrt(dy * dy + dx * dx) + 0.5)));
}

void CBaseTrend::ShowPoints(bool show)
{
    CChartGroup& group = Group();
    for (int s : m_series) {
        group.Styles().Item(s).Symbol().SetShape(show ? chart::kShapeBox : chart::kShapeNone);
    }
}

void CBaseTrend::TogglePoints()
{
    CChartGroup& group = Group();
    // Read once before the loop, which changes this very series; afterwards all series agree, even
    // if they differed.
    const int shape = group.Styles().Item(m_nSeries).Symbol().Shape() == chart::kShapeNone ? chart::kShapeBox
                                                                                           : chart::kShapeNone;
    for (int s : m_series) {
        group.Styles().Item(s).Symbol().SetShape(shape);
    }
}

} // namespace tw::charts
