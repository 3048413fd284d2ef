// FeedStats: the fields of the last valid "S,STATS," line twconnect sends
// on the Admin connection once a second. A line with 20 fields or fewer, or
// whose field 1 is not "STATS", changes nothing; fields past 20 are ignored.
// Numbers that do not convert read as 0; dates that do not parse are left
// invalid.
#pragma once

#include "platform/OleDateTime.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

struct FeedStats {
    static constexpr const char* kConnected = "Connected";
    static constexpr const char* kNotConnected = "Not Connected";
    // Start and market times are written "Dec 14 9:30AM".
    static constexpr const char* kDateFormat = "%b %d %#I:%M%p";

    char tag = 'S';
    std::string name = "STATS";
    std::string serverIp;
    uint32_t serverPort = 0;
    uint32_t symbolLimit = 0;
    uint32_t symbolsWatched = 0;
    uint32_t clients = 0;
    uint32_t secondsSinceUpdate = 0;
    uint32_t reconnections = 0;
    uint32_t attemptedReconnections = 0;
    COleDateTime startTime;
    COleDateTime marketTime;
    std::string status = kNotConnected;
    std::string version;
    std::string loginId;
    std::array<double, 6> traffic{}; // fields 15 to 20
    bool valid = false;

    // True when the line was taken.
    bool Parse(std::string_view line);
};

} // namespace tw
