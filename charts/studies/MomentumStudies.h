// Momentum and rate of change of the close over n records.
//
// Momentum of record i: close(i) - close(i - n), from record n on. Rate of
// change: (close(i) - close(i - n)) / close(i - n) x 100 in percent, from
// record n + 1 on, a hole where the base close is 0. One value per record
// first .. first + count - 1, the hole where none; a period below 1 counts
// as 1.
#pragma once

#include "charts/studies/StudyBars.h"

#include <vector>

namespace tw::charts {

void ComputeMomentum(const CStudyBars& bars, int period, int first, int count, double hole, std::vector<double>& out);
void ComputeRateOfChange(const CStudyBars& bars, int period, int first, int count, double hole,
                         std::vector<double>& out);

} // namespace tw::charts
