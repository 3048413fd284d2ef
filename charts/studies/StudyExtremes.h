// The largest and smallest value a pane draws, taken from the values
// themselves (no starting bounds that large prices or volumes could lie
// beyond). Holes and values that are not finite do not count. Without any
// value Max() lies below Min(), which the value axis reads as "nothing to
// scale".
#pragma once

#include <cmath>
#include <limits>
#include <vector>

namespace tw::charts {

// A value that is not finite becomes the hole: no NaN or infinity reaches
// a series.
inline double FiniteOr(double value, double hole) { return std::isfinite(value) ? value : hole; }

class CStudyExtremes {
public:
    CStudyExtremes() = default;
    // Starts from a range already drawn (DataMax, DataMin of an axis).
    CStudyExtremes(double max, double min) : m_max(max), m_min(min), m_any(max >= min) {}

    void Take(double value, double hole)
    {
        if (value == hole || !std::isfinite(value)) {
            return;
        }
        Add(value);
    }

    // Every value of a series.
    void TakeAll(const std::vector<double>& values, double hole)
    {
        for (double v : values) {
            Take(v, hole);
        }
    }

    // The range of other, when it has one.
    void Take(const CStudyExtremes& other)
    {
        if (other.m_any) {
            Add(other.m_max);
            Add(other.m_min);
        }
    }

    bool Any() const { return m_any; }
    double Max() const { return m_any ? m_max : std::numeric_limits<double>::lowest(); }
    double Min() const { return m_any ? m_min : std::numeric_limits<double>::max(); }

private:
    void Add(double value)
    {
        if (!m_any) {
            m_max = m_min = value;
            m_any = true;
            return;
        }
        m_max = value > m_max ? value : m_max;
        m_min = value < m_min ? value : m_min;
    }

    double m_max = 0;
    double m_min = 0;
    bool m_any = false;
};

} // namespace tw::charts
