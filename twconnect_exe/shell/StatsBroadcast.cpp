/*
 * Gathers connection state and traffic figures, turns them into one status line for the clients,
 * and sends the usage report. ReadLinks fills the link part of m_texts and sets m_connected;
 * ReadTraffic uses that flag, sums the ports' counters and returns the number of connections;
 * Publish takes that number, formats m_texts and broadcasts it. A round therefore has to run them
 * in that order. Rates and averages depend on the previous sample and the averaging start, which
 * are kept between rounds. SendUsageReport reuses the login and version texts left by ReadLinks.
 */
#include "twconnect_exe/shell/StatsBroadcast.h"

#include "platform/AsyncSocket.h"

#include "common/SocketStats.h"
#include "common/TextUtil.h"
#include "twconnect_exe/client_services/ClientManager.h"
#include "twconnect_exe/core/ProgramVersion.h"
#include "twconnect_exe/lookup/LookupServerListenSocket.h"
#include "twconnect_exe/shell/DataQueueAlert.h"
#include "twconnect_exe/shell/PortListeners.h"
#include "twconnect_exe/shell/TwconnectApp.h"
#include "twconnect_exe/shell/UsageReport.h"
#include "twconnect_exe/shell/VendorLinks.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>

namespace tw {

namespace {

// The hour without a leading zero.
constexpr const char* kStartTimeFormat = "%b %d %-I:%M%p";
constexpr int kServerUsageStats = 7;

// Two decimals for a positive amount: 1.5 gives "1.50". Zero and negative amounts both give "0.0",
// which hides the negative difference that arises when a total drops between samples.
std::string KBText(double kb)
{
    return kb > 0 ? fmt::format("{:.2f}", kb) : std::string("0.0");
}

} // namespace

CStatsBroadcast::CStatsBroadcast(CTwconnectApp& app, CVendorLinks& links, CPortListeners& ports)
    : m_app(app), m_links(links), m_ports(ports)
{
    // Invalid times mark "no sample yet": ReadTraffic then shows "0.0" for rates and averages and
    // does not divide by a meaningless interval.
    m_previousSample.SetStatus(COleDateTime::invalid);
    m_averagingStart.SetStatus(COleDateTime::invalid);
}

void CStatsBroadcast::ReadLinks(const COleDateTime& now)
{
    // Read without waiting for the store's worker: under load that wait
    // held the loop, and every client's lines with it, for tens of ms.
    const sServerAddress quote = m_app.PeekServerAddress(kServerLevel1);
    m_texts.numberOfSymbols = fmt::format("{}", m_links.Level1().GetSymbolCount());
    m_texts.loginId = m_app.PeekUserLogin();
    m_texts.version = std::string(kProgramVersion);

    // Kept before the status is overwritten, so the change to connected can be recognised below.
    const std::string oldStatus = m_texts.status;
    m_connected = m_links.Level1Status() == CSocketStats::kConnected;
    m_texts.status = m_connected ? CSocketStats::kConnected : CSocketStats::kNotConnected;

    // Cleared before the early return, so a lost connection does not leave the old address or
    // market time in the status line.
    m_texts.ip.clear();
    m_texts.port.clear();
    m_texts.marketTime.clear();
    if (!m_connected) {
        return;
    }
    m_texts.ip = quote.host;
    m_texts.port = fmt::format("{}", quote.port);
    // True only in the round where the link has just become connected. The start time is set and
    // the links are told once per connection, not in every round.
    if (m_texts.status != oldStatus) {
        m_texts.startTime = now.Format(kStartTimeFormat);
        m_links.OnLevel1Connected();
    }
    const auto& t = m_ports.Level1Clients().GetMarketTime();
    // A year of 0 is taken as no market time, and the text stays empty. The array runs seconds,
    // minutes, hours, day, month, year; the month goes unchanged into tm_mon, which counts from 0.
    // So {0, 30, 14, 5, 2, 2024} gives "Mar 05 02:30PM".
    if (t[5] != 0) {
        std::tm market{};
        market.tm_sec = t[0];
        market.tm_min = t[1];
        market.tm_hour = t[2];
        market.tm_mday = t[3];
        market.tm_mon = t[4];
        market.tm_year = t[5] - 1900;
        char text[64];
        if (std::strftime(text, sizeof text, "%b %d %I:%M%p", &market) > 0) {
            m_texts.marketTime = text;
        }
    }
}

// Returns the number of live connections and sets largestQueueKB to the largest queue found among
// them. Lookup may be null before the first login, so its part is skipped then.
int CStatsBroadcast::ReadTraffic(const COleDateTime& now, double& largestQueueKB)
{
    std::vector<CClientStats>& records = m_records;
    records.clear();
    CLookupServerListenSocket* lookup = m_ports.Lookup();
    double internetKB = 0;
    // While disconnected internetKB stays 0 and the total text keeps its last value.
    if (m_connected) {
        internetKB = (lookup != nullptr ? lookup->GetTotalKBReceived() : 0.0) +
                     static_cast<double>(m_links.Level1().GetBytesReceived() + m_links.Level2().GetBytesReceived()) /
                         1024.0;
        m_texts.internetTotal = KBText(internetKB);
    }

    // The local traffic: what the live connections sent, and what the
    // closed ones had sent.
    double localKB = 0;
    // Level1 clients come as ready sums, not as records; that is why their traffic, count and
    // largest queue are added separately from the loop over records below.
    CClientManager::sClientTraffic level1;
    m_ports.Level1Clients().AddClientTraffic(level1);
    localKB += level1.kbSent;
    localKB += m_ports.Level1Clients().GetClosedClientsKBSent();
    m_ports.Level2Clients().GetClientStats(records);
    localKB += m_ports.Level2Clients().GetClosedClientsKBSent();
    if (lookup != nullptr) {
        lookup->CollectClientStats(&records, false);
        localKB += lookup->GetClosedKBSent();
    }
    m_ports.Admin().GetClientStats(&records, false);
    int connections = level1.connections;
    largestQueueKB = std::max(level1.largestQueueKB, CDataQueueAlert::LargestQueueKB(records));
    std::string lines;
    for (const auto& record : records) {
        ++connections;
        localKB += static_cast<uint32_t>(record.BytesSent.Value) / 1024.0;
        // The lines are built only when somebody subscribes, which spares the formatting in other
        // rounds. Records of other types still count as connections and traffic. Level1 has no
        // records here, so its manager appends its own lines afterwards.
        if (m_subscribers > 0 &&
            (record.ClientType == CLIENT_TYPE_ADMIN || record.ClientType == CLIENT_TYPE_LEVEL2 ||
             record.ClientType == CLIENT_TYPE_LOOKUP)) {
            lines += record.FormatAdminLine();
        }
    }
    if (m_subscribers > 0) {
        m_ports.Level1Clients().FormatClientStatsLines(lines);
        m_ports.Admin().BroadcastClientStats(lines);
    }
    m_texts.localTotal = KBText(localKB);

    const int32_t requests = lookup != nullptr ? lookup->GetTotalRequestCount() : 0;
    double requestRate = 0;
    if (!m_previousSample.IsValid()) {
        m_texts.internetRate = "0.0";
        m_texts.localRate = "0.0";
    } else {
        const int s = CVendorLinks::WholeSeconds(m_previousSample, now);
        // Two samples within the same second give no interval to divide by, so the rates show
        // "0.0".
        if (s > 0) {
            // The difference of the running total over the interval: 130 requests after 100, 2
            // seconds apart, give 15 per second.
            requestRate = static_cast<double>(static_cast<uint32_t>(requests - m_previousRequestCount)) / s;
            m_previousRequestCount = requests;
            m_texts.internetRate = KBText((internetKB - m_previousInternetKB) / s);
            m_texts.localRate = KBText((localKB - m_previousLocalKB) / s);
            m_previousInternetKB = internetKB;
            m_previousLocalKB = localKB;
        } else {
            m_texts.internetRate = "0.0";
            m_texts.localRate = "0.0";
        }
    }
    if (!m_averagingStart.IsValid()) {
        m_texts.internetAverage = "0.0";
        m_texts.localAverage = "0.0";
        m_averagingStart = now;
    } else {
        const int a = CVendorLinks::WholeSeconds(m_averagingStart, now);
        // The whole total divided by the seconds since the averaging start: 300 KB after 60
        // seconds shows "5.00".
        m_texts.internetAverage = a > 0 ? KBText(internetKB / a) : "0.0";
        m_texts.localAverage = a > 0 ? KBText(localKB / a) : "0.0";
    }
    if (requestRate > 0) {
        m_log.Log(LOG_DEBUG, LOG_STATUS, "Total requests to lookup servers:{} Most recent burst speed:{:.1f}/s",
                  requests, requestRate);
    }
    m_previousSample = now;
    return connections;
}

void CStatsBroadcast::Publish(int connections)
{
    m_texts.clientsConnected = fmt::format("{}", connections);
    // Keeps the highest count seen; SendUsageReport sends it as maxClients.
    if (m_app.MaxClients < connections) {
        m_app.MaxClients = connections;
    }
    m_texts.portsMissing = m_ports.MissingPorts();
    m_refreshed = true;
    // Formatted only after the texts above are set, since it reads nothing but m_texts. The stored
    // status line goes without the missing-port lines; those are added to the Admin broadcast
    // alone.
    const std::string stats = FormatStatsLine();
    m_ports.Level1Clients().SetStatusLine(stats); // for a Level1 client's "S,REQUEST STATS"
    m_ports.Admin().Broadcast(stats + FormatMissingPortsLines());
    // Said once each time: at the limit new connections wait (or another
    // user's are refused) until descriptors free.
    if (long limit = 0; CAsyncSocket::TakeDescriptorLimitNotice(limit)) {
        // The division comes first and drops the remainder: a limit of 1024 gives 256 times
        // kSharedDescriptors.
        m_log.LogInformation("At the limit of {} open descriptors: new connections wait until some close; another "
                             "user's are refused beyond {} of them.",
                             limit, limit / 4 * CAsyncSocket::kSharedDescriptors);
    }
}

std::string CStatsBroadcast::FormatMissingPortsLines() const
{
    std::string lines;
    // Asked afresh: a port that listens again is not said missing to a
    // client that just reached it.
    const std::string missing = m_ports.MissingPorts();
    // A view into missing, which must therefore live as long as the loop. Each pass cuts off one
    // line, so "Level1 port 5009 is not available" becomes "S,PORT UNAVAILABLE,Level1 port 5009 is
    // not available". With no port missing the result is empty.
    std::string_view rest = missing;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        lines += fmt::format("S,PORT UNAVAILABLE,{}\n", rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return lines;
}

void CStatsBroadcast::SetAuthorizations(const std::string& codes)
{
    SplitString(' ', codes, m_authorizations, false, '"');
}

std::string CStatsBroadcast::FormatStatsLine() const
{
    const sStatusTexts& t = m_texts;
    // "-1" is shown as "0". The conditional yields a temporary string, which the const reference
    // keeps alive to the end of the function.
    const std::string& reconnections = t.reconnections == "-1" ? std::string("0") : t.reconnections;
    // Fields are told apart by position alone, so their order must stay and an empty text still
    // takes its place: while disconnected the line begins "S,STATS,,,".
    return fmt::format("S,STATS,{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},\n", t.ip, t.port,
                       t.maximumSymbols, t.numberOfSymbols, t.clientsConnected, t.secondsSinceUpdate, reconnections,
                       t.attemptedReconnections, t.startTime, t.marketTime, t.status, t.version, t.loginId,
                       t.internetTotal, t.internetRate, t.internetAverage, t.localTotal, t.localRate, t.localAverage);
}

void CStatsBroadcast::SendUsageReport()
{
    const sClientStatsInfo info = m_app.GetClientStatsInfo();
    if (info.enabled == 0) {
        return;
    }
    const sServerAddress server = m_app.GetServerAddress(kServerUsageStats);
    sUsageReportInput in;
    in.anonymous = m_app.IsReportingAnonymously();
    in.diagnostics = info.clientQueueDetails != 0;
    in.startsToday = m_app.GetStartsToday();
    // Taken from m_texts, so it is empty until ReadLinks has run; the version below comes from
    // there too.
    in.loginId = m_texts.loginId;
    in.latencyMs = m_app.Ping(server.host);
    in.machineXml = m_app.GetMachineInfoXml();
    in.version = m_texts.version;
    in.durationSec = CVendorLinks::WholeSeconds(m_app.GetStartTime(), COleDateTime::GetCurrentTime());
    in.maxClients = m_app.MaxClients;
    in.productListXml = m_app.GetProductListXml();
    // For Level1 the closed clients' records are taken, unlike in ReadTraffic. The port calls all
    // append to the same in.clients, which has to be complete before Build reads it.
    m_ports.Level1Clients().GetClosedClientStats(in.clients);
    m_ports.Level2Clients().GetClientStats(in.clients);
    if (CLookupServerListenSocket* lookup = m_ports.Lookup()) {
        lookup->CollectClientStats(&in.clients, true);
    }
    m_ports.Admin().GetClientStats(&in.clients, true);
    CUsageReport::Send(CUsageReport::Build(in), server.host, server.port, in.anonymous, m_log);
}

} // namespace tw
