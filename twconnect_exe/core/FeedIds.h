// The numbers every layer of the connection manager agrees on: the server
// kinds of the credential store's server table, a server's address, and the
// main window's feed messages that the links, the ports and the login post.
// Only this header defines them; the others include it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tw {

// Server kinds of the credential store's server table.
enum ServerKind : int {
    kServerLogin = 0,
    kServerOptionChains = 3,
    kServerSymbolLookup = 5,
    kServerEmail = 6,
    kServerStatistics = 7,
    kServerHistory = 9,
    kServerScansLogin = 10,
    kServerMarketSummary = 11,
    kServerNews = 13,
    kServerAddressList = 14,
    kServerLevel1 = 15,
    kServerLevel2 = 16,
};

// One entry of the server address table; empty host and port 0: unknown.
struct sServerAddress {
    std::string host;
    int port = 0;
};
using ServerAddressLookup = std::function<sServerAddress(int kind)>;

// Main window messages about the feed (lParam 0).
constexpr uint32_t WM_FEED_NOT_AUTHORIZED = 1029;
constexpr uint32_t WM_STOP_FEED = 1030;           // wParam 1: asked for by a client or the user
constexpr uint32_t WM_START_FEED = 1031;          // wParam 1: asked for by a client or the user
constexpr uint32_t WM_CLIENTSTATS_CHANGED = 1041; // wParam 1: one more subscriber, else one less

} // namespace tw
