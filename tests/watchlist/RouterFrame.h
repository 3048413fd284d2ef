// The framework's line step without a window, for the engine's tests: a
// frame with the level 1 store registered (sending on the test's own
// connection) whose hooks hand the watchlist's own lines to the router, as
// TWWatchlist's frame does. Feed puts a line through the frame's first-byte
// table, the one the sockets use.
#pragma once

#include "client_framework/KorvexMainFrame.h"
#include "client_framework/marketdata/L1DataStore.h"
#include "watchlist/engine/WatchlistLineRouter.h"

#include <string_view>

namespace tw::watchlist::test {

class RouterFrame : public CKorvexMainFrame {
public:
    RouterFrame(marketdata::CL1DataStore& store, CWatchlistLineRouter& router, marketdata::IClientConnection* level1)
        : CKorvexMainFrame(nullptr), m_router(router)
    {
        Links().RegisterMarketData(&store, nullptr, level1);
    }
    ~RouterFrame() override { Links().RegisterMarketData(nullptr, nullptr); }

    void OnZuvuMessage(std::string_view line) override { m_router.OnHeadline(line); }
    void OnNotFoundMessage(std::string_view line) override { m_router.OnNotFound(line); }
    void OnSystemMessage(std::string_view line) override { placed = m_router.OnSystemLine(line); }

    void Feed(std::string_view line)
    {
        Links().Route(-1, line);
    }

    int placed = 0; // what the last system line placed

private:
    CWatchlistLineRouter& m_router;
};

} // namespace tw::watchlist::test
