// What the display programs cost while they show a live market: twvendorsim
// at the demo's rate (scripts/demo: its default symbols, the session at
// 10:00, rate 4, no spontaneous news) feeds the real twconnect, and the nine
// programs run at once as the demo opens them (offscreen), each its own
// process: TWWatchlist with the demo's watchlist, TWTimeAndSales, TWCharts,
// TWOptionChains, TWMarketDepth and TWSnapQuote on KRNX, TWScans,
// Diagnostics and DUVazu. After a settle (10 s) each program is measured
// over the same span (30 s).
//
// Reported per program, with the aim beside: its CPU time as a share of one
// core (all its threads), and the wake-ups per second of its main thread
// (the voluntary and involuntary context switches of /proc/PID/task/PID);
// also the wake-ups of all its threads and its thread count, for a look at
// where the rest go.
//
// Settings (environment): TW_LIVE_SETTLE and TW_LIVE_SECONDS (seconds),
// TW_LIVE_PROGRAMS (names separated by spaces, default all nine), and
// TW_LIVE_BIN_DIR, the folder of the programs to measure (default this
// benchmark's own), so that another build's programs can be measured by the
// same bench.
//
// Build: cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCH=ON
//        cmake --build build-bench --target DisplayLiveCost twconnect twvendorsim TWWatchlist TWTimeAndSales \
//              TWCharts TWOptionChains TWMarketDepth TWScans TWSnapQuote Diagnostics DUVazu
// Run:   build-bench/bin/DisplayLiveCost
#include "bench/BenchSupport.h"
#include "bench/DemoPrograms.h"

#include <benchmark/benchmark.h>

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kCpuAimPercent = 2.0;
constexpr double kWakeAimPerSecond = 60.0;

long Setting(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    const long n = text != nullptr ? std::atol(text) : 0;
    return n > 0 ? n : fallback;
}

// The context switches of one task so far (voluntary plus involuntary).
uint64_t TaskSwitches(const std::string& statusPath)
{
    std::ifstream in(statusPath);
    uint64_t total = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:")) {
            total += std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
        }
    }
    return total;
}

struct sSample {
    double cpuSeconds = 0;
    uint64_t mainSwitches = 0;
    std::map<std::string, uint64_t> threadSwitches; // by thread id, of the threads alive at the sample
};

// The switches of all threads between two samples: a thread that started
// between them counts from 0, one that ended is not counted.
uint64_t AllSwitchesBetween(const sSample& before, const sSample& after)
{
    uint64_t total = 0;
    for (const auto& [tid, switches] : after.threadSwitches) {
        const auto earlier = before.threadSwitches.find(tid);
        total += switches - (earlier != before.threadSwitches.end() ? earlier->second : 0);
    }
    return total;
}

sSample Sample(pid_t pid)
{
    sSample s;
    s.cpuSeconds = twbench::CpuSeconds(pid);
    const std::string task = "/proc/" + std::to_string(pid) + "/task";
    s.mainSwitches = TaskSwitches(task + "/" + std::to_string(pid) + "/status");
    if (DIR* dir = ::opendir(task.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') {
                s.threadSwitches[entry->d_name] = TaskSwitches(task + "/" + entry->d_name + "/status");
            }
        }
        ::closedir(dir);
    }
    return s;
}

void BM_DisplayLiveCost(benchmark::State& state)
{
    const long settle = Setting("TW_LIVE_SETTLE", 10);
    const long seconds = Setting("TW_LIVE_SECONDS", 30);
    const char* only = std::getenv("TW_LIVE_PROGRAMS");
    for (auto _ : state) {
        const std::string home = twbench::MakeDemoHome("TW_LIVE_BIN_DIR");

        std::vector<twbench::sDemoProgram> programs = twbench::DemoPrograms(home);
        if (only != nullptr) {
            const std::string wanted = std::string(" ") + only + " ";
            std::erase_if(programs, [&](const twbench::sDemoProgram& p) { return wanted.find(" " + p.name + " ") == std::string::npos; });
        }
        std::vector<std::unique_ptr<twtest::TestProcess>> running;
        std::string failure;
        {
            twtest::SimulatorProcess sim;
            auto twconnect = std::make_unique<twtest::TwconnectProcess>();
            failure = twbench::StartDemoFeed(sim, *twconnect, "4");
            for (const twbench::sDemoProgram& p : programs) {
                if (!failure.empty()) {
                    break;
                }
                running.push_back(std::make_unique<twtest::TestProcess>());
                if (!running.back()->Start(p.name, p.args)) {
                    failure = p.name + " did not start";
                }
            }

            if (failure.empty()) {
                std::this_thread::sleep_for(std::chrono::seconds(settle));
                std::vector<sSample> before;
                for (const auto& process : running) {
                    before.push_back(Sample(process->Pid()));
                }
                const auto start = Clock::now();
                std::this_thread::sleep_for(std::chrono::seconds(seconds));
                std::vector<sSample> after;
                for (const auto& process : running) {
                    after.push_back(Sample(process->Pid()));
                }
                const double span = std::chrono::duration<double>(Clock::now() - start).count();

                std::printf("\ndisplay programs under the demo's live feed: %ld s measured after %ld s of settling\n"
                            "  %-16s %9s %6s %12s %6s %11s %8s\n",
                            seconds, settle, "program", "CPU %", "aim", "main wake/s", "aim", "all wake/s", "threads");
                for (size_t i = 0; i < running.size(); ++i) {
                    const bool alive = running[i]->Running();
                    const double cpu = 100.0 * (after[i].cpuSeconds - before[i].cpuSeconds) / span;
                    const double wake = static_cast<double>(after[i].mainSwitches - before[i].mainSwitches) / span;
                    const double all = static_cast<double>(AllSwitchesBetween(before[i], after[i])) / span;
                    std::printf("  %-16s %9.2f %6s %12.1f %6s %11.1f %8d%s\n", programs[i].name.c_str(), cpu,
                                cpu <= kCpuAimPercent ? "<= 2" : "OVER", wake, wake <= kWakeAimPerSecond ? "<= 60" : "OVER",
                                all, static_cast<int>(after[i].threadSwitches.size()), alive ? "" : "  (ended during the run)");
                    state.counters[programs[i].name + "_cpu_pct"] = cpu;
                    state.counters[programs[i].name + "_main_wakeups_per_s"] = wake;
                }
                std::printf("\n");
                std::fflush(stdout);
                state.SetIterationTime(span);
            }
            twbench::StopDemoRun(running, sim, twconnect);
        }
        twbench::RemoveDemoHome(home);
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
    }
}

BENCHMARK(BM_DisplayLiveCost)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
