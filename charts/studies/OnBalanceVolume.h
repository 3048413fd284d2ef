// On-balance volume as a moving window: the value of record i is the sum
// of the volumes of records i - n + 1 .. i, each counted positive when its
// close rose from the record before, negative when it fell and not at all
// when it stayed; from record n on. The window's sum slides exactly (whole
// numbers), so every value equals the sum taken afresh.
#pragma once

#include "charts/studies/StudyBars.h"

#include <vector>

namespace tw::charts {

void ComputeOnBalanceVolume(const CStudyBars& bars, int period, int first, int count, double hole,
                            std::vector<double>& out);

} // namespace tw::charts
