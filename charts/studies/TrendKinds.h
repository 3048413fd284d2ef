// The seven trend-line kinds: their order, names, the series a line of each
// writes and its default colour. The chart settings table names its trend
// families by them, and the trend looks (TrendLook.h) read those families.
//
// No Qt.
#pragma once

#include "platform/ColorRef.h"

#include <string>

namespace tw::charts {

// In list order, which is also the nearest-line search's tie-break order.
enum TrendKind : int {
    kTrendHorizontal = 0,
    kTrendSloping = 1,
    kTrendParallel = 2,
    kTrendPitchfork = 3,
    kTrendFibonacciFan = 4,
    kTrendFibonacciRetracements = 5,
    kTrendSpeedResistance = 6,
};
constexpr int kTrendKindCount = 7;

// Series a line of the kind writes; 0 outside the kinds.
int TrendSeriesCount(int kind);
// The kind's name as the setting keys start ("Andrew's Pitchfork"); empty
// outside the kinds.
std::string TrendKindName(int kind);
// The kind's default colour.
COLORREF TrendDefaultColor(int kind);

} // namespace tw::charts
