// Bar series for the studies' tests: records built in a vector the way the
// store holds them, and a view over them.
#pragma once

#include "charts/base/ChartHistRequest.h"
#include "charts/studies/StudyBars.h"
#include "platform/ui/chart/ChartData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace studytest {

using namespace tw::charts;

// What the chart control carries for a point without a value.
constexpr double kHole = 3.4028234663852886e38;

struct sBar {
    double high = 0;
    double low = 0;
    double close = 0;
    int64_t volume = 0;
};

struct sBarSet {
    std::vector<tw::sTICK> records;
    int dataType = 2;
    uint64_t generation = 0;
    mutable tw::CHistoryStore store; // the records as the view reads them, filled by View()

    void Add(const sBar& bar)
    {
        tw::sTICK record;
        record.high = bar.high;
        record.low = bar.low;
        record.open = bar.low;
        record.close = bar.close;
        record.volume = static_cast<uint64_t>(bar.volume);
        record.lastSize = static_cast<uint32_t>(bar.volume);
        records.push_back(record);
    }
    int Count() const { return static_cast<int>(records.size()); }
    CStudyBars View() const
    {
        store.Clear(tw::CHistoryStore::Layout::kBars);
        for (const tw::sTICK& record : records) {
            store.Append(record);
        }
        return CStudyBars(&store, Count(), dataType, generation);
    }

    // The inputs as a study reads them, worked out from the fields here
    // (ticks: high = low = close; volume: size for ticks and minutes).
    double H(int r) const { return dataType == 0 ? C(r) : records[static_cast<size_t>(r)].high; }
    double L(int r) const { return dataType == 0 ? C(r) : records[static_cast<size_t>(r)].low; }
    double C(int r) const { return records[static_cast<size_t>(r)].close; }
    double V(int r) const
    {
        const tw::sTICK& t = records[static_cast<size_t>(r)];
        return dataType <= 1 ? static_cast<double>(t.lastSize) : static_cast<double>(t.volume);
    }
};

inline sBarSet BarsOfCloses(const std::vector<double>& closes, int dataType = 2)
{
    sBarSet set;
    set.dataType = dataType;
    for (double c : closes) {
        set.Add({c, c, c, 100});
    }
    return set;
}

// The fixed series of the tables: a wave with a drift, a flat stretch
// (records 12-20, bars with high = low = close), a zero close (30), zero
// volumes (35-38) and a price gap (from 45 on).
inline sBarSet TableSeries(int dataType)
{
    sBarSet set;
    set.dataType = dataType;
    for (int i = 0; i < 80; ++i) {
        sBar bar;
        bar.close = 100 + 10 * std::sin(i * 0.7) + 0.37 * i;
        bar.high = bar.close + 1 + (i % 3) * 0.5;
        bar.low = bar.close - 1 - (i % 4) * 0.25;
        bar.volume = 1000 + 137 * (i % 7) + 11 * i;
        if (i >= 12 && i <= 20) {
            bar.close = bar.high = bar.low = 104.5;
        }
        if (i == 30) {
            bar.close = 0;
            bar.low = 0;
            bar.high = 0.5;
        }
        if (i >= 35 && i <= 38) {
            bar.volume = 0;
        }
        if (i >= 45) {
            bar.close += 250;
            bar.high += 250;
            bar.low += 250;
        }
        set.Add(bar);
    }
    return set;
}

// Relative tolerance 1e-9 (of 1 for values below 1 in size).
inline void ExpectNear(double actual, std::optional<double> expected, const std::string& where)
{
    if (!expected) {
        EXPECT_EQ(actual, kHole) << where << ": a hole expected";
        return;
    }
    ASSERT_NE(actual, kHole) << where << ": " << *expected << " expected";
    EXPECT_NEAR(actual, *expected, 1e-9 * std::max(1.0, std::fabs(*expected))) << where;
}

// The values of a series at points 1 .. NumPoints of a chart group's data,
// as a pane handed them to its control.
inline std::vector<double> PointsOf(const tw::CChartData& data, int series)
{
    std::vector<double> values;
    for (int p = 1; p <= data.NumPoints(1); ++p) {
        values.push_back(data.Y(series, p));
    }
    return values;
}

// A drawn series against the study's values, point by point.
inline void ExpectSeries(const std::vector<double>& actual, const std::vector<double>& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t p = 0; p < actual.size(); ++p) {
        EXPECT_NEAR(actual[p], expected[p], 1e-9 * std::max(1.0, std::fabs(expected[p]))) << what << " point " << p + 1;
    }
}

} // namespace studytest
