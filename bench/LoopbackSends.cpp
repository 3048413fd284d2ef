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
// floor of any hub between a vendor and its clients, with one wake-up and
// one read more, and no work at all on the line.
// Rounds: TW_BENCH_ROUNDS (default 1000).
//
// Build: cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCH=ON
//        cmake --build build-bench --target LoopbackSends
// Run:   build-bench/bin/LoopbackSends
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using twbench::Percentile;

// The start of the current round, as steady-clock ticks; set before its
// first send, so a reader woken by that round reads it.
std::atomic<int64_t> g_roundStart{0};

int64_t Ticks()
{
    return Clock::now().time_since_epoch().count();
}

double MicrosBetween(int64_t from, int64_t to)
{
    return std::chrono::duration<double, std::micro>(Clock::duration(to - from)).count();
}

// A client that only reads: asleep in poll() until its line comes; notes
// how long after its round's start each line was in hand.
struct Reader {
    int fd = -1;
    std::atomic<bool> stop{false};
    std::thread thread;
    std::vector<double> received; // read after the thread ended

    void Run()
    {
        received.reserve(1 << 14);
        thread = std::thread([this] {
            std::vector<char> buffer(1 << 16);
            while (!stop) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) {
                    continue;
                }
                if (::recv(fd, buffer.data(), buffer.size(), 0) <= 0) {
                    break;
                }
                received.push_back(MicrosBetween(g_roundStart.load(std::memory_order_acquire), Ticks()));
            }
        });
    }
    ~Reader()
    {
        stop = true;
        if (thread.joinable()) {
            thread.join();
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// With relay: reads each line the round sends it, asleep in poll() in
// between, and sends it on to every reader.
struct Relay {
    int fd = -1;
    std::vector<int> sockets;
    std::atomic<bool> stop{false};
    std::thread thread;

    void Run()
    {
        thread = std::thread([this] {
            std::vector<char> buffer(1 << 16);
            while (!stop) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) {
                    continue;
                }
                const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                if (n <= 0) {
                    break;
                }
                for (int s : sockets) {
                    twbench::SendAll(s, std::string_view(buffer.data(), static_cast<size_t>(n)));
                }
            }
        });
    }
    ~Relay()
    {
        stop = true;
        if (thread.joinable()) {
            thread.join();
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

void BM_LoopbackSends(benchmark::State& state)
{
    const int readers = static_cast<int>(state.range(0));
    const bool relayed = state.range(1) != 0;
    const char* text = std::getenv("TW_BENCH_ROUNDS");
    const int rounds = text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 1000;

    for (auto _ : state) {
        int port = 0;
        const int listener = twbench::ListenLoopback(port);
        std::vector<std::unique_ptr<Reader>> clients;
        std::vector<int> sockets;
        for (int i = 0; i < readers; ++i) {
            auto r = std::make_unique<Reader>();
            r->fd = twbench::ConnectLocal(port);
            const int s = ::accept(listener, nullptr, nullptr);
            if (r->fd < 0 || s < 0) {
                state.SkipWithError("could not connect a reader");
                break;
            }
            const int one = 1;
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            sockets.push_back(s);
            r->Run();
            clients.push_back(std::move(r));
        }
        std::unique_ptr<Relay> relay;
        int relayInput = -1;
        if (relayed && sockets.size() == static_cast<size_t>(readers)) {
            relay = std::make_unique<Relay>();
            relay->fd = twbench::ConnectLocal(port);
            relayInput = ::accept(listener, nullptr, nullptr);
            const int one = 1;
            ::setsockopt(relayInput, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            relay->sockets = sockets;
            relay->Run();
        }
        ::close(listener);

        const std::string line(499, 'x');
        const std::string message = line + "\n";
        std::vector<double> doneAfter; // us from the round's start to each send's return
        std::vector<double> oneSend;   // us in each send
        doneAfter.reserve(static_cast<size_t>(rounds * readers));
        oneSend.reserve(static_cast<size_t>(rounds * readers));
        const auto begin = Clock::now();
        for (int round = 0; round < rounds && sockets.size() == static_cast<size_t>(readers); ++round) {
            std::this_thread::sleep_until(begin + std::chrono::milliseconds(5 * (round + 1)));
            const auto start = Clock::now();
            g_roundStart.store(start.time_since_epoch().count(), std::memory_order_release);
            if (relay) {
                twbench::SendAll(relayInput, message);
                continue; // the relay's sends are its own; only the receipts count
            }
            for (int s : sockets) {
                const auto before = Clock::now();
                twbench::SendAll(s, message);
                const auto after = Clock::now();
                oneSend.push_back(std::chrono::duration<double, std::micro>(after - before).count());
                doneAfter.push_back(std::chrono::duration<double, std::micro>(after - start).count());
            }
        }
        // The readers may still be reading the last round.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        relay.reset();
        if (relayInput >= 0) {
            ::close(relayInput);
        }
        for (int s : sockets) {
            ::close(s);
        }
        std::vector<double> received;
        for (auto& r : clients) {
            r->stop = true;
            r->thread.join();
            received.insert(received.end(), r->received.begin(), r->received.end());
        }
        clients.clear();
        std::sort(received.begin(), received.end());

        std::sort(doneAfter.begin(), doneAfter.end());
        std::sort(oneSend.begin(), oneSend.end());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
        state.counters["readers"] = readers;
        if (!relayed) {
            state.counters["sent_p50_us"] = Percentile(doneAfter, 0.50);
            state.counters["sent_p99_us"] = Percentile(doneAfter, 0.99);
            state.counters["sent_max_us"] = doneAfter.empty() ? 0 : doneAfter.back();
            state.counters["send_p50_us"] = Percentile(oneSend, 0.50);
            state.counters["send_p90_us"] = Percentile(oneSend, 0.90);
        }
        state.counters["recv_p50_us"] = Percentile(received, 0.50);
        state.counters["recv_p99_us"] = Percentile(received, 0.99);
        state.counters["recv_p999_us"] = Percentile(received, 0.999);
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
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
