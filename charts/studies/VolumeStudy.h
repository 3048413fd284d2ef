// The volume pane's numbers: volumes in a unit that keeps them within a
// 32-bit integer, the average volume and where its line lies, and the
// value axis scaled in steps of 1, 2 or 5 times a power of ten with "K",
// "M" and "B" labels.
#pragma once

#include "charts/studies/StudyBars.h"
#include "charts/studies/StudyCache.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tw::charts {

// Volumes of records first .. first + count - 1 divided by the smallest
// unit 1, 10, 100, ... that keeps every one within 2147483647.
struct sScaledVolumes {
    std::vector<int32_t> values;
    int64_t unit = 1;
    int32_t largest = 0;
};
void ScaleVolumes(const CStudyBars& bars, int first, int count, sScaledVolumes& out);

// The mean volume of the last m records of the whole store (m = every
// record when allData, else the smaller of the count and the period),
// rounded, in units; 0 without records. At most 2147483647.
//
// With a cache the mean over every record continues the sum of the call
// before instead of summing the store again: the cache holds the sum of
// every record but the newest (whose volume changes in place as trades
// come in), keyed by the data type and the store's data generation, and
// the sum goes on in record order, so the result equals one without it.
int VolumeAverage(const CStudyBars& bars, int period, bool allData, int64_t unit,
                  CRunningCache<sVolumeSumState>* cache = nullptr);

// The points (1-based, of c shown from record first) the average line
// covers: all of them with allData, else exactly those showing the last m
// records. firstPoint > lastPoint when none does.
struct sPointSpan {
    int firstPoint = 1;
    int lastPoint = 0;
};
sPointSpan VolumeAverageSpan(int recordCount, int period, bool allData, int first, int count);

// The value axis for the largest shown value V (below 10: 1000): Max =
// V x 1.04, step 1, 2 or 5 x 10^e with labels step, 2 x step, ... <= V.
struct sVolumeAxis {
    int64_t max = 0;
    int64_t dataMax = 0;
    int64_t step = 1;
    std::vector<std::pair<double, std::string>> labels;
};
sVolumeAxis VolumeAxis(int64_t largest);

} // namespace tw::charts
