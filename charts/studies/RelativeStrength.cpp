/*
 * Turns smoothed average gains and losses of the close into an index from 0 to 100. The averages
 * come from a cached state or from plain means of the first n changes, and are then smoothed
 * change by change up to the one before the record being written.
 */
#include "charts/studies/RelativeStrength.h"

#include "charts/studies/StudyExtremes.h"
#include "charts/studies/StudySettings.h"

#include <algorithm>

namespace tw::charts {

namespace {

// Without losses the ratio can't be formed, so that case is settled first: 100 with gains, 50 for
// flat closes. An average gain of 3 against a loss of 1 gives 100 - 100 / 4 = 75.
double RsiOf(const sRsiState& s)
{
    if (s.averageLoss == 0) {
        return s.averageGain == 0 ? 50.0 : 100.0;
    }
    return 100.0 - 100.0 / (s.averageGain / s.averageLoss + 1.0);
}

} // namespace

void ComputeRsi(const CStudyBars& bars, int period, int first, int count, double hole, std::vector<double>& out,
                CRunningCache<sRsiState>* cache)
{
    const int n = CheckedPeriod(period);
    count = std::max(count, 0);
    out.assign(static_cast<size_t>(count), hole);
    const int last = first + count - 1;
    // Record i shows the state after change b = i - 1; states exist from b = n.
    const int firstRecord = std::max(first, n + 1);
    if (firstRecord > last) {
        return;
    }
    const CRunningCache<sRsiState>::Periods key = {n, 0, 0};
    const double step = 1.0 / n;
    sRsiState state;
    int b = 0; // the last change in state
    std::optional<CRunningCache<sRsiState>::sEntry> held;
    if (cache) {
        held = cache->Take(bars, key, firstRecord - 1);
    }
    // A state before change n has no complete seed and can't be smoothed on.
    if (held && held->record >= n) {
        state = held->state;
        b = held->record;
    } else {
        double gains = 0;
        double losses = 0;
        double previous = bars.Close(0);
        for (int k = 1; k <= n; ++k) {
            const double close = bars.Close(k);
            const double change = close - previous;
            previous = close;
            gains += change > 0 ? change : 0.0;
            losses += change < 0 ? -change : 0.0;
        }
        state.averageGain = gains / n;
        state.averageLoss = losses / n;
        b = n;
    }
    // This must be the close at b, whichever path set it, since the next change is measured from
    // it.
    double previous = bars.Close(b);
    for (int i = std::max(firstRecord, b + 1); i <= last; ++i) {
        // Smooth up to change i - 1.
        while (b < i - 1) {
            ++b;
            const double close = bars.Close(b);
            const double change = close - previous;
            previous = close;
            const double gain = change > 0 ? change : 0.0;
            const double loss = change < 0 ? -change : 0.0;
            state.averageGain += (gain - state.averageGain) * step;
            state.averageLoss += (loss - state.averageLoss) * step;
        }
        const double rsi = RsiOf(state);
        // The range test also turns a NaN into a hole, as comparisons with NaN are false.
        out[static_cast<size_t>(i - first)] = rsi >= 0 && rsi <= 100 ? FiniteOr(rsi, hole) : hole;
    }
    if (cache) {
        // The state is stored under b, the last change taken in, which is last - 1 and not last.
        cache->Keep(bars, key, b, state);
    }
}

} // namespace tw::charts
