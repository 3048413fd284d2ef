// Fuzzes the display programs' Lookup line handling: each input line goes
// through the frame (symbol search rows, the watchlist's counts replies)
// and into the time and sales engine's history replies and headlines. The
// first byte chooses the history request in flight (its kind and count).
#include "client_framework/HistoryRequestLines.h"
#include "tests/fuzz/DisplayFuzz.h"

#include <cstdlib>

namespace {

struct LookupRun {
    fuzz::WatchlistRig rig;
    fuzz::RoutingFrame frame{rig};
    fuzz::TimeAndSalesRig tns;
    tw::CTNSHistRequest& store = tns.store;
    tw::CTNSHistoryEngine& engine = tns.engine;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietDisplayRun();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static LookupRun run;
    if (size == 0) {
        return 0;
    }
    run.rig.Forget();
    run.store.Clear();
    run.frame.SymbolSearchResults.Clear();
    {
        std::lock_guard lock(run.store.Lock());
        run.store.symbol = "KRNX";
        run.store.requestKind = data[0] % 10;
        run.store.datapoints = data[0] / 10;
        run.store.interval = 60;
        run.store.direction = "1";
    }
    run.engine.OnLookupConnectionLost(); // each input answers a request of its own
    run.engine.SendHistoryRequest();
    fuzz::ForEachLine(data + 1, size - 1, [](std::string_view line) {
        run.frame.Route(line);
        if (line.substr(0, 3) == "LSe") {
            run.frame.SymbolSearchResults.AddLine(line); // as the search dialog's rows take them
        }
        run.engine.OnHistoryReply(line);
        if (line.substr(0, 3) == "LN,") {
            run.engine.AddHeadline(line);
        }
    });
    // A reply keeps at most the rows its request asked for.
    const int asked = run.store.datapoints > 0 && (data[0] % 10 == 0 || data[0] % 10 == 3 || data[0] % 10 == 6 ||
                                                   data[0] % 10 == 8 || data[0] % 10 == 9)
                          ? run.store.datapoints
                          : tw::kHistoryMaxDatapoints;
    if (run.store.GetRecordCount() > asked) {
        std::abort();
    }
    return 0;
}
