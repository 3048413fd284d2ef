/*
 * Formats the request line for a kind from 0 to 9 and tells how many rows that kind asks for. Both
 * functions depend on the same kind numbers, so a new kind has to be considered in each. Neither
 * takes the request's lock.
 */
#include "client_framework/HistoryRequestLines.h"

#include <fmt/printf.h>

namespace tw {

std::string HistoryFilterPart(bool checked, int beginFilterTime, int endFilterTime)
{
    // A filter time below 0 is the store's "no filter" (the view found no
    // filter entry for its data type): no times to send.
    const bool times = checked && beginFilterTime >= 0 && endFilterTime >= 0;
    // Both forms hold two commas, so the fields after them keep their places. 93000 and 160000
    // give "093000,160000,".
    return times ? fmt::sprintf("%.6d,%.6d,", beginFilterTime, endFilterTime) : std::string(",,");
}

std::string FormatHistoryRequest(const CHistoryRequestBase& s, int kind, std::string_view filterPart, int label)
{
    const std::string f(filterPart);
    const char* sym = s.symbol.c_str();
    const char* dir = s.direction.c_str();
    constexpr int kMax = kHistoryMaxDatapoints;
    switch (kind) {
    case 0:
        return fmt::sprintf("HTX,%s,%d,%s,Lookup%d\n", sym, s.datapoints, dir, 0);
    case 1:
        return fmt::sprintf("HTD,%s,%d,%d,%s%s,Lookup%d\n", sym, s.days, kMax, f, dir, 1);
    case 2:
        // The precision puts back the leading zeros lost when the text became a number: a
        // beginTime of 93000 is sent as "093000".
        return fmt::sprintf("HTT,%s,%.8d %.6d,%.8d %.6d,%d,%s%s,Lookup%d\n", sym, s.beginDate, s.beginTime, s.endDate,
                            s.endTime, kMax, f, dir, 2);
    case 3:
        return fmt::sprintf("HIX,%s,%d,%d,%s,Lookup%d,,s,%d\n", sym, s.interval, s.datapoints, dir, 3, label);
    case 4:
        return fmt::sprintf("HID,%s,%d,%d,%d,%s%s,Lookup%d,,s,%d\n", sym, s.interval, s.days, kMax, f, dir, 4, label);
    case 5:
        return fmt::sprintf("HIT,%s,%d,%.8d %.6d,%.8d %.6d,%d,%s%s,Lookup%d,,s,%d\n", sym, s.interval, s.beginDate,
                            s.beginTime, s.endDate, s.endTime, kMax, f, dir, 5, label);
    case 6:
        return fmt::sprintf("HDX,%s,%d,%s,Lookup%d\n", sym, s.datapoints, dir, 6);
    case 7:
        return fmt::sprintf("HDT,%s,%.8d,%.8d,,%s,Lookup%d\n", sym, s.beginDate, s.endDate, dir, 7);
    case 8:
        return fmt::sprintf("HWX,%s,%d,%s,Lookup%d\n", sym, s.datapoints, dir, 8);
    case 9:
        return fmt::sprintf("HMX,%s,%d,%s,Lookup%d\n", sym, s.datapoints, dir, 9);
    default:
        // An unknown kind gives an empty string, which callers can tell from a request.
        return {};
    }
}

size_t HistoryRowsAsked(const CHistoryRequestBase& s, int kind)
{
    // These are the kinds whose line carries datapoints: kind 0 with 500 datapoints gives 500.
    // Other kinds, and a count of zero or below, give kHistoryMaxDatapoints.
    const bool counted = kind == 0 || kind == 3 || kind == 6 || kind == 8 || kind == 9;
    return static_cast<size_t>(counted && s.datapoints > 0 ? s.datapoints : kHistoryMaxDatapoints);
}

} // namespace tw
