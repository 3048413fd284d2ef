// twconnect at rest: logged in to twvendorsim, the link up, no local client
// and nothing watched, so the feed is quiet but for its timestamps. What it
// costs then is what every user pays all day.
//
// Reported over TW_IDLE_SECONDS (default 30) after 5 s of settling:
// twconnect's CPU use (per cent of one core, all threads) and how often its
// main thread woke up (its context switches per second: each wake-up ends
// in one when the thread sleeps again), beside the same count for the
// whole process.
//
// Build: cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCH=ON
//        cmake --build build-bench --target Idle twconnect twvendorsim
// Run:   build-bench/bin/Idle
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Voluntary plus involuntary context switches of one thread (or, with the
// process id as tid, of the main thread); 0 when unreadable.
double ContextSwitches(pid_t pid, pid_t tid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/status");
    double n = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:")) {
            n += std::atof(line.c_str() + line.find(':') + 1);
        }
    }
    return n;
}

double ProcessContextSwitches(pid_t pid)
{
    double n = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        n += ContextSwitches(pid, static_cast<pid_t>(std::atoi(task.path().filename().c_str())));
    }
    return n;
}

void BM_Idle(benchmark::State& state)
{
    const char* secondsText = std::getenv("TW_IDLE_SECONDS");
    const int seconds = secondsText != nullptr && std::atoi(secondsText) > 0 ? std::atoi(secondsText) : 30;
    for (auto _ : state) {
        twbench::CBenchRun run(100, 600, "IDLE,EQUITY,Idle Corp,25.50\n");
        const std::string failure = run.Start({"--time", "10:00:00", "--news-interval", "0"});
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        std::this_thread::sleep_for(5s);

        const pid_t pid = run.TwconnectPid();
        const double cpuStart = twbench::CpuSeconds(pid);
        const double mainStart = ContextSwitches(pid, pid);
        const double allStart = ProcessContextSwitches(pid);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpuPercent = 100.0 * (twbench::CpuSeconds(pid) - cpuStart) / elapsed;
        const double mainWakeups = (ContextSwitches(pid, pid) - mainStart) / elapsed;
        const double allWakeups = (ProcessContextSwitches(pid) - allStart) / elapsed;

        state.SetIterationTime(elapsed);
        state.counters["cpu_pct"] = cpuPercent;
        state.counters["main_wakeups_per_s"] = mainWakeups;
        state.counters["process_wakeups_per_s"] = allWakeups;
        std::printf("\ntwconnect idle (logged in, no clients), %.0f s measured\n"
                    "  CPU (one core)          %.3f %%\n"
                    "  main thread wake-ups/s  %.1f\n"
                    "  all threads wake-ups/s  %.1f\n\n",
                    elapsed, cpuPercent, mainWakeups, allWakeups);
        std::fflush(stdout);
    }
}

BENCHMARK(BM_Idle)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
