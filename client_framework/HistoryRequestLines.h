// The ten history request lines of the Lookup port ("HTX" to "HMX"), as the
// chart and time and sales programs send them: the request kind's layout
// filled from the store's request fields, byte-exact, ended by "\n". The
// request id is "Lookup" and the kind's digit, so the reply tells its kind.
#pragma once

#include "client_framework/HistoryRequestBase.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tw {

// The data types and minute intervals both history programs offer, in the
// order of their combos, of "RequestIntervalIndex" and of the command line's
// -type and -interval texts.
inline constexpr std::array<const char*, 5> kHistoryDataTypeNames = {"Tick", "Minute", "Daily", "Weekly",
                                                                      "Monthly"};
inline constexpr std::array<const char*, 11> kHistoryIntervalNames = {
    "1-Minute",  "2-Minute",  "3-Minute",  "4-Minute", "5-Minute", "10-Minute",
    "15-Minute", "30-Minute", "45-Minute", "1-Hour",   "2-Hour"};
inline constexpr std::array<int, 11> kHistoryIntervalMinutes = {1, 2, 3, 4, 5, 10, 15, 30, 45, 60, 120};

// Day-count and date-range requests ask for at most this many points.
inline constexpr int kHistoryMaxDatapoints = 5000000;

// The line of kind (0-9; any other kind gives an empty text). filterPart is
// what stands between the points and the direction of kinds 1, 2, 4 and 5
// (HistoryFilterPart); labelFlag ends the interval kinds 3 to 5. The caller
// holds the store's lock.
std::string FormatHistoryRequest(const CHistoryRequestBase& store, int kind, std::string_view filterPart,
                                 int labelFlag);
// The most rows the line of kind asks for: the count of a count request,
// the day-count and date-range cap otherwise (also for a count of 0 or less).
// The caller holds the store's lock.
size_t HistoryRowsAsked(const CHistoryRequestBase& store, int kind);
// "%.6d,%.6d," with the filter times when checked, else ",," (also when
// either time is below 0, the store's "no filter").
std::string HistoryFilterPart(bool checked, int beginFilterTime, int endFilterTime);

} // namespace tw
