// CClientManager: owner of every connection of the Level1 port and the only
// observer of the level 1 quote link (CQuoteServer). It accepts connections
// from the port's listener (CClientMux), creates and replaces the client
// objects (CQuoteClient49 ... CQuoteClientCurrent), turns the clients' watch
// requests into the port's watcher sets (CLevel1Fanout, which also holds the
// texts the clients share), tells the vendor what each symbol needs ("w",
// "g", "r") within the account's symbol limit (CSymbolLimitQueue: watches
// beyond it wait and are retried after every timestamp line), and fans
// every vendor line out to the watching clients. The Level 2 manager derives
// from it.
//
// Ownership: the manager owns every client object (live or closed) from
// AcceptSocket / ReplaceClient on. A closed or replaced object is filed as
// closed and deleted (or, as a statistics record, kept with its buffers
// released) by PurgeClients, never inside its own notification. The link
// is not owned; the owner sets it (SetLink) and must keep it alive while
// set, or clear it. Without a link watches are still recorded and nothing
// goes to a server.
//
// Output leaves once the lines of a read from the link are processed
// (OnLinesRead), so a vendor line does not wait for the round's other work
// (timers, other sockets); on FlushClients (once per round of the main
// loop, before it waits, and after every timestamp line); and whenever a
// client's queue grows long or its socket can take data again
// (CQuoteClientCurrent). More flushes in between cost a send per client
// each: at 50 clients, flushing every millisecond of a long fan-out cut
// the lines delivered a second to a quarter. A flush walks only the clients
// with output waiting (the flush list their outputs put them on), so a read
// sends each client's queue once and the round's flush after it passes no
// client that has nothing to send. A client that stopped reading
// (its queue passed its limit) is closed by FlushClients, outside of any
// fan-out.
// So is a client that ended its sending side (an orderly close by the
// peer): it stays a watcher until no symbol it watches waits for the
// vendor's first answer and its queue has gone, at most kEndedClientGrace,
// so that it gets the summaries it asked for.
//
// The clients' requests share a round of the main loop with the vendor's
// lines: once the round's request budget (CRequestBudget) is spent, the
// clients read their further input a small piece at a time until the next
// round (CQuoteClientCurrent::Receive), so a burst of requests (thousands
// of watches at once) is spread over rounds instead of holding up the
// lines of every other client.
//
// What the manager needs of the application comes through its hooks; an
// empty hook means a neutral default.
//
// UI thread only: socket notifications, link callbacks and timers. No locks.
#pragma once

#include "common/ClientMux.h"
#include "common/LogMux.h"
#include "common/ClientStats.h"
#include "twconnect_exe/core/FeedIds.h"
#include "twconnect_exe/core/QuoteServer.h"
#include "twconnect_exe/core/WatchParams.h"
#include "twconnect_exe/core/WatcherSet.h"
#include "twconnect_exe/client_services/ClientOutput.h"
#include "twconnect_exe/client_services/ClientRoster.h"
#include "twconnect_exe/client_services/Level1Fanout.h"
#include "twconnect_exe/client_services/MarketClock.h"
#include "twconnect_exe/client_services/RequestBudget.h"
#include "twconnect_exe/client_services/SymbolLimitQueue.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class CQuoteClientCurrent;

// What the manager needs of the program around it; each may stay empty.
struct sClientManagerHooks {
    // The account's symbol limit; negative: none.
    std::function<int32_t()> GetSymbolLimit;
    // The "S,IP," and "S,CUST," lines of the login (joined by a line break).
    std::function<std::string()> GetClientGreeting;
    // Posts a message to the main window (lParam 0).
    std::function<void(uint32_t message, uintptr_t wParam)> PostToMainWindow;
    // True while the login window is open.
    std::function<bool()> IsLoginWindowOpen;
    // Whether the program at the other end of an accepted local connection
    // runs as the same user as this program (default: the machine's TCP
    // table; an unknown peer counts as a stranger).
    std::function<bool(SOCKET connection)> IsPeerSameUser;
};

// Where a client manager's fan-out of its link's read stands.
struct sFanOutRead {
    int depth = 0; // inside a link callback: clients are not closed
    // The record the link named as the read's last line, until its line
    // comes or the read ends.
    const sSymbolData* lastLineRecord = nullptr;
    bool lineIsLast = false; // the line being fanned out is the read's last
};

class CClientManager : public CClientMux, public CQuoteServerObserver {
public:
    using WatcherSet = CWatcherSet;
    using WatchMap = CLevel1Fanout::WatchMap;

    CClientManager();
    ~CClientManager() override;
    CClientManager(const CClientManager&) = delete;
    CClientManager& operator=(const CClientManager&) = delete;

    void SetLink(CQuoteServer* link) { m_link = link; }
    CQuoteServer* GetLink() const { return m_link; }
    void SetHooks(sClientManagerHooks hooks) { m_hooks = std::move(hooks); }

    // ---- CClientMux (the listener and the client sockets) ----
    void AcceptSocket(SOCKET handle) override;
    void ReplaceClient(SOCKET handle, CTWLStreamSocket* replacement) override;
    void OnClientLine(CTWLStreamSocket* client, std::string_view line) override;
    void OnSocketClosed(CTWLStreamSocket* client, int error) override;

    static constexpr std::chrono::seconds kEndedClientGrace{30};
    // After an unwatch, lines of the symbol the server sent before it read
    // it may still come for this long; they are dropped without another.
    static constexpr std::chrono::seconds kUnwatchSettle{5};

    // ---- CQuoteServerObserver (the link) ----
    void OnServerMessage(sQuoteServerMessage& message, bool quiet) override;
    void OnServerConnected() override;
    void OnServerDisconnected() override;
    void OnStreamStart() override;
    // Sends what the read's lines queued, before the rest of the round.
    void OnLinesRead() override;
    // Has the fan-out's data for the coming lines' records loaded ahead.
    void OnLinesAhead(const sSymbolData* const* records, size_t count) override;
    // The record's coming line is the read's last: its watchers with
    // nothing queued are sent their copy at once (CClientOutput::SendShared).
    void OnLastLineAhead(const sSymbolData* record) override { m_read.lastLineRecord = record; }

    // ---- the clients' requests ----
    void Watch(CQuoteClientCurrent* client, std::string_view symbol, bool quiet);
    void WatchTradesOnly(CQuoteClientCurrent* client, std::string_view symbol, bool quiet);
    void WatchRegional(CQuoteClientCurrent* client, std::string_view symbol, bool quiet);
    void UnwatchRegional(CQuoteClientCurrent* client, std::string_view symbol);
    void Unwatch(CQuoteClientCurrent* client, std::string_view symbol);
    void UnwatchAll(CQuoteClientCurrent* client);
    int RefreshSymbol(CQuoteClientCurrent* client, std::string_view symbol, bool quiet);
    void RefreshRegionals(CQuoteClientCurrent* client, std::string_view symbol);
    // Trades-only, plain, regional, order and price-level symbols of the
    // client, map by map, each map in symbol order (repetitions possible).
    void CollectWatches(CQuoteClientCurrent* client, std::vector<std::string>& symbols) const;
    void RequestZuvuOn();
    void ReleaseZuvu();
    void RequestFeedDisconnect();
    void RequestFeedConnect();
    bool IsPeerSameUser(SOCKET connection);
    const std::string& GetLastTimestamp() const { return m_clock.LastLine(); }
    const std::string& GetStatusLine() const { return m_statusLine; }

    // The round's share of request work.
    CRequestBudget& RequestBudget() { return m_requestBudget; }

    // ---- the main dialog ----
    // Sends what the clients have queued; outside of the link's callbacks it
    // also closes the clients cut off and starts a new round of request work.
    void FlushClients();
    void PurgeClients();
    void SendToAllClients(std::string_view text);
    void SetStatusLine(std::string line) { m_statusLine = std::move(line); }
    // Seconds, minutes, hours, day, month 0-11, four-digit year (0 until the
    // first timestamp line), then three unused values.
    const std::array<int32_t, 9>& GetMarketTime() const { return m_clock.Time(); }
    void GetClientStats(std::vector<CClientStats>& list) const { m_roster.GetLiveStats(list); }
    // What the once-a-second status shows of the live clients, added up
    // from their statistics in place (no record is copied).
    struct sClientTraffic {
        int connections = 0;
        double kbSent = 0;         // each client's bytes sent as 32 bits, in KB
        double largestQueueKB = 0; // of the Level 1 and Level 2 clients
    };
    void AddClientTraffic(sClientTraffic& traffic) const;
    void GetClosedClientStats(std::vector<CClientStats>& list) const { m_roster.GetClosedStats(list); }
    double GetClosedClientsKBSent() const { return m_roster.ClosedKBSent(); }
    void FormatClientStatsLines(std::string& text) const;

    // ---- inspection (statistics, tests) ----
    size_t GetClientCount() const { return m_roster.Live().size(); }
    const std::set<CQuoteClientCurrent*>& GetClients() const { return m_roster.Live(); }
    size_t GetClosedClientCount() const { return m_roster.ClosedCount(); }
    int32_t GetSymbolLimit() const { return m_limits.Limit(); }
    void SetSymbolLimit(int32_t limit) { m_limits.SetLimit(limit); }
    const CSymbolLimitQueue::PendingSet& GetPendingWatches() const { return m_limits.Pending(); }
    const std::deque<std::string>& GetWatchQueue() const { return m_limits.Queued(); }
    // Link records plus pending watches; 0 without a link.
    size_t GetEffectiveCount() const;
    CLevel1Fanout& Fanout() { return m_fanout; }
    // The clients with output to send (each client's output puts it there).
    CClientFlushList& FlushList() { return m_due; }
    const WatchMap& PlainWatches() const { return m_fanout.Map(CLevel1Fanout::kPlain); }

protected:
    // ---- overridable steps (the Level 2 manager replaces some) ----
    virtual void OnRecordMessage(char letter, sSymbolData*& record);
    virtual void OnDepthNotFound(std::string_view line);
    virtual bool NotifyWatchers(CLevel1Fanout::eWatchKind kind, sSymbolData* record, char letter);
    // A line's clear code for the symbol's watchers of the kind (kPriceLevels
    // or kOrders); true when the symbol has watchers of the kind.
    virtual bool ClearWatchers(CLevel1Fanout::eWatchKind kind, uint8_t clearCode, std::string_view symbol);
    virtual std::string FormatClosedText(const CClientStats& stats) const;
    virtual std::string FormatAcceptedText(const CClientStats& stats) const;
    virtual void SyncServerWatch(std::string_view symbol);
    virtual CQuoteClientCurrent* CreateClient();
    virtual std::string BuildGreeting(CQuoteClientCurrent* client);
    virtual void SendServerLogin();
    virtual void RequestAll();
    virtual void RequestLZ4();
    virtual void RequestSon();
    virtual bool AtSymbolLimit(std::string_view symbol);
    virtual void FlushWatchQueue();

    // ---- watcher sets ----
    // The watch kinds (kPlain, kRegional, kTradesOnly, kPriceLevels, kOrders,
    // kMarketMaker) by their own names.
    using enum CLevel1Fanout::eWatchKind;
    // The client's cached texts of the symbol are released once it watches
    // the symbol in no map any more.
    void ReleaseIfUnwatched(CQuoteClientCurrent* client, std::string_view symbol);

    void RemoveClient(CQuoteClientCurrent* client, bool replaced);
    void DispatchByLetter(char letter, const std::string& line);
    void DrainWatchQueue();
    void RejectLimitedSymbol(std::string_view symbol);
    void QueueWatch(std::string_view symbol);
    void RewatchAll();
    // True while a symbol the client watches waits for the vendor's answer
    // (its summary, or its turn under the symbol limit).
    virtual bool AwaitsFirstAnswer(CQuoteClientCurrent* client) const;
    // A line came for a symbol nobody watches: the server is told to drop
    // it, unless it was told within kUnwatchSettle; the record goes.
    void DropUnwatchedSymbol(const std::string& symbol);
    // True once a client that ended its sending side at endedAt may close:
    // its answers went out, the peer is gone, or the grace time passed.
    bool IsDoneAfterInputEnd(CQuoteClientCurrent* client, std::chrono::steady_clock::time_point endedAt) const;
    // Flushes the clients on the flush list (those left with nothing to do
    // leave it); the ones cut off are not flushed but added to cutOff.
    void FlushDue(std::vector<CQuoteClientCurrent*>* cutOff);

    CQuoteServer* m_link = nullptr;
    sClientManagerHooks m_hooks;
    CMarketClock m_clock;
    std::string m_statusLine;
    // The watcher sets and shared texts of the port; declared before the
    // clients, which release their texts in it when destroyed.
    CLevel1Fanout m_fanout;
    // The clients with output to send; before the roster, as the clients
    // leave it when they are destroyed.
    CClientFlushList m_due;
    // Every client object, live or closed, and the clients that ended their
    // sending side.
    CClientRoster m_roster;
    CLogMux m_log;
    CSymbolLimitQueue m_limits;
    // Symbols the server was told to drop, and when (see kUnwatchSettle).
    std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> m_unwatchedAt;
    sFanOutRead m_read;
    CRequestBudget m_requestBudget;
};

} // namespace tw
