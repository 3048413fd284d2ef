// twconnect under a steady market load, end to end: twvendorsim's live
// market of 5,000 symbols at its realistic rate (each symbol trading about
// ten times a minute and quoting more often, in the regular session)
// flows through the real twconnect to 20 local clients that each watch
// every symbol. The run lasts 10 minutes unless TW_LOAD_SECONDS says
// otherwise (TW_LOAD_SYMBOLS and TW_LOAD_CLIENTS change the other sizes).
//
// Reported: twconnect's CPU use (per cent of one core, per second: mean,
// p95, highest) and resident memory (at the start of the load, highest,
// at the end), the lines the clients received, and the vendor-to-client
// latency of trades (p50, p99, p99.9, highest). The simulator stamps each
// trade with the real time of day it sent it (--stamp-send-time); a client
// notes the time it read the line carrying the trade. Both run on this
// host's clock. The measured span starts once every client has the
// snapshots of all its symbols, and 5 s more. bench/LoopbackSends measures
// the floor under these figures: the machine's own time for the sends alone.
// The run measures that floor itself first, for as many readers as it has
// clients, in the same minutes (LoopbackFloor.h): the sends alone, the
// sends with each reader's wake-up and read (where this benchmark takes its
// time), and a relay (a line to one sleeping hub that sends it on: the same
// path as the simulator's line through twconnect, with no work on the line;
// the aim's measure, as the only floor with twconnect's two hops). The
// relay is measured again once twconnect and the simulator have ended, and
// its two measures are taken together: they span the load's minutes, and
// each one's p50 is printed beside them, so a machine that changed pace
// during the run shows. Each latency figure
// is printed as a multiple of each, and the latencies are shown by phase of
// the second and second by second, so a periodic or passing cause of slow
// trades shows.
// TW_LOAD_HUB_CPU=N holds twconnect and the relay to CPU N alike (twconnect
// through taskset, unless TW_TEST_WRAP_twconnect already wraps it): the hub
// and its floor then wake, read and send on the same core, and neither
// shares it with the clients or the simulator that the caller pins elsewhere.
//
// Build: cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCH=ON
//        cmake --build build-bench --target Load twconnect twvendorsim
// Run:   build-bench/bin/Load            (TW_LOAD_SECONDS=60 build-bench/bin/Load for a short run)
#include "bench/BenchSupport.h"
#include "bench/LoopbackFloor.h"
#include "common/KorvexPorts.h"
#include "common/RegValue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using twbench::ConnectLocal;
using twbench::Percentile;
using twbench::SendAll;
using Clock = std::chrono::steady_clock;

constexpr int64_t kMicrosPerDay = 86400LL * 1000000;

long Setting(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    const long n = text != nullptr ? std::atol(text) : 0;
    return n > 0 ? n : fallback;
}

std::string Symbol(int i)
{
    char text[16];
    std::snprintf(text, sizeof text, "LD%04d", i);
    return text;
}

int64_t UtcMicrosOfDay()
{
    const auto now =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
    return now.count() % kMicrosPerDay;
}

// "HH:MM:SS.ffffff" (or without the fraction) as microseconds of the day; -1 when it is not one.
int64_t ParseTimeOfDay(std::string_view text)
{
    if (text.size() < 8 || text[2] != ':' || text[5] != ':') {
        return -1;
    }
    auto digits = [&](size_t at, size_t count) -> int64_t {
        int64_t v = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (i >= text.size() || text[i] < '0' || text[i] > '9') {
                return -1;
            }
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    const int64_t h = digits(0, 2), m = digits(3, 2), s = digits(6, 2);
    if (h < 0 || m < 0 || s < 0) {
        return -1;
    }
    int64_t micros = 0;
    if (text.size() > 9 && text[8] == '.') {
        const size_t n = std::min<size_t>(text.size() - 9, 6);
        micros = digits(9, n);
        for (size_t i = n; i < 6; ++i) {
            micros *= 10;
        }
        if (micros < 0) {
            return -1;
        }
    }
    return ((h * 60 + m) * 60 + s) * 1000000 + micros;
}

// One client: reads its stream, counts lines, and for every update that
// carries a trade notes how old the trade's send stamp is.
struct Reader {
    int fd = -1;
    std::atomic<uint64_t> lines{0};
    std::atomic<uint64_t> snapshotLines{0}; // fundamental ('F') and summary ('P') lines
    std::atomic<bool> measuring{false};
    std::atomic<bool> stop{false};
    std::vector<uint32_t> latencies; // microseconds; read after Join
    std::vector<uint32_t> stampsMs;  // each latency's send stamp, milliseconds of the day
    uint64_t unparsed = 0;
    std::thread thread;

    void Run()
    {
        latencies.reserve(1 << 20);
        stampsMs.reserve(1 << 20);
        thread = std::thread([this] {
            std::string pending;
            twbench::ReadUntilStopped(fd, stop, [&](std::string_view bytes) {
                const int64_t now = UtcMicrosOfDay();
                pending.append(bytes);
                size_t start = 0;
                for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
                    lines.fetch_add(1, std::memory_order_relaxed);
                    const std::string_view line = std::string_view(pending).substr(start, end - start);
                    if (line.size() > 2 && (line[0] == 'F' || line[0] == 'P') && line[1] == ',') {
                        snapshotLines.fetch_add(1, std::memory_order_relaxed);
                    }
                    if (measuring.load(std::memory_order_relaxed)) {
                        Measure(line, now);
                    }
                }
                pending.erase(0, start);
            });
        });
    }

    // "Q,symbol,trade time,contents,bid,ask," with the fields chosen in Main.
    void Measure(std::string_view line, int64_t now)
    {
        if (line.size() < 3 || line[0] != 'Q' || line[1] != ',') {
            return;
        }
        const size_t f1 = line.find(',', 2);
        const size_t f2 = f1 == std::string_view::npos ? f1 : line.find(',', f1 + 1);
        const size_t f3 = f2 == std::string_view::npos ? f2 : line.find(',', f2 + 1);
        if (f3 == std::string_view::npos) {
            ++unparsed;
            return;
        }
        const std::string_view contents = line.substr(f2 + 1, f3 - f2 - 1);
        if (contents.find('C') == std::string_view::npos && contents.find('E') == std::string_view::npos) {
            return; // no trade in this update: the trade time is an older one
        }
        const int64_t stamp = ParseTimeOfDay(line.substr(f1 + 1, f2 - f1 - 1));
        if (stamp < 0) {
            ++unparsed;
            return;
        }
        int64_t age = now - stamp;
        if (age < -kMicrosPerDay / 2) {
            age += kMicrosPerDay; // sent before midnight, read after
        }
        latencies.push_back(static_cast<uint32_t>(std::clamp<int64_t>(age, 0, UINT32_MAX)));
        stampsMs.push_back(static_cast<uint32_t>(stamp / 1000));
    }

    void Join() { twbench::StopReader(stop, thread, fd); }
};

// Where in time the slow trades fall: by the phase of the wall-clock second
// of their stamps (a job that runs once a second on the path shows as one
// slow phase) and second by second over the run (a slow start, bursts,
// drift).
void PrintLatencyOverTime(const std::vector<std::unique_ptr<Reader>>& readers)
{
    constexpr uint32_t kPhaseMs = 50;
    std::vector<std::vector<uint32_t>> byPhase(1000 / kPhaseMs);
    std::map<uint32_t, std::vector<uint32_t>> bySecond; // second of the day of the stamps
    for (const auto& r : readers) {
        for (size_t i = 0; i < r->latencies.size(); ++i) {
            byPhase[r->stampsMs[i] % 1000 / kPhaseMs].push_back(r->latencies[i]);
            bySecond[r->stampsMs[i] / 1000].push_back(r->latencies[i]);
        }
    }
    // Ten to a row.
    const auto print = [](std::vector<uint32_t>& sample, int column) {
        std::sort(sample.begin(), sample.end());
        std::printf("%s %4u/%-5u", column % 10 == 0 ? "\n   " : "", Percentile(sample, 0.50), Percentile(sample, 0.99));
    };
    std::printf("  trade latency p50/p99 us by phase of the second (%u ms each, from .000):", kPhaseMs);
    int column = 0;
    for (auto& phase : byPhase) {
        print(phase, column++);
    }
    std::printf("\n  and second by second:");
    column = 0;
    for (auto& [second, sample] : bySecond) {
        print(sample, column++);
    }
    std::printf("\n");
}

struct ProcSample {
    double cpuSeconds = 0;
    double rssMB = 0;
};

ProcSample SampleProcess(pid_t pid)
{
    return {twbench::CpuSeconds(pid), twbench::MemoryMB(pid, "VmRSS:")};
}

void BM_Load(benchmark::State& state)
{
    const int symbols = static_cast<int>(Setting("TW_LOAD_SYMBOLS", 5000));
    const int clients = static_cast<int>(Setting("TW_LOAD_CLIENTS", 20));
    const long seconds = Setting("TW_LOAD_SECONDS", 600);
    const char* hubCpuText = std::getenv("TW_LOAD_HUB_CPU");
    const int hubCpu = hubCpuText != nullptr && *hubCpuText != '\0' ? std::atoi(hubCpuText) : -1;
    if (hubCpu >= 0) {
        ::setenv("TW_TEST_WRAP_twconnect", ("taskset -c " + std::to_string(hubCpu)).c_str(), 0);
    }

    for (auto _ : state) {
        // The floor first, while nothing else of this run is going.
        const twbench::sLoopbackFloor sends = twbench::MeasureLoopbackFloor(clients, false, 1000);
        const twbench::sLoopbackFloor relay = twbench::MeasureLoopbackFloor(clients, true, 1000, hubCpu);

        std::string symbolLines;
        // Equities without a rate of their own: the simulator's usual activity.
        for (int i = 0; i < symbols; ++i) {
            symbolLines += Symbol(i) + ",EQUITY,Load " + std::to_string(i) + "," + std::to_string(10 + i % 290) + ".50\n";
        }
        auto run = std::make_unique<twbench::CBenchRun>(symbols + 100, 600, symbolLines);
        const std::string failure =
            run->Start({"--date", "20240415", "--time", "10:00:00", "--news-interval", "0", "--stamp-send-time"});
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        const int level1 = run->Level1Port();

        std::string watches = "S,SET PROTOCOL,6.2\nS,TIMESTAMPSOFF\n"
                              "S,SELECT UPDATE FIELDS,Most Recent Trade Time,Message Contents,Bid,Ask\n";
        for (int i = 0; i < symbols; ++i) {
            watches += "w" + Symbol(i) + "\n";
        }
        std::vector<std::unique_ptr<Reader>> readers;
        for (int i = 0; i < clients; ++i) {
            auto r = std::make_unique<Reader>();
            r->fd = ConnectLocal(level1);
            r->Run();
            readers.push_back(std::move(r));
        }
        for (auto& r : readers) {
            SendAll(r->fd, watches);
        }

        // Warm-up: every client has the snapshots of all its symbols (a
        // fundamental and a summary line each) and a few seconds of updates.
        // Only those lines count: the updates of the symbols answered first
        // would otherwise end the wait while the simulator still answers
        // the later watches (it works out each symbol's day for them, at
        // full load for some seconds), and the trades of those seconds
        // take milliseconds to arrive.
        const auto warmupStart = Clock::now();
        const auto allSnapshots = [&] {
            for (const auto& r : readers) {
                if (r->snapshotLines < static_cast<uint64_t>(2 * symbols)) {
                    return false;
                }
            }
            return true;
        };
        while (!allSnapshots() && Clock::now() - warmupStart < 300s) {
            std::this_thread::sleep_for(100ms);
        }
        std::this_thread::sleep_for(5s);
        const double warmup = std::chrono::duration<double>(Clock::now() - warmupStart).count();

        // Once a second: twconnect's CPU time and resident size.
        const auto start = Clock::now();
        std::vector<double> cpuPercent;
        std::vector<double> rss;
        uint64_t linesAtStart = 0;
        for (auto& r : readers) {
            linesAtStart += r->lines;
            r->measuring = true;
        }
        ProcSample last = SampleProcess(run->TwconnectPid());
        auto lastAt = Clock::now();
        for (long second = 1; second <= seconds; ++second) {
            std::this_thread::sleep_until(start + std::chrono::seconds(second));
            const ProcSample now = SampleProcess(run->TwconnectPid());
            const auto at = Clock::now();
            const double span = std::chrono::duration<double>(at - lastAt).count();
            cpuPercent.push_back(100.0 * (now.cpuSeconds - last.cpuSeconds) / span);
            rss.push_back(now.rssMB);
            last = now;
            lastAt = at;
        }
        for (auto& r : readers) {
            r->measuring = false;
        }
        const double measuredSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        uint64_t lines = 0;
        uint64_t unparsed = 0;
        std::vector<uint32_t> all;
        for (auto& r : readers) {
            r->Join();
            lines += r->lines;
            unparsed += r->unparsed;
            all.insert(all.end(), r->latencies.begin(), r->latencies.end());
        }
        run.reset();
        const twbench::sLoopbackFloor relayAfter = twbench::MeasureLoopbackFloor(clients, true, 1000, hubCpu);
        const twbench::sLoopbackFloor relayBoth = twbench::PooledFloor(relay, relayAfter);
        std::sort(all.begin(), all.end());
        std::vector<double> cpuSorted = cpuPercent;
        std::sort(cpuSorted.begin(), cpuSorted.end());
        double cpuMean = 0;
        for (double c : cpuPercent) {
            cpuMean += c;
        }
        cpuMean = cpuPercent.empty() ? 0 : cpuMean / static_cast<double>(cpuPercent.size());
        const double rssStart = rss.empty() ? 0 : rss.front();
        const double rssEnd = rss.empty() ? 0 : rss.back();
        const double rssPeak = rss.empty() ? 0 : *std::max_element(rss.begin(), rss.end());
        const double linesPerSecond = measuredSeconds > 0 ? static_cast<double>(lines - linesAtStart) / measuredSeconds : 0;

        state.SetIterationTime(measuredSeconds);
        state.counters["symbols"] = symbols;
        state.counters["clients"] = clients;
        state.counters["client_lines_per_s"] = linesPerSecond;
        state.counters["trades_measured"] = static_cast<double>(all.size());
        state.counters["lat_p50_us"] = Percentile(all, 0.50);
        state.counters["lat_p99_us"] = Percentile(all, 0.99);
        state.counters["lat_p999_us"] = Percentile(all, 0.999);
        state.counters["lat_max_us"] = all.empty() ? 0 : all.back();
        state.counters["cpu_mean_pct"] = cpuMean;
        state.counters["cpu_p95_pct"] = Percentile(cpuSorted, 0.95);
        state.counters["cpu_max_pct"] = cpuSorted.empty() ? 0 : cpuSorted.back();
        state.counters["rss_start_MB"] = rssStart;
        state.counters["rss_peak_MB"] = rssPeak;
        state.counters["rss_end_MB"] = rssEnd;
        const double p50 = Percentile(all, 0.50);
        const double p99 = Percentile(all, 0.99);
        const auto times = [](double figure, double floor) { return floor > 0 ? figure / floor : 0.0; };
        state.counters["floor_sent_p50_us"] = sends.sentP50;
        state.counters["floor_sent_p99_us"] = sends.sentP99;
        state.counters["floor_recv_p50_us"] = sends.recvP50;
        state.counters["floor_recv_p99_us"] = sends.recvP99;
        state.counters["relay_recv_p50_us"] = relayBoth.recvP50;
        state.counters["relay_recv_p99_us"] = relayBoth.recvP99;
        state.counters["relay_before_p50_us"] = relay.recvP50;
        state.counters["relay_after_p50_us"] = relayAfter.recvP50;
        state.counters["p50_x_sent"] = times(p50, sends.sentP50);
        state.counters["p99_x_sent"] = times(p99, sends.sentP99);
        state.counters["p50_x_relay"] = times(p50, relayBoth.recvP50);
        state.counters["p99_x_relay"] = times(p99, relayBoth.recvP99);
        state.SetLabel("aim: p50_x_relay <= 1.2, p99_x_relay <= 2, lat_p999_us <= 5000");
        std::printf("\ntwconnect under load: %d symbols, %d clients, %.0f s measured after %.0f s of warm-up\n"
                    "  client lines/s   %.0f (all clients)\n"
                    "  trade latency    p50 %u us, p99 %u us, p99.9 %u us (aim 5000 us), max %u us over %zu trades%s\n"
                    "  floor, %d readers: sends p50 %.0f us, p99 %.0f us (p50 %.2fx, p99 %.2fx)\n"
                    "                   the same read by the readers: p50 %.0f us, p99 %.0f us (p50 %.2fx, p99 %.2fx)\n"
                    "                   through a relay, read by the readers: p50 %.0f us, p99 %.0f us\n"
                    "                   (the aim's measure: p50 %.2fx, aim 1.2x; p99 %.2fx, aim 2x)\n"
                    "                   (the relay before the load and after it: p50 %.0f us and %.0f us)\n"
                    "  CPU (one core)   mean %.1f %%, p95 %.1f %%, max %.1f %%\n"
                    "  resident memory  start %.1f MB, peak %.1f MB, end %.1f MB\n\n",
                    symbols, clients, measuredSeconds, warmup, linesPerSecond, Percentile(all, 0.50),
                    Percentile(all, 0.99), Percentile(all, 0.999), all.empty() ? 0u : all.back(), all.size(),
                    unparsed > 0 ? " (some updates did not parse)" : "", clients, sends.sentP50, sends.sentP99,
                    times(p50, sends.sentP50), times(p99, sends.sentP99), sends.recvP50, sends.recvP99,
                    times(p50, sends.recvP50), times(p99, sends.recvP99), relayBoth.recvP50, relayBoth.recvP99,
                    times(p50, relayBoth.recvP50), times(p99, relayBoth.recvP99), relay.recvP50, relayAfter.recvP50,
                    cpuMean, Percentile(cpuSorted, 0.95),
                    cpuSorted.empty() ? 0 : cpuSorted.back(), rssStart, rssPeak, rssEnd);
        PrintLatencyOverTime(readers);
        std::fflush(stdout);
    }
}

BENCHMARK(BM_Load)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
