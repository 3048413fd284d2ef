// The display programs as scripts/demo opens them, with their arguments:
// TWWatchlist with the demo's watchlist (written into home), TWTimeAndSales,
// TWCharts, TWOptionChains, TWMarketDepth and TWSnapQuote on KRNX, TWScans,
// Diagnostics and DUVazu; and the simulator's options of the demo's feed
// (its default symbols, the session at 10:00, no spontaneous news) at a
// given rate (the demo's is 4); a fresh home for such a run, and the
// simulator and twconnect started in it.
#pragma once

#include "tests/support/SimulatorProcess.h"
#include "tests/support/StrayTwconnects.h"
#include "tests/support/TwconnectProcess.h"

#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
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

// A fresh folder under /tmp that TIDEWELL_HOME and XDG_RUNTIME_DIR point
// at, programs on the offscreen platform, taken from the folder the
// environment variable binDirSetting names (default this benchmark's own).
inline std::string MakeDemoHome(const char* binDirSetting)
{
    char pattern[] = "/tmp/tw-bench-XXXXXX";
    const std::string home = ::mkdtemp(pattern);
    ::setenv("TIDEWELL_HOME", home.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const char* binDir = std::getenv(binDirSetting);
    ::setenv("TW_BIN_DIR",
             binDir != nullptr ? binDir : std::filesystem::canonical("/proc/self/exe").parent_path().c_str(), 1);
    return home;
}

// Starts twvendorsim with the demo's feed at rate and the demo's account,
// then twconnect logged in to it, and waits for the level 1 stream; "" or
// what did not start.
inline std::string StartDemoFeed(twtest::SimulatorProcess& sim, twtest::TwconnectProcess& twconnect,
                                 const std::string& rate)
{
    const std::string password = "bench-" + std::to_string(::getpid());
    const std::string accounts = twtest::WriteDemoAccount(password, 500, "MRKTSCANS CUSTSCANS");
    std::vector<std::string> args = twconnect.LoginHostArgs(accounts);
    const std::vector<std::string> feed = DemoFeedOptions(rate);
    args.insert(args.end(), feed.begin(), feed.end());
    if (!sim.StartAsGiven(args)) {
        return "twvendorsim did not start";
    }
    if (!twconnect.StartLoggedIn(password, {}, 0, "TIDEWELL_WATCHLIST", "6.2.4.2")) {
        return "twconnect did not start";
    }
    if (!twconnect.WaitForLevel1Stream()) {
        return "twconnect did not connect to twvendorsim";
    }
    return {};
}

// Ends the programs, every twconnect but none of another run's, and the
// simulator.
inline void StopDemoRun(std::vector<std::unique_ptr<twtest::TestProcess>>& running, twtest::SimulatorProcess& sim,
                        std::unique_ptr<twtest::TwconnectProcess>& twconnect)
{
    for (auto& process : running) {
        process->Stop();
    }
    running.clear();
    twtest::StopStrayTwconnects(twconnect->Pid());
    twconnect.reset();
    sim.Stop();
}

// Removes a run's home, unless TW_BENCH_KEEP is set (then it says where it is).
inline void RemoveDemoHome(const std::string& home)
{
    if (std::getenv("TW_BENCH_KEEP") == nullptr) {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    } else {
        std::fprintf(stderr, "kept %s\n", home.c_str());
    }
}

} // namespace twbench
