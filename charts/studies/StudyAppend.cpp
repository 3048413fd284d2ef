/*
 * Works out an append as plain arithmetic on counts, touching no chart.
 */
#include "charts/studies/StudyAppend.h"

#include <algorithm>

namespace tw::charts {

sAppendPlan PlanAppend(int points, int newRecords, int minX, int window)
{
    sAppendPlan plan;
    window = std::max(window, 1);
    points = std::clamp(points, 0, window);
    plan.newCount = std::clamp(newRecords, 0, window);
    // With 98 points, 5 new and a window of 100, 3 go, 95 stay and point 96 is the first new one.
    plan.shift = std::max(points + plan.newCount - window, 0);
    plan.kept = points - plan.shift;
    plan.count = plan.kept + plan.newCount;
    plan.firstNew = plan.kept + 1;
    plan.min = minX + plan.shift;
    plan.max = plan.XOf(plan.count) + 0.5;
    return plan;
}

} // namespace tw::charts
