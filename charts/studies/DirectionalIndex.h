// Wilder's directional movement system: +DI, -DI and the average
// directional index (ADX).
//
// For record j >= 1: true range TR = the largest of |high - low|,
// |close(j - 1) - high| and |close(j - 1) - low|; up move u = high(j) -
// high(j - 1), down move d = low(j - 1) - low(j); +DM = u when u > d and
// u > 0, -DM = d when d > u and d > 0, else 0. The smoothed TR, +DM and -DM
// are seeded by their means over records 1 .. n and smoothed with S += (x -
// S) / n from n + 1 on; +DI = 100 x S+ / STR and -DI likewise (0 when the
// smoothed true range is 0). DX = |100 x (+DI - -DI) / (+DI + -DI)| (0 when
// both are 0). +DI and -DI start at record n; the ADX starts at record 2n
// as the mean DX of records n + 1 .. 2n and is then smoothed like the sums.
#pragma once

#include "charts/studies/StudyBars.h"
#include "charts/studies/StudyCache.h"

#include <vector>

namespace tw::charts {

struct sAdxSeries {
    std::vector<double> adx;
    std::vector<double> plusDi;
    std::vector<double> minusDi;
};

// One value per record first .. first + count - 1 in each series, the hole
// where none. The cache works as for ComputeRsi; it holds states from
// record 2n on. A period below 1 counts as 1.
void ComputeAdx(const CStudyBars& bars, int period, int first, int count, double hole, sAdxSeries& out,
                CRunningCache<sAdxState>* cache = nullptr);

} // namespace tw::charts
