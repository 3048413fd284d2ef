// MACD of the closes: a short less a long exponential average, a signal
// line averaging the MACD over p records, and their difference.
//
// Both averages are seeded by simple means of the first S and L closes (the
// short one then steps on through records S .. L - 1), one step being
// average += (close - average) x 2 / (period + 1). The MACD starts at
// record L - 1. The signal is the sum of the MACD values of records L .. i
// divided by p while i < L + p - 1 (rising toward its seed), the mean of
// the p values at L + p - 1, and an exponential average after. Histogram =
// MACD - signal where the signal exists.
//
// Periods are checked as the settings rule: each at least 1, a short period
// not below the long one gives 8 and 17.
#pragma once

#include "charts/studies/StudyBars.h"
#include "charts/studies/StudyCache.h"

#include <vector>

namespace tw::charts {

struct sMacdSeries {
    std::vector<double> macd;
    std::vector<double> signal;
    std::vector<double> histogram;
};

// One value per record first .. first + count - 1 in each series, the hole
// where none. The cache works as for ComputeRsi; it holds states from the
// signal's seed on.
void ComputeMacd(const CStudyBars& bars, int shortPeriod, int longPeriod, int signalPeriod, int first, int count,
                 double hole, sMacdSeries& out, CRunningCache<sMacdState>* cache = nullptr);

} // namespace tw::charts
