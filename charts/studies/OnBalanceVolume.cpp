/*
 * Adds up signed volumes over a window of n records, first in full for the starting record and
 * then by one addition and one removal per step.
 */
#include "charts/studies/OnBalanceVolume.h"

#include "charts/studies/StudySettings.h"

#include <algorithm>

namespace tw::charts {

namespace {

// The signed volume of record k against record k - 1.
__int128 SignedVolume(const CStudyBars& bars, int k)
{
    const double close = bars.Close(k);
    const double previous = bars.Close(k - 1);
    if (close > previous) {
        return bars.Volume(k);
    }
    if (close < previous) {
        // Widening before the minus sign keeps the negation itself from overflowing.
        return -static_cast<__int128>(bars.Volume(k));
    }
    return 0;
}

} // namespace

void ComputeOnBalanceVolume(const CStudyBars& bars, int period, int first, int count, double hole,
                            std::vector<double>& out)
{
    const int n = CheckedPeriod(period);
    count = std::max(count, 0);
    out.assign(static_cast<size_t>(count), hole);
    // From record n on, the window's oldest record is at least 1, so its predecessor exists.
    const int start = std::max(first, n);
    const int last = first + count - 1;
    if (start > last) {
        return;
    }
    // 128 bits: n volumes of up to 63 bits each cannot overflow the sum.
    __int128 sum = 0;
    for (int k = start - n + 1; k <= start; ++k) {
        sum += SignedVolume(bars, k);
    }
    for (int i = start; i <= last; ++i) {
        if (i > start) {
            // With n = 3, moving from record 3 to 4 adds record 4 and drops record 1.
            sum += SignedVolume(bars, i) - SignedVolume(bars, i - n);
        }
        out[static_cast<size_t>(i - first)] = static_cast<double>(sum);
    }
}

} // namespace tw::charts
