/*
 * Steps a short and a long running average of the closes from record to record and writes their
 * difference, a signal and a histogram into three parallel outputs. A call starts from the seeds
 * at record 0 or resumes from a state taken from the cache, and then both paths share the same
 * stepping loop. Each state builds on all closes before it, so records ahead of the first one
 * asked for are stepped through without being written.
 */
#include "charts/studies/Macd.h"

#include "charts/studies/StudyExtremes.h"
#include "charts/studies/StudySettings.h"

#include <algorithm>

namespace tw::charts {

void ComputeMacd(const CStudyBars& bars, int shortPeriod, int longPeriod, int signalPeriod, int first, int count,
                 double hole, sMacdSeries& out, CRunningCache<sMacdState>* cache)
{
    const sMacdPeriods periods = CheckedMacdPeriods(shortPeriod, longPeriod);
    const int s = periods.shortPeriod;
    const int l = periods.longPeriod;
    const int p = CheckedPeriod(signalPeriod);
    count = std::max(count, 0);
    const size_t size = static_cast<size_t>(count);
    out.macd.assign(size, hole);
    out.signal.assign(size, hole);
    out.histogram.assign(size, hole);
    const int last = first + count - 1;
    if (last < l - 1 || count == 0) {
        return;
    }
    const double ks = 2.0 / (s + 1);
    const double kl = 2.0 / (l + 1);
    const double kp = 2.0 / (p + 1);
    // With periods 8, 17 and 9 the first MACD falls on record 16 and the seed on 17 + 9 - 1 = 25,
    // so records 17 to 25 supply exactly 9 values.
    const int seed = l + p - 1; // the signal's seed record
    const CRunningCache<sMacdState>::Periods key = {s, l, p};

    auto write = [&](int i, double macd, bool hasSignal, double signal) {
        // Warm-up records would give a negative index into the outputs.
        if (i < first) {
            return;
        }
        const size_t at = static_cast<size_t>(i - first);
        out.macd[at] = FiniteOr(macd, hole);
        if (hasSignal && out.macd[at] != hole) {
            out.signal[at] = FiniteOr(signal, hole);
            if (out.signal[at] != hole) {
                out.histogram[at] = FiniteOr(macd - signal, hole);
            }
        }
    };

    sMacdState state;
    int i = 0; // the next record to take in
    std::optional<CRunningCache<sMacdState>::sEntry> held;
    // Asking for a state at first - 1 or earlier leaves record first itself to be stepped and
    // written; a later state would leave a gap at the start.
    if (cache && first > seed) {
        held = cache->Take(bars, key, first - 1);
    }
    if (held && held->record >= seed) {
        state = held->state;
        i = held->record + 1;
    } else {
        // Seeds: the short mean over 0 .. S - 1, stepped on through L - 1,
        // and the long mean over 0 .. L - 1.
        double shortSum = 0;
        double longSum = 0;
        for (int r = 0; r < l; ++r) {
            const double close = bars.Close(r);
            longSum += close;
            if (r < s) {
                shortSum += close;
                if (r == s - 1) {
                    state.shortEma = shortSum / s;
                }
            } else {
                state.shortEma += (close - state.shortEma) * ks;
            }
        }
        state.longEma = longSum / l;
        write(l - 1, state.shortEma - state.longEma, false, 0);
        // Partial signals up to the seed.
        double sum = 0;
        // On leaving the loop i is one past the last record taken in, which the seed test and the
        // stepping loop below both rely on.
        for (i = l; i <= std::min(seed, last); ++i) {
            const double close = bars.Close(i);
            state.shortEma += (close - state.shortEma) * ks;
            state.longEma += (close - state.longEma) * kl;
            const double macd = state.shortEma - state.longEma;
            sum += macd;
            state.signal = sum / p;
            write(i, macd, true, state.signal);
        }
        if (i <= seed) {
            return; // the seed lies past the records asked for: nothing to keep
        }
    }
    for (; i <= last; ++i) {
        const double close = bars.Close(i);
        state.shortEma += (close - state.shortEma) * ks;
        state.longEma += (close - state.longEma) * kl;
        const double macd = state.shortEma - state.longEma;
        state.signal += (macd - state.signal) * kp;
        write(i, macd, true, state.signal);
    }
    if (cache) {
        // The state has taken in every record through last, so a later call can go on at last + 1.
        cache->Keep(bars, key, last, state);
    }
}

} // namespace tw::charts
