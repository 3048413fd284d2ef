/*
 * Computes +DI, -DI and ADX for a window of records by running the smoothed sums forward from
 * record 1 or from a cached state. Each record passes through MovesOf, then the smoothing step,
 * then write, which drops what lies before the window. The final state goes back to the cache, so
 * that a later window can go on from there.
 */
#include "charts/studies/DirectionalIndex.h"

#include "charts/studies/StudyExtremes.h"
#include "charts/studies/StudySettings.h"

#include <algorithm>
#include <cmath>

namespace tw::charts {

namespace {

struct sMoves {
    double trueRange;
    double plus;
    double minus;
};

// Needs j >= 1, as it reads the record before. After high 10, low 8, close 9, a record with high
// 12 and low 7 has true range 5, up move 2 and down move 1, so plus is 2 and minus 0. Equal moves
// count for neither side.
sMoves MovesOf(const CStudyBars& bars, int j)
{
    const double high = bars.High(j);
    const double low = bars.Low(j);
    const double close = bars.Close(j - 1);
    const double up = high - bars.High(j - 1);
    const double down = bars.Low(j - 1) - low;
    return {std::max({std::fabs(high - low), std::fabs(close - high), std::fabs(close - low)}),
            up > down && up > 0 ? up : 0.0, down > up && down > 0 ? down : 0.0};
}

double Indicator(double move, double trueRange) { return trueRange == 0 ? 0.0 : 100 * move / trueRange; }

double DirectionalIndexOf(double plusDi, double minusDi)
{
    const double sum = plusDi + minusDi;
    return sum == 0 ? 0.0 : std::fabs(100 * (plusDi - minusDi) / sum);
}

} // namespace

void ComputeAdx(const CStudyBars& bars, int period, int first, int count, double hole, sAdxSeries& out,
                CRunningCache<sAdxState>* cache)
{
    const int n = CheckedPeriod(period);
    count = std::max(count, 0);
    const size_t size = static_cast<size_t>(count);
    out.adx.assign(size, hole);
    out.plusDi.assign(size, hole);
    out.minusDi.assign(size, hole);
    const int last = first + count - 1;
    // The seed takes n full records, so a window ending before record n stays all holes.
    if (last < n || count == 0) {
        return;
    }
    const CRunningCache<sAdxState>::Periods key = {n, 0, 0};
    auto write = [&](int j, const sAdxState& s, bool withAdx) {
        // Records before the window still have to be smoothed, but have no slot in the output.
        if (j < first) {
            return;
        }
        const size_t at = static_cast<size_t>(j - first);
        out.plusDi[at] = FiniteOr(Indicator(s.plusMove, s.trueRange), hole);
        out.minusDi[at] = FiniteOr(Indicator(s.minusMove, s.trueRange), hole);
        if (withAdx) {
            out.adx[at] = FiniteOr(s.adx, hole);
        }
    };
    // One smoothing step at record j; returns the DX of j.
    auto step = [&](sAdxState& s, int j) {
        const sMoves m = MovesOf(bars, j);
        s.trueRange += (m.trueRange - s.trueRange) / n;
        s.plusMove += (m.plus - s.plusMove) / n;
        s.minusMove += (m.minus - s.minusMove) / n;
        return DirectionalIndexOf(Indicator(s.plusMove, s.trueRange), Indicator(s.minusMove, s.trueRange));
    };

    sAdxState state;
    int j = 0; // the last record in state
    std::optional<CRunningCache<sAdxState>::sEntry> held;
    // Past 2n the window needs no record of the seeding phase, where +DI and -DI stand without an
    // ADX. For n = 14 the cache is asked from first = 29 on.
    if (cache && first > 2 * n) {
        held = cache->Take(bars, key, first - 1);
    }
    // A state from before record 2n would carry no ADX to smooth further.
    if (held && held->record >= 2 * n) {
        state = held->state;
        j = held->record;
    } else {
        double trueRanges = 0;
        double plus = 0;
        double minus = 0;
        // Record 0 has no predecessor, so the seed starts at record 1.
        for (int r = 1; r <= n; ++r) {
            const sMoves m = MovesOf(bars, r);
            trueRanges += m.trueRange;
            plus += m.plus;
            minus += m.minus;
        }
        state.trueRange = trueRanges / n;
        state.plusMove = plus / n;
        state.minusMove = minus / n;
        j = n;
        write(j, state, false);
        double dxSum = 0;
        // For n = 14 this sums the 14 DX values of records 15 to 28, or stops sooner at the
        // window's end.
        while (j < std::min(2 * n, last)) {
            ++j;
            dxSum += step(state, j);
            write(j, state, false);
        }
        if (j < 2 * n) {
            return; // no ADX yet: nothing to keep
        }
        state.adx = dxSum / n;
        // Record 2n is written a second time, now with its ADX.
        write(j, state, true);
    }
    while (j < last) {
        ++j;
        const double dx = step(state, j);
        state.adx += (dx - state.adx) / n;
        write(j, state, true);
    }
    if (cache) {
        cache->Keep(bars, key, j, state);
    }
}

} // namespace tw::charts
