// CChartData: the points of one chart group in array layout. Series are
// numbered from 1, points from 1; every series has the same number of
// points and shares series 1's X values, so point p of every series sits at
// X(1, p). A Y value equal to HoleValue (or not finite) has no position and
// is not drawn. The control draws points FirstPoint .. LastPoint; LastPoint
// follows NumPoints until it is set, and DrawNewPoints moves it on.
//
// Every index is checked: a bad series or point, a vector longer than the
// points, a shift outside the points, is refused (false, or HoleValue for a
// read) with an error on the owning control and a log line; nothing changes.
// Sizes are bounded (kMaxSeries, kMaxPoints) so no caller grows memory
// without end.
#pragma once

#include "platform/ui/chart/ChartParts.h"

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace tw {

class CChartData : public CChartNode {
public:
    // Finite, so it can be stored and compared like any value, and far
    // beyond any price or study value.
    static constexpr double kHoleValue = 3.4028234663852886e38;
    static constexpr int kMaxSeries = 1000;
    static constexpr int kMaxPoints = 1000000;
    // All series together: keeps a group's memory bounded even with many series.
    static constexpr int64_t kMaxValues = 20000000;

    int Layout() const { return chart::kDataArray; }
    // Only the array layout exists; anything else is refused.
    bool SetLayout(int layout);

    int NumSeries() const { return static_cast<int>(m_y.size()); }
    // New series start with holes; dropped series lose their values.
    bool SetNumSeries(int count);
    int FirstSeries() const { return m_firstSeries; }
    bool SetFirstSeries(int series);
    int LastSeries() const { return m_lastSeries; }
    bool SetLastSeries(int series);

    // Read only: the control's mark for a missing value.
    double HoleValue() const { return kHoleValue; }

    // Shared by all series in array layout; series only has to exist.
    int NumPoints(int series) const;
    // New points get X = their number and holes for Y.
    bool SetNumPoints(int series, int count);
    int FirstPoint(int series) const;
    bool SetFirstPoint(int series, int point);
    int LastPoint(int series) const;
    bool SetLastPoint(int series, int point);

    double X(int series, int point) const;
    bool SetX(int series, int point, double value);
    double Y(int series, int point) const;
    bool SetY(int series, int point, double value);

    // Values from point 1 on; the vector may be shorter than the points.
    bool CopyXVectorIn(int series, std::span<const double> values);
    bool CopyXVectorIn(int series, std::span<const int32_t> values);
    bool CopyYVectorIn(int series, std::span<const double> values);
    std::vector<double> CopyXVectorOut(int series) const;

    // Moves count points of every series (and the X values) from source
    // to destination, as one block (overlap allowed).
    bool ShiftPoints(int series, int count, int destination, int source);
    // Draws count more points after LastPoint (at most up to NumPoints).
    bool DrawNewPoints(int series, int count);

    // Whether point p of series s has a position: a finite X and a finite
    // Y that is not the hole value.
    bool HasValue(int series, int point) const;
    // Whether a point at x, y has one (a drawing reads the arrays itself).
    static bool IsPosition(double x, double y)
    {
        return std::isfinite(x) && std::isfinite(y) && y != kHoleValue && x != kHoleValue;
    }
    // For drawing: all points of series (0-based vectors).
    const std::vector<double>& XValues() const { return m_x; }
    const std::vector<double>& YValues(int series) const { return m_y[static_cast<size_t>(series - 1)]; }
    // The series and points that are drawn, clamped to what exists.
    int DrawnFirstSeries() const;
    int DrawnLastSeries() const;
    int DrawnFirstPoint() const;
    int DrawnLastPoint() const;

private:
    friend class CChartArchive;
    bool CheckSeries(int series, const char* operation) const;
    bool CheckPoint(int series, int point, const char* operation) const;

    int m_firstSeries = 1;
    int m_lastSeries = 1;
    int m_firstPoint = 1;
    int m_lastPoint = 0;
    bool m_lastPointSet = false; // else LastPoint follows NumPoints
    std::vector<double> m_x;
    std::vector<std::vector<double>> m_y = std::vector<std::vector<double>>(1);
};

} // namespace tw
