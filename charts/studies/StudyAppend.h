// The append step of a study pane for live ticks: which points are kept,
// how many there are then and which x values the new ones take, so that a
// pane never holds more than the window size W and its x values run on
// without a gap or an overlap.
//
// A pane holds h points with x values from minX on (point P has x minX +
// P - 1). n new records arrive; more than W count as W. When h + n exceeds W
// the oldest s = h + n - W points go (the rest move to the front) and the
// pane then holds W points; otherwise h + n. Point P of the result has x
// min + P - 1 and shows record newest - (count - P).
#pragma once

namespace tw::charts {

struct sAppendPlan {
    int newCount = 0;   // n after the window bound
    int shift = 0;      // s: points taken away at the front
    int kept = 0;       // h - s: points moved to 1 .. kept
    int count = 0;      // points after the append
    int firstNew = 1;   // the first new point, kept + 1
    int min = 1;        // x of point 1: axis Min and DataMin
    double max = 1.5;   // x of the last point + 0.5: axis Max and DataMax
    int XOf(int point) const { return min + point - 1; }
};

sAppendPlan PlanAppend(int points, int newRecords, int minX, int window);

} // namespace tw::charts
