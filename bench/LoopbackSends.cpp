// What the machine itself charges for the last step of every Level 1 line:
// one thread sending a line of 500 bytes to each of N local readers over
// loopback TCP, the readers asleep in poll() between rounds as real clients
// are, a round every 5 ms as the simulator's live market sends its frames.
// No twconnect and no simulator: the figures are the floor under bench/Load,
// whose latency adds these sends to the vendor link, the decoding and the
// formatting.
//
// Reported per reader count: how long after the start of a round each send
// had returned (p50 over all sends is what the median client waits for its
// turn; p99 and the highest show the tail), the time one send takes, and
// how long after the start of the round each reader had the line in hand
// (recv_*: its wake-up and read included, which is where bench/Load takes
// its own time). With relay, the round's line first goes to one more
// sleeping thread, which reads it and sends it on to the N readers: the
// floor of any hub between a vendor and its clients (LoopbackFloor.h).
// Rounds: TW_BENCH_ROUNDS (default 1000).
//
// Build: cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCH=ON
//        cmake --build build-bench --target LoopbackSends
// Run:   build-bench/bin/LoopbackSends
#include "bench/LoopbackFloor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void BM_LoopbackSends(benchmark::State& state)
{
    const int readers = static_cast<int>(state.range(0));
    const bool relayed = state.range(1) != 0;
    const char* text = std::getenv("TW_BENCH_ROUNDS");
    const int rounds = text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 1000;

    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        const twbench::sLoopbackFloor floor = twbench::MeasureLoopbackFloor(readers, relayed, rounds);
        if (!floor.ok) {
            state.SkipWithError("could not connect a reader");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        state.counters["readers"] = readers;
        if (!relayed) {
            state.counters["sent_p50_us"] = floor.sentP50;
            state.counters["sent_p99_us"] = floor.sentP99;
            state.counters["sent_max_us"] = floor.sentMax;
            state.counters["send_p50_us"] = floor.sendP50;
            state.counters["send_p90_us"] = floor.sendP90;
        }
        state.counters["recv_p50_us"] = floor.recvP50;
        state.counters["recv_p99_us"] = floor.recvP99;
        state.counters["recv_p999_us"] = floor.recvP999;
        if (readers == 20) {
            state.SetLabel(relayed ? "vendor, hub and clients with no work on the line: what bench/Load measures at best"
                                   : "the floor of bench/Load: its p50 aim 1.2x sent_p50, p99 aim 2x sent_p99");
        }
    }
}

BENCHMARK(BM_LoopbackSends)
    ->ArgNames({"readers", "relay"})
    ->Args({1, 0})
    ->Args({5, 0})
    ->Args({20, 0})
    ->Args({20, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
