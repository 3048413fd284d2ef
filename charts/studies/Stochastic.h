// The stochastic oscillator, fast or slow, with its lags.
//
// raw %K of record i (from record n on): 100 x (close(i) - lowest low) /
// (highest high - lowest low) over the n + 1 records i - n .. i; 50 when the
// window is flat. The extremes slide with the window (each record enters
// and leaves them once), so a record costs a small constant.
//
// Fast: before record 2n, %K is the raw %K of the record itself and there
// is no %D; from 2n on, %K is the raw %K of record i - 1 and %D the mean of
// the raw %K of records i - n .. i - 1.
// Slow: with sm(i) = the mean of the raw %K of records i - n .. i - 1, %K is
// sm(i) from record 2n to 4n - 1 (no %D); from 4n on %K is sm(i - 1) and %D
// the mean of sm(i - n) .. sm(i - 1).
#pragma once

#include "charts/studies/StudyBars.h"

#include <vector>

namespace tw::charts {

struct sStochasticSeries {
    std::vector<double> k;
    std::vector<double> d;
};

// One value per record first .. first + count - 1 in each series, the hole
// where none. A period below 1 counts as 1.
void ComputeStochastic(const CStudyBars& bars, int period, bool fast, int first, int count, double hole,
                       sStochasticSeries& out);

} // namespace tw::charts
