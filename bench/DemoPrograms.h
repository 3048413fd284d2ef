// The display programs as scripts/demo opens them, with their arguments:
// TWWatchlist with the demo's watchlist (written into home), TWTimeAndSales,
// TWCharts, TWOptionChains, TWMarketDepth and TWSnapQuote on KRNX, TWScans,
// Diagnostics and DUVazu; and the simulator's options of the demo's feed
// (its default symbols, the session at 10:00, no spontaneous news) at a
// given rate (the demo's is 4).
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace twbench {

struct sDemoProgram {
    std::string name;
    std::vector<std::string> args;
};

inline std::vector<sDemoProgram> DemoPrograms(const std::string& home)
{
    const std::string watchlist = home + "/Demo.wat";
    std::ofstream(watchlist, std::ios::binary)
        << "Columns=Symbol:800;Tick Trend:900;Zuvu:600;Latest Headline:3000;Change:800;% Chg:800;Last:900;"
           "Volume:1000;Bid:900;Ask:900;B Size:700;A Size:700;High:900;Low:900;T Time:1000;Delay:700;\r\n"
           "Symbols=KRNX:1,;VTRA:2,;ATLS:3,;\r\n";
    return {{"TWWatchlist", {watchlist}},
            {"TWTimeAndSales", {"-symbol", "KRNX"}},
            {"TWCharts", {"-symbol", "KRNX"}},
            {"TWOptionChains", {"-symbol", "KRNX"}},
            {"TWMarketDepth", {"-symbol", "KRNX"}},
            {"TWScans", {}},
            {"TWSnapQuote", {"-symbol", "KRNX"}},
            {"Diagnostics", {}},
            {"DUVazu", {}}};
}

inline std::vector<std::string> DemoFeedOptions(const std::string& rate)
{
    return {"--time", "10:00:00", "--rate", rate, "--news-interval", "0"};
}

} // namespace twbench
