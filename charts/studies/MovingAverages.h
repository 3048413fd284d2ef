// Moving averages of the close and Bollinger bands over a window of
// records, for the price pane's overlay.
//
// Each function fills its outputs with one value per record first ..
// first + count - 1 (count values), the hole value where the study has
// none, and never a value that is not finite. A period below 1 counts as 1.
// The work is linear in count + period: the window's sums slide from record
// to record.
#pragma once

#include "charts/studies/StudyBars.h"

#include <vector>

namespace tw::charts {

// Mean of the closes of records i - n + 1 .. i; from record n - 1 on.
void ComputeSimpleAverage(const CStudyBars& bars, int period, int first, int count, double hole,
                          std::vector<double>& out);

// exponential false: the simple average. exponential true: from record
// n + 1 on, a x close(i) + (1 - a) x the simple average of record i - 1,
// with a = 2 / (n + 1) - a weighting of the newest close against the
// average before it, not a recursive average.
void ComputeMovingAverage(const CStudyBars& bars, int period, bool exponential, int first, int count, double hole,
                          std::vector<double>& out);

struct sBollingerBands {
    std::vector<double> upper;
    std::vector<double> middle;
    std::vector<double> lower;
};

// From record n - 1 on: middle is the simple average, upper and lower lie
// deviations x the population standard deviation (divided by n) of the
// window's closes above and below it; all three are holes before.
void ComputeBollingerBands(const CStudyBars& bars, int period, double deviations, int first, int count, double hole,
                           sBollingerBands& out);

} // namespace tw::charts
