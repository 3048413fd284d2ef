// Money flow and the money flow index.
//
// The flow of record j is volume(j) x tp(j), tp = (low + high + close) / 3,
// counted positive when tp rose from record j - 1 and negative when it fell.
// Record i sums the flows of the n + 1 records i - n .. i (each compared
// with the one before, so from record n + 1 on) and divides both sums by n.
// The money flow line is positive + negative; the index is the positive
// share, 100 x positive / (positive + negative), 50 when nothing flowed.
// The window's sums slide, and a side that holds no flow sums to exactly 0.
#pragma once

#include "charts/studies/StudyBars.h"

#include <vector>

namespace tw::charts {

struct sMoneyFlowSeries {
    std::vector<double> flow;     // positive + negative
    std::vector<double> positive;
    std::vector<double> negative;
};

// One value per record first .. first + count - 1 in each series, the hole
// where none. A period below 1 counts as 1.
void ComputeMoneyFlow(const CStudyBars& bars, int period, int first, int count, double hole, sMoneyFlowSeries& out);
void ComputeMoneyFlowIndex(const CStudyBars& bars, int period, int first, int count, double hole,
                           std::vector<double>& out);

} // namespace tw::charts
