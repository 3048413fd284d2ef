// The ten history request lines of the Lookup port ("HTX" to "HMX"), as the
// chart and time and sales programs send them: the request kind's layout
// filled from the store's request fields, byte-exact, ended by "\n". The
// request id is "Lookup" and the kind's digit, so the reply tells its kind.
#pragma once

#include "client_framework/HistoryRequestBase.h"

#include <string>
#include <string_view>

namespace tw {

// Day-count and date-range requests ask for at most this many points.
inline constexpr int kHistoryMaxDatapoints = 5000000;

// The line of kind (0-9; any other kind gives an empty text). filterPart is
// what stands between the points and the direction of kinds 1, 2, 4 and 5
// (HistoryFilterPart); labelFlag ends the interval kinds 3 to 5. The caller
// holds the store's lock.
std::string FormatHistoryRequest(const CHistoryRequestBase& store, int kind, std::string_view filterPart,
                                 int labelFlag);
// "%.6d,%.6d," with the filter times when checked, else ",,".
std::string HistoryFilterPart(bool checked, int beginFilterTime, int endFilterTime);

} // namespace tw
