// sStatusTexts: the connection manager's status texts, the one set of
// values that the main window shows and the "S,STATS," line carries. The
// stats broadcast (StatsBroadcast.h) refreshes them once a second; the
// vendor-link supervision (VendorLinks.h) writes the feed's status, the
// seconds since the last data and the reconnection counters as they change.
// Plain value, used on the main loop's thread only.
#pragma once

#include <string>

namespace tw {

struct sStatusTexts {
    std::string attemptedReconnections = "0";
    std::string clientsConnected = "0";
    std::string marketTime;
    std::string numberOfSymbols;
    std::string reconnections = "-1";
    std::string startTime;
    std::string status = "Not Connected";
    std::string secondsSinceUpdate = "0";
    std::string ip;
    std::string port;
    std::string maximumSymbols = "0";
    std::string version = "0";
    std::string loginId = "0";
    std::string internetAverage = "0";
    std::string internetRate = "0";
    std::string internetTotal = "0";
    std::string localAverage = "0";
    std::string localRate = "0";
    std::string localTotal = "0";
    // The local ports that do not listen yet and who holds them, one line
    // each; empty when all listen. Not part of the "S,STATS," line.
    std::string portsMissing;
};

} // namespace tw
