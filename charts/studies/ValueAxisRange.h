// The value axis of a study without fixed bounds: a range a little wider
// than the values, about four even steps of 1, 2, 2.5 or 5 times a power of
// ten, and labels with a unit letter (K, M, B, T) and as many decimals as
// the step needs.
//
// ValueAxisRange(max, min): with max below min (no value drawn) the result
// is not valid and the pane only removes its labels. Equal values widen to
// include 0 (both 0: 0 to 1). Then top = max + 1.5 % of the range, bottom =
// min - 1.5 %, the step from a quarter of top - bottom, the axis minimum the
// step multiple at or below bottom, labels from there up to 4 % of the
// range below the top; a label within half a step of 0 is exactly 0.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tw::charts {

struct sValueAxisRange {
    bool valid = false;
    double max = 0;      // axis Max: the top
    double min = 0;      // axis Min: the first step multiple
    double dataMax = 0;  // the values' max (widened when all equal)
    double dataMin = 0;
    double step = 1;     // NumSpacing, TickSpacing and the grid's spacing
    std::vector<std::pair<double, std::string>> labels;
};

sValueAxisRange ValueAxisRange(double max, double min);

// The most labels one axis takes; a range far narrower than its values'
// size cannot make the walk endless.
constexpr int kMaxValueLabels = 64;

} // namespace tw::charts
