#include "charts/studies/Stochastic.h"

#include "charts/studies/StudyExtremes.h"
#include "charts/studies/StudySettings.h"
#include "charts/studies/WindowSums.h"

#include <algorithm>
#include <functional>

namespace tw::charts {

namespace {

// Indices and values of a sliding window's candidates for its extreme,
// in a ring as long as the window: each record goes in once and out at
// most once. Keep(a, b) says whether a stays ahead of a newer b (highs:
// a > b; lows: a < b).
template <class Keep>
class CWindowExtreme {
public:
    explicit CWindowExtreme(int window) : m_index(static_cast<size_t>(window) + 1), m_value(m_index.size()) {}

    void Push(int index, double value)
    {
        while (m_size > 0 && !Keep{}(m_value[Slot(m_size - 1)], value)) {
            --m_size;
        }
        m_index[Slot(m_size)] = index;
        m_value[Slot(m_size)] = value;
        ++m_size;
    }
    // The extreme of the records from first on (at most window back).
    double From(int first)
    {
        while (m_index[m_head] < first) {
            m_head = (m_head + 1) % m_index.size();
            --m_size;
        }
        return m_value[m_head];
    }

private:
    size_t Slot(size_t k) const { return (m_head + k) % m_index.size(); }

    std::vector<int> m_index;
    std::vector<double> m_value;
    size_t m_head = 0;
    size_t m_size = 0;
};

// The mean of the last n values put in, once n are in.
class CTrailingMean {
public:
    explicit CTrailingMean(int n) : m_values(static_cast<size_t>(n)) {}

    bool Full() const { return m_count >= m_values.size(); }
    double Mean() const { return m_sum.Value() / static_cast<double>(m_values.size()); }
    void Put(double value)
    {
        double& slot = m_values[m_count % m_values.size()];
        if (Full()) {
            m_sum.Remove(slot);
        }
        m_sum.Add(value);
        slot = value;
        ++m_count;
    }

private:
    std::vector<double> m_values;
    size_t m_count = 0;
    CRunningSum m_sum;
};

} // namespace

void ComputeStochastic(const CStudyBars& bars, int period, bool fast, int first, int count, double hole,
                       sStochasticSeries& out)
{
    const int n = CheckedPeriod(period);
    count = std::max(count, 0);
    out.k.assign(static_cast<size_t>(count), hole);
    out.d.assign(static_cast<size_t>(count), hole);
    const int last = first + count - 1;
    if (last < n || count == 0) {
        return;
    }
    auto put = [&](std::vector<double>& series, int i, double value) {
        if (value >= 0) {
            series[static_cast<size_t>(i - first)] = FiniteOr(value, hole);
        }
    };
    // One pass from the first record any output needs (fast looks n back,
    // slow 2n: a mean of means): the raw %K of record r from its window's
    // extremes, sm(r) = the mean of the raw %K of records r - n .. r - 1,
    // and the mean of sm(r - n) .. sm(r - 1).
    const int from = std::max(n, first - (fast ? n : 2 * n));
    CWindowExtreme<std::greater<double>> highs(n + 1);
    CWindowExtreme<std::less<double>> lows(n + 1);
    for (int r = from - n; r < from; ++r) {
        highs.Push(r, bars.High(r));
        lows.Push(r, bars.Low(r));
    }
    CTrailingMean raws(n);
    CTrailingMean smooths(n);
    double previousRaw = -1;
    double previousSmooth = -1;
    for (int r = from; r <= last; ++r) {
        highs.Push(r, bars.High(r));
        lows.Push(r, bars.Low(r));
        const double highest = highs.From(r - n);
        const double lowest = lows.From(r - n);
        const double raw = highest == lowest ? 50.0 : 100.0 * (bars.Close(r) - lowest) / (highest - lowest);
        const bool hasSmooth = raws.Full();
        const double smooth = hasSmooth ? raws.Mean() : -1;
        const double d = smooths.Full() ? smooths.Mean() : -1;
        if (r >= first) {
            if (fast) {
                if (r < 2 * n) {
                    put(out.k, r, raw);
                } else {
                    put(out.k, r, previousRaw);
                    put(out.d, r, smooth);
                }
            } else if (r >= 2 * n) {
                if (r < 4 * n) {
                    put(out.k, r, smooth);
                } else {
                    put(out.k, r, previousSmooth);
                    put(out.d, r, d);
                }
            }
        }
        raws.Put(raw);
        if (hasSmooth) {
            smooths.Put(smooth);
        }
        previousRaw = raw;
        previousSmooth = smooth;
    }
}

} // namespace tw::charts
