// The checks the studies apply to settings from the store when they use
// them: a period below 1 counts as 1, a MACD short period that is not below
// the long one gives way to the defaults, a study type outside 0..9 makes
// no pane. The defaults of the study settings live here too.
#pragma once

#include <optional>
#include <string>

namespace tw::charts {

// Study types as stored in "Type of study chart %d": 0 RSI, 1 momentum,
// 2 rate of change, 3 on-balance volume, 4 MACD, 5 stochastic, 6 volume,
// 7 money flow, 8 money flow index, 9 ADX.
constexpr int kStudyTypeCount = 10;

constexpr const char* kDefaultStudyPeriods = "21,20,20,9,18,5,10,14,14,14";
constexpr const char* kDefaultStudyCustomPeriods = "21,20,20,9,18,5,500,9,9,10";
// Given to a study type the period list has no entry for.
constexpr int kMissingStudyPeriod = 14;
constexpr int kDefaultMacdShort = 8;
constexpr int kDefaultMacdLong = 17;

// A period as a study uses it: below 1 counts as 1.
int CheckedPeriod(int period);

// Entry type of a comma list of periods ("STUDY AVG PERIOD"): its decimal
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
