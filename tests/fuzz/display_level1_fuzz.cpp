// Fuzzes the display programs' Level1 line handling: each input line goes
// through the frame's table of first bytes (status, limit and greeting
// lines, the watch-limit queue) into the watchlist's router, level 1 store
// and document, and into the time and sales engine's live rows.
#include "tests/fuzz/DisplayFuzz.h"

#include <cstdlib>

namespace {

struct Level1Run {
    fuzz::WatchlistRig rig;
    fuzz::RoutingFrame frame{rig};
    fuzz::TimeAndSalesRig tns;
    tw::CTNSHistRequest& store = tns.store;
    tw::CTNSHistoryEngine& engine = tns.engine;

    Level1Run()
    {
        store.symbol = "KRNX";
        frame.Links().WatchSymbol("KRNX");
        rig.doc.PlaceCommandLineSymbols("KRNX,IBM,AB--NYSE");
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietDisplayRun();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Level1Run run;
    run.rig.Forget();
    run.store.Clear();
    {
        std::lock_guard lock(run.store.Lock());
        run.store.symbol = "KRNX";
    }
    fuzz::ForEachLine(data, size, [](std::string_view line) {
        run.frame.Route(line);
        if (!line.empty() && (line[0] == 'Q' || line[0] == 'P' || line[0] == 'F')) {
            run.engine.OnLevel1Update(line);
        }
    });
    // Limit lines queue only symbols the program watched, each once: a
    // handful here, however many lines name others.
    if (run.frame.Links().PendingWatches().size() > 16) {
        std::abort();
    }
    return 0;
}
