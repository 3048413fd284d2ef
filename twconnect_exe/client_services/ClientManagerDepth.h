// CClientManagerDepth: owner of every connection of the Level2 port and the
// only observer of the level 2 (depth) quote link. It is the Level 1 manager
// (CClientManager: registry, closed clients, watch bookkeeping, fan-out by
// letter, stream start and close) with the Level 2 client class, greeting,
// login and opening commands, symbol-limit bookkeeping, and the operations
// of the three depth maps: price-level watches ("WPL,"), order watches
// ("WOR,", and "w" in the older versions) and market-maker name requests
// ("L2M,").
//
// The first watcher of a symbol (in either depth map) makes the depth
// server watch it; its book arrives through the fan-out. A further watcher
// gets the current book at once. The last watcher leaving makes the server
// drop the symbol. While the link is "Not Connected" watches are recorded
// and answered after the next stream start.
//
// Every client registered here is a CQuoteDepthClientCurrent (the manager
// creates them). The owner sets the link (SetLink), registers the manager
// as the link's observer and makes the Level2 listener with it as the
// listener's CClientMux. UI thread only.
#pragma once

#include "twconnect_exe/client_services/ClientManager.h"
#include "twconnect_exe/core/DepthQuoteInformation.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

class CQuoteDepthClientCurrent;

class CClientManagerDepth : public CClientManager {
public:
    CClientManagerDepth();
    ~CClientManagerDepth() override;

    // Logs the connection and sends the depth server's opening commands:
    // login string of kind 16, "cL2", "N" unless a client has news on,
    // "eLZ4", "son".
    void OnServerConnected() override;

    // ---- the Level 2 clients' requests ----
    // noSnapshot: record the watch without sending the current book.
    void WatchPriceLevels(CQuoteDepthClientCurrent* client, std::string_view symbol, int32_t levelCount,
                          bool noSnapshot);
    void UnwatchPriceLevels(CQuoteDepthClientCurrent* client, std::string_view symbol);
    // A side and a price filter are kept only when both are given.
    void WatchOrders(CQuoteDepthClientCurrent* client, std::string_view symbol, bool noSnapshot, char sideFilter,
                     double priceFilter);
    void UnwatchOrders(CQuoteDepthClientCurrent* client, std::string_view symbol);
    // The client's price levels (levelCount 0: the count stored with its
    // watch, otherwise the new count); an empty summary answers the client's
    // not-found line. Returns the lines sent (1 for the not-found line), 0
    // when nothing could be sent.
    int64_t SendPriceLevels(CQuoteDepthClientCurrent* client, std::string_view symbol, int32_t levelCount,
                            bool noSnapshot);
    // The symbol's order book, whether or not the client watches it.
    int64_t SendOrders(CQuoteDepthClientCurrent* client, std::string_view symbol, bool noSnapshot, char sideFilter,
                       double priceFilter);
    // Asks the server for the symbol's market-maker name ("m" + symbol);
    // the answer reaches every request once.
    void WatchL2M(CQuoteDepthClientCurrent* client, std::string_view symbol);
    // The orders of the price level at exactly price on side 'B' or 'A';
    // nullptr when there is none. Valid until the link's next line.
    const CDepthMBPriceQuoteInformation::OrderMap* FindDepthEntry(std::string_view symbol, char side,
                                                                  double price) const;

    // ---- inspection (statistics, tests) ----
    const WatchMap& PriceLevelWatches() const { return m_fanout.Map(CLevel1Fanout::kPriceLevels); }
    const WatchMap& OrderWatches() const { return m_fanout.Map(CLevel1Fanout::kOrders); }
    const WatchMap& MarketMakerRequests() const { return m_fanout.Map(CLevel1Fanout::kMarketMaker); }

protected:
    // Hands the clear code to every depth watcher of the symbol of the kind
    // (its line writer's ClearDepth). The fan-out does not call it for the
    // empty order summary that opens a price-level book: the watchers get
    // the book with the line completing it.
    bool ClearWatchers(CLevel1Fanout::eWatchKind kind, uint8_t clearCode, std::string_view symbol) override;
    std::string FormatClosedText(const CClientStats& stats) const override;
    std::string FormatAcceptedText(const CClientStats& stats) const override;
    CQuoteClientCurrent* CreateClient() override;
    std::string BuildGreeting(CQuoteClientCurrent* client) override;
    void SendServerLogin() override;
    bool AtSymbolLimit(std::string_view symbol) override;
    void FlushWatchQueue() override;
    // A depth watch waits until the symbol's first book (price levels or
    // orders) is complete.
    bool AwaitsFirstAnswer(CQuoteClientCurrent* client) const override;
    virtual void SelectLevel2();

private:
    bool LinkIsDown() const;
};

} // namespace tw
