/*
 * Holds one table row per trend-line kind and answers lookups from it, with a neutral value for a
 * number outside the kinds.
 */
#include "charts/studies/TrendKinds.h"

#include <array>

namespace tw::charts {

namespace {

struct sKindEntry {
    const char* name;
    int series;
    COLORREF color;
};

// The row's position is the kind's number, so rows must stay in enum order. Raising
// kTrendKindCount without adding a row would still compile and leave a null name.
constexpr std::array<sKindEntry, kTrendKindCount> kKinds = {{
    {"Horizontal", 1, 0x8080FF},
    {"Sloping", 1, 0xA8A800},
    {"Parallel", 2, 0xA09E5F},
    {"Andrew's Pitchfork", 4, 0x4F52DF},
    {"Fibonacci Fan", 4, 0xF37B3A},
    {"Fibonacci Retracements", 10, 0xFF0080},
    {"Speed Resistance", 3, 0x38B88B},
}};

bool IsKind(int kind) { return kind >= 0 && kind < kTrendKindCount; }

} // namespace

int TrendSeriesCount(int kind) { return IsKind(kind) ? kKinds[static_cast<size_t>(kind)].series : 0; }

std::string TrendKindName(int kind) { return IsKind(kind) ? kKinds[static_cast<size_t>(kind)].name : ""; }

COLORREF TrendDefaultColor(int kind) { return IsKind(kind) ? kKinds[static_cast<size_t>(kind)].color : 0; }

} // namespace tw::charts
