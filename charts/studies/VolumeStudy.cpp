/*
 * Computes the volume pane's numbers from the study bars. ScaleVolumes picks a power-of-ten unit
 * and divides the shown volumes by it; VolumeAverage takes such a unit, so that the average lies
 * on the same scale as the bars. VolumeAverageSpan limits the average line to the points whose
 * records entered the mean, using the same record count rule, and VolumeAxis builds the steps and
 * labels for a largest value.
 */
#include "charts/studies/VolumeStudy.h"

#include "charts/studies/StudySettings.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>

namespace tw::charts {

void ScaleVolumes(const CStudyBars& bars, int first, int count, sScaledVolumes& out)
{
    out.unit = 1;
    count = std::max(count, 0);
    int64_t largest = 0;
    for (int r = first; r < first + count; ++r) {
        largest = std::max(largest, bars.Volume(r));
    }
    // A largest volume of 5000000000 takes unit 10 and becomes 500000000. Both divisions cut off
    // the remainder, so no scaled value exceeds out.largest.
    while (largest / out.unit > INT32_MAX) {
        out.unit *= 10;
    }
    out.values.resize(static_cast<size_t>(count));
    for (int r = first; r < first + count; ++r) {
        out.values[static_cast<size_t>(r - first)] = static_cast<int32_t>(bars.Volume(r) / out.unit);
    }
    out.largest = static_cast<int32_t>(largest / out.unit);
}

int VolumeAverage(const CStudyBars& bars, int period, bool allData, int64_t unit,
                  CRunningCache<sVolumeSumState>* cache)
{
    const int total = bars.Count();
    const int m = allData ? total : std::min(total, CheckedPeriod(period));
    if (m <= 0) {
        return 0;
    }
    double sum = 0;
    int i = total - m;
    if (allData && cache) {
        const CRunningCache<sVolumeSumState>::Periods key = {bars.DataType(), 0, 0};
        if (const auto held = cache->Take(bars, key, total - 2)) {
            sum = held->state.sum;
            // Go on after the last record already summed; without a held sum the loop starts at
            // record 0.
            i = held->record + 1;
        }
        for (; i < total - 1; ++i) {
            sum += static_cast<double>(bars.Volume(i));
        }
        // Kept before the newest record is added, because that record's volume may still change.
        cache->Keep(bars, key, total - 2, {sum});
    }
    for (; i < total; ++i) {
        sum += static_cast<double>(bars.Volume(i));
    }
    // The half is added before dividing by the unit: with unit 10 a mean of 29.6 gives 3 and one
    // of 29.4 gives 2.
    const double average = (sum / m + 0.5) / static_cast<double>(std::max<int64_t>(unit, 1));
    // Compared as doubles first, since casting a double beyond the int range is undefined.
    return average >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(average);
}

sPointSpan VolumeAverageSpan(int recordCount, int period, bool allData, int first, int count)
{
    if (count <= 0) {
        return {1, 0};
    }
    if (allData) {
        return {1, count};
    }
    const int m = std::min(std::max(recordCount, 0), CheckedPeriod(period));
    // Point p shows record first + p - 1; the last m records are
    // recordCount - m .. recordCount - 1.
    const int firstPoint = std::max(1, recordCount - m - first + 1);
    // With 100 records, period 20 and 30 points from record 70, the span is points 11 to 30: point
    // 11 shows record 80.
    const int lastPoint = std::min(count, recordCount - first);
    return {firstPoint, lastPoint};
}

sVolumeAxis VolumeAxis(int64_t largest)
{
    sVolumeAxis axis;
    // In the pane the largest value is a 32-bit volume in units.
    const int64_t x = largest >= 10 ? std::min<int64_t>(largest, INT32_MAX) : 1000;
    axis.dataMax = x;
    axis.max = static_cast<int64_t>(static_cast<double>(x) * 1.04);
    // For 1000 the maximum is 1040 and o is 346, so t ends at 100, r is 3.46 and the step is 200.
    const double o = static_cast<double>(axis.max / 3);
    double t = 1;
    int e = -1;
    while (o > t) {
        t *= 10;
        ++e;
    }
    t /= 10;
    const double r = o / t;
    const double factor = r < 2 ? 1 : (r < 5 ? 2 : 5);
    axis.step = std::max<int64_t>(static_cast<int64_t>(factor * t), 1);
    for (int64_t k = axis.step; k <= x; k += axis.step) {
        std::string text;
        // e is the step's power of ten, so from 3 up each label is a whole number of thousands and
        // the division loses nothing.
        if (e < 3) {
            text = fmt::format("{}", k);
        } else if (e < 6) {
            text = fmt::format("{}K", k / 1000);
        } else if (e < 9) {
            text = fmt::format("{}M", k / 1000000);
        } else {
            text = fmt::format("{}B", k / 1000000000);
        }
        axis.labels.emplace_back(static_cast<double>(k), std::move(text));
    }
    return axis;
}

} // namespace tw::charts
