// CFrameLinks: a display program's connection life. It owns the program's
// connections to twconnect (one socket per ConnectionIndex slot), makes them
// from the program's table (sConnectionPlan), routes every line they carry
// by its first byte (the level 1 and level 2 stores, the feed's status, the
// watch-limit queue, then the program's hook), keeps the feed's state (the
// last "S,STATS," line, up or down), brings the connections back when
// twconnect or one of them goes, and starts twconnect.
//
// It tells its owner (the frame, through IFrameLinkEvents) what happened:
// a connection made or lost, the feed up or down with the text the feed's
// pane shows, a line for the program's hooks, the end of a reconnection,
// a box to show. It never includes or knows the frame itself.
//
// It promises:
//  - a connection that closes or fails after it was made starts a
//    reconnection at once: the feed is shown down (OnFeedDown) and every
//    connection that had been made is reported closed (OnLinkClosed), once
//    per connection; the rounds then run from the event loop, never inside a
//    socket's own notification;
//  - while twconnect is gone, every round (about every kAdminRetries x
//    kRetryDelay, however long the outage) tries to start it, with the
//    arguments of the program's first start; the user's programs take turns
//    through a lock file in the user's runtime folder, so that among all of
//    them twconnect is started at most once per kStartSpacing (never eight
//    at once; a start while one runs only hands over to it and ends), in
//    the background (eWindowStart::Background: no window in the way); the
//    Admin connection of every round registers the program's product, so
//    the twconnect started again serves every program's product as the
//    first one did;
//  - a connection refused because its listener is not this user's twconnect
//    (the socket's BlockedReason, at its first refused attempt), or a port
//    of the program's table that twconnect's Admin status says it cannot
//    listen on ("S,PORT UNAVAILABLE,Level1 port 5009 is held by ..." after
//    each "S,STATS" line), keeps the feed shown down with that reason
//    instead of kFeedDownText (never connected, even when the status line
//    says the feed is), once per change of the text, and logged; the
//    connections made when the feed is connected are still made (and tried
//    again) meanwhile; the rounds go on as for any loss. A port twconnect
//    stops naming is cleared at the status line after the first one that
//    did not name it, or when a Level1 greeting arrives;
//  - a connection that gives up after its attempts while no reconnection
//    is under way shows the socket's failure text in a box (ShowLinkBox);
//    when its plan says failureInStatus, the text's first line becomes the
//    status text (ShowLinkStatus) just before the box, so that a program's
//    "connecting" text does not stand after the connection gave up;
//  - nothing is sent on a slot that is empty; Send answers -1 then;
//  - from every drop (the feed shown down for whatever reason, or the
//    vendor's link lost as twconnect tells on the Level1 connection ahead
//    of its status line) the values the program shows are stale until the program shows a value read while
//    the links are live (DataShown) or shows none (NothingShown); the owner
//    is told (ShowValuesStale) at once, with words that say which link is
//    down: a refused listener, a port twconnect cannot listen on, twconnect
//    gone, or twconnect up but its feed down; the words change with the
//    outage while the mark shows. twconnect is gone from the loss of one of
//    its own connections (or the round's Admin connection giving up) until
//    a status line on an Admin connection made since: a connection to
//    another server (a scans server's) that closes leaves twconnect up, and
//    a status line an Admin connection of before the loss still held does
//    not bring it back;
//  - the feed's state as a status pane says it ("Tidewell Status: ...",
//    never connected while the feed is shown down) is told (OnStatusText)
//    at every drop and at every status line that changes it.
//
// Ownership: the sockets are its own, for its life; the events, the
// application object (may be null: no log, no client name, no twconnect
// start) and the registered stores must outlive it. Every method runs on
// the thread of the event loop the sockets were made on (the UI thread).
#pragma once

#include "client_framework/FeedStats.h"
#include "client_framework/InFlightWatches.h"
#include "client_framework/TidewellClientAppSocket.h"
#include "client_framework/marketdata/ClientConnection.h"
#include "common/KorvexPorts.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tw::marketdata {
class CL1DataStore;
class CL2DataStore;
} // namespace tw::marketdata

namespace tw {

class CKorvexWinAppEx;
class CProgramLauncher;

// When a connection of a program's table is made.
enum class eConnectAt {
    Start,         // at the program's start (after twconnect is started) and every reconnection round
    FeedConnected, // the status line that says the feed is connected
    Asked,         // only when the program asks (OpenConnection), with the address it gives
};

// One connection of a program's table: the slot, when, the port's registry
// value name with its default (text and number), the connect attempts, the
// receive buffer, and the handshake (protocol, Level1 field list, a command
// queued after them; an empty text sends nothing). A connection to a server
// other than twconnect names its host (and port): it is made to that
// address, and sends no twconnect handshake but the queued command.
struct sConnectionPlan {
    ConnectionIndex index = kLevel1Connection;
    eConnectAt when = eConnectAt::FeedConnected;
    int retries = 0;
    const char* portName = "";
    const char* defaultPortText = "";
    uint16_t defaultPort = 0;
    std::string updateFields;
    int bufferSize = CTidewellClientAppSocket::kDefaultBufferSize;
    std::string protocol;
    std::string pendingCommand;
    std::string host; // empty: twconnect at 127.0.0.1 and the port read by its name
    bool failureInStatus = false; // giving up also says so in the status text

    sConnectionPlan WithBuffer(int size) const
    {
        sConnectionPlan plan = *this;
        plan.bufferSize = size;
        return plan;
    }
    sConnectionPlan WithProtocol(std::string text) const
    {
        sConnectionPlan plan = *this;
        plan.protocol = std::move(text);
        return plan;
    }
    sConnectionPlan WithPendingCommand(std::string text) const
    {
        sConnectionPlan plan = *this;
        plan.pendingCommand = std::move(text);
        return plan;
    }
    sConnectionPlan WithAddress(std::string hostName, uint16_t port) const
    {
        sConnectionPlan plan = *this;
        plan.host = std::move(hostName);
        plan.defaultPort = port;
        return plan;
    }
    sConnectionPlan WithFailureInStatus() const
    {
        sConnectionPlan plan = *this;
        plan.failureInStatus = true;
        return plan;
    }
};
// A program's connections in the order they are made.
using ConnectionTable = std::vector<sConnectionPlan>;

inline constexpr int kAdminRetries = 10;
inline constexpr int kDataRetries = 240;
inline constexpr const char* kLocalHost = "127.0.0.1";
// What the feed-status pane shows while the feed is down.
inline constexpr const char* kFeedDownText = "Disconnected from Tidewell";

// The table's standard ports: Admin ("AdminPort", 9300) made at start with
// kAdminRetries; Lookup ("LookupPort", 9100), MarketDepth ("Level2Port",
// 9200) and Level1 ("Level1Port", 5009, with its field list) made when the
// feed is connected, with kDataRetries. Protocol kProtocolVersion, the
// default buffer.
sConnectionPlan AdminPort();
sConnectionPlan LookupPort();
sConnectionPlan Level2Port();
sConnectionPlan Level1Port(std::string updateFields = {});

// What CFrameLinks tells its owner. Every call comes from the links' thread;
// none comes while the links are being destroyed.
class IFrameLinkEvents {
public:
    // The program's table of connections.
    virtual const ConnectionTable& LinkTable() const = 0;
    // A connection of the table was just made (it connects now).
    virtual void OnLinkOpened(int index) = 0;
    // The slot's connection closed or was closed because another one did:
    // nothing asked on it will be answered. Once per connection.
    virtual void OnLinkClosed(int index) = 0;
    // A line for the program's hooks; kind is the routing letter (the
    // line's first byte, 'N' for news). The links have fed their stores and
    // queues first; LineFrom tells the slot.
    virtual void OnLinkLine(char kind, std::string_view line) = 0;
    // The feed is up (IsFeedDown answers false already): restored is true
    // when it had been shown down.
    virtual void OnFeedUp(bool restored) = 0;
    // The feed or twconnect went: why is the text the feed's pane shows.
    virtual void OnFeedDown(const std::string& why) = 0;
    // While down, the reason changed (a port held by someone else, or not
    // any more): the text for the feed's pane.
    virtual void OnDownReasonChanged(const std::string& why) = 0;
    // The Level1 greeting that ends a reconnection was handled and every
    // watch was asked again.
    virtual void OnLinksReconnected() = 0;
    // Whether the program wants the symbol watched (the limit queue asks).
    virtual bool WantsSymbol(const std::string& symbol) const = 0;
    // A box the user must see (a connection that gave up, twconnect that
    // could not be started).
    virtual void ShowLinkBox(const std::string& text) = 0;
    // The status text that says a connection gave up (its box follows).
    virtual void ShowLinkStatus(const std::string& text) = 0;
    // The values shown became stale (words: why, for the window's mark) or
    // live again (words empty); while stale, called again when the words
    // change.
    virtual void ShowValuesStale(bool stale, const std::string& words) = 0;
    // The feed's state text ("Tidewell Status: Connected") changed.
    virtual void OnStatusText(const std::string& text) = 0;

protected:
    ~IFrameLinkEvents() = default;
};

class CFrameLinks {
public:
    // The least time between two starts of twconnect by any of the user's
    // programs while it is gone.
    static constexpr std::chrono::milliseconds kStartSpacing{2000};
    // After a start was left out because twconnect held its mark, how soon
    // the mark is looked at again.
    static constexpr std::chrono::milliseconds kStartCheckDelay{150};
    // The lock file of those starts, in the user's runtime folder.
    static constexpr const char* kStartLockName = "twconnect-start.lock";

    CFrameLinks(IFrameLinkEvents& events, CKorvexWinAppEx* app, std::string installFolder);
    ~CFrameLinks();
    CFrameLinks(const CFrameLinks&) = delete;
    CFrameLinks& operator=(const CFrameLinks&) = delete;

    // --- connections ---
    // 0 when the slot is taken (nothing changes), else the result of
    // creating the socket (nonzero: success).
    int CreateSocket(int index, int retries, int bufferSize = CTidewellClientAppSocket::kDefaultBufferSize);
    // -1 for an empty slot, else the send's result; counts one message.
    int SendToSocket(int index, std::string_view text);
    // Asks twconnect to drop every watch of the Level1 connection ("S,UNWATCH
    // ALL" and lineEnd, the program's own): the send's result as
    // SendToSocket's. Nothing the program watched before is asked again
    // after a reconnection, whether the line could be sent or not.
    int UnwatchAll(std::string_view lineEnd = "\n");
    CTidewellClientAppSocket* GetSocket(int index) const;
    // Whether the line being handled may come from the connection in slot:
    // each kind of line is taken only from the connection that serves it.
    // A line handed to a step directly, not read from a connection, passes.
    bool LineFrom(int slot) const { return m_lineSlot < 0 || m_lineSlot == slot; }
    // Creates the slot's connection and, when made now, sets it up as the
    // plan says and connects it to 127.0.0.1 at the port read by its port
    // name. True when a new connection was made.
    bool OpenConnection(const sConnectionPlan& plan);
    // Makes the table's connections of that time, in its order; the number
    // made now (a slot already taken stays as it is).
    int OpenConnections(eConnectAt when);
    // Starts twconnect and makes the connections of eConnectAt::Start.
    void StartConnections();
    std::string GetConnectionInfoText() const;
    // One received line of slot, routed by its first byte as the sockets do.
    void Route(int slot, std::string_view line);
    static const CTidewellClientAppSocket::LineHandlerTable& DefaultLineHandlers();

    // --- losing twconnect ---
    // A lost connection begins a reconnection: every round empties every
    // slot, starts twconnect (see the promise above) and makes the table's
    // connections of eConnectAt::Start; the status line that says the feed
    // is connected makes the others, and the Level1 greeting on the new
    // connection ends it (everything watched is asked again). While
    // reconnecting a connection that gives up after its attempts shows no
    // box: another round begins after kRetryDelay.
    bool IsReconnecting() const { return m_reconnecting; }
    // Reconnection rounds begun since the last loss (0 while connected).
    int ReconnectRounds() const { return m_reconnectRounds; }

    // --- the feed ---
    const FeedStats& GetFeedStats() const { return m_feedStats; }
    // The feed's state as a window shows it: twconnect's last status, but
    // never connected while the feed is shown down. A status line a lost
    // connection still held can be read after the loss was noticed, before
    // the round replaces the connections.
    std::string ShownFeedStatus() const
    {
        return m_feedDown && m_feedStats.status == FeedStats::kConnected ? FeedStats::kNotConnected
                                                                         : m_feedStats.status;
    }
    // Until the next "S,STATS" line every watch waits in the queue (after an
    // unwatch of everything, the counts it holds are out of date).
    void InvalidateFeedStats() { m_feedStats.valid = false; }
    // From a drop of the feed until it is back: the values shown are stale.
    bool IsFeedDown() const { return m_feedDown; }
    // twconnect connected (no reconnection under way) and the feed up: a
    // data line read now shows live values. Between a drop and the feed's
    // return (or the end of the reconnection) a line read may have been
    // sent before the drop.
    bool IsLive() const { return !m_feedDown && !m_reconnecting; }

    // --- the stale mark (see the promise above) ---
    bool ValuesStale() const { return m_valuesStale; }
    // A value read from a line (or a reply the program asked for, now
    // complete) is shown: live again, unless the links are not live. Lines
    // twconnect sent before a drop can still be read after it was told;
    // they leave the mark.
    void DataShown()
    {
        if (m_valuesStale && IsLive()) {
            Tell(false);
        }
    }
    // The program shows no value (no symbol, no rows): nothing is stale.
    void NothingShown()
    {
        if (m_valuesStale) {
            Tell(false);
        }
    }

    // --- the line steps (also for lines handed in directly) ---
    void OnSystemLine(std::string_view line);
    void OnQuoteLine(std::string_view line);
    void OnSummaryLine(std::string_view line);
    void OnRegionalLine(std::string_view line);
    void OnNewsLine(std::string_view line);
    void OnFundamentalLine(std::string_view line);
    void OnTimeLine(std::string_view line);

    // --- shared market data ---
    // The program's level 1 and level 2 stores (either may be null); they
    // must outlive the links or be registered away (null) first. 'Q', 'P',
    // 'F' and 'R' lines reach the level 1 store and 'T' lines the level 2
    // store (line end removed) before the line's hook, and a greeting
    // ("S,IP,") hands the level 1 store its connection: level1Connection
    // when given (it must outlive the registration), else the Level1 slot.
    void RegisterMarketData(marketdata::CL1DataStore* level1, marketdata::CL2DataStore* level2,
                            marketdata::IClientConnection* level1Connection = nullptr);

    // --- watch limit queue (Level1 connection) ---
    // A "S,SYMBOL LIMIT REACHED," line queues its symbol once, and only
    // when the owner wants the symbol.
    int WatchSymbol(const std::string& symbol);
    int UnwatchSymbol(const std::string& symbol);
    // Whether WatchSymbol was called for the symbol and UnwatchSymbol not since.
    bool WatchedBySymbol(const std::string& symbol) const { return m_watchedSymbols.count(symbol) != 0; }
    const std::deque<std::string>& PendingWatches() const { return m_pendingWatches; }
    // Drops every queued watch (a new set of symbols replaces them).
    void ClearPendingWatches()
    {
        m_pendingWatches.clear();
        m_queuedWatches.clear();
    }
    // The watches sent and not answered yet, in the order sent.
    std::vector<std::string> InFlightWatches() const { return m_inFlightWatches.InOrder(); }
    size_t InFlightWatchCount() const { return m_inFlightWatches.Size(); }

    // --- twconnect ---
    // Starts twconnect from the install folder as the program's first start
    // does; a failure shows its box. The result of the launch (0 success).
    int StartTwconnect();
    void SetInstallFolder(const std::string& folder);

    // Marks, for its lifetime, the slot whose line is being handled.
    class LineSource {
    public:
        LineSource(CFrameLinks& links, int slot) : m_links(links), m_before(links.m_lineSlot)
        {
            links.m_lineSlot = slot;
        }
        ~LineSource() { m_links.m_lineSlot = m_before; }
        LineSource(const LineSource&) = delete;
        LineSource& operator=(const LineSource&) = delete;

    private:
        CFrameLinks& m_links;
        int m_before;
    };

private:
    // quiet: a start again while twconnect is gone; a failure is logged,
    // not shown, and twconnect comes up in the background.
    int LaunchTwconnect(bool quiet);
    // While twconnect is gone: starts it unless another of the user's
    // programs is starting it, or did within kStartSpacing.
    void StartTwconnectInTurn();
    // The socket's reason for a refused listener, shown when it changed.
    void NoteBlockedReason(const CTidewellClientAppSocket& socket);
    // An "S,PORT UNAVAILABLE," line of the Admin connection.
    void NotePortUnavailable(std::string_view line);
    // What keeps the program from being served: the refused listener, else
    // a port of its table twconnect cannot listen on; empty when nothing.
    std::string HeldReason() const;
    // Logs a new HeldReason and shows it: the feed is shown down with it,
    // or the down text changes.
    void ShowHeldReason();
    void ShowFeedDown();
    // Marks the values stale or live and tells the owner what changed: the
    // mark, its words (which link is down), the feed's state text.
    void Tell(bool stale);
    void OnSocketClosed(int index);
    void ForgetConnection(int index);
    void LoseConnections(const char* what);
    void ArmReconnect(std::chrono::milliseconds delay);
    void Reconnect();
    bool OnConnectGaveUp(int index, int error);
    void WatchAgain();
    void NoteLiveLine(std::string_view line);
    void QueueWatch(const std::string& symbol);
    void Log(const std::string& text) const;

    IFrameLinkEvents& m_events;
    CKorvexWinAppEx* m_app;
    std::string m_installFolder;
    std::unique_ptr<CProgramLauncher> m_launcher;
    FeedStats m_feedStats;
    bool m_feedDown = false;
    bool m_valuesStale = false;
    // A status line came on an Admin connection made since the last loss
    // of one of twconnect's connections (or of its answer in a round).
    bool m_twconnectUp = false;
    std::string m_staleWords;   // the words last told with the mark
    std::string m_statusText;   // the feed's state text last told
    std::string m_blockedReason; // why the last connection was refused, or empty
    std::set<std::string> m_portsHeld;    // twconnect's texts of the table's ports it cannot listen on
    std::set<std::string> m_portsHeldNow; // those said since the last "S,STATS" line
    std::string m_shownReason;            // the HeldReason last shown
    std::deque<std::string> m_pendingWatches;
    std::unordered_set<std::string> m_queuedWatches; // the symbols of m_pendingWatches
    std::unordered_set<std::string> m_watchedSymbols; // asked for through WatchSymbol
    std::string m_greeting; // the Level1 connection's last "S,IP," line
    int m_lineSlot = -1; // the connection whose line is being handled
    CInFlightWatches m_inFlightWatches;
    // A connection slot: its connection and what the links know of it.
    struct sSlot {
        std::unique_ptr<CTidewellClientAppSocket> socket;
        bool forgotten = false;      // ForgetConnection ran for the connection
        bool otherServer = false;    // the connection is to a server other than twconnect
        bool madeBeforeLoss = false; // the connection was there at the last loss
    };
    std::array<sSlot, kConnectionCount> m_slots;
    // Connections taken out of their slots: closed, deleted by the next
    // round (none of their notifications can be under way then).
    std::vector<std::unique_ptr<CTidewellClientAppSocket>> m_retired;
    bool m_reconnecting = false;
    bool m_reconnectArmed = false;
    // A second look at twconnect's mark is due (StartTwconnectInTurn).
    bool m_startCheckArmed = false;
    bool m_awaitingLiveData = false; // log the first update after reconnecting
    bool m_destroying = false;
    int m_reconnectRounds = 0;
    CEventLoop* m_loop = nullptr; // the loop that runs the rounds
    CKorvexPorts m_ports;
    marketdata::CL1DataStore* m_level1Store = nullptr;
    marketdata::CL2DataStore* m_level2Store = nullptr;
    marketdata::IClientConnection* m_level1StoreConnection = nullptr;
    std::unique_ptr<marketdata::IClientConnection> m_level1Sender; // the Level1 slot
};

// When a connection is not up yet, what a send on it does.
enum class eWhileConnecting {
    Send, // sent on as it is (the socket's own answer)
    Wait, // kept, and sent with the handshake once the connection is up
};

// One of the links' connections (a slot of ConnectionIndex) as the shared
// stores and the engines send on it: one whole line per call, -1 while the
// slot is empty. With eWhileConnecting::Wait a request made while the
// connection still connects waits in the text it sends once it is up, so
// no watch is lost. The links must outlive it.
class CFrameConnection final : public marketdata::IClientConnection {
public:
    CFrameConnection(CFrameLinks& links, int index, eWhileConnecting whileConnecting = eWhileConnecting::Send)
        : m_links(links), m_index(index), m_whileConnecting(whileConnecting)
    {
    }
    long Send(std::string_view text) override;

private:
    CFrameLinks& m_links;
    int m_index;
    eWhileConnecting m_whileConnecting;
    std::string m_waiting; // asked while connecting, in order
};

} // namespace tw
