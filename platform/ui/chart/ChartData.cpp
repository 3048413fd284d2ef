/*
 * Stores one X vector shared by the whole group and one Y vector per series, and keeps them at
 * equal length so a single point index fits them all. A writing call first checks its series,
 * point or size, and on refusal reports through Fail and returns before touching a vector.
 * Accepted edits then announce themselves to the owning node through Put or Changed. The first and
 * last series and point are stored apart from the data and may name things that don't exist yet.
 * The Drawn functions turn them into indexes for a drawing loop.
 */
#include "platform/ui/chart/ChartData.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace tw {

bool CChartData::SetLayout(int layout)
{
    if (layout != chart::kDataArray) {
        Fail(fmt::format("Data.Layout {} refused: only the array layout ({}) exists", layout, chart::kDataArray));
        return false;
    }
    return true;
}

bool CChartData::SetNumSeries(int count)
{
    // The product is taken in 64 bits and bounds the whole group: with 1000 series the limit of
    // 20000000 values leaves room for 20000 points each.
    if (count < 0 || count > kMaxSeries || int64_t(count) * int64_t(m_x.size()) > kMaxValues) {
        Fail(fmt::format("Data.NumSeries {} refused (0 to {})", count, kMaxSeries));
        return false;
    }
    if (count != NumSeries()) {
        // A new series is sized to the X vector, so the equal-length rule holds at once; existing
        // series keep their values.
        m_y.resize(static_cast<size_t>(count), std::vector<double>(m_x.size(), kHoleValue));
        Changed();
    }
    return true;
}

bool CChartData::SetFirstSeries(int series)
{
    // The bound is kMaxSeries, not NumSeries, so the drawn range can be set before the series are
    // created. 0 is accepted too, and DrawnFirstSeries raises it to 1.
    if (series < 0 || series > kMaxSeries) {
        Fail(fmt::format("Data.FirstSeries {} refused", series));
        return false;
    }
    Put(m_firstSeries, series);
    return true;
}

bool CChartData::SetLastSeries(int series)
{
    if (series < 0 || series > kMaxSeries) {
        Fail(fmt::format("Data.LastSeries {} refused", series));
        return false;
    }
    Put(m_lastSeries, series);
    return true;
}

bool CChartData::CheckSeries(int series, const char* operation) const
{
    if (series < 1 || series > NumSeries()) {
        Fail(fmt::format("Data.{}: series {} does not exist (1 to {})", operation, series, NumSeries()));
        return false;
    }
    return true;
}

bool CChartData::CheckPoint(int series, int point, const char* operation) const
{
    // The series goes first, so a call with both indexes bad reports just the series.
    if (!CheckSeries(series, operation)) {
        return false;
    }
    if (point < 1 || point > static_cast<int>(m_x.size())) {
        Fail(fmt::format("Data.{}: point {} does not exist (1 to {})", operation, point, m_x.size()));
        return false;
    }
    return true;
}

int CChartData::NumPoints(int series) const
{
    return CheckSeries(series, "NumPoints") ? static_cast<int>(m_x.size()) : 0;
}

bool CChartData::SetNumPoints(int series, int count)
{
    // With zero series this check fails for any number, so at least one series has to exist before
    // the point count can change.
    if (!CheckSeries(series, "NumPoints")) {
        return false;
    }
    if (count < 0 || count > kMaxPoints || int64_t(count) * NumSeries() > kMaxValues) {
        Fail(fmt::format("Data.NumPoints {} refused (0 to {})", count, kMaxPoints));
        return false;
    }
    const size_t old = m_x.size();
    if (static_cast<size_t>(count) == old) {
        return true;
    }
    m_x.resize(static_cast<size_t>(count));
    // Growing from 3 to 5 points gives the new ones X = 4 and 5; X values already present stay as
    // they are.
    for (size_t p = old; p < m_x.size(); ++p) {
        m_x[p] = static_cast<double>(p + 1);
    }
    for (auto& y : m_y) {
        y.resize(static_cast<size_t>(count), kHoleValue);
    }
    // An explicit last point is only pulled down: at 8 it becomes 6 when the points shrink to 6.
    // Growth leaves it alone, so added points stay undrawn until SetLastPoint or DrawNewPoints
    // moves it.
    if (m_lastPointSet) {
        m_lastPoint = std::min(m_lastPoint, count);
    }
    Changed();
    return true;
}

int CChartData::FirstPoint(int series) const
{
    return CheckSeries(series, "FirstPoint") ? m_firstPoint : 0;
}

bool CChartData::SetFirstPoint(int series, int point)
{
    if (!CheckSeries(series, "FirstPoint")) {
        return false;
    }
    // Unlike LastPoint, the first point may lie beyond the present points; the drawn range is then
    // empty until enough points exist.
    if (point < 0 || point > kMaxPoints) {
        Fail(fmt::format("Data.FirstPoint {} refused", point));
        return false;
    }
    Put(m_firstPoint, point);
    return true;
}

int CChartData::LastPoint(int series) const
{
    if (!CheckSeries(series, "LastPoint")) {
        return 0;
    }
    return m_lastPointSet ? m_lastPoint : static_cast<int>(m_x.size());
}

bool CChartData::SetLastPoint(int series, int point)
{
    if (!CheckSeries(series, "LastPoint")) {
        return false;
    }
    if (point < 0 || point > static_cast<int>(m_x.size())) {
        Fail(fmt::format("Data.LastPoint {} refused (0 to {})", point, m_x.size()));
        return false;
    }
    // The flag is tested as well as the value, because setting 0 while m_lastPoint is still its
    // initial 0 must change the state from "follow NumPoints" to "draw none".
    if (!m_lastPointSet || m_lastPoint != point) {
        m_lastPointSet = true;
        m_lastPoint = point;
        Changed();
    }
    return true;
}

double CChartData::X(int series, int point) const
{
    return CheckPoint(series, point, "X") ? m_x[static_cast<size_t>(point - 1)] : kHoleValue;
}

bool CChartData::SetX(int series, int point, double value)
{
    if (!CheckPoint(series, point, "X")) {
        return false;
    }
    Put(m_x[static_cast<size_t>(point - 1)], value);
    return true;
}

double CChartData::Y(int series, int point) const
{
    return CheckPoint(series, point, "Y") ? m_y[static_cast<size_t>(series - 1)][static_cast<size_t>(point - 1)]
                                          : kHoleValue;
}

bool CChartData::SetY(int series, int point, double value)
{
    if (!CheckPoint(series, point, "Y")) {
        return false;
    }
    Put(m_y[static_cast<size_t>(series - 1)][static_cast<size_t>(point - 1)], value);
    return true;
}

bool CChartData::CopyXVectorIn(int series, std::span<const double> values)
{
    if (!CheckSeries(series, "CopyXVectorIn")) {
        return false;
    }
    // std::copy does no bounds check, so a longer vector would write past the end. A shorter one
    // leaves the remaining points with their old values.
    if (values.size() > m_x.size()) {
        Fail(fmt::format("Data.CopyXVectorIn: {} values for {} points refused", values.size(), m_x.size()));
        return false;
    }
    std::copy(values.begin(), values.end(), m_x.begin());
    Changed();
    return true;
}

bool CChartData::CopyXVectorIn(int series, std::span<const int32_t> values)
{
    // A double holds any int32_t exactly, so widening loses nothing, and the other overload does
    // the checks.
    const std::vector<double> asDoubles(values.begin(), values.end());
    return CopyXVectorIn(series, std::span<const double>(asDoubles));
}

bool CChartData::CopyYVectorIn(int series, std::span<const double> values)
{
    if (!CheckSeries(series, "CopyYVectorIn")) {
        return false;
    }
    if (values.size() > m_x.size()) {
        Fail(fmt::format("Data.CopyYVectorIn: {} values for {} points refused", values.size(), m_x.size()));
        return false;
    }
    std::copy(values.begin(), values.end(), m_y[static_cast<size_t>(series - 1)].begin());
    Changed();
    return true;
}

std::vector<double> CChartData::CopyXVectorOut(int series) const
{
    return CheckSeries(series, "CopyXVectorOut") ? m_x : std::vector<double>{};
}

bool CChartData::ShiftPoints(int series, int count, int destination, int source)
{
    if (!CheckSeries(series, "ShiftPoints")) {
        return false;
    }
    const int64_t n = static_cast<int64_t>(m_x.size());
    // The sums are 64-bit so a large count can't overflow. Both blocks must end within the points:
    // with 5 points, 3 points from source 2 end at 2 + 3 - 1 = 4 and fit.
    if (count < 0 || destination < 1 || source < 1 || destination + int64_t(count) - 1 > n ||
        source + int64_t(count) - 1 > n) {
        Fail(fmt::format("Data.ShiftPoints: {} points from {} to {} refused ({} points)", count, source, destination,
                         n));
        return false;
    }
    if (count == 0 || destination == source) {
        return true;
    }
    const auto move = [&](std::vector<double>& v) {
        const auto first = v.begin() + (source - 1);
        const auto last = first + count;
        const auto to = v.begin() + (destination - 1);
        // The copy direction keeps overlapping blocks intact: moving down copies front to back,
        // moving up copies back to front, so no source value is overwritten before it is read.
        // Shifting 3 points from 2 to 1 puts old points 2 to 4 in 1 to 3; point 4 keeps its value
        // until the caller writes a new one.
        if (destination < source) {
            std::copy(first, last, to);
        } else {
            std::copy_backward(first, last, to + count);
        }
    };
    move(m_x);
    for (auto& y : m_y) {
        move(y);
    }
    Changed();
    return true;
}

bool CChartData::DrawNewPoints(int series, int count)
{
    if (!CheckSeries(series, "DrawNewPoints")) {
        return false;
    }
    if (count < 0) {
        Fail(fmt::format("Data.DrawNewPoints: count {} refused", count));
        return false;
    }
    const int total = static_cast<int>(m_x.size());
    // Read before the flag is set, since an unset last point counts as all points. With 10 points
    // and last point 7, a count of 5 stops at 10 and returns true; a further call returns false.
    const int from = LastPoint(series);
    const int to = static_cast<int>(std::min<int64_t>(int64_t(from) + count, total));
    m_lastPointSet = true;
    if (to != m_lastPoint) {
        m_lastPoint = to;
        Changed();
    }
    return to > from;
}

bool CChartData::HasValue(int series, int point) const
{
    // Tested here rather than through CheckPoint, so asking about a missing point is a plain false
    // and records no error.
    if (series < 1 || series > NumSeries() || point < 1 || point > static_cast<int>(m_x.size())) {
        return false;
    }
    const double x = m_x[static_cast<size_t>(point - 1)];
    const double y = m_y[static_cast<size_t>(series - 1)][static_cast<size_t>(point - 1)];
    return IsPosition(x, y);
}

int CChartData::DrawnFirstSeries() const { return std::max(1, m_firstSeries); }

// May be lower than DrawnFirstSeries, for example 0 against 1 when there are no series, so a loop
// from first to last draws nothing.
int CChartData::DrawnLastSeries() const { return std::min(m_lastSeries, NumSeries()); }

int CChartData::DrawnFirstPoint() const { return std::max(1, m_firstPoint); }

int CChartData::DrawnLastPoint() const
{
    const int total = static_cast<int>(m_x.size());
    return m_lastPointSet ? std::min(m_lastPoint, total) : total;
}

} // namespace tw
