// Wilder's relative strength index of the closes.
//
// The value of record i is taken over the changes of records 1 .. i - 1
// (change k = close(k) - close(k - 1)); record i's own close does not enter
// it. The averages of gains and losses are seeded by the means over changes
// 1 .. n and then smoothed, average += (value - average) x (1 / n). The
// first value belongs to record n + 1. No gain and no loss gives 50, no
// loss 100, no gain 0.
#pragma once

#include "charts/studies/StudyBars.h"
#include "charts/studies/StudyCache.h"

#include <vector>

namespace tw::charts {

// One value per record first .. first + count - 1, the hole where none.
// With a cache, the computation continues from its state when that state
// belongs to this period and data and lies at or before the first record
// needed, and leaves the state of its last record there.
void ComputeRsi(const CStudyBars& bars, int period, int first, int count, double hole, std::vector<double>& out,
                CRunningCache<sRsiState>* cache = nullptr);

} // namespace tw::charts
