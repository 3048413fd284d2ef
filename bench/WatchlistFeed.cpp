// The watchlist under a feed, end to end: twvendorsim in load mode pushes a
// fixed number of level 1 updates for 500 symbols through the real
// twconnect into the watchlist program's frame, level 1 store, document and
// view (on the offscreen platform, its 250 ms repaint tick running), and, in
// the same run, into a plain Level1 client on its own thread that watches
// the same symbols with the same fields and only splits the lines.
//
// Reported: the lines a second each side took in (both timed from the first
// quote line of the load to their own last line), their ratio, the
// watchlist's repaint ticks (symbols repainted per tick: mean and most; the
// symbols still marked after the last tick, which must be 0), and this
// process's resident memory at the start of the load, its highest during
// the load and at the end (MB).
//
// Build: cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_SANITIZE=OFF -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCH=ON
//        cmake --build build-bench --target WatchlistFeed twconnect twvendorsim
// Run:   QT_QPA_PLATFORM=offscreen build-bench/bin/WatchlistFeed   (TW_BENCH_UPDATES sets the update count)
#include "bench/BenchSupport.h"
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "common/SocketStats.h"
#include "platform/EventLoop.h"
#include "platform/ui/UiApplication.h"
#include "watchlist/MainFrame.h"
#include "watchlist/WatchlistUi.h"
#include "watchlist/WatchlistView.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kSymbols = 500;

std::string Symbol(int i)
{
    return twbench::SymbolName("WF", i);
}

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The plain client: watches every symbol, splits what arrives into lines
// and counts them from the first quote line on.
struct PlainClient {
    int fd = -1;
    std::atomic<uint64_t> lines{0};
    std::atomic<int64_t> first{0}; // clock ticks of the first quote line; 0 none yet
    std::atomic<int64_t> last{0};
    std::atomic<bool> stop{false};
    std::thread thread;

    void Run()
    {
        thread = std::thread([this] {
            std::vector<char> buffer(1 << 16);
            std::string pending;
            while (!stop) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) {
                    continue;
                }
                const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                if (n <= 0) {
                    break;
                }
                pending.append(buffer.data(), static_cast<size_t>(n));
                // Only the load's quote lines count (not the time lines that go on after it).
                uint64_t count = 0;
                size_t start = 0;
                for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
                    if (pending.compare(start, 2, "Q,") == 0) {
                        if (first == 0) {
                            first = Clock::now().time_since_epoch().count();
                        }
                        ++count;
                    }
                }
                pending.erase(0, start);
                if (count > 0) {
                    lines += count;
                    last = Clock::now().time_since_epoch().count();
                }
            }
        });
    }
    void Join()
    {
        stop = true;
        if (thread.joinable()) {
            thread.join();
        }
        ::close(fd);
    }
};

Clock::time_point At(int64_t ticks)
{
    return Clock::time_point(Clock::duration(ticks));
}

void BM_WatchlistFeed(benchmark::State& state)
{
    const uint64_t updates = twbench::UpdateCount();
    for (auto _ : state) {
        const std::string symbolLines = twbench::SymbolFileLines("WF", kSymbols);
        twbench::CBenchRun run(2000, 300, symbolLines);
        // The load waits until the watches of both clients stayed put.
        const std::string failure =
            run.Start({"--time", "10:00:00", "--news-interval", "0", "--load", std::to_string(updates), "--load-settle", "2000"});
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }

        std::string file = run.Home() + "/Bench.wat";
        {
            std::string rows;
            for (int i = 0; i < kSymbols; ++i) {
                rows += Symbol(i) + ":" + std::to_string(i + 1) + ",;";
            }
            std::ofstream(file, std::ios::binary) << "Symbols=" << rows << "\r\n";
        }

        tw::CUiApplication ui(tw::CUiApplication::Mode::Offscreen);
        tw::CEventLoop loop;
        tw::SettingsStore::Instance().Reset();
        tw::CKorvexWinAppEx app(tw::WatchlistConstants());
        app.SetInstallFolder(std::filesystem::canonical("/proc/self/exe").parent_path().string());
        tw::CMainFrame frame(&app);
        tw::CKorvexFrameWnd window(frame);
        window.Create();
        window.show();
        app.CommandLine().ParseCommandLine({file});
        frame.ApplyCommandLinePlacement(app.CommandLine());
        auto* parts = dynamic_cast<tw::CWatchlistUi*>(frame.Ui());
        tw::CWatchlistView* view = parts != nullptr ? parts->View() : nullptr;
        if (view == nullptr) {
            state.SkipWithError("no watchlist view");
            break;
        }
        const auto pumpFor = [&](Clock::duration span) { ui.PumpFor(loop, std::chrono::duration_cast<std::chrono::milliseconds>(span)); };
        // Connected and every symbol watched.
        const auto ready = Clock::now() + 60s;
        while (Clock::now() < ready &&
               (!frame.Document().IsConnected() || frame.Store().GetCount() < static_cast<size_t>(kSymbols))) {
            pumpFor(20ms);
        }
        tw::CTidewellClientAppSocket* level1 = frame.GetSocket(tw::kLevel1Connection);
        if (level1 == nullptr || frame.Store().GetCount() < static_cast<size_t>(kSymbols)) {
            state.SkipWithError("the watchlist never watched its symbols");
            break;
        }

        PlainClient plain;
        plain.fd = twbench::ConnectLocal(run.Level1Port());
        std::string hello = "S,SET PROTOCOL,6.2\nS,SELECT UPDATE FIELDS," + tw::CMainFrame::UpdateFieldList() + "\n";
        for (int i = 0; i < kSymbols; ++i) {
            hello += "w" + Symbol(i) + "\n";
        }
        plain.Run();
        twbench::SendAll(plain.fd, hello);

        // Pump until the plain client has the load and both went quiet.
        const double rssStart = twbench::MemoryMB(::getpid(), "VmRSS:");
        double rssPeak = rssStart;
        uint64_t base = 0;
        Clock::time_point watchlistLast{};
        uint64_t watchlistCount = 0;
        const auto deadline = Clock::now() + 300s;
        while (Clock::now() < deadline) {
            pumpFor(10ms);
            const uint64_t received = static_cast<uint64_t>(level1->GetStats()->MessagesReceived.Value);
            if (plain.first == 0) {
                base = received;
            } else if (received != watchlistCount && received - base <= plain.lines + kSymbols) {
                watchlistLast = Clock::now(); // lines of the load, not the time lines after it
            }
            watchlistCount = received;
            rssPeak = std::max(rssPeak, twbench::MemoryMB(::getpid(), "VmRSS:"));
            const bool done = run.sim.Output().find("LOAD DONE") != std::string::npos;
            const auto quiet = [&](Clock::time_point t) { return t != Clock::time_point{} && Clock::now() - t > 1s; };
            if (done && plain.first != 0 && quiet(At(plain.last)) && quiet(watchlistLast)) {
                break;
            }
        }
        pumpFor(600ms); // two more repaint ticks
        plain.Join();

        const Clock::time_point start = At(plain.first);
        const double plainSeconds = Seconds(start, At(plain.last));
        const double watchlistSeconds = Seconds(start, watchlistLast);
        const uint64_t watchlistLines = watchlistCount - base;
        const double plainRate = plainSeconds > 0 ? static_cast<double>(plain.lines) / plainSeconds : 0;
        const double watchlistRate = watchlistSeconds > 0 ? static_cast<double>(watchlistLines) / watchlistSeconds : 0;
        const tw::CWatchlistView::RepaintStats& ticks = view->GetRepaintStats();

        state.SetIterationTime(watchlistSeconds);
        state.counters["watchlist_lines"] = static_cast<double>(watchlistLines);
        state.counters["watchlist_lines_per_s"] = watchlistRate;
        state.counters["plain_lines"] = static_cast<double>(plain.lines);
        state.counters["plain_lines_per_s"] = plainRate;
        state.counters["ratio"] = plainRate > 0 ? watchlistRate / plainRate : 0;
        state.counters["repaint_ticks"] = static_cast<double>(ticks.ticks);
        state.counters["symbols_per_tick"] =
            ticks.ticks > 0 ? static_cast<double>(ticks.symbols) / static_cast<double>(ticks.ticks) : 0;
        state.counters["most_symbols_in_a_tick"] = static_cast<double>(ticks.most);
        state.counters["marked_after_last_tick"] = static_cast<double>(frame.Document().GetUpdateMap().GetCount());
        state.counters["rss_start_MB"] = rssStart;
        state.counters["rss_peak_MB"] = rssPeak;
        state.counters["rss_end_MB"] = twbench::MemoryMB(::getpid(), "VmRSS:");
    }
}

BENCHMARK(BM_WatchlistFeed)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
