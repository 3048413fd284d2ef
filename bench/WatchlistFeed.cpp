// The watchlist under a feed, end to end: twvendorsim in load mode pushes a
// fixed number of level 1 updates for 500 symbols through the real
// twconnect into the watchlist program's frame, level 1 store, document and
// view (on the offscreen platform, its 250 ms repaint tick running), and, in
// the same run, into a plain Level1 client on its own thread that watches
// the same symbols with the same fields and only splits the lines.
//
// Reported: the update lines a second each side took in (each timed from
// its own first update line of the load to its last, so that neither side's
// figure depends on when the other one started), their ratio, the
// watchlist's repaint ticks (symbols repainted per tick: mean and most; the
// symbols still marked after the last tick, which must be 0), and this
// process's resident memory at the start of the load, its highest during
// the load and at the end (MB); also the update lines the watchlist had
// when both sides first went quiet for a second.
//
// Build: cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_SANITIZE=OFF -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCH=ON
//        cmake --build build-bench --target WatchlistFeed twconnect twvendorsim
// Run:   QT_QPA_PLATFORM=offscreen build-bench/bin/WatchlistFeed   (TW_BENCH_UPDATES sets the update count)
// Instructions per update (the main thread's, under callgrind; a smaller
// load keeps the run short):
//        TW_BENCH_UPDATES=20000 QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --separate-threads=yes \
//            --callgrind-out-file=callgrind.out.%p build-bench/bin/WatchlistFeed
#include "bench/BenchSupport.h"
#include "bench/InstructionCount.h"
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/DisplayProgram.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "common/SocketStats.h"
#include "platform/EventLoop.h"
#include "platform/ui/UiApplication.h"
#include "watchlist/engine/MainFrame.h"
#include "watchlist/ui/WatchlistUi.h"
#include "watchlist/ui/WatchlistView.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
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

using CountingFrame = twbench::CountingFrame<tw::CMainFrame>;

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
        ui.SetPumpPacing(tw::kDisplayPumpPacing); // as the program runs
        tw::CEventLoop loop;
        tw::SettingsStore::Instance().Reset();
        tw::CKorvexWinAppEx app(tw::WatchlistConstants());
        app.SetInstallFolder(std::filesystem::canonical("/proc/self/exe").parent_path().string());
        CountingFrame frame(&app);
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
        // The program's own loop: it sleeps until either loop has work.
        const auto pumpFor = [&](Clock::duration span) {
            ui.RunFor(loop, std::chrono::duration_cast<std::chrono::milliseconds>(span));
        };
        // Connected and every symbol watched.
        const auto ready = Clock::now() + 60s;
        while (Clock::now() < ready &&
               (!frame.Document().IsConnected() || frame.Store().GetCount() < static_cast<size_t>(kSymbols))) {
            pumpFor(20ms);
        }
        tw::CTidewellClientAppSocket* level1 = frame.Links().GetSocket(tw::kLevel1Connection);
        if (level1 == nullptr || frame.Store().GetCount() < static_cast<size_t>(kSymbols)) {
            state.SkipWithError("the watchlist never watched its symbols");
            break;
        }

        twbench::PlainLevel1Client plain;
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
        const uint64_t linesBefore = frame.Quotes().lines;
        twbench::COwnInstructionCount instructions;
        instructions.Start();
        const twbench::sLoadRace race = twbench::RaceAgainstPlain(
            run, plain, frame.Quotes(), [&] { pumpFor(10ms); },
            [&](bool) { rssPeak = std::max(rssPeak, twbench::MemoryMB(::getpid(), "VmRSS:")); });
        pumpFor(600ms); // two more repaint ticks
        const std::optional<double> counted = instructions.Stop();
        plain.Join();

        const tw::CWatchlistView::RepaintStats& ticks = view->GetRepaintStats();

        state.SetIterationTime(race.programSeconds);
        state.counters["watchlist_lines"] = static_cast<double>(race.programLines);
        state.counters["watchlist_lines_per_s"] = race.ProgramRate();
        state.counters["plain_lines"] = static_cast<double>(race.plainLines);
        state.counters["plain_lines_per_s"] = race.PlainRate();
        state.counters["ratio"] = race.Ratio();
        if (counted && race.programLines > linesBefore) {
            // The main thread's instructions (reading, storing, the repaint
            // ticks and the grid) per update line taken in.
            state.counters["instructions_per_update"] =
                *counted / static_cast<double>(race.programLines - linesBefore);
        }
        state.counters["watchlist_lines_when_quiet"] = static_cast<double>(race.programLinesWhenQuiet);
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
