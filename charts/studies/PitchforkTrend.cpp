#include "charts/studies/PitchforkTrend.h"

#include "charts/studies/TrendLook.h"
#include "platform/ui/chart/ChartParts.h"

#include <algorithm>
#include <cmath>

namespace tw::charts {

int CPitchforkTrend::Kind() const { return kTrendPitchfork; }

void CPitchforkTrend::SetThirdPoint(int record, double price)
{
    m_nThirdRecord = record;
    m_dThirdPrice = price;
    m_bThirdSet = true;
}

void CPitchforkTrend::Median(int& from, int& to, double& slope) const
{
    from = m_nThirdRecord;
    to = (m_nFirstRecord + m_nSecondRecord) / 2;
    const double c = PointOf(from);
    const double m = (PointOf(m_nFirstRecord) + PointOf(m_nSecondRecord)) / 2.0;
    // The view keeps the pivot left of the midpoint; a pivot on it lies flat.
    slope = m == c ? 0 : ((m_dFirstPrice + m_dSecondPrice) / 2 - m_dThirdPrice) / (m - c);
}

void CPitchforkTrend::Draw()
{
    const sLine line = Line();
    // The anchor line ends at the anchors.
    WriteLine(m_nSeries, line.a, line.pa, line.k, line.b);
    if (!m_bThirdSet) {
        return;
    }
    int from = 0;
    int to = 0;
    double s = 0;
    Median(from, to, s);
    WriteLine(GetSeries(2), PointOf(from), m_dThirdPrice, s, PointOf(to));
    const int n = Shown();
    WriteLine(GetSeries(3), line.a, line.pa, s, n);
    WriteLine(GetSeries(4), line.b, line.pb, s, n);
}

int CPitchforkTrend::GetDistance(int x, int y)
{
    const int n = Shown();
    int best = kNoDistance;
    // One line over its point range; none when the range is off the screen.
    const auto measure = [&](int series, int first, int last) {
        if (first >= n || last <= 1) {
            return;
        }
        best = std::min(best, SegmentDistance(series, first, last, x, y));
    };
    const int lo = std::min(m_nFirstRecord, m_nSecondRecord);
    const int hi = std::max(m_nFirstRecord, m_nSecondRecord);
    measure(m_nSeries, PointOf(lo), PointOf(hi));
    if (m_bThirdSet) {
        int from = 0;
        int to = 0;
        double s = 0;
        Median(from, to, s);
        measure(GetSeries(2), PointOf(from), PointOf(to));
    }
    // Tines from the anchors in click order, to the last point.
    measure(GetSeries(3), PointOf(m_nFirstRecord), n);
    measure(GetSeries(4), PointOf(m_nSecondRecord), n);
    return best;
}

} // namespace tw::charts
