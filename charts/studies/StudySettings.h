// The checks the studies apply to settings from the store when they use
// them: a period below 1 counts as 1, a MACD short period that is not below
// the long one gives way to the defaults, a study type outside 0..9 makes
// no pane. The MACD defaults live here too; the study types and their
// default periods are the draw manager's (HistStudyChart.h).
#pragma once

#include "charts/base/HistStudyChart.h"

#include <optional>
#include <string>

namespace tw::charts {

constexpr int kDefaultMacdShort = 8;
constexpr int kDefaultMacdLong = 17;

// A period as a study uses it: below 1 counts as 1.
int CheckedPeriod(int period);

// Entry type of a comma list of periods (one per study type): its decimal
// value, kMissingStudyPeriod when the list has no such entry; not checked.
int StudyPeriodFromList(const std::string& list, int type);

struct sMacdPeriods {
    int shortPeriod = kDefaultMacdShort;
    int longPeriod = kDefaultMacdLong;
};
// Both periods checked; a short period not below the long one falls back
// to 8 and 17, logged once per such pair.
sMacdPeriods CheckedMacdPeriods(int shortPeriod, int longPeriod);

// The stored study type when it is one of the ten; otherwise nothing,
// logged.
std::optional<int> CheckedStudyType(int storedType);

} // namespace tw::charts
