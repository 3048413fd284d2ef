/*
 * Compares each close with the one n records earlier, as a difference or as a percentage, reading
 * the bars directly with no state between records.
 */
#include "charts/studies/MomentumStudies.h"

#include "charts/studies/StudyExtremes.h"
#include "charts/studies/StudySettings.h"

#include <algorithm>

namespace tw::charts {

void ComputeMomentum(const CStudyBars& bars, int period, int first, int count, double hole, std::vector<double>& out)
{
    const int n = CheckedPeriod(period);
    count = std::max(count, 0);
    out.assign(static_cast<size_t>(count), hole);
    // Starting at n keeps i - n from going below record 0: with first 0 and n 10, slots 0 to 9
    // stay holes and slot 10 gets close(10) - close(0).
    for (int i = std::max(first, n); i < first + count; ++i) {
        out[static_cast<size_t>(i - first)] = FiniteOr(bars.Close(i) - bars.Close(i - n), hole);
    }
}

void ComputeRateOfChange(const CStudyBars& bars, int period, int first, int count, double hole,
                         std::vector<double>& out)
{
    const int n = CheckedPeriod(period);
    count = std::max(count, 0);
    out.assign(static_cast<size_t>(count), hole);
    for (int i = std::max(first, n + 1); i < first + count; ++i) {
        const double base = bars.Close(i - n);
        if (base != 0) {
            out[static_cast<size_t>(i - first)] = FiniteOr((bars.Close(i) - base) / base * 100, hole);
        }
    }
}

} // namespace tw::charts
