// The machine's own time for the last steps of a Level 1 line, with no
// twconnect and no simulator: one thread sends a line of 500 bytes to each
// of N local readers over loopback TCP, a round every 5 ms as the
// simulator's live market sends its frames, the readers asleep in poll()
// between rounds as real clients are.
//
// Measured per round, from its start: when each send had returned (sent_*),
// and when each reader had the line in hand, its wake-up and read included
// (recv_*; where bench/Load takes its own time). With relay, the round's
// line goes instead to one more sleeping thread, which reads it and sends it
// on to the N readers: the floor of any hub between a vendor and its
// clients, with one wake-up and one read more and no work on the line, the
// path bench/Load measures from the simulator's send to a client's read.
// The relay can be held to one CPU (hubCpu), so that it runs where the hub it
// stands for runs (bench/Load pins twconnect and the relay alike).
#pragma once

#include "bench/BenchSupport.h"

#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace twbench {

struct sLoopbackFloor {
    bool ok = false;
    // Microseconds from the round's start; the sent_ and send_ figures only
    // without relay (with it the sends are the relay's).
    double sentP50 = 0, sentP99 = 0, sentMax = 0;
    double sendP50 = 0, sendP90 = 0; // one send
    double recvP50 = 0, recvP99 = 0, recvP999 = 0;
    std::vector<double> received; // every reader's time, sorted
};

// Keeps the readers' times (sorted here) and their percentiles.
inline void SetReceipts(sLoopbackFloor& floor, std::vector<double> received)
{
    std::sort(received.begin(), received.end());
    floor.recvP50 = Percentile(received, 0.50);
    floor.recvP99 = Percentile(received, 0.99);
    floor.recvP999 = Percentile(received, 0.999);
    floor.received = std::move(received);
}

// The receipts of two measures taken together: a floor measured before and
// after a run spans the run's minutes, and a change of the machine's state
// between the two shows in their own figures.
inline sLoopbackFloor PooledFloor(const sLoopbackFloor& before, const sLoopbackFloor& after)
{
    sLoopbackFloor pooled;
    pooled.ok = before.ok && after.ok;
    std::vector<double> received = before.received;
    received.insert(received.end(), after.received.begin(), after.received.end());
    SetReceipts(pooled, std::move(received));
    return pooled;
}

namespace loopback_floor {

using Clock = std::chrono::steady_clock;

inline double MicrosBetween(int64_t from, int64_t to)
{
    return std::chrono::duration<double, std::micro>(Clock::duration(to - from)).count();
}

// Asleep in poll() until bytes come on fd; hands them to onBytes.
template <typename OnBytes> struct Sleeper {
    int fd = -1;
    std::atomic<bool> stop{false};
    std::thread thread;
    OnBytes onBytes;

    explicit Sleeper(OnBytes handler) : onBytes(std::move(handler)) {}
    void Run(int cpu = -1)
    {
        thread = std::thread([this, cpu] {
            if (cpu >= 0) {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(cpu, &set);
                ::pthread_setaffinity_np(::pthread_self(), sizeof set, &set);
            }
            ReadUntilStopped(fd, stop, onBytes);
        });
    }
    void Join() { StopReader(stop, thread, fd); }
    ~Sleeper() { Join(); }
};

inline void NoDelay(int fd)
{
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

} // namespace loopback_floor

// hubCpu: the CPU the relay thread is held to (negative: any).
inline sLoopbackFloor MeasureLoopbackFloor(int readers, bool relayed, int rounds, int hubCpu = -1)
{
    using namespace loopback_floor;
    // The start of the current round, as clock ticks; set before its first
    // send, so a reader woken by that round reads it.
    std::atomic<int64_t> roundStart{0};
    struct sReceipts {
        std::atomic<int64_t>* start;
        std::vector<double>* times;
        void operator()(std::string_view) const
        {
            times->push_back(MicrosBetween(start->load(std::memory_order_acquire),
                                           Clock::now().time_since_epoch().count()));
        }
    };
    std::vector<std::vector<double>> receipts(static_cast<size_t>(readers));
    std::vector<std::unique_ptr<Sleeper<sReceipts>>> clients;
    std::vector<int> sockets;
    sLoopbackFloor floor;

    int port = 0;
    const int listener = ListenLoopback(port);
    for (int i = 0; i < readers; ++i) {
        receipts[static_cast<size_t>(i)].reserve(static_cast<size_t>(rounds) + 16);
        auto r = std::make_unique<Sleeper<sReceipts>>(sReceipts{&roundStart, &receipts[static_cast<size_t>(i)]});
        r->fd = ConnectLocal(port);
        const int s = ::accept(listener, nullptr, nullptr);
        if (r->fd < 0 || s < 0) {
            ::close(listener);
            for (int fd : sockets) {
                ::close(fd);
            }
            return floor;
        }
        NoDelay(s);
        sockets.push_back(s);
        r->Run();
        clients.push_back(std::move(r));
    }
    const auto relaySend = [&sockets](std::string_view bytes) {
        for (int s : sockets) {
            SendAll(s, bytes);
        }
    };
    std::unique_ptr<Sleeper<decltype(relaySend)>> relay;
    int relayInput = -1;
    if (relayed) {
        relay = std::make_unique<Sleeper<decltype(relaySend)>>(relaySend);
        relay->fd = ConnectLocal(port);
        relayInput = ::accept(listener, nullptr, nullptr);
        NoDelay(relayInput);
        relay->Run(hubCpu);
    }
    ::close(listener);

    const std::string message = std::string(499, 'x') + "\n";
    std::vector<double> doneAfter; // from the round's start to each send's return
    std::vector<double> oneSend;
    doneAfter.reserve(static_cast<size_t>(rounds * readers));
    oneSend.reserve(static_cast<size_t>(rounds * readers));
    const auto begin = Clock::now();
    for (int round = 0; round < rounds; ++round) {
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(5 * (round + 1)));
        const auto start = Clock::now();
        roundStart.store(start.time_since_epoch().count(), std::memory_order_release);
        if (relay) {
            SendAll(relayInput, message);
            continue;
        }
        for (int s : sockets) {
            const auto before = Clock::now();
            SendAll(s, message);
            const auto after = Clock::now();
            oneSend.push_back(std::chrono::duration<double, std::micro>(after - before).count());
            doneAfter.push_back(std::chrono::duration<double, std::micro>(after - start).count());
        }
    }
    // The readers may still be reading the last round.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (relay) {
        relay->Join();
        ::close(relayInput);
    }
    std::vector<double> received;
    for (size_t i = 0; i < clients.size(); ++i) {
        clients[i]->Join();
        received.insert(received.end(), receipts[i].begin(), receipts[i].end());
    }
    for (int s : sockets) {
        ::close(s);
    }
    std::sort(doneAfter.begin(), doneAfter.end());
    std::sort(oneSend.begin(), oneSend.end());
    floor.ok = true;
    floor.sentP50 = Percentile(doneAfter, 0.50);
    floor.sentP99 = Percentile(doneAfter, 0.99);
    floor.sentMax = doneAfter.empty() ? 0 : doneAfter.back();
    floor.sendP50 = Percentile(oneSend, 0.50);
    floor.sendP90 = Percentile(oneSend, 0.90);
    SetReceipts(floor, std::move(received));
    return floor;
}

} // namespace twbench
