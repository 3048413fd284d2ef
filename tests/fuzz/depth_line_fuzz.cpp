// Fuzzes the market depth program's reading of Level2 lines: each input line
// goes to the intake as the frame routes it by its first character (the
// tests' fixture does the routing), into three watched books (a price-level
// book, an order book and a market maker book); after each line the panes'
// walk over both sides of every book runs, as a paint would.
#include "market_depth/engine/TierWalk.h"
#include "tests/market_depth/DepthFakes.h"

#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace tw::market_depth;

// Refused lines are logged; the log would only slow the run down.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    spdlog::set_level(spdlog::level::off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    test::DepthFixture f;
    CDepthIntake& intake = f.intake;
    intake.Watch("GLDM", 1, 2, "40");
    intake.Watch("HBRL", 1, 2, "5");
    intake.Watch("KRNX", 1, kMarketMakerKind, "40");
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start < input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string_view::npos) {
            end = input.size();
        }
        f.Feed({std::string(input.substr(start, end - start))});
        f.connection.lines.clear();
        for (const char* symbol : {"GLDM", "HBRL", "KRNX"}) {
            if (const CDepthBook* book = intake.FindSymbol(symbol)) {
                for (const char side : {'B', 'A'}) {
                    sTierOptions options;
                    options.side = side;
                    options.showStale = true;
                    options.level1Price = 18.6;
                    const sTierWalk walk = ComputeTiers(*book, options);
                    (void)BarSegments(walk.sizes, walk.totalSize, 400);
                }
            }
        }
        start = end + 1;
    }
    for (const char* symbol : {"GLDM", "HBRL", "KRNX"}) {
        intake.Unwatch(symbol, 1);
    }
    return 0;
}
