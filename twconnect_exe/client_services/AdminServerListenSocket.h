// CAdminServerListenSocket: the Admin port's listener on 127.0.0.1 and the
// owner of its connections (CAdminClientProxySocket). It accepts, learns the
// client's user and its socket (one kernel question per connection) and
// sends it the host's current status line at once; the program on the other
// end is named by a search of the processes on a worker thread
// (CPortOwnerSearch), asked once per batch of accepted clients, so that
// neither the accept nor the greeting of a client ever waits for it; the
// answers are taken when names are to be shown (NameClients). A client
// shows an empty name until then; one that closes before it is "Unknown".
// A connection whose socket has input or room for its waiting output is
// serviced at the end of that round of the loop (FlushClients); the others
// cost a round nothing. It sends the once-a-second status line to all
// (Broadcast) and the client statistics lines to the subscribers
// (BroadcastClientStats), and keeps the statistics of the last 100
// connections that ended.
//
// Everything runs on the thread of the event loop that owns the listener
// (the main thread). Connections are owned here: a connection that closes,
// or that is cut off for sending or queueing too much, is removed and
// deleted by the listener; its statistics are kept. The host must outlive
// the listener.
#pragma once

#include "common/ClientStats.h"
#include "common/LogMux.h"
#include "common/PortOwnerSearch.h"
#include "platform/AsyncSocket.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tw {

class CAdminClientProxySocket;
class IAdminHost;

class CAdminServerListenSocket : public CAsyncSocket {
public:
    static constexpr size_t kKeptClosedStats = 100;
    // Connections taken from the kernel's queue per accept notification.
    static constexpr int kAcceptsPerNotice = 256;
    // Clients named after their programs per NameClients call.
    static constexpr size_t kNamesPerCall = 1000;

    explicit CAdminServerListenSocket(IAdminHost& host);
    ~CAdminServerListenSocket() override;

    // Creates the socket on 127.0.0.1:port with accept notifications only
    // and listens. False on failure; the socket error is the thread's
    // GetLastError(). Create alone failing leaves createFailed set.
    bool ListenLocal(unsigned port, bool* createFailed = nullptr);

    // Services the connections that became ready since the last call:
    // handles what each sent, sends what waits for it.
    void FlushClients();
    // Appends text to every connection's output and sends it.
    void Broadcast(std::string_view text);
    // The same, to the connections that asked for client statistics.
    void BroadcastClientStats(std::string_view text);

    // Names the clients whose programs the search has found, the oldest
    // answers first and at most kNamesPerCall of them (logging "ADMIN
    // SOCKET ACCEPTED..." for each); never searches itself, so it costs
    // nothing when no answer waits. GetClientStats calls it first: a name
    // is taken when it is to be shown, and the rest of a crowd by the next
    // calls.
    void NameClients() const;
    // Clients accepted whose program has not been named yet.
    size_t UnnamedCount() const { return m_unnamed.size(); }

    // Appends copies of the live connections' records (closed false) or of
    // the kept records of ended connections (closed true).
    bool GetClientStats(std::vector<CClientStats>* list, bool closed) const;
    // KB sent to connections that have ended.
    double GetClosedKBSent() const { return m_closedKBSent; }
    size_t ClientCount() const { return m_clients.size(); }

    // Called by a connection that has closed or must be cut off: keeps its
    // statistics and deletes it (at once, or after the servicing round that
    // is under way).
    void RemoveClient(CAdminClientProxySocket* client);
    // Called by a connection whose socket has input or room to send: it is
    // serviced by the next FlushClients.
    void MarkReady(CAdminClientProxySocket* client);

    void OnAccept(int error) override;

    // The connections of a crowd are logged in summary: the first
    // kLoggedPerSecond accepted in a second are logged one by one, those
    // beyond are quiet, and their lines are counted and said in one line
    // a second ("Admin port crowd: ...").
    static constexpr int kLoggedPerSecond = 20;
    enum class eQuietLine { Accepted, Closed, SendFailed };
    void CountQuiet(eQuietLine line) const;
    // Says the counts of the last second, once it is over; Broadcast calls
    // it (once a second).
    void LogCrowdSummary(bool force = false) const;

private:
    bool AcceptOne(const std::string& status, std::vector<CPortOwnerSearch::sQuestion>& questions);
    void ReapRemoved();
    void NameClient(CAdminClientProxySocket& client, const std::string& name) const;

    IAdminHost& m_host;
    std::vector<std::unique_ptr<CAdminClientProxySocket>> m_clients;
    std::vector<std::unique_ptr<CAdminClientProxySocket>> m_pendingDelete;
    std::vector<CAdminClientProxySocket*> m_ready; // to service at the next FlushClients
    std::deque<CClientStats> m_closedStats;
    double m_closedKBSent = 0;
    int m_servicing = 0; // depth of rounds over m_clients under way
    // Clients accepted and not yet named, by client id: the search's
    // answers come back by id, and may come for a client already removed.
    mutable std::unordered_map<int64_t, CAdminClientProxySocket*> m_unnamed;
    std::unique_ptr<CPortOwnerSearch> m_search;
    mutable std::deque<CPortOwnerSearch::sAnswer> m_arrived; // answers taken, not yet applied
    mutable CLogMux m_log;
    // The crowd's log (see kLoggedPerSecond).
    struct sCrowdLog {
        std::chrono::steady_clock::time_point since{};
        int logged = 0; // connections logged one by one since
        size_t counts[3] = {};
    };
    mutable sCrowdLog m_crowdLog;
};

} // namespace tw
