/*
 * Draws and hit-tests the trends built from one sloping base line: rays at fractions of its slope,
 * or horizontal levels between its two prices. Each kind takes the base line from Line() and
 * writes its further lines into the series after its own, so the order of the series decides which
 * line lands where. The fan and the speed lines leave the hit test to RaysDistance. The
 * retracements also place a block of chart labels, one per level, which Draw positions and Erase
 * removes.
 */
#include "charts/studies/FibonacciTrends.h"

#include "charts/studies/TrendLook.h"
#include "platform/ui/chart/ChartControl.h"

#include <algorithm>
#include <cmath>

namespace tw::charts {

namespace {

// Patterns of the nine levels: 0 % and 100 % solid, the others long dashes.
int LevelPattern(int level) { return level == 0 || level == 5 ? chart::kLineSolid : chart::kLineLongDash; }

} // namespace

int CFibonacciFanTrend::Kind() const { return kTrendFibonacciFan; }

void CFibonacciFanTrend::Draw()
{
    const sLine line = Line();
    WriteLine(m_nSeries, line.a, line.pa, line.k, Shown());
    // Ratio r goes to series r + 2, since series 1 holds the base line. The rays share its start
    // and run to the last shown point, whether or not the line is extendable.
    for (size_t r = 0; r < kRatios.size(); ++r) {
        WriteLine(GetSeries(static_cast<int>(r) + 2), line.a, line.pa, kRatios[r] * line.k, Shown());
    }
}

int CFibonacciFanTrend::GetDistance(int x, int y) { return RaysDistance(x, y); }

int CSpeedResistanceTrend::Kind() const { return kTrendSpeedResistance; }

// Series 2 takes two thirds of the slope and series 3 one third: a slope of 0.6 gives 0.4 and 0.2.
void CSpeedResistanceTrend::Draw()
{
    const sLine line = Line();
    WriteLine(m_nSeries, line.a, line.pa, line.k, Shown());
    WriteLine(GetSeries(3), line.a, line.pa, line.k / 3, Shown());
    WriteLine(GetSeries(2), line.a, line.pa, 2 * (line.k / 3), Shown());
}

int CSpeedResistanceTrend::GetDistance(int x, int y) { return RaysDistance(x, y); }

int CFibonacciRetracementsTrend::Kind() const { return kTrendFibonacciRetracements; }

// Measured down from the higher price, so the order of the two prices does not matter: a ratio of
// 0.5 between 80 and 100 gives 90. The clamp keeps the level inside the table.
double CFibonacciRetracementsTrend::LevelPrice(double p1, double p2, int level)
{
    const double high = std::max(p1, p2);
    const double low = std::min(p1, p2);
    return high - (high - low) * kRatios[static_cast<size_t>(std::clamp(level, 0, kLevels - 1))];
}

void CFibonacciRetracementsTrend::PrepareLabel(CChartLabel& label, COLORREF background)
{
    // Hidden until Draw has given the label a position and a text.
    label.SetIsShowing(false);
    label.SetAttachMethod(chart::kAttachCoord);
    label.SetAdjust(chart::kAdjustLeft);
    label.Border().SetType(chart::kBorderPlain);
    label.Border().SetWidth(0);
    label.Interior().SetBackgroundColor(background);
}

// The labels form one unbroken block counted from 1, so checking its two ends is enough. With nine
// levels, a block starting at 3 needs at least 11 labels.
bool CFibonacciRetracementsTrend::HasLabels() const
{
    return m_nLabelId >= 1 && m_nLabelId + kLevels - 1 <= m_pView->TrendChart().ChartLabels().Count();
}

void CFibonacciRetracementsTrend::Draw()
{
    const sLine line = Line();
    const int a = line.a;
    WriteLine(m_nSeries, a, line.pa, line.k, line.b);
    CChartControl& chart = m_pView->TrendChart();
    const double xmin = std::trunc(chart.ChartArea().Axes().Item("x").Min().Value());
    // Same x as WriteSeries gives the point: xmin 100 and point 5 make 104. A start left of the
    // view puts the labels at the left edge.
    const double labelX = a > 0 ? xmin + a - 1 : xmin;
    // A line whose labels are gone (never the case while the lists keep the
    // count) still draws its levels; a missing label is never addressed.
    const bool labels = HasLabels();
    int lastShownY = 0;
    for (int level = 0; level < kLevels; ++level) {
        const double price = LevelPrice(m_dFirstPrice, m_dSecondPrice, level);
        WriteLine(GetSeries(level + 2), a, price, 0, Shown(), LevelPattern(level));
        if (!labels) {
            continue;
        }
        CChartLabel& label = chart.ChartLabels().Item(m_nLabelId + level);
        int xp = 0;
        int yp = 0;
        chart.ChartGroups().Item(2).DataCoordToCoord(labelX, price, xp, yp);
        label.AttachCoord().SetX(xp);
        label.AttachCoord().SetY(yp);
        label.SetAnchor(chart::kAnchorNorthEast);
        label.Interior().SetBackgroundColor(m_pView->TrendLabelBackground());
        label.Interior().SetForegroundColor(m_pView->TrendLabelColor());
        label.Text().SetText(kTexts[static_cast<size_t>(level)]);
        // Spacing counts from the last label shown, not from the last level. With a gap of 12 and
        // heights 100, 108 and 115, the second is hidden and the third, 15 below the first, is
        // shown.
        const bool show = level == 0 || yp - lastShownY >= kLabelGap;
        label.SetIsShowing(show);
        if (show) {
            lastShownY = yp;
        }
    }
}

void CFibonacciRetracementsTrend::Erase()
{
    CSlopingTrend::Erase();
    if (!HasLabels()) {
        return;
    }
    CChartLabelCollection& labels = m_pView->TrendChart().ChartLabels();
    // Runs downward, so that a removal cannot shift a label still to be removed.
    for (int p = m_nLabelId + kLevels - 1; p >= m_nLabelId; --p) {
        labels.Remove(p);
    }
}

// Answers the smallest distance to the base line or to a level. The base line is searched up to
// the last shown point, though it is drawn only to its right end; SegmentDistance passes over the
// holes behind it.
int CFibonacciRetracementsTrend::GetDistance(int x, int y)
{
    const int n = Shown();
    const int j = std::max(PointOf(std::min(m_nFirstRecord, m_nSecondRecord)), 1);
    if (PointOf(std::min(m_nFirstRecord, m_nSecondRecord)) >= n) {
        return kNoDistance;
    }
    int best = kNoDistance;
    int p = j;
    if (n > 1) {
        best = SegmentDistance(m_nSeries, j, n, x, y, &p);
    }
    // A base line without any point with a position leaves p past the last
    // point, which has no position: the levels then count nothing.
    if (p < 1 || p > n) {
        return best;
    }
    const CChartGroup& group = Group();
    for (int level = 0; level < kLevels; ++level) {
        const int series = GetSeries(level + 2);
        int x1 = 0;
        int y1 = -1;
        group.DataIndexToCoord(series, p, x1, y1);
        if (y1 == -1) {
            continue;
        }
        int x2 = 0;
        int y2 = -1;
        group.DataIndexToCoord(series, n, x2, y2);
        // A level is flat and reaches the last shown point, so its height there holds for the
        // whole span.
        best = std::min(best, SpanDistance(x1, x2, y2, x, y));
    }
    return best;
}

} // namespace tw::charts
