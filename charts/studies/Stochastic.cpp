#include "charts/studies/Stochastic.h"

#include "charts/studies/StudyExtremes.h"
#include "charts/studies/StudySettings.h"
#include "charts/studies/WindowSums.h"

#include <algorithm>
#include <deque>

namespace tw::charts {

namespace {

// The raw %K of records from .. to (from >= n): highest high and lowest low
// of the window of n + 1 records kept in two monotonic queues.
std::vector<double> RawK(const CStudyBars& bars, int n, int from, int to)
{
    std::vector<double> raw;
    if (from > to) {
        return raw;
    }
    raw.reserve(static_cast<size_t>(to - from + 1));
    std::deque<int> highs; // record indices, highs falling
    std::deque<int> lows;  // record indices, lows rising
    for (int r = from - n; r <= to; ++r) {
        const double high = bars.High(r);
        while (!highs.empty() && bars.High(highs.back()) <= high) {
            highs.pop_back();
        }
        highs.push_back(r);
        const double low = bars.Low(r);
        while (!lows.empty() && bars.Low(lows.back()) >= low) {
            lows.pop_back();
        }
        lows.push_back(r);
        if (r < from) {
            continue;
        }
        while (highs.front() < r - n) {
            highs.pop_front();
        }
        while (lows.front() < r - n) {
            lows.pop_front();
        }
        const double highest = bars.High(highs.front());
        const double lowest = bars.Low(lows.front());
        raw.push_back(highest == lowest ? 50.0 : 100.0 * (bars.Close(r) - lowest) / (highest - lowest));
    }
    return raw;
}

// Means of n consecutive values of v: result q is the mean of v[q] ..
// v[q + n - 1]; v.size() - n + 1 results (none when v is shorter).
std::vector<double> TrailingMeans(const std::vector<double>& v, int n)
{
    std::vector<double> means;
    if (static_cast<int>(v.size()) < n) {
        return means;
    }
    means.reserve(v.size() - static_cast<size_t>(n) + 1);
    CRunningSum sum;
    for (int j = 0; j < n; ++j) {
        sum.Add(v[static_cast<size_t>(j)]);
    }
    means.push_back(sum.Value() / n);
    for (size_t j = static_cast<size_t>(n); j < v.size(); ++j) {
        sum.Add(v[j]);
        sum.Remove(v[j - static_cast<size_t>(n)]);
        means.push_back(sum.Value() / n);
    }
    return means;
}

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
    // Raw %K from the first record any output needs: fast looks n back,
    // slow 2n (a mean of means).
    const int rawFrom = std::max(n, first - (fast ? n : 2 * n));
    const std::vector<double> raw = RawK(bars, n, rawFrom, last);
    auto rawAt = [&](int r) { return raw[static_cast<size_t>(r - rawFrom)]; };
    // smooth[j] = mean of raw %K of records smoothFrom + j - n .. smoothFrom + j - 1.
    const std::vector<double> smooth = TrailingMeans(raw, n);
    const int smoothFrom = rawFrom + n;
    auto smoothAt = [&](int i) { return smooth[static_cast<size_t>(i - smoothFrom)]; };
    auto put = [&](std::vector<double>& series, int i, double value) {
        if (value >= 0) {
            series[static_cast<size_t>(i - first)] = FiniteOr(value, hole);
        }
    };

    if (fast) {
        for (int i = std::max(first, n); i <= last; ++i) {
            if (i < 2 * n) {
                put(out.k, i, rawAt(i));
            } else {
                put(out.k, i, rawAt(i - 1));
                put(out.d, i, smoothAt(i));
            }
        }
        return;
    }
    // Slow: the means of n smoothed values, sm(i - n) .. sm(i - 1), slide too.
    std::vector<double> smoothed; // sm(i) for i = 2n .. last, where available
    const int smFrom = std::max(2 * n, smoothFrom);
    for (int i = smFrom; i <= last; ++i) {
        smoothed.push_back(smoothAt(i));
    }
    const std::vector<double> dMeans = TrailingMeans(smoothed, n); // dMeans[j]: mean of sm(smFrom + j - n .. smFrom + j - 1)
    for (int i = std::max(first, 2 * n); i <= last; ++i) {
        if (i < 4 * n) {
            put(out.k, i, smoothAt(i));
        } else {
            put(out.k, i, smoothAt(i - 1));
            put(out.d, i, dMeans[static_cast<size_t>(i - smFrom - n)]);
        }
    }
}

} // namespace tw::charts
