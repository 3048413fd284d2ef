// The usage statistics report: one XML text about this run of the program
// (machine, session, the local client programs that used it), sent to the
// vendor's statistics server over a plain TCP connection when the program
// shuts itself down.
//
// CUsageReport::Build only formats: every text that comes from outside
// (login id, client names, protocol texts, field sets, product ids,
// machine texts) is XML-escaped; the caller's ready-made fragments
// (machineXml, productListXml, diagnostics of CClientStats::FormatXml) are
// taken as they are. The Machine element carries the placeholder "IPADDR",
// which Send replaces with the connection's local IPv4 address unless the
// report is anonymous.
//
// Send blocks the calling thread (connect and each send bounded by
// kSendTimeout); every failure is logged (category Information) and the
// report dropped. Neither function throws.
#pragma once

#include "common/LogMux.h"
#include "common/ClientStats.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Text escaped for XML character data and attribute values.
std::string XmlEscape(std::string_view text);

struct sUsageReportInput {
    bool anonymous = false;
    bool diagnostics = false;
    int32_t startsToday = 1;
    std::string loginId;
    int32_t latencyMs = -1;
    std::string machineXml;
    std::string version;
    int32_t durationSec = 0;
    int32_t maxClients = 0;
    std::string productListXml;
    // In report order: closed Level1, connected Level2, closed Lookup, closed Admin.
    std::vector<CClientStats> clients;
};

class CUsageReport {
public:
    static constexpr std::chrono::milliseconds kSendTimeout{5000};

    static std::string Build(const sUsageReportInput& input);
    // The field superset ("A-B-C") and the client list elements of the records.
    static void BuildServices(const std::vector<CClientStats>& clients, std::string& superset, std::string& clientList);
    // Connects to host:port (a dotted IPv4 address or a host name) and sends
    // the report. True when all of it went.
    static bool Send(std::string report, const std::string& host, int port, bool anonymous, CLogMux& log);
};

} // namespace tw
