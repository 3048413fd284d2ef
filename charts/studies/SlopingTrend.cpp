/*
 * Turns two-anchor trend lines into chart series and measures how far a mouse point lies from
 * them. Line() puts the anchors in left-to-right order and derives the slope, which Draw() writes
 * out as far as RightEnd(). Hit tests measure against the series over the line's own point range,
 * and the parallel kind runs the base step first, then repeats it for its second series.
 */
#include "charts/studies/SlopingTrend.h"

#include "charts/studies/TrendLook.h"
#include "platform/ui/chart/ChartParts.h"

#include <algorithm>

namespace tw::charts {

int CSlopingTrend::Kind() const { return kTrendSloping; }

CSlopingTrend::sLine CSlopingTrend::Line() const
{
    sLine line;
    OrderedAnchors(line.a, line.pa, line.b, line.pb, m_dSecondPrice);
    // Anchors at points 3 and 7 with prices 10 and 12 give 0.5 per point; the test keeps a shared
    // point from dividing by zero.
    line.k = line.a == line.b ? 0 : (line.pb - line.pa) / (line.b - line.a);
    return line;
}

void CSlopingTrend::Draw()
{
    const sLine line = Line();
    WriteLine(m_nSeries, line.a, line.pa, line.k, RightEnd(line.b));
}

int CSlopingTrend::SegmentDistance(int series, int x, int y) const
{
    const int lo = std::min(m_nFirstRecord, m_nSecondRecord);
    const int hi = std::max(m_nFirstRecord, m_nSecondRecord);
    const int n = Shown();
    if (PointOf(lo) >= n) {
        return kNoDistance;
    }
    int last = n;
    if (!m_bExtendable) {
        const int end = PointOf(hi);
        // A line that is not extended and ends at or before the first point has no visible segment
        // to hit.
        if (end <= 1) {
            return kNoDistance;
        }
        last = std::min(n, end);
    }
    return CBaseTrend::SegmentDistance(series, PointOf(lo), last, x, y);
}

int CSlopingTrend::GetDistance(int x, int y) { return SegmentDistance(m_nSeries, x, y); }

int CSlopingTrend::RaysDistance(int x, int y) const
{
    const int lo = PointOf(std::min(m_nFirstRecord, m_nSecondRecord));
    const int n = Shown();
    if (lo >= n) {
        return kNoDistance;
    }
    int best = kNoDistance;
    for (int k = 1; k <= SeriesCount(); ++k) {
        best = std::min(best, SegmentDistance(GetSeries(k), lo, n, x, y));
    }
    return best;
}

int CParallelTrend::Kind() const { return kTrendParallel; }

void CParallelTrend::Draw()
{
    CSlopingTrend::Draw();
    const sLine line = Line();
    // Reusing the base slope from a start moved by the offset keeps both lines parallel.
    WriteLine(GetSeries(2), line.a, line.pa + m_dOffset, line.k, RightEnd(line.b));
}

int CParallelTrend::GetDistance(int x, int y)
{
    return std::min(CSlopingTrend::GetDistance(x, y), SegmentDistance(GetSeries(2), x, y));
}

} // namespace tw::charts
