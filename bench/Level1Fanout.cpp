// Level 1 fan-out end to end: twvendorsim in load mode pushes a fixed number
// of level 1 updates for 500 symbols through the real twconnect to 1, 10 and
// 50 local clients that each watch all 500 symbols. Reported: the lines the
// clients received a second, and, in the same run, the rate of a plain
// loopback relay moving the same bytes to the same number of clients (each
// chunk read from one socket and written to every client), and the ratio.
// Both sides count the lines from the first quote line of the load on and
// time them from the arrival of that line to the arrival of the last one.
// The end of the load is made sure with an echo request on every client
// (answered behind everything queued before it), and every client must have
// received the same lines, or the run fails. twconnect's resident memory is
// reported before the load, at its peak and at the end (MB). Each client
// count runs as a burst and, for 1 and 20 clients, as a trickle of 200
// updates a second, one update a vendor frame, where twconnect sends to each
// client once an update; twc_instr_per_extra_client is the cost of each
// client beyond the first at the same rate.
//
// Build: cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTW_SANITIZE=OFF -DTW_BUILD_BENCH=ON
//        cmake --build build-bench --target Level1Fanout twconnect twvendorsim
// Run:   build-bench/bin/Level1Fanout   (TW_BENCH_UPDATES sets the update count)
// Instructions: TW_BENCH_CALLGRIND=1 TW_BENCH_UPDATES=20000 build-bench/bin/Level1Fanout
//        runs twconnect under callgrind and adds twc_instr_per_update (the
//        load) and twc_idle_instr_per_s (five quiet seconds after it, the
//        status work), and twc_line_instr_per_update, the load's figure
//        less the status work of its span (the figure to compare: the span
//        lasts as long as the machine lets it); its wall-clock figures then
//        mean nothing.
#include "bench/BenchSupport.h"
#include "common/KorvexPorts.h"
#include "common/RegValue.h"
#include "twconnect_exe/shell/StartupReg.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using twbench::ConnectLocal;
using twbench::CpuSeconds;
using twbench::MemoryMB;
using twbench::SendAll;
using Clock = std::chrono::steady_clock;

constexpr int kSymbols = 500;

std::string Symbol(int i)
{
    return twbench::SymbolName("BN", i);
}

// How long the simulator waits for the watches to settle before the load
// (TW_BENCH_SETTLE_MS; longer under a profiler, where watches are slow).
std::string SettleMs(int clients)
{
    const char* text = std::getenv("TW_BENCH_SETTLE_MS");
    if (text != nullptr && std::atoi(text) > 0) {
        return std::to_string(std::atoi(text));
    }
    // Under callgrind the watches take seconds, a second more for each
    // client: a load that began while they were still answered would count
    // their work as the load's, and the figure would vary from run to run.
    return twbench::CInstructionCount::Enabled() ? std::to_string(8000 + 1000 * clients) : "500";
}

constexpr std::string_view kEchoRequest = "S,ECHO\n";
constexpr std::string_view kEchoAnswer = "S,ECHO,Got it\n";

// Reads one client's stream, counting the lines from the first one that
// holds the marker on (all of them for an empty marker); keeps those bytes
// when asked. The echo answer is neither counted nor kept, and its arrival
// alone does not count as data.
struct Reader {
    int fd = -1;
    bool keep = false;
    std::string kept;
    std::atomic<uint64_t> lines{0};
    std::atomic<int64_t> firstData{0}; // steady clock ticks of the marker's arrival; 0 none yet
    std::atomic<int64_t> lastData{0};
    std::atomic<bool> echoed{false};
    // Fundamental and summary lines ("F," "P,") seen: the watches' answers
    // (a line split between two reads may be missed).
    std::atomic<uint64_t> snapshotLines{0};
    char lastByte = '\n';
    std::atomic<bool> stop{false};
    std::vector<std::pair<int64_t, uint64_t>> timeline; // (arrival, lines so far) when keeping
    std::thread thread;

    void Run(const char* marker)
    {
        thread = std::thread([this, marker] {
            const std::string_view wanted(marker);
            std::string tail; // the bytes before the marker, until it is found
            std::string pending; // a partial last line, to find the echo answer whole
            twbench::ReadUntilStopped(fd, stop, [&](std::string_view chunk) {
                const int64_t now = Clock::now().time_since_epoch().count();
                uint64_t snapshots = 0;
                for (size_t i = 0; i + 1 < chunk.size(); ++i) {
                    if ((i == 0 ? lastByte : chunk[i - 1]) == '\n' && (chunk[i] == 'F' || chunk[i] == 'P') &&
                        chunk[i + 1] == ',') {
                        ++snapshots;
                    }
                }
                if (!chunk.empty()) {
                    lastByte = chunk.back();
                }
                snapshotLines += snapshots;
                if (firstData == 0) {
                    tail.append(chunk);
                    const size_t at = wanted.empty() ? 0 : tail.find(wanted);
                    if (at == std::string::npos) {
                        if (tail.size() > 4096) {
                            tail.erase(0, tail.size() - 64);
                        }
                        return;
                    }
                    firstData = now;
                    // From the start of the marker's line on.
                    const size_t from = wanted.empty() ? 0 : at + 1;
                    pending = tail.substr(from);
                    tail.clear();
                } else {
                    pending.append(chunk);
                }
                // Count and keep whole lines only; the echo answer is left out.
                const size_t lastEnd = pending.rfind('\n');
                if (lastEnd == std::string::npos) {
                    return;
                }
                std::string_view whole(pending.data(), lastEnd + 1);
                bool data = false;
                uint64_t count = 0;
                size_t start = 0;
                while (start < whole.size()) {
                    const size_t end = whole.find('\n', start) + 1;
                    const std::string_view line = whole.substr(start, end - start);
                    if (line == kEchoAnswer) {
                        echoed = true;
                    } else {
                        ++count;
                        data = true;
                        if (keep) {
                            kept.append(line);
                        }
                    }
                    start = end;
                }
                pending.erase(0, lastEnd + 1);
                lines += count;
                if (data) {
                    lastData = now;
                    if (keep) {
                        timeline.emplace_back(now, lines.load());
                    }
                }
            });
        });
    }
    void Join() { twbench::StopReader(stop, thread, fd); }
};

struct Figures {
    double linesPerSecond = 0;
    uint64_t lines = 0;
    double seconds = 0;
};

// Waits until no reader has seen data for the quiet span (or the limit passed).
void WaitQuiet(std::vector<std::unique_ptr<Reader>>& readers, std::chrono::milliseconds quiet, Clock::duration limit)
{
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        int64_t last = 0;
        for (const auto& r : readers) {
            last = std::max<int64_t>(last, r->lastData);
        }
        if (last != 0 && Clock::now().time_since_epoch().count() - last > Clock::duration(quiet).count()) {
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
}

Figures Measure(std::vector<std::unique_ptr<Reader>>& readers)
{
    Figures f;
    int64_t first = 0;
    int64_t last = 0;
    for (const auto& r : readers) {
        f.lines += r->lines;
        if (r->firstData != 0 && (first == 0 || r->firstData < first)) {
            first = r->firstData;
        }
        last = std::max<int64_t>(last, r->lastData);
    }
    f.seconds = std::chrono::duration<double>(Clock::duration(last - first)).count();
    f.linesPerSecond = f.seconds > 0 ? static_cast<double>(f.lines) / f.seconds : 0;
    return f;
}

// The same bytes through a plain relay: a feeder writes them into one
// loopback connection; the relay reads each chunk and writes it to every client.
Figures RunRelay(const std::string& bytes, int clients)
{
    int port = 0;
    const int listener = twbench::ListenLoopback(port);

    std::vector<std::unique_ptr<Reader>> readers;
    std::vector<int> outputs;
    for (int i = 0; i < clients; ++i) {
        auto r = std::make_unique<Reader>();
        r->fd = ConnectLocal(port);
        outputs.push_back(::accept(listener, nullptr, nullptr));
        r->Run("");
        readers.push_back(std::move(r));
    }
    const int feedIn = ConnectLocal(port);
    const int feedOut = ::accept(listener, nullptr, nullptr);
    ::close(listener);

    std::thread feeder([&] {
        SendAll(feedIn, bytes);
        ::shutdown(feedIn, SHUT_WR);
    });
    std::vector<char> chunk(1 << 16);
    for (;;) {
        const ssize_t got = ::recv(feedOut, chunk.data(), chunk.size(), 0);
        if (got <= 0) {
            break;
        }
        for (int out : outputs) {
            SendAll(out, std::string_view(chunk.data(), static_cast<size_t>(got)));
        }
    }
    feeder.join();
    WaitQuiet(readers, 200ms, 60s);
    const Figures f = Measure(readers);
    for (auto& r : readers) {
        r->Join();
    }
    for (int out : outputs) {
        ::close(out);
    }
    ::close(feedIn);
    ::close(feedOut);
    return f;
}

// One run: a fresh profile, twvendorsim in load mode, twconnect, the clients.
// The second argument is the load's rate in updates a second, each in a
// vendor frame of its own (the trickle of a quiet market); 0 sends the load
// as fast as the link takes it (a burst, where one send carries many
// updates). A trickle sends TW_BENCH_TRICKLE_UPDATES updates (default 2000).
uint64_t TrickleUpdates()
{
    const char* text = std::getenv("TW_BENCH_TRICKLE_UPDATES");
    return text != nullptr && std::atoll(text) > 0 ? static_cast<uint64_t>(std::atoll(text)) : 2000;
}

// twc_line_instr_per_update of the one-client run at each rate, the anchor
// of the cost of each further client (runs of one rate follow each other).
std::map<int64_t, double> g_oneClientInstructions;

void BM_Level1Fanout(benchmark::State& state)
{
    const int clients = static_cast<int>(state.range(0));
    const int64_t rate = state.range(1);
    const uint64_t updates = rate > 0 ? TrickleUpdates() : twbench::UpdateCount();

    for (auto _ : state) {
        const std::string symbolLines = twbench::SymbolFileLines("BN", kSymbols);
        twbench::CBenchRun run(1000, 300, symbolLines);
        twbench::CInstructionCount instructions;
        instructions.Wrap("twconnect", run.Home());
        const std::string failure = run.Start(
            {"--time", "10:00:00", "--news-interval", "0", "--load", std::to_string(updates), "--load-settle",
             SettleMs(clients), "--load-rate", std::to_string(rate)});
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        const int level1 = run.Level1Port();

        // The clients connect once the link is up.
        std::vector<std::unique_ptr<Reader>> readers;
        std::string watches = "S,SET PROTOCOL,6.2\nS,TIMESTAMPSOFF\n";
        for (int i = 0; i < kSymbols; ++i) {
            watches += "w" + Symbol(i) + "\n";
        }
        for (int i = 0; i < clients; ++i) {
            auto r = std::make_unique<Reader>();
            r->fd = ConnectLocal(level1);
            r->keep = i == 0;
            readers.push_back(std::move(r));
        }
        for (auto& r : readers) {
            r->Run("\nQ,");
        }
        const double rssStart = MemoryMB(run.TwconnectPid(), "VmRSS:");
        const double faultsStart = twbench::MinorFaults(run.TwconnectPid());
        const double cpuStart = CpuSeconds(run.TwconnectPid());
        const double systemStart = CpuSeconds(run.TwconnectPid(), twbench::CpuPart::System);
        for (auto& r : readers) {
            SendAll(r->fd, watches);
        }
        // The instructions are counted from the watches answered (twconnect
        // quiet for a while) on, before the simulator's settling time ends
        // and the load begins; lines client 0 had by then are left out.
        uint64_t linesUncounted = 0;
        // Waits until twconnect has used next to no processor time for a
        // second (or until the load's first line, when asked).
        const auto waitTwconnectQuiet = [&](bool untilLoad) {
            const auto deadline = Clock::now() + 120s;
            double cpu = CpuSeconds(run.TwconnectPid());
            auto quietSince = Clock::now();
            while (Clock::now() < deadline && Clock::now() - quietSince < 1s &&
                   !(untilLoad && readers[0]->firstData != 0)) {
                std::this_thread::sleep_for(100ms);
                const double now = CpuSeconds(run.TwconnectPid());
                if (now - cpu > 0.02) {
                    quietSince = Clock::now();
                }
                cpu = now;
            }
        };
        if (twbench::CInstructionCount::Enabled()) {
            // Every client has the answers to its watches (a fundamental and
            // a summary line a symbol) before the count starts: with many
            // clients under callgrind, their work would otherwise fall into
            // the load's count.
            const auto deadline = Clock::now() + 300s;
            const auto answered = [&] {
                return std::all_of(readers.begin(), readers.end(), [](const auto& r) {
                    return r->snapshotLines >= 2 * kSymbols - 10 || r->firstData != 0;
                });
            };
            while (Clock::now() < deadline && !answered()) {
                std::this_thread::sleep_for(100ms);
            }
            waitTwconnectQuiet(true);
            instructions.Begin(run.TwconnectPid());
            linesUncounted = readers[0]->lines;
        }
        const auto countFrom = Clock::now();

        std::string simOutput;
        // Under callgrind twconnect reads the load many times slower.
        const int doneTries = twbench::CInstructionCount::Enabled() ? 24000 : 2400;
        for (int i = 0; i < doneTries; ++i) {
            simOutput = run.sim.Output();
            if (simOutput.find("LOAD DONE") != std::string::npos) {
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
        // Under callgrind twconnect may still be working through the load
        // long after the simulator sent it, with pauses in what the clients
        // get on a busy machine: the count ends only once it is quiet, or
        // the rest of the load would fall into the idle count.
        if (twbench::CInstructionCount::Enabled()) {
            // Every update gives client 0 a line; its processor time alone
            // says nothing while the machine starves it.
            const auto deadline = Clock::now() + 600s;
            while (Clock::now() < deadline && readers[0]->lines < updates) {
                std::this_thread::sleep_for(100ms);
            }
            waitTwconnectQuiet(false);
        }
        // Everything queued before the echo request reaches the client before
        // its answer; a quiet spell after the answers catches vendor bytes
        // twconnect had not read yet when it answered.
        WaitQuiet(readers, 500ms, 180s);
        for (auto& r : readers) {
            SendAll(r->fd, kEchoRequest);
        }
        const auto echoDeadline = Clock::now() + 180s;
        while (Clock::now() < echoDeadline &&
               !std::all_of(readers.begin(), readers.end(), [](const auto& r) { return r->echoed.load(); })) {
            std::this_thread::sleep_for(20ms);
        }
        WaitQuiet(readers, 1000ms, 60s);
        const uint64_t loadInstructions = instructions.End(run.TwconnectPid());
        const double countSeconds = std::chrono::duration<double>(Clock::now() - countFrom).count();
        // What twconnect costs a second with the clients connected and no
        // vendor lines (its once-a-second status work).
        uint64_t idleInstructions = 0;
        constexpr int kIdleSeconds = 5;
        if (twbench::CInstructionCount::Enabled()) {
            instructions.Begin(run.TwconnectPid());
            std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
            idleInstructions = instructions.End(run.TwconnectPid());
        }
        const double rssEnd = MemoryMB(run.TwconnectPid(), "VmRSS:");
        const double rssPeak = MemoryMB(run.TwconnectPid(), "VmHWM:");
        const double faultsUsed = twbench::MinorFaults(run.TwconnectPid()) - faultsStart;
        const double cpuUsed = CpuSeconds(run.TwconnectPid()) - cpuStart;
        const double systemUsed = CpuSeconds(run.TwconnectPid(), twbench::CpuPart::System) - systemStart;
        const Figures twc = Measure(readers);
        const std::string stream = readers[0]->kept;
        if (std::getenv("TW_BENCH_TIMELINE") != nullptr) {
            // Lines client 0 had received every 100 ms from the first quote line on.
            const auto& timeline = readers[0]->timeline;
            int64_t next = readers[0]->firstData;
            const int64_t step = std::chrono::duration_cast<Clock::duration>(100ms).count();
            for (size_t i = 0; i < timeline.size(); ++i) {
                if (timeline[i].first >= next || i + 1 == timeline.size()) {
                    std::fprintf(stderr, "%8.3f s %10llu\n",
                                 std::chrono::duration<double>(Clock::duration(timeline[i].first - readers[0]->firstData)).count(),
                                 static_cast<unsigned long long>(timeline[i].second));
                    next = timeline[i].first + step;
                }
            }
        }
        bool complete = true;
        for (auto& r : readers) {
            complete = complete && r->echoed && r->lines == readers[0]->lines;
        }
        for (auto& r : readers) {
            r->Join();
        }
        if (!complete) {
            std::fprintf(stderr, "incomplete run\n");
            run.Keep();
            state.SkipWithError("the clients did not all receive the whole stream");
            break;
        }
        const Figures relay = RunRelay(stream, clients);

        state.SetIterationTime(twc.seconds);
        state.counters["lines"] = static_cast<double>(twc.lines);
        state.counters["lines_per_s"] = twc.linesPerSecond;
        state.counters["relay_lines_per_s"] = relay.linesPerSecond;
        state.counters["ratio"] = relay.linesPerSecond > 0 ? twc.linesPerSecond / relay.linesPerSecond : 0;
        state.counters["MB_per_client"] = static_cast<double>(stream.size()) / 1e6;
        state.counters["rss_start_MB"] = rssStart;
        state.counters["rss_peak_MB"] = rssPeak;
        state.counters["rss_end_MB"] = rssEnd;
        // Page faults twconnect took over the watches and the load.
        state.counters["twc_minflt"] = faultsUsed;
        // What the load cost twconnect, less dependent on other work on the machine.
        state.counters["twc_cpu_s"] = cpuUsed;
        // The same per update (one line to each client), beside the relay's
        // whole time per update: while twconnect is busy all the time, the
        // ratio cannot pass relay_us_per_update / twc_cpu_us_per_update. The
        // CPU figure includes the watch requests, so it is a little high.
        const double perClient = static_cast<double>(readers[0]->lines);
        if (perClient > 0 && loadInstructions > 0) {
            // Instructions twconnect executed per update (one line to each
            // client), callgrind's count.
            state.counters["twc_instr_per_update"] =
                static_cast<double>(loadInstructions) / (perClient - static_cast<double>(linesUncounted));
            state.counters["twc_idle_instr_per_s"] = static_cast<double>(idleInstructions) / kIdleSeconds;
            // The same less the timed work of the counted span (the status
            // each second, at the idle rate): under callgrind the span lasts
            // as long as the machine lets it, and that work would otherwise
            // vary the figure from run to run.
            const double timed = static_cast<double>(idleInstructions) / kIdleSeconds * countSeconds;
            const double lineInstructions = std::max(0.0, static_cast<double>(loadInstructions) - timed) /
                                            (perClient - static_cast<double>(linesUncounted));
            state.counters["twc_line_instr_per_update"] = lineInstructions;
            // What each client beyond the first adds to an update, against
            // the one-client run of the same rate in this run.
            if (clients == 1) {
                g_oneClientInstructions[rate] = lineInstructions;
            } else if (const auto one = g_oneClientInstructions.find(rate); one != g_oneClientInstructions.end()) {
                state.counters["twc_instr_per_extra_client"] = (lineInstructions - one->second) / (clients - 1);
                if (rate > 0) {
                    state.SetLabel("aim: twc_instr_per_extra_client <= 60");
                }
            }
        }
        if (perClient > 0) {
            state.counters["twc_cpu_us_per_update"] = cpuUsed / perClient * 1e6;
            // The part of it spent in the kernel (sending, and on loopback
            // the clients' side of the delivery as well).
            state.counters["twc_sys_us_per_update"] = systemUsed / perClient * 1e6;
            state.counters["relay_us_per_update"] = relay.seconds / perClient * 1e6;
            // twconnect's CPU per update as a multiple of the relay's time.
            if (relay.seconds > 0) {
                state.counters["cpu_x_relay"] = cpuUsed / relay.seconds;
                if (clients == 1 && rate == 0) {
                    state.SetLabel("aim: cpu_x_relay <= 6");
                }
            }
        }
        // The simulator's own time for the load (it paces itself to what
        // twconnect reads): a floor for twconnect's time.
        if (const size_t at = simOutput.find("seconds="); at != std::string::npos) {
            state.counters["sim_s"] = std::atof(simOutput.c_str() + at + 8);
        }

        if (std::getenv("TW_BENCH_KEEP") != nullptr) {
            std::ofstream(run.Home() + "/stream.txt") << stream;
        }
    }
}

BENCHMARK(BM_Level1Fanout)
    ->ArgNames({"clients", "rate"})
    ->Args({1, 0})
    ->Args({10, 0})
    ->Args({20, 0})
    ->Args({50, 0})
    ->Args({1, 200})
    ->Args({20, 200})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
