// What the display programs' fuzz programs share: a watchlist document on
// the engine's own store (its reference names, connections and paint
// notices the tests' stand-ins), a frame without a window or application
// that routes lines by their first byte as the programs' frames do, and
// the input cut into lines.
#pragma once

#include "client_framework/KorvexMainFrame.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/watchlist/L1Fakes.h"
#include "time_and_sales/engine/TNSHistoryEngine.h"
#include "watchlist/engine/WatchlistDoc.h"
#include "watchlist/engine/WatchlistLineRouter.h"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <string_view>

namespace fuzz {

// The watchlist's document and line router over the stand-ins.
struct WatchlistRig : tw::watchlist::test::DocFakes {
    tw::watchlist::CWatchlistDoc doc{store, 3, settings, nullptr};
    tw::watchlist::CWatchlistLineRouter router{doc};

    WatchlistRig()
    {
        doc.NewDocument();
        router.SetConnections(&level1, &lookup);
    }
    // What the stand-ins recorded for the last input: not kept across inputs.
    void Forget()
    {
        poster.notices.clear();
        level1.lines.clear();
        lookup.lines.clear();
    }
};

// The time and sales engine on its store, its requests sent nowhere.
struct TimeAndSalesRig {
    tw::CTNSHistRequest store;
    tw::CTNSHistoryEngine engine{store,
                                 tw::sTNSNameSources{[](int id) { return "M" + std::to_string(id); },
                                                     [](int code) { return std::to_string(code); }},
                                 [] { return tw::sTNSRequestSettings{}; },
                                 [](tw::TNSChannel, const std::string&) { return true; }};
};

// A frame wired as the watchlist's own frame is: the framework's line step
// feeds the watchlist's level 1 store (over the stand-in Level1 connection),
// and the hooks hand the watchlist's own lines to its router.
class RoutingFrame : public tw::CKorvexMainFrame {
public:
    explicit RoutingFrame(WatchlistRig& rig) : CKorvexMainFrame(nullptr), m_rig(rig)
    {
        Links().RegisterMarketData(&m_rig.store, nullptr, &m_rig.level1);
    }
    ~RoutingFrame() override { Links().RegisterMarketData(nullptr, nullptr); }

    void OnZuvuMessage(std::string_view line) override { m_rig.router.OnHeadline(line); }
    void OnNotFoundMessage(std::string_view line) override { m_rig.router.OnNotFound(line); }
    void OnSystemMessage(std::string_view line) override { m_rig.router.OnSystemLine(line); }
    void OnLookupMessage(std::string_view line) override
    {
        if (line.substr(0, 3) == "LSe") {
            AddSymbolSearchResult(line);
            return;
        }
        m_rig.router.OnLookupLine(line);
    }
    bool IsWatchedSymbol(const std::string& symbol) const override
    {
        return m_rig.store.FindSymbol(symbol) != nullptr || CKorvexMainFrame::IsWatchedSymbol(symbol);
    }

    // One line through the frame's table of first bytes.
    void Route(std::string_view line)
    {
        Links().Route(-1, line);
    }

private:
    WatchlistRig& m_rig;
};

// Once per run: a private home, and the log lines dropped lines cause kept quiet.
inline void QuietDisplayRun()
{
    QuietRun();
}

} // namespace fuzz
