#include "charts/studies/MovingAverages.h"

#include "charts/studies/StudyExtremes.h"
#include "charts/studies/StudySettings.h"
#include "charts/studies/WindowSums.h"

#include <algorithm>
#include <cmath>

namespace tw::charts {

namespace {

struct sCloses {
    const CStudyBars* bars;
    double operator()(int r) const { return bars->Close(r); }
};

// Calls f(index into the outputs, moments) for every record of first ..
// first + count - 1 that has a full window of n records ending at it
// shifted back by lag (lag 1: the window ends at the record before).
template <class F>
void ForEachWindow(const CStudyBars& bars, int n, int lag, int first, int count, F&& f)
{
    const int start = std::max(first, n - 1 + lag);
    const int last = first + count - 1;
    if (start > last) {
        return;
    }
    CSlidingMoments<sCloses> window(n, sCloses{&bars});
    window.Start(start - lag);
    for (int i = start; i <= last; ++i) {
        if (i > start) {
            window.Next();
        }
        f(i - first, window);
    }
}

} // namespace

void ComputeSimpleAverage(const CStudyBars& bars, int period, int first, int count, double hole,
                          std::vector<double>& out)
{
    ComputeMovingAverage(bars, period, false, first, count, hole, out);
}

void ComputeMovingAverage(const CStudyBars& bars, int period, bool exponential, int first, int count, double hole,
                          std::vector<double>& out)
{
    const int n = CheckedPeriod(period);
    count = std::max(count, 0);
    out.assign(static_cast<size_t>(count), hole);
    if (!exponential) {
        ForEachWindow(bars, n, 0, first, count, [&](int p, const auto& window) {
            out[static_cast<size_t>(p)] = FiniteOr(window.Mean(), hole);
        });
        return;
    }
    // Records n + 1 on: the window of the previous record (ending at i - 1)
    // exists from record n on, the weighting starts one record later.
    const double a = 2.0 / (n + 1);
    ForEachWindow(bars, n, 1, first, count, [&](int p, const auto& window) {
        const int i = first + p;
        if (i <= n) {
            return;
        }
        out[static_cast<size_t>(p)] = FiniteOr(a * bars.Close(i) + (1 - a) * window.Mean(), hole);
    });
}

void ComputeBollingerBands(const CStudyBars& bars, int period, double deviations, int first, int count, double hole,
                           sBollingerBands& out)
{
    const int n = CheckedPeriod(period);
    count = std::max(count, 0);
    out.upper.assign(static_cast<size_t>(count), hole);
    out.middle.assign(static_cast<size_t>(count), hole);
    out.lower.assign(static_cast<size_t>(count), hole);
    ForEachWindow(bars, n, 0, first, count, [&](int p, const auto& window) {
        const double middle = window.Mean();
        const double spread = deviations * std::sqrt(std::max(window.Variance(), 0.0));
        const double upper = middle + spread;
        const double lower = middle - spread;
        if (std::isfinite(middle) && std::isfinite(upper) && std::isfinite(lower)) {
            out.upper[static_cast<size_t>(p)] = upper;
            out.middle[static_cast<size_t>(p)] = middle;
            out.lower[static_cast<size_t>(p)] = lower;
        }
    });
}

} // namespace tw::charts
