// What each display program costs per update it shows, and at rest.
// twvendorsim with the demo's symbols and session feeds the real twconnect;
// each program runs as the demo opens it (offscreen, its own process, under
// valgrind's callgrind, so that the figures are instruction counts, free of
// the machine's noise). Two runs, the programs measured at once in each:
//   idle: the feed's rate 0, so nothing arrives but twconnect's time lines;
//   live: the demo's rate (4).
// After a settle each program's instructions (all its threads, user space)
// are counted over the same span, with the updates it took in counted from
// the same dump (its calls of the level 1 line handler; for the depth
// program also of the depth line handlers).
//
// Reported per program: the idle run's instructions a second, with how
// often widgets painted (calls of any paintEvent per second); the live
// run's updates a second and instructions a second; and the instructions
// per update shown, net of the idle run (live instructions less the idle
// rate over the same span, over the updates), beside the aim (150,000).
//
// Settings (environment): TW_PAINT_SETTLE and TW_PAINT_SECONDS (seconds,
// default 25 and 20), TW_PAINT_PROGRAMS (names separated by spaces;
// default the six programs that show a live symbol), TW_PAINT_RATE (the
// live run's rate, default 4), and TW_PAINT_BIN_DIR, the folder of the
// programs to measure (default this benchmark's own), so that another
// build's programs are measured by the same bench.
//
// Build: cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCH=ON
//        cmake --build build-bench --target DisplayUpdateCost twconnect twvendorsim TWWatchlist TWTimeAndSales \
//              TWCharts TWOptionChains TWMarketDepth TWSnapQuote
// Run:   build-bench/bin/DisplayUpdateCost      (needs valgrind: scripts/setup --bench)
#include "bench/BenchSupport.h"
#include "bench/DemoPrograms.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kAimPerUpdate = 150'000;

long Setting(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    const long n = text != nullptr ? std::atol(text) : 0;
    return n > 0 ? n : fallback;
}

// The handlers whose calls are the updates a program takes in.
std::vector<std::string> UpdateHandlers(const std::string& program)
{
    // The level 1 handler is inlined into its routing template.
    std::vector<std::string> names{"Routed<&tw::CFrameLinks::OnQuoteLine>("};
    if (program == "TWMarketDepth") {
        names.insert(names.end(), {"CDepthIntake::OnLevelMessage(", "CDepthIntake::OnLevelDelete(",
                                   "CDepthIntake::OnOrderMessage(", "CDepthIntake::OnOrderDelete("});
    }
    return names;
}

struct sCount {
    double seconds = 0;
    uint64_t instructions = 0;
    uint64_t updates = 0;
    uint64_t paints = 0;
    bool measured = false;

    double PerSecond(uint64_t n) const { return seconds > 0 ? static_cast<double>(n) / seconds : 0; }
};

// One run of the simulator at rate, twconnect and the programs; their
// counts by program name, or what failed.
std::string MeasureRun(const std::string& rate, const std::vector<twbench::sDemoProgram>& programs, long settle,
                       long seconds, std::map<std::string, sCount>& counts)
{
    const std::string home = twbench::MakeDemoHome("TW_PAINT_BIN_DIR");
    // The watchlist's file goes into this run's home.
    std::vector<twbench::sDemoProgram> started = twbench::DemoPrograms(home);
    std::erase_if(started, [&](const twbench::sDemoProgram& p) {
        return std::none_of(programs.begin(), programs.end(), [&](const auto& wanted) { return wanted.name == p.name; });
    });

    std::string failure;
    std::vector<std::unique_ptr<twtest::TestProcess>> running;
    std::vector<std::unique_ptr<twbench::CInstructionCount>> instructions;
    {
        twtest::SimulatorProcess sim;
        auto twconnect = std::make_unique<twtest::TwconnectProcess>();
        failure = twbench::StartDemoFeed(sim, *twconnect, rate);
        for (const twbench::sDemoProgram& p : started) {
            if (!failure.empty()) {
                break;
            }
            instructions.push_back(std::make_unique<twbench::CInstructionCount>());
            instructions.back()->Wrap(p.name, home);
            running.push_back(std::make_unique<twtest::TestProcess>());
            if (!running.back()->Start(p.name, p.args)) {
                failure = p.name + " did not start";
            }
        }
        if (failure.empty()) {
            std::this_thread::sleep_for(std::chrono::seconds(settle));
            for (size_t i = 0; i < running.size(); ++i) {
                instructions[i]->Begin(running[i]->Pid());
            }
            const auto start = Clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            for (size_t i = 0; i < running.size(); ++i) {
                sCount& count = counts[started[i].name];
                count.instructions = instructions[i]->End(running[i]->Pid());
                // Each program's span ends at its own dump.
                count.seconds = std::chrono::duration<double>(Clock::now() - start).count();
                const std::string& dump = instructions[i]->LastDump();
                count.updates = twbench::CallgrindCallsInto(dump, UpdateHandlers(started[i].name));
                count.paints = twbench::CallgrindCallsInto(dump, {"QWidget::paintEvent(", "::paintEvent(QPaintEvent"});
                count.measured = running[i]->Running() && count.instructions > 0;
            }
        }
        twbench::StopDemoRun(running, sim, twconnect);
    }
    twbench::RemoveDemoHome(home);
    return failure;
}

void BM_DisplayUpdateCost(benchmark::State& state)
{
    const long settle = Setting("TW_PAINT_SETTLE", 25);
    const long seconds = Setting("TW_PAINT_SECONDS", 20);
    const char* rateText = std::getenv("TW_PAINT_RATE");
    const std::string rate = rateText != nullptr ? rateText : "4";
    ::setenv("TW_BENCH_CALLGRIND", "1", 1); // the figures are instruction counts or nothing
    std::vector<twbench::sDemoProgram> programs = twbench::DemoPrograms("/tmp");
    const char* only = std::getenv("TW_PAINT_PROGRAMS");
    const std::string wanted = std::string(" ") +
                               (only != nullptr ? only : "TWWatchlist TWTimeAndSales TWCharts TWOptionChains "
                                                         "TWMarketDepth TWSnapQuote") +
                               " ";
    std::erase_if(programs, [&](const auto& p) { return wanted.find(" " + p.name + " ") == std::string::npos; });

    for (auto _ : state) {
        std::map<std::string, sCount> idle;
        std::map<std::string, sCount> live;
        std::string failure = MeasureRun("0", programs, settle, seconds, idle);
        if (failure.empty()) {
            failure = MeasureRun(rate, programs, settle, seconds, live);
        }
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        std::printf("\ndisplay programs under the demo's feed (rate %s) and at rest (rate 0), under callgrind:\n"
                    "%ld s counted after %ld s of settling\n"
                    "  %-15s %14s %13s %12s %14s %14s %9s\n",
                    rate.c_str(), seconds, settle, "program", "idle instr/s", "paint calls/s", "updates/s",
                    "live instr/s", "instr/update", "aim");
        for (const auto& p : programs) {
            const sCount& rest = idle[p.name];
            const sCount& busy = live[p.name];
            if (!rest.measured || !busy.measured) {
                std::printf("  %-15s not measured (ended, or no count)\n", p.name.c_str());
                continue;
            }
            const double idleRate = rest.PerSecond(rest.instructions);
            const double net = static_cast<double>(busy.instructions) - idleRate * busy.seconds;
            const double perUpdate = busy.updates > 0 ? net / static_cast<double>(busy.updates) : 0;
            std::printf("  %-15s %14.0f %13.1f %12.1f %14.0f %14.0f %9s\n", p.name.c_str(), idleRate,
                        rest.PerSecond(rest.paints), busy.PerSecond(busy.updates), busy.PerSecond(busy.instructions),
                        perUpdate, busy.updates == 0 ? "no data" : perUpdate <= kAimPerUpdate ? "<= 150k" : "OVER");
            state.counters[p.name + "_idle_instr_per_s"] = idleRate;
            state.counters[p.name + "_instr_per_update"] = perUpdate;
        }
        std::printf("\n");
        std::fflush(stdout);
    }
}

BENCHMARK(BM_DisplayUpdateCost)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
