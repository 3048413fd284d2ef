/*
 * Connects the clients of one port to a single quote link. Client requests change the per-symbol
 * watcher sets first, and SyncServerWatch then works out from those sets what to ask of the
 * server, so a set must be up to date before it runs. Vendor lines return through OnServerMessage,
 * which sends those without a record to DispatchByLetter and the others to OnRecordMessage for the
 * watchers of their symbol. Removing a client only files it; PurgeClients frees it later, so
 * pointers held by a running loop stay valid until then.
 */
#include "twconnect_exe/client_services/ClientManager.h"

#include "common/PeerCheck.h"
#include "twconnect_exe/client_services/QuoteClient49.h"
#include "twconnect_exe/core/ClientQueueBudget.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <unistd.h>

namespace tw {

namespace {

// Numbers a vendor line in the port's fan-out while it is fanned out, so
// that every client version formats each changed field once per line.
class CLineScope {
public:
    explicit CLineScope(CLevel1Fanout& fanout) : m_fanout(fanout) { m_fanout.BeginLine(); }
    // The destructor ends the line on every way out of the scope, an exception included, so
    // BeginLine and EndLine stay paired.
    ~CLineScope() { m_fanout.EndLine(); }
    // A copy would end the same line a second time.
    CLineScope(const CLineScope&) = delete;
    CLineScope& operator=(const CLineScope&) = delete;

private:
    CLevel1Fanout& m_fanout;
};

} // namespace

CClientManager::CClientManager()
{
    m_log.SetId(0);
}

// A derived manager's part is already gone here, so the virtual steps reached from this
// destructor, such as SyncServerWatch and FormatClosedText, run in this class's own version.
CClientManager::~CClientManager()
{
    // With no link, SyncServerWatch returns at once and ReleaseZuvu sends nothing, so removing the
    // clients below causes no traffic to the server.
    m_link = nullptr;
    FlushClients();
    // RemoveClient takes clients out of the live set, so the loop walks a copy. The copy is made
    // after the flush because FlushClients may itself close and remove clients.
    const std::vector<CQuoteClientCurrent*> clients(m_roster.Live().begin(), m_roster.Live().end());
    for (CQuoteClientCurrent* client : clients) {
        RemoveClient(client, false);
    }
    m_roster.Clear();
}

// ---------------------------------------------------------------------------
// Application services

bool CClientManager::IsPeerSameUser(SOCKET connection)
{
    // The tw:: prefix is needed: inside the class the plain name finds this method, and the call
    // would recurse.
    return m_hooks.IsPeerSameUser ? m_hooks.IsPeerSameUser(connection) : tw::IsPeerSameUser(connection);
}

void CClientManager::RequestFeedDisconnect()
{
    if (m_hooks.PostToMainWindow) {
        m_hooks.PostToMainWindow(WM_STOP_FEED, 1);
    }
}

void CClientManager::RequestFeedConnect()
{
    // An open login window suppresses the request. With no hook set the window counts as closed.
    if (m_hooks.IsLoginWindowOpen && m_hooks.IsLoginWindowOpen()) {
        return;
    }
    if (m_hooks.PostToMainWindow) {
        m_hooks.PostToMainWindow(WM_START_FEED, 1);
    }
}

// ---------------------------------------------------------------------------
// Connections

CQuoteClientCurrent* CClientManager::CreateClient()
{
    // The virtual call lets a derived manager supply another client class while AcceptSocket stays
    // the same. The caller takes ownership of the raw pointer at once.
    return new CQuoteClient49(this);
}

std::string CClientManager::FormatAcceptedText(const CClientStats& stats) const
{
    return fmt::format("LEVEL1 SOCKET ACCEPTED. Client ID: {} - Client Name: {}", stats.ClientId, stats.ClientName);
}

std::string CClientManager::FormatClosedText(const CClientStats& stats) const
{
    return fmt::format("LEVEL1 SOCKET CLOSED. Client ID: {} - Client Name: {}", stats.ClientId, stats.ClientName);
}

void CClientManager::AcceptSocket(SOCKET handle)
{
    std::unique_ptr<CQuoteClientCurrent> client(CreateClient());
    // If the attach fails, the handle is still this method's to close, and the unique_ptr deletes
    // the client. The error code is read from the client before either happens.
    if (!client->AttachToMux(handle, this)) {
        m_log.Log(LOG_INFORMATION, LOG_STATUS, "Unable to take an accepted connection.  Error Code:{}",
                  client->GetLastSocketError());
        ::close(handle);
        return;
    }
    client->IdentifyPeer();
    client->Output().FitSocketBuffer();
    m_log.LogText(LOG_INFORMATION, LOG_STATUS, FormatAcceptedText(client->GetStats()));
    client->SendLine(BuildGreeting(client.get()));
    // Joining the roster comes last: a line or a close reported for a socket the roster does not
    // know is ignored by OnClientLine and OnSocketClosed. The greeting is built before the move
    // empties the pointer.
    m_roster.Add(std::move(client));
}

void CClientManager::OnClientLine(CTWLStreamSocket* socket, std::string_view line)
{
    if (CQuoteClientCurrent* client = m_roster.Find(socket)) {
        client->ProcessRequest(line);
    }
}

void CClientManager::OnSocketClosed(CTWLStreamSocket* socket, int error)
{
    CQuoteClientCurrent* client = m_roster.Find(socket);
    if (client == nullptr) {
        return;
    }
    // The peer ended its sending side in order while the handle is still
    // ours (our own Close has let it go): its answers are still due, and
    // FlushClients closes the connection once they are out.
    const auto now = std::chrono::steady_clock::now();
    // Each condition rules out waiting: a socket error, a handle already let go, a client cut off,
    // an end noted earlier, or nothing left to deliver. Since the end time passed is the present,
    // the grace period cannot have run out here. A client that sends a watch and then shuts down
    // its sending side therefore stays until the summary has gone out, while a second notification
    // for it leads to removal.
    if (error == 0 && socket->GetSocketHandle() != INVALID_SOCKET && !client->IsCutOff() &&
        !m_roster.IsEnded(client) && !IsDoneAfterInputEnd(client, now)) {
        m_roster.NoteEnded(client, now);
        return;
    }
    RemoveClient(client, false);
}

bool CClientManager::AwaitsFirstAnswer(CQuoteClientCurrent* client) const
{
    if (m_link == nullptr || m_link->GetStatus() == CSocketStats::kNotConnected) {
        return false; // nothing would answer
    }
    // Regional watchers are in the plain set too. The walk covers every symbol of these maps, not
    // just this client's, so its cost grows with the whole port's watches; order and price-level
    // watches are not looked at.
    for (const CLevel1Fanout::eWatchKind kind : {kPlain, kTradesOnly, kRegional}) {
        for (const auto& [symbol, watchers] : m_fanout.Map(kind)) {
            if (watchers.count(client) == 0) {
                continue;
            }
            const auto& queued = m_limits.Queued();
            // A pending symbol has been requested and not answered; a queued one has not even been
            // requested yet. Both still owe the client a first answer.
            if (m_limits.Pending().count(symbol) != 0 || std::find(queued.begin(), queued.end(), symbol) != queued.end()) {
                return true;
            }
            const sSymbolData* record = m_link->FindSymbolNoCreate(symbol);
            // A record that is absent, holds no values or has its summary deferred means the
            // client has not been given its full data.
            if (record == nullptr || record->MarketData.ValueFields.empty() || record->SummaryPending) {
                return true;
            }
        }
    }
    return false;
}

bool CClientManager::IsDoneAfterInputEnd(CQuoteClientCurrent* client,
                                         std::chrono::steady_clock::time_point endedAt) const
{
    // Tested first, so a symbol the vendor never answers cannot hold the connection beyond
    // kEndedClientGrace.
    if (std::chrono::steady_clock::now() - endedAt >= kEndedClientGrace) {
        return true;
    }
    const int error = client->GetLastSocketError();
    // WSAEWOULDBLOCK only says the socket cannot take more data at the moment, so it does not
    // count as a lost peer.
    if (error != 0 && error != WSAEWOULDBLOCK) {
        return true;
    }
    return client->Output().Size() == 0 && !AwaitsFirstAnswer(client);
}

void CClientManager::ReplaceClient(SOCKET handle, CTWLStreamSocket* socket)
{
    // Ours from here on, whatever it is.
    std::unique_ptr<CTWLStreamSocket> owned(socket);
    // A socket of some other type is deleted by the unique_ptr on return. Only after a successful
    // cast does ownership move on to the roster.
    auto* replacement = dynamic_cast<CQuoteClientCurrent*>(socket);
    if (replacement == nullptr) {
        return;
    }
    owned.release();
    m_roster.Add(std::unique_ptr<CQuoteClientCurrent>(replacement));
    CQuoteClientCurrent* old = nullptr;
    for (CQuoteClientCurrent* client : m_roster.Live()) {
        // The replacement is already in the live set and may carry the same handle, so it has to
        // be excluded by pointer.
        if (client != replacement && client->GetSocketHandle() == handle) {
            old = client;
            break;
        }
    }
    if (old == nullptr) {
        return;
    }
    // The replacement joins every watcher set before the old object leaves,
    // so no symbol loses its last watcher and the server hears nothing.
    for (const std::string& symbol : m_fanout.SymbolsOf(kTradesOnly, old)) {
        WatchTradesOnly(replacement, symbol, true);
    }
    for (const std::string& symbol : m_fanout.SymbolsOf(kPlain, old)) {
        Watch(replacement, symbol, true);
    }
    for (const std::string& symbol : m_fanout.SymbolsOf(kRegional, old)) {
        WatchRegional(replacement, symbol, true);
    }
    // Depth watches keep their window and filters.
    for (CLevel1Fanout::eWatchKind kind : {kOrders, kPriceLevels}) {
        for (auto& [symbol, watchers] : m_fanout.Map(kind)) {
            auto it = watchers.find(old);
            if (it != watchers.end()) {
                // Copied first: adding the replacement may move the entries.
                const WatchParams params = it->second;
                // Written straight into the set without SyncServerWatch: the old client's entry
                // shows that the symbol is already watched, so the server's side does not change.
                watchers[replacement] = params;
            }
        }
    }
    // Has to come before RemoveClient, which takes the old object off the flush list and files it.
    replacement->TakeOver(*old);
    RemoveClient(old, true);
}

void CClientManager::RemoveClient(CQuoteClientCurrent* client, bool replaced)
{
    // Retiring comes first so that ReleaseZuvu, which asks the live clients, no longer counts this
    // one.
    m_roster.Retire(client);
    client->Output().LeaveFlushList();
    std::vector<std::string> symbols;
    // The names are copied out before the loop because Unwatch edits the very maps they come from.
    CollectWatches(client, symbols);
    for (const std::string& symbol : symbols) {
        Unwatch(client, symbol);
    }
    // Market maker requests are not among the kinds CollectWatches gathers, so they need their own
    // removal; otherwise a later 'M' line would be sent to a filed client.
    m_fanout.RemoveFromAll(kMarketMaker, client);
    if (!replaced) {
        m_log.LogText(LOG_INFORMATION, LOG_STATUS, FormatClosedText(client->GetStats()));
    }
    ReleaseZuvu();
    m_roster.File(client, replaced);
}

// Filed clients may be deleted here, so call it only where no code further up the stack still
// holds a pointer to one.
void CClientManager::PurgeClients()
{
    const bool released = m_roster.Purge();
    // The allocator keeps what leaving clients freed (their queues and
    // buffers); without this a hub that serves clients which connect and
    // leave all day grows with every round of them.
    if (released) {
        CClientQueueBudget::ReleaseFreeMemory();
    }
}

void CClientManager::FlushDue(std::vector<CQuoteClientCurrent*>* cutOff)
{
    // Clients may join the list while it is walked (a send that logs) and
    // leave it (a gap): the walk reads the list afresh at every step.
    size_t kept = 0;
    for (size_t i = 0; i < m_due.Size(); ++i) {
        CQuoteClientCurrent* client = m_due[i];
        // An empty slot belongs to a client that left the list during the walk.
        if (client == nullptr) {
            continue;
        }
        CClientOutput& output = client->Output();
        // A client cut off keeps its place even when no collecting list is given. That is how one
        // found by OnLinesRead is still there for the next FlushClients to close.
        if (output.IsCutOff()) [[unlikely]] {
            if (cutOff != nullptr) {
                cutOff->push_back(client);
            }
            m_due[kept++] = client;
        } else if (!output.FlushListed()) {
            m_due[kept++] = client;
        }
    }
    m_due.Truncate(kept);
}

void CClientManager::FlushClients()
{
    std::vector<CQuoteClientCurrent*> cutOff;
    // Sending comes before the check of ended clients, which requires an empty queue, so a client
    // whose last bytes leave now can be closed in the same call.
    FlushDue(&cutOff);
    // A timestamp line gets here through DispatchByLetter, inside OnServerMessage. The list
    // collected so far is simply dropped, since the clients cut off remain on the flush list.
    if (m_read.depth > 0) {
        return; // closed on the next flush outside of the link's callbacks
    }
    m_requestBudget.NewRound();
    for (const auto& [client, endedAt] : m_roster.Ended()) {
        // Clients are only collected here, because closing one changes the list being walked.
        // Those already cut off are skipped so that they are not gathered a second time.
        if (!client->IsCutOff() && IsDoneAfterInputEnd(client, endedAt)) {
            cutOff.push_back(client);
        }
    }
    for (CQuoteClientCurrent* client : cutOff) {
        // Checked anew for each client, as an earlier close in this loop may have removed it.
        if (m_roster.IsLive(client)) {
            // Close runs OnSocketClosed, which removes and files the client.
            client->Close();
            // Covers a Close that brought no notification; without it the client would stay live
            // on a closed socket.
            if (m_roster.IsLive(client)) {
                RemoveClient(client, false);
            }
        }
    }
}

void CClientManager::OnLinesRead()
{
    m_read.lastLineRecord = nullptr;
    // Only sends: closing the clients cut off waits for FlushClients,
    // outside of the link's callbacks.
    FlushDue(nullptr);
}

void CClientManager::OnLinesAhead(const sSymbolData* const* records, size_t count)
{
    m_read.lastLineRecord = nullptr; // a hint of an earlier frame holds no more
    m_fanout.Prefetch(records, count);
    // The watchers' own state: the first line of a read finds it as the
    // round's other work left it, the later ones as the first line did. A
    // read of a single line (a quiet market, a frame an update) has no other
    // line to decode while the state comes in, and the walk over its
    // watchers would cost about as much as the fan-out itself.
    if (count > 1) {
        // The test on the count also guarantees that the first record exists.
        if (const CWatcherSet* watchers = m_fanout.FindWatchers(kPlain, *records[0])) {
            for (const auto& [client, params] : *watchers) {
                client->PrefetchLineState();
            }
        }
    }
}

void CClientManager::SendToAllClients(std::string_view text)
{
    for (CQuoteClientCurrent* client : m_roster.Live()) {
        client->SendLine(text);
    }
}

// ---------------------------------------------------------------------------
// Statistics

void CClientManager::AddClientTraffic(sClientTraffic& traffic) const
{
    for (const CQuoteClientCurrent* client : m_roster.Live()) {
        const CClientStats& stats = client->GetStats();
        ++traffic.connections;
        // The cast keeps the low 32 bits, so a client's share starts again from zero at 4 GiB: 5
        // GiB sent counts as 1 GiB, or 1048576 KB.
        traffic.kbSent += static_cast<uint32_t>(stats.BytesSent.Value) / 1024.0;
        if (stats.ClientType == CLIENT_TYPE_LEVEL1 || stats.ClientType == CLIENT_TYPE_LEVEL2) {
            traffic.largestQueueKB = std::max(traffic.largestQueueKB, stats.CurrentQueueKB);
        }
    }
}

void CClientManager::FormatClientStatsLines(std::string& text) const
{
    for (CQuoteClientCurrent* client : m_roster.Live()) {
        // Works on a copy, so the watch counts filled in from the fan-out appear in this text
        // without changing the client's own statistics. A regional watch counts in both numbers,
        // since it puts the client in the plain set too.
        CClientStats stats = client->GetStats();
        stats.WatchedSymbolCount = m_fanout.CountOf(kPlain, client);
        stats.RegionalWatchCount = m_fanout.CountOf(kRegional, client);
        text += stats.FormatAdminLine();
    }
}

// ---------------------------------------------------------------------------
// Watcher sets

void CClientManager::ReleaseIfUnwatched(CQuoteClientCurrent* client, std::string_view symbol)
{
    if (m_fanout.WatchesSymbol(client, symbol)) {
        return;
    }
    client->TextRegistrations().Release(symbol);
}

void CClientManager::CollectWatches(CQuoteClientCurrent* client, std::vector<std::string>& symbols) const
{
    // A regional watch yields its symbol twice, once from the plain and once from the regional
    // map.
    for (CLevel1Fanout::eWatchKind kind : {kTradesOnly, kPlain, kRegional, kOrders, kPriceLevels}) {
        for (std::string& symbol : m_fanout.SymbolsOf(kind, client)) {
            symbols.push_back(std::move(symbol));
        }
    }
}

// ---------------------------------------------------------------------------
// Watches

void CClientManager::Watch(CQuoteClientCurrent* client, std::string_view symbol, bool quiet)
{
    const bool lastRegionalGone = m_fanout.RemoveWatcher(kRegional, client, symbol);
    const bool newSymbol = m_fanout.AddWatcher(kPlain, client, symbol, 0);
    m_fanout.RemoveWatcher(kTradesOnly, client, symbol);
    // Without a regional watcher left, the server's regional watch is more than needed, and
    // SyncServerWatch puts a plain one in its place.
    if (lastRegionalGone) {
        SyncServerWatch(symbol);
    } else if (newSymbol && !m_fanout.HasEntry(kRegional, symbol) && !m_fanout.HasEntry(kTradesOnly, symbol)) {
        SyncServerWatch(symbol);
    } else {
        RefreshSymbol(client, symbol, quiet);
    }
}

void CClientManager::WatchTradesOnly(CQuoteClientCurrent* client, std::string_view symbol, bool quiet)
{
    client->Stats().TradesOnly = true;
    const bool lastRegionalGone = m_fanout.RemoveWatcher(kRegional, client, symbol);
    m_fanout.RemoveWatcher(kPlain, client, symbol);
    // The reverse of Watch: the client leaves the plain and regional sets for the trades-only one,
    // and the same tests decide between asking the server and answering from the record.
    const bool newSymbol = m_fanout.AddWatcher(kTradesOnly, client, symbol, 0);
    if (lastRegionalGone) {
        SyncServerWatch(symbol);
    } else if (newSymbol && !m_fanout.HasEntry(kRegional, symbol) && !m_fanout.HasEntry(kPlain, symbol)) {
        SyncServerWatch(symbol);
    } else {
        RefreshSymbol(client, symbol, quiet);
    }
}

void CClientManager::WatchRegional(CQuoteClientCurrent* client, std::string_view symbol, bool quiet)
{
    const bool newRegional = m_fanout.AddWatcher(kRegional, client, symbol, 0);
    // A regional watcher is a plain watcher as well and gets ordinary lines through that set.
    // Watch, UnwatchRegional and the loops over plain watchers count on this.
    m_fanout.AddWatcher(kPlain, client, symbol, 0);
    m_fanout.RemoveWatcher(kTradesOnly, client, symbol);
    // The first regional watcher is sent the present record quietly, whatever the caller asked
    // for, and the server is then asked for regionals. For later ones nothing goes to the server:
    // both the record and its regionals come from the link's data.
    if (newRegional) {
        RefreshSymbol(client, symbol, true);
        SyncServerWatch(symbol);
    } else {
        RefreshSymbol(client, symbol, quiet);
        RefreshRegionals(client, symbol);
    }
}

void CClientManager::UnwatchRegional(CQuoteClientCurrent* client, std::string_view symbol)
{
    // The client stays in the plain set, so SyncServerWatch finds that entry and goes down to a
    // plain watch rather than dropping the symbol.
    if (m_fanout.RemoveWatcher(kRegional, client, symbol)) {
        SyncServerWatch(symbol);
    }
}

void CClientManager::Unwatch(CQuoteClientCurrent* client, std::string_view symbol)
{
    const std::string name(symbol); // the caller's text may belong to a record "r" deletes
    // Each removal has its own variable because all five must run; joined with || the first true
    // result would leave the client in the remaining sets.
    const bool r1 = m_fanout.RemoveWatcher(kRegional, client, name);
    const bool r2 = m_fanout.RemoveWatcher(kPlain, client, name);
    const bool r3 = m_fanout.RemoveWatcher(kTradesOnly, client, name);
    const bool r4 = m_fanout.RemoveWatcher(kOrders, client, name);
    const bool r5 = m_fanout.RemoveWatcher(kPriceLevels, client, name);
    ReleaseIfUnwatched(client, name);
    // The last trades-only watcher has gone, but others still watch regionally. That stronger
    // watch serves them as before, so the server need not hear of it.
    if (r3 && m_fanout.HasEntry(kRegional, name)) {
        return;
    }
    // A depth symbol is dropped at the server as soon as its last order or
    // price-level watcher goes; a closed client may have had only one kind.
    const bool lastDepthGone = (r4 || r5) && !m_fanout.HasEntry(kOrders, name) && !m_fanout.HasEntry(kPriceLevels, name);
    // This does not yet mean that the symbol goes: SyncServerWatch looks at the sets again and
    // sends a watch if another kind still has watchers, an unwatch only if none has.
    if (r1 || r2 || r3 || lastDepthGone) {
        SyncServerWatch(name);
    }
}

void CClientManager::UnwatchAll(CQuoteClientCurrent* client)
{
    std::vector<std::string> symbols;
    CollectWatches(client, symbols);
    for (const std::string& symbol : symbols) {
        Unwatch(client, symbol);
    }
}

int CClientManager::RefreshSymbol(CQuoteClientCurrent* client, std::string_view symbol, bool quiet)
{
    if (m_link == nullptr || m_link->GetStatus() == CSocketStats::kNotConnected) {
        return 0;
    }
    // The lookup creates nothing, so the client may be handed a null record and has to deal with
    // it.
    return client->SendFullRecord(m_link->FindSymbolNoCreate(symbol), quiet);
}

void CClientManager::RefreshRegionals(CQuoteClientCurrent* client, std::string_view symbol)
{
    if (m_link == nullptr || m_link->GetStatus() == CSocketStats::kNotConnected) {
        return;
    }
    client->SendAllRegionals(m_link->FindSymbolNoCreate(symbol));
}

// ---------------------------------------------------------------------------
// Server watches and the symbol limit

size_t CClientManager::GetEffectiveCount() const
{
    return m_link ? m_limits.EffectiveCount(m_link->GetSymbolCount()) : 0;
}

bool CClientManager::AtSymbolLimit(std::string_view symbol)
{
    return m_limits.AtLimit(m_link ? m_link->GetSymbolCount() : 0, symbol);
}

void CClientManager::QueueWatch(std::string_view symbol)
{
    // Queued before logging, so the counts in the message include this symbol.
    m_limits.Enqueue(symbol);
    m_log.Log(LOG_DEBUG, LOG_STATUS, "Watch queued (at symbol limit): {} [effective:{}/{}  queued:{}]", symbol,
              GetEffectiveCount(), m_limits.Limit(), m_limits.Queued().size());
}

// Brings the server in line with the strongest need found in the sets, regional before all others.
// With one regional and one plain watcher it sends a regional watch; once the regional one leaves,
// the next call sends a plain watch; once the plain one leaves too, an unwatch.
void CClientManager::SyncServerWatch(std::string_view symbol)
{
    if (m_link == nullptr || symbol.empty()) {
        return;
    }
    const std::string name(symbol);
    const bool atLimit = AtSymbolLimit(name);
    if (m_fanout.HasEntry(kRegional, name)) {
        if (atLimit) {
            QueueWatch(name);
        } else {
            m_link->SendRegionalWatch(name);
            // The symbol stays pending until an answer arrives, and pending symbols count towards
            // the limit, so a burst of watches cannot overrun it before the first records come in.
            m_limits.MarkPending(name);
            m_unwatchedAt.erase(name);
        }
        return;
    }
    // Plain, trades-only and both depth kinds need the same server watch, so one entry in any of
    // them is enough.
    if (m_fanout.HasEntry(kPlain, name) || m_fanout.HasEntry(kTradesOnly, name) || m_fanout.HasEntry(kOrders, name) ||
        m_fanout.HasEntry(kPriceLevels, name)) {
        if (atLimit) {
            QueueWatch(name);
        } else {
            m_link->SendWatch(name);
            m_limits.MarkPending(name);
            m_unwatchedAt.erase(name);
        }
        return;
    }
    m_limits.ClearPending(name);
    m_link->SendUnwatch(name);
    // The time lets DropUnwatchedSymbol tell a line that was already on its way from one that
    // calls for another unwatch. A new watch erases it.
    m_unwatchedAt[name] = std::chrono::steady_clock::now();
}

void CClientManager::DropUnwatchedSymbol(const std::string& symbol)
{
    const auto it = m_unwatchedAt.find(symbol);
    // With the unwatch sent at second 0, a line at second 2 only drops the record again, while one
    // at second 6 finds the entry expired or erased and sends a fresh unwatch, which restarts the
    // time.
    if (m_link == nullptr || it == m_unwatchedAt.end() ||
        std::chrono::steady_clock::now() - it->second >= kUnwatchSettle) {
        SyncServerWatch(symbol);
        return;
    }
    m_limits.ClearPending(symbol);
    m_link->DropSymbol(symbol);
}

void CClientManager::DrainWatchQueue()
{
    const auto now = std::chrono::steady_clock::now();
    // Erasing expired entries keeps the map small and changes no outcome, as DropUnwatchedSymbol
    // treats a missing entry like an expired one.
    std::erase_if(m_unwatchedAt, [&](const auto& entry) { return now - entry.second >= kUnwatchSettle; });
    size_t n = m_limits.Queued().size();
    while (n != 0) {
        const std::string symbol = m_limits.Dequeue();
        m_log.Log(LOG_DEBUG, LOG_STATUS, "Watch dequeued: {} [effective:{}/{}  remaining:{}]", symbol,
                  GetEffectiveCount(), m_limits.Limit(), m_limits.Queued().size());
        // Watchers may have left while the symbol waited, so the sets decide anew: the result is a
        // watch, a return to the queue, or an unwatch.
        SyncServerWatch(symbol);
        const size_t m = m_limits.Queued().size();
        // With three queued, taking one leaves two; if SyncServerWatch queues it again the size is
        // back at three and the loop stops, otherwise it goes on from two. Without this test a
        // full account would keep the loop running for ever.
        if (m >= n) {
            break; // the retried symbol went back: no room yet
        }
        n = m;
    }
    if (!m_limits.Queued().empty() && m_limits.Pending().empty()) {
        // Nothing outstanding could free room: the queue would wait for ever.
        FlushWatchQueue();
    }
}

void CClientManager::FlushWatchQueue()
{
    m_log.Log(LOG_DEBUG, LOG_STATUS, "Flushing {} queued watches with symbol limit reached",
              m_limits.Queued().size());
    while (!m_limits.Queued().empty()) {
        RejectLimitedSymbol(m_limits.Dequeue());
    }
}

void CClientManager::RejectLimitedSymbol(std::string_view symbol)
{
    // A copy of its own, so the name holds while the watches and the records behind them go.
    const std::string name(symbol);
    m_limits.ClearPending(name);
    std::vector<CQuoteClientCurrent*> clients;
    // These two sets reach regional watchers too, through their plain entry, and never name a
    // client twice, since a client is in only one of them.
    for (CLevel1Fanout::eWatchKind kind : {kPlain, kTradesOnly}) {
        if (const CWatcherSet* watchers = m_fanout.FindWatchers(kind, std::string_view(name))) {
            for (const auto& [client, params] : *watchers) {
                clients.push_back(client);
            }
        }
    }
    for (CQuoteClientCurrent* client : clients) {
        // The client hears of the limit before its watch goes. The list was gathered beforehand
        // because Unwatch changes the sets.
        client->SendSymbolLimitReached(name);
        Unwatch(client, name);
    }
}

// ---------------------------------------------------------------------------
// The link's lines

void CClientManager::OnServerMessage(sQuoteServerMessage& message, bool quiet)
{
    ++m_read.depth;
    CLineScope line(m_fanout);
    // The hint holds for the record's update or summary line only.
    m_read.lineIsLast = message.Record != nullptr && message.Record == m_read.lastLineRecord &&
                        (message.Letter == 'U' || message.Letter == 'P');
    if (m_read.lineIsLast) {
        m_read.lastLineRecord = nullptr;
    }
    if (message.Record == nullptr) {
        DispatchByLetter(message.Letter, message.Line);
    } else if (quiet) {
        // A quiet message reaches no client. It only makes sure that the symbol has a plain entry,
        // which is enough for RewatchAll to ask for it again on a new stream.
        m_fanout.AddEmptyEntry(kPlain, message.Record->KeyData.Symbol);
    } else {
        OnRecordMessage(message.Letter, message.Record);
        // OnRecordMessage takes the pointer by reference and sets it to null when it drops the
        // symbol, hence the second test.
        if (message.Record != nullptr && message.Letter == 'F') {
            // The deferred summary has now gone to every watcher of the line.
            message.Record->SummaryPending = false;
        }
    }
    m_read.lineIsLast = false;
    --m_read.depth;
}

bool CClientManager::NotifyWatchers(CLevel1Fanout::eWatchKind kind, sSymbolData* record, char letter)
{
    if (record == nullptr) {
        return false;
    }
    WatcherSet* watchers = m_fanout.FindWatchers(kind, *record);
    // False means that the symbol has no entry at all. An empty set, as AddEmptyEntry leaves it,
    // still returns true below and so keeps OnRecordMessage from dropping the symbol.
    if (watchers == nullptr) {
        return false;
    }
    // Fundamentals answer a pending watch.
    if (!record->FundamentalData.ChangedFields.empty() && !watchers->empty() && !m_limits.Pending().empty()) {
        m_limits.ClearPending(record->KeyData.Symbol);
    }
    if (letter == 'U' || letter == 'P') {
        // Watchers of one selection take the line the first of them built or
        // found: each of the others only queues it.
        CQuoteClientCurrent::CReadyLine ready(letter, m_read.lineIsLast);
        if (m_read.lineIsLast) {
            for (const auto& [client, params] : *watchers) {
                client->OnWatchedFieldLine<true>(*record, letter, ready);
            }
        } else {
            for (const auto& [client, params] : *watchers) {
                client->OnWatchedFieldLine(*record, letter, ready);
            }
        }
    } else {
        for (const auto& [client, params] : *watchers) {
            client->OnWatchedLine(*record, letter);
        }
    }
    return true;
}

bool CClientManager::ClearWatchers(CLevel1Fanout::eWatchKind kind, uint8_t, std::string_view symbol)
{
    // Sends nothing: this version only reports whether the kind has an entry for the symbol, which
    // counts as being watched.
    return m_fanout.HasEntry(kind, symbol);
}

// Goes through the watch kinds in turn and notes whether any has an entry for the symbol; if none
// has, the symbol is dropped at the end. A kind that has watchers must therefore count even when
// this line gives them nothing to send.
void CClientManager::OnRecordMessage(char letter, sSymbolData*& record)
{
    if (record == nullptr) {
        return;
    }
    const std::string& symbol = record->KeyData.Symbol;
    bool watched = NotifyWatchers(kPlain, record, letter);

    if (!m_fanout.Map(kRegional).empty() && !record->MarketData.TouchedRegionals.empty()) {
        // The call stands before the ||, otherwise a symbol already known to be watched would skip
        // its regional watchers.
        watched = NotifyWatchers(kRegional, record, 'R') || watched;
    }

    if (!m_fanout.Map(kTradesOnly).empty()) {
        // Trades-only watchers get lines that carry a trade, and those lettered 'P' or 'F' whether
        // or not there was one.
        if (record->MarketData.TradeKind.HasValue() || letter == 'P' || letter == 'F') {
            watched = NotifyWatchers(kTradesOnly, record, letter) || watched;
        } else if (CWatcherSet* watchers = m_fanout.FindWatchers(kTradesOnly, *record)) {
            // No trade on this line: trades-only watchers keep their texts
            // current without receiving a line.
            for (const auto& [client, params] : *watchers) {
                client->UpdateMarketTexts(*record, record->MarketData.ChangedFields);
                client->UpdateFundamentalTexts(*record, record->FundamentalData.ChangedFields);
            }
            watched = true;
        }
    }

    const uint8_t clearCode = record->LevelTwoMarkers.ClearCode;
    if (clearCode != 255) {
        // The empty order summary that opens a price-level book carries the
        // snapshot code, but the levels only follow in '7' lines, and the '7'
        // line that completes them sends them. Sending the levels now would
        // send an empty summary, which tells the client the symbol is unknown.
        const bool opensLevelBook =
            letter == '6' && clearCode == '0' && record->LevelTwoMarkers.PriceLevelBookActive != 0;
        // Only asks whether the symbol is watched, bypassing the overridable ClearWatchers, so a
        // derived manager sends nothing for it either.
        bool cleared = opensLevelBook ? m_fanout.HasEntry(kPriceLevels, symbol)
                                      : ClearWatchers(kPriceLevels, clearCode, symbol);
        // While a price-level book is active the clear code concerns that book alone, so order
        // watchers are left as they are.
        if (record->LevelTwoMarkers.PriceLevelBookActive == 0) {
            cleared = ClearWatchers(kOrders, clearCode, symbol) || cleared;
        }
        watched = cleared || watched;
    }

    if (CWatcherSet* watchers = m_fanout.Map(kOrders).empty() ? nullptr : m_fanout.FindWatchers(kOrders, *record)) {
        watched = true;
        for (const auto& [client, params] : *watchers) {
            client->SendOrderChanges(letter, *record, params);
        }
    }

    if (CWatcherSet* watchers =
            m_fanout.Map(kPriceLevels).empty() ? nullptr : m_fanout.FindWatchers(kPriceLevels, *record)) {
        // Set before the test for touched levels: a line that changes no level must not make the
        // symbol look unwatched.
        watched = true;
        if (record->LevelTwoMarkers.MarketMaker == 0 && !record->TouchedLevels.empty()) {
            for (auto& [client, params] : *watchers) {
                // The client gets a copy of its window, and the result is stored back in the
                // watcher set, where the next line will find it.
                WatchParams window = params;
                client->SendPriceLevelChanges(letter, *record, window);
                params = window;
            }
        }
    }

    if (!watched) {
        // Nobody watches the symbol any more: the server drops it and its
        // record goes; the link must not touch the deleted record.
        const std::string name = symbol;
        // Clears the caller's pointer through the reference. The name was copied beforehand
        // because the symbol text lives inside the record.
        record = nullptr;
        DropUnwatchedSymbol(name);
    }
}

void CClientManager::DispatchByLetter(char letter, const std::string& line)
{
    switch (letter) {
    case 'N':
        for (CQuoteClientCurrent* client : m_roster.Live()) {
            client->Requests().SendIfZuvuOn(line);
        }
        break;
    case 'T':
        // The clock takes the line first, since the clients are sent the text it keeps.
        m_clock.Take(line);
        for (CQuoteClientCurrent* client : m_roster.Live()) {
            client->Requests().SendIfTimestampsOn(m_clock.LastLine());
        }
        FlushClients();
        // Queued watches get their retry here, at the pace of the vendor's timestamps.
        DrainWatchQueue();
        break;
    case 'n':
        // The symbol starts after the letter and the comma, so a line shorter than three
        // characters names none.
        if (line.size() >= 3) {
            const std::string symbol = line.substr(2);
            // An answer of "not found" settles the request too; left pending, the symbol would go
            // on using up room under the limit.
            m_limits.ClearPending(symbol);
            std::vector<CQuoteClientCurrent*> clients;
            for (CLevel1Fanout::eWatchKind kind : {kPlain, kTradesOnly, kOrders, kPriceLevels}) {
                if (const CWatcherSet* watchers = m_fanout.FindWatchers(kind, std::string_view(symbol))) {
                    for (const auto& [client, params] : *watchers) {
                        clients.push_back(client);
                    }
                }
            }
            // The clients were gathered from the sets first, because Unwatch removes entries from
            // them.
            for (CQuoteClientCurrent* client : clients) {
                client->SendNotFound(symbol);
                Unwatch(client, symbol);
            }
        }
        break;
    case 'S':
        // The prefix is 23 characters long, so 24 is the shortest line that still names a symbol.
        if (line.size() >= 24 && line.compare(0, 23, "S,SYMBOL LIMIT REACHED,") == 0) {
            RejectLimitedSymbol(std::string_view(line).substr(23));
        }
        break;
    case 'M': {
        // Splits at the first two commas only. In "M,AB,one,two" they stand at positions 1 and 4,
        // which gives the name "AB" and the text "one,two". A line with fewer than two commas is
        // ignored.
        const size_t first = line.find(',');
        const size_t second = first == std::string::npos ? first : line.find(',', first + 1);
        if (second != std::string::npos) {
            const std::string name = line.substr(first + 1, second - first - 1);
            const std::string text = line.substr(second + 1);
            if (const CWatcherSet* requests = m_fanout.FindWatchers(kMarketMaker, std::string_view(name))) {
                for (const auto& [client, params] : *requests) {
                    client->SendSystemPair(name, text);
                }
                // Such a request is answered once, so the whole entry goes after the loop over it
                // has ended.
                m_fanout.EraseEntry(kMarketMaker, name);
            }
        }
        break;
    }
    case 'q':
        OnDepthNotFound(line);
        break;
    default:
        break;
    }
}

void CClientManager::OnDepthNotFound(std::string_view line)
{
    if (line.size() <= 2) {
        return;
    }
    const std::string symbol(line.substr(2));
    std::vector<CQuoteClientCurrent*> clients;
    for (CLevel1Fanout::eWatchKind kind : {kOrders, kPriceLevels}) {
        if (const CWatcherSet* watchers = m_fanout.FindWatchers(kind, std::string_view(symbol))) {
            for (const auto& [client, params] : *watchers) {
                clients.push_back(client);
            }
        }
    }
    for (CQuoteClientCurrent* client : clients) {
        // Unlike the 'n' case, this leaves the clients' watches in place.
        client->SendDepthNotFound(symbol);
    }
}

// ---------------------------------------------------------------------------
// The link's state

std::string CClientManager::BuildGreeting(CQuoteClientCurrent* client)
{
    std::string text = "S,KEY,58213\n";
    // Only kConnected is announced as connected. The refresh methods are less strict and refuse
    // only kNotConnected.
    const bool connected = m_link != nullptr && m_link->GetStatus() == CSocketStats::kConnected;
    text += connected ? "S,SERVER CONNECTED" : "S,SERVER DISCONNECTED";
    // The first line above ends in a fixed line feed, while this one follows the client's own line
    // end, or a line feed when there is no client.
    text += client != nullptr ? client->GetLineEnd() : std::string_view("\n");
    if (m_hooks.GetClientGreeting) {
        text += m_hooks.GetClientGreeting();
    }
    return text;
}

void CClientManager::OnServerConnected()
{
    m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Successful connection to quote server made.");
    // The login goes out before any other request. Watches are not sent from here: OnStreamStart
    // renews them.
    SendServerLogin();
    ReleaseZuvu();
    RequestAll();
    RequestLZ4();
    RequestSon();
}

void CClientManager::SendServerLogin()
{
    if (m_link) {
        m_link->SendLoginString(15);
    }
}

void CClientManager::RequestAll()
{
    if (m_link) {
        m_link->RequestAll();
    }
}

void CClientManager::RequestLZ4()
{
    if (m_link) {
        m_link->RequestLZ4();
    }
}

void CClientManager::RequestSon()
{
    if (m_link) {
        m_link->RequestSon();
    }
}

// Asks the server only when no live client has the setting on, so it must be called before the
// requesting client's own flag is set. ReleaseZuvu is the opposite and must follow the clearing of
// that flag.
void CClientManager::RequestZuvuOn()
{
    for (CQuoteClientCurrent* client : m_roster.Live()) {
        if (client->Requests().IsZuvuOn()) {
            return;
        }
    }
    if (m_link) {
        m_link->ZuvuOn();
    }
}

void CClientManager::ReleaseZuvu()
{
    for (CQuoteClientCurrent* client : m_roster.Live()) {
        if (client->Requests().IsZuvuOn()) {
            return;
        }
    }
    if (m_link) {
        m_link->ZuvuOff();
    }
}

void CClientManager::OnServerDisconnected()
{
    // The watcher sets are left untouched, so that OnStreamStart can ask for the same symbols
    // again.
    SendToAllClients("S,SERVER DISCONNECTED");
}

void CClientManager::OnStreamStart()
{
    // Pending, queued and recently dropped symbols all refer to the previous stream. They and the
    // link's records are cleared before RewatchAll, or old entries would take up room under the
    // limit.
    m_limits.Clear();
    m_unwatchedAt.clear();
    if (m_link) {
        m_link->ClearSymbols();
    }
    // The limit has to be in place before the watches are renewed, as SyncServerWatch tests it for
    // each symbol. Without a hook, -1 means no limit.
    m_limits.SetLimit(m_hooks.GetSymbolLimit ? m_hooks.GetSymbolLimit() : -1);
    for (CQuoteClientCurrent* client : m_roster.Live()) {
        client->SendLine(BuildGreeting(client));
    }
    RewatchAll();
}

void CClientManager::RewatchAll()
{
    // The set merges the kinds, so a symbol watched in several maps is requested once, with
    // SyncServerWatch choosing the strongest kind. Symbols beyond the limit go to the queue.
    std::set<std::string, std::less<>> symbols;
    for (CLevel1Fanout::eWatchKind kind : {kRegional, kPlain, kTradesOnly, kOrders, kPriceLevels}) {
        for (const auto& [symbol, watchers] : m_fanout.Map(kind)) {
            symbols.insert(symbol);
        }
    }
    for (const std::string& symbol : symbols) {
        SyncServerWatch(symbol);
    }
}

} // namespace tw
