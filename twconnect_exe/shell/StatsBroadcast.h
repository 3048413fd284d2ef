// CStatsBroadcast: the connection manager's statistics. It owns the status
// texts (StatusTexts.h) and, once a second when the main window's status
// refresh asks, remakes them from the vendor links and the local ports:
// the link's state, address, symbols and market time, the traffic totals,
// rates (per second since the last refresh) and averages (since the first
// refresh), and the number of local clients; and the login's authorization
// codes, which the window lists. It then sends
//  - the "S,STATS," line to every Admin client and keeps it as the Level1
//    port's answer to "S,REQUEST STATS";
//  - while a local port cannot listen, after that line one "S,PORT
//    UNAVAILABLE,<text>" line per such port to every Admin client
//    (CPortListeners::MissingPorts says which and who holds it);
//  - the client statistics lines ("S,CLIENTSTATS,...") to the Admin
//    clients, only while at least one of them subscribed to them.
// At the end of a run it sends the usage statistics report, when the login
// server enabled it.
//
// It promises:
//  - CurrentStatusLine is empty until the first refresh made the texts, so a
//    new Admin client never gets a line of blanks; afterwards it is the line
//    of the texts as they stand;
//  - the subscriber count follows the Admin clients' subscribe and
//    unsubscribe notices, one step each.
//
// A refresh runs in three steps so that the watchdog (VendorLinks.h) and the
// data-queue check of the main window see the state between them:
// ReadLinks, then ReadTraffic, then Publish. Every method runs on the main
// loop's thread. The links and ports it is given are used only in its
// methods, never in its constructor or destructor; they and the
// application object must outlive those calls.
#pragma once

#include "common/ClientStats.h"
#include "common/LogMux.h"
#include "platform/OleDateTime.h"
#include "twconnect_exe/shell/StatusTexts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tw {

class CPortListeners;
class CTwconnectApp;
class CVendorLinks;

class CStatsBroadcast {
public:
    CStatsBroadcast(CTwconnectApp& app, CVendorLinks& links, CPortListeners& ports);
    CStatsBroadcast(const CStatsBroadcast&) = delete;
    CStatsBroadcast& operator=(const CStatsBroadcast&) = delete;

    sStatusTexts& Texts() { return m_texts; }
    const sStatusTexts& Texts() const { return m_texts; }

    // Step 1: the link's texts; a link that became connected is counted.
    void ReadLinks(const COleDateTime& now);
    // Step 2: the traffic texts, and the client statistics lines to their
    // subscribers. Returns the number of live local connections;
    // largestQueueKB receives the largest queue of a Level 1 or Level 2
    // client. The Level 1 clients, the many, are added up in place; the
    // records of the others are copied into a list kept between calls.
    int ReadTraffic(const COleDateTime& now, double& largestQueueKB);
    // Step 3: the client count, then the "S,STATS," line out.
    void Publish(int connections);

    std::string FormatStatsLine() const;
    // The "S,PORT UNAVAILABLE," lines of the ports that do not listen yet.
    std::string FormatMissingPortsLines() const;
    std::string CurrentStatusLine() const
    {
        return m_refreshed ? FormatStatsLine() + FormatMissingPortsLines() : std::string();
    }
    // The login's authorization codes (blank-separated, quotes group).
    void SetAuthorizations(const std::string& codes);
    const std::vector<std::string>& Authorizations() const { return m_authorizations; }
    void OnClientStatsChanged(bool subscribed) { m_subscribers += subscribed ? 1 : -1; }
    int Subscribers() const { return m_subscribers; }

    // The usage statistics report of this run, sent to the statistics
    // server (blocking) when the login server enabled it.
    void SendUsageReport();

private:
    CTwconnectApp& m_app;
    CVendorLinks& m_links;
    CPortListeners& m_ports;
    CLogMux m_log;
    sStatusTexts m_texts;
    std::vector<std::string> m_authorizations;
    int m_subscribers = 0;
    std::vector<CClientStats> m_records; // ReadTraffic's, kept for its storage
    double m_previousInternetKB = 0;
    double m_previousLocalKB = 0;
    int32_t m_previousRequestCount = 0;
    COleDateTime m_previousSample;
    COleDateTime m_averagingStart;
    bool m_connected = false; // as ReadLinks found the level 1 link
    bool m_refreshed = false; // Publish has made the line at least once
};

} // namespace tw
