/*
 * Splits a status line at its commas and copies the pieces into the struct by position. The shape
 * is checked before the first assignment, so a rejected line leaves the earlier values, and valid,
 * as they were.
 */
#include "client_framework/FeedStats.h"

#include "client_framework/PriceText.h"

#include <cstdlib>

namespace tw {

namespace {

uint32_t Unsigned(const std::string& text)
{
    // Reading stops at the first non-digit, so "12ab" gives 12.
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

} // namespace

bool FeedStats::Parse(std::string_view line)
{
    std::vector<std::string> fields;
    SplitByCommaStd(std::string(line), fields);
    // The traffic loop reads up to index 15 + 5 = 20, so 21 fields are needed.
    if (fields.size() <= 20 || fields[1] != "STATS") {
        return false;
    }
    serverIp = fields[2];
    serverPort = Unsigned(fields[3]);
    symbolLimit = Unsigned(fields[4]);
    symbolsWatched = Unsigned(fields[5]);
    clients = Unsigned(fields[6]);
    secondsSinceUpdate = Unsigned(fields[7]);
    reconnections = Unsigned(fields[8]);
    attemptedReconnections = Unsigned(fields[9]);
    startTime.ParseDateTime(fields[10], kDateFormat);
    marketTime.ParseDateTime(fields[11], kDateFormat);
    status = fields[12];
    version = fields[13];
    loginId = fields[14];
    for (size_t i = 0; i < traffic.size(); ++i) {
        traffic[i] = std::strtod(fields[15 + i].c_str(), nullptr);
    }
    valid = true;
    return true;
}

} // namespace tw
