/*
 * Serves the depth clients' watches on top of one shared quote link, m_link. A watch request first
 * records the client in m_fanout; then either SyncServerWatch runs, because the symbol is new to
 * both depth maps, or the current book is sent at once from the link's symbol record. Unwatching
 * reverses this, syncing only when neither map holds the symbol any more. Clears from the fan-out
 * go through ClearWatchers to each client's line writer. Code that reads records checks the link
 * first, since m_link may be null.
 */
#include "twconnect_exe/client_services/ClientManagerDepth.h"

#include "twconnect_exe/client_services/QuoteDepthClient61.h"

#include <cmath>
#include <fmt/format.h>
#include <vector>

namespace tw {

namespace {


// Yields nullptr for a null client or one of another class, so callers test the result instead of
// assuming the type.
CQuoteDepthClientCurrent* AsDepthClient(CQuoteClientCurrent* client)
{
    return dynamic_cast<CQuoteDepthClientCurrent*>(client);
}

} // namespace

CClientManagerDepth::CClientManagerDepth() = default;

CClientManagerDepth::~CClientManagerDepth() = default;

bool CClientManagerDepth::LinkIsDown() const
{
    // Only kNotConnected or a missing link counts as down. Any other status passes, whereas
    // BuildGreeting reports a connection only for exactly kConnected.
    return m_link == nullptr || m_link->GetStatus() == CSocketStats::kNotConnected;
}

// ---- the link --------------------------------------------------------------

void CClientManagerDepth::OnServerConnected()
{
    m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Successful connection to depth server made.");
    SendServerLogin();
    SelectLevel2();
    ReleaseZuvu();
    RequestLZ4();
    RequestSon();
}

void CClientManagerDepth::SendServerLogin()
{
    if (m_link != nullptr) {
        m_link->SendLoginString(kServerLevel2);
    }
}

void CClientManagerDepth::SelectLevel2()
{
    if (m_link != nullptr) {
        m_link->SelectLevel2();
    }
}

// With a client the text has two lines, for example "S,SERVER CONNECTED", a line break, then "O";
// without one it is the status line alone. Neither form ends in a line break.
std::string CClientManagerDepth::BuildGreeting(CQuoteClientCurrent* client)
{
    const bool connected = m_link != nullptr && m_link->GetStatus() == CSocketStats::kConnected;
    std::string text = connected ? "S,SERVER CONNECTED" : "S,SERVER DISCONNECTED";
    if (client != nullptr) {
        text += "\r\nO";
    }
    return text;
}

CQuoteClientCurrent* CClientManagerDepth::CreateClient()
{
    // The class made here must derive from CQuoteDepthClientCurrent, otherwise ClearWatchers would
    // silently pass the client over.
    return new CQuoteDepthClient49(this);
}

std::string CClientManagerDepth::FormatAcceptedText(const CClientStats& stats) const
{
    return fmt::format("LEVEL2 SOCKET ACCEPTED. Client ID: {} - Client Name: {}", stats.ClientId, stats.ClientName);
}

std::string CClientManagerDepth::FormatClosedText(const CClientStats& stats) const
{
    return fmt::format("LEVEL2 SOCKET CLOSED. Client ID: {} - Client Name: {}", stats.ClientId, stats.ClientName);
}

// Depth lines bring no fundamentals, so a depth symbol stays pending until it
// is dropped: the pending set counts what the depth server is asked to watch.
bool CClientManagerDepth::AtSymbolLimit(std::string_view symbol)
{
    return m_limits.AtLimit(0, symbol);
}

void CClientManagerDepth::FlushWatchQueue()
{
    // The size is read before the queue is cleared; the other way round the log would report 0
    // entries.
    m_log.Log(LOG_DEBUG, LOG_STATUS, "Clearing {} deadlocked depth watch queue entries", m_limits.Queued().size());
    m_limits.ClearQueue();
}

// Goes through both depth maps and stops at the first symbol the client watches that has no
// finished book. One finished book of either kind is enough: an order watcher does not wait if
// PriceLevelBookComplete is 1 while OrderBookComplete is still 0. Market-maker requests are not
// considered.
bool CClientManagerDepth::AwaitsFirstAnswer(CQuoteClientCurrent* client) const
{
    if (LinkIsDown()) {
        return false; // nothing would answer
    }
    for (const CLevel1Fanout::eWatchKind kind : {kPriceLevels, kOrders}) {
        for (const auto& [symbol, watchers] : m_fanout.Map(kind)) {
            if (watchers.count(client) == 0) {
                continue;
            }
            const sSymbolData* record = m_link->FindSymbolNoCreate(symbol);
            if (record == nullptr || (record->LevelTwoMarkers.PriceLevelBookComplete == 0 &&
                                      record->LevelTwoMarkers.OrderBookComplete == 0)) {
                return true;
            }
        }
    }
    return false;
}

// ---- clears from the fan-out ----------------------------------------------

bool CClientManagerDepth::ClearWatchers(CLevel1Fanout::eWatchKind kind, uint8_t clearCode, std::string_view symbol)
{
    // The result tells whether the symbol has an entry of this kind, not whether a client was
    // written to.
    const CWatcherSet* watchers = m_fanout.FindWatchers(kind, symbol);
    if (watchers == nullptr) {
        return false;
    }
    // A clear may send a summary whose not-found answer changes the maps.
    std::vector<CQuoteDepthClientCurrent*> clients;
    for (const auto& [client, params] : *watchers) {
        if (CQuoteDepthClientCurrent* depth = AsDepthClient(client)) {
            clients.push_back(depth);
        }
    }
    // The loop works on its own copy of the name, so it does not depend on the storage behind
    // symbol while the maps may change.
    const std::string name(symbol);
    for (CQuoteDepthClientCurrent* client : clients) {
        client->Lines().ClearDepth(static_cast<char>(clearCode), name);
    }
    return true;
}

// ---- the clients' requests -------------------------------------------------

void CClientManagerDepth::WatchPriceLevels(CQuoteDepthClientCurrent* client, std::string_view symbol,
                                           int32_t levelCount, bool noSnapshot)
{
    const bool newSymbol = m_fanout.AddWatcher(kPriceLevels, client, symbol, levelCount);
    // Being new among price levels is not enough: if orders of the symbol are already watched, no
    // sync is made and the client gets the current book below. On the sync path noSnapshot has no
    // effect.
    if (newSymbol && !m_fanout.HasEntry(kOrders, symbol)) {
        SyncServerWatch(symbol);
        return;
    }
    SendPriceLevels(client, symbol, levelCount, noSnapshot);
}

// With a symbol in both maps, the last price-level watcher leaving changes nothing at the server,
// because the order entry remains. The later UnwatchOrders then finds no price-level entry and
// does the sync.
void CClientManagerDepth::UnwatchPriceLevels(CQuoteDepthClientCurrent* client, std::string_view symbol)
{
    if (m_fanout.RemoveWatcher(kPriceLevels, client, symbol) && !m_fanout.HasEntry(kOrders, symbol)) {
        SyncServerWatch(symbol);
    }
}

void CClientManagerDepth::WatchOrders(CQuoteDepthClientCurrent* client, std::string_view symbol, bool noSnapshot,
                                      char sideFilter, double priceFilter)
{
    const bool newSymbol = m_fanout.AddWatcher(kOrders, client, symbol, 0);
    // NaN means no price filter and 0 no side. If either is absent, a filter stored by an earlier
    // call is left as it was.
    if (!std::isnan(priceFilter) && sideFilter != 0) {
        // The lookup is dereferenced unchecked, so it relies on AddWatcher above having left an
        // entry for the symbol. This must also come before the sync branch, which returns early.
        WatchParams& params = (*m_fanout.FindWatchers(kOrders, symbol))[client];
        params.PriceFilter = priceFilter;
        params.SideFilter = sideFilter;
    }
    if (newSymbol && !m_fanout.HasEntry(kPriceLevels, symbol)) {
        SyncServerWatch(symbol);
        return;
    }
    SendOrders(client, symbol, noSnapshot, sideFilter, priceFilter);
}

void CClientManagerDepth::UnwatchOrders(CQuoteDepthClientCurrent* client, std::string_view symbol)
{
    if (m_fanout.RemoveWatcher(kOrders, client, symbol) && !m_fanout.HasEntry(kPriceLevels, symbol)) {
        SyncServerWatch(symbol);
    }
}

int64_t CClientManagerDepth::SendPriceLevels(CQuoteDepthClientCurrent* client, std::string_view symbol,
                                             int32_t levelCount, bool noSnapshot)
{
    if (noSnapshot || LinkIsDown()) {
        return 0;
    }
    CWatcherSet* watchers = m_fanout.FindWatchers(kPriceLevels, symbol);
    if (watchers == nullptr) {
        return 0;
    }
    auto watcher = watchers->find(client);
    if (watcher == watchers->end()) {
        return 0;
    }
    const sSymbolData* record = m_link->FindSymbolNoCreate(symbol);
    // A record with this marker set gives 0 and no not-found line, unlike an empty summary, which
    // answers the client and gives 1.
    if (record == nullptr || record->LevelTwoMarkers.MarketMaker != 0) {
        return 0;
    }
    WatchParams& params = watcher->second;
    // A new count replaces the stored one for later calls too: after a call with 5, a call with 0
    // sends 5 levels again.
    if (levelCount != 0) {
        params.LevelCount = levelCount;
    }
    const int64_t lines =
        client->Lines().SendPriceLevelSummary(*record, params.LevelCount, params.BidBound, params.AskBound);
    if (lines != 0) {
        return lines;
    }
    // The not-found answer can change the watch maps, and params refers into one of them, so
    // neither it nor watcher may be used after this call.
    client->SendDepthNotFound(symbol);
    return 1;
}

// Takes the filters from its arguments and never reads those stored in WatchParams, so a caller
// wanting the stored filter has to pass it in.
int64_t CClientManagerDepth::SendOrders(CQuoteDepthClientCurrent* client, std::string_view symbol, bool noSnapshot,
                                        char sideFilter, double priceFilter)
{
    if (noSnapshot || LinkIsDown()) {
        return 0;
    }
    const sSymbolData* record = m_link->FindSymbolNoCreate(symbol);
    if (record == nullptr) {
        return 0;
    }
    const int64_t count = client->Lines().SendOrderSummary(*record, sideFilter, priceFilter);
    if (count != 0) {
        return count;
    }
    client->SendDepthNotFound(symbol);
    return 1;
}

// Unlike the two depth watches, this ignores AddWatcher's result and does not call
// SyncServerWatch; the request goes straight to the link.
void CClientManagerDepth::WatchL2M(CQuoteDepthClientCurrent* client, std::string_view symbol)
{
    m_fanout.AddWatcher(kMarketMaker, client, symbol, 0);
    // Every request is sent: the answer reaches all requests of the symbol once.
    if (m_link != nullptr) {
        m_link->SendMarketMakerWatch(symbol);
    }
}

const CDepthMBPriceQuoteInformation::OrderMap* CClientManagerDepth::FindDepthEntry(std::string_view symbol,
                                                                                   char side, double price) const
{
    if (m_link == nullptr) {
        return nullptr;
    }
    const sSymbolData* record = m_link->FindSymbolNoCreate(symbol);
    if (record == nullptr) {
        return nullptr;
    }
    if (side == 'B') {
        for (auto it = record->BidLevels.begin(); it != record->BidLevels.end(); ++it) {
            // Empty level pointers are skipped, and the match is exact: a price differing in the
            // last bit finds nothing, and NaN never matches. A side other than 'B' or 'A' falls
            // through to nullptr.
            if (it->second && it->second->Price.GetValue() == price) {
                return &it->second->GetOrders();
            }
        }
    } else if (side == 'A') {
        for (auto it = record->AskLevels.rbegin(); it != record->AskLevels.rend(); ++it) {
            if (it->second && it->second->Price.GetValue() == price) {
                return &it->second->GetOrders();
            }
        }
    }
    return nullptr;
}

} // namespace tw
