// The watchlist under a feed, end to end: twvendorsim pushes level 1
// updates for 500 symbols through the real twconnect into the watchlist
// program's frame, level 1 store, document and view (on the offscreen
// platform, its 250 ms repaint tick running and the grid painting). Two
// cases:
//
// BM_WatchlistTrickle, the live case: the watchlist shows the demo's 16
// columns (its Columns= line) for the 500 symbols, and the simulator's
// market runs at about 200 updates a second in all, so nearly every update
// refreshes its own row at the next tick. Reported: the update lines a
// second taken in over the span (TW_BENCH_SECONDS, 20 by default) and,
// under callgrind, the main thread's instructions per update line (aim:
// at most 15,000), with the repaint ticks' symbols per tick.
//
// BM_WatchlistFeed, the burst: a fixed number of updates (TW_BENCH_UPDATES)
// sent as fast as the link takes them, into the watchlist and, in the same
// run, into a plain Level1 client on its own thread that watches the same
// symbols with the same fields and only splits the lines.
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
// Run:   QT_QPA_PLATFORM=offscreen build-bench/bin/WatchlistFeed   (TW_BENCH_UPDATES sets the burst's update count)
// Instructions per update (the main thread's, under callgrind; a smaller
// burst keeps the run short):
//        TW_BENCH_UPDATES=20000 QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --separate-threads=yes \
//            --callgrind-out-file=callgrind.out.%p build-bench/bin/WatchlistFeed
// (--benchmark_filter=Trickle runs the live case alone.)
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

// The demo's watchlist columns.
constexpr const char* kDemoColumns =
    "Columns=Symbol:800;Tick Trend:900;Zuvu:600;Latest Headline:3000;Change:800;% Chg:800;Last:900;"
    "Volume:1000;Bid:900;Ask:900;B Size:700;A Size:700;High:900;Low:900;T Time:1000;Delay:700;\r\n";

// The watchlist program's parts in this process, on the offscreen platform,
// with a .wat of the 500 symbols (after columnsLine) opened as the
// program's command line opens it.
class CWatchlistProgram {
public:
    CWatchlistProgram(const std::string& home, const std::string& columnsLine)
        : ui(tw::CUiApplication::Mode::Offscreen), app(ResetSettings()), frame(&app), window(frame)
    {
        const std::string file = home + "/Bench.wat";
        std::string rows;
        for (int i = 0; i < kSymbols; ++i) {
            rows += Symbol(i) + ":" + std::to_string(i + 1) + ",;";
        }
        std::ofstream(file, std::ios::binary) << columnsLine << "Symbols=" << rows << "\r\n";
        ui.SetPumpPacing(tw::kDisplayPumpPacing); // as the program runs
        app.SetInstallFolder(std::filesystem::canonical("/proc/self/exe").parent_path().string());
        window.Create();
        window.show();
        app.CommandLine().ParseCommandLine({file});
        frame.ApplyCommandLinePlacement(app.CommandLine());
        auto* parts = dynamic_cast<tw::CWatchlistUi*>(frame.Ui());
        view = parts != nullptr ? parts->View() : nullptr;
    }

    // The program's constants, given once the settings are reset (before
    // the program object reads them).
    static const tw::ProgramConstants& ResetSettings()
    {
        tw::SettingsStore::Instance().Reset();
        return tw::WatchlistConstants();
    }

    // The program's own loop: it sleeps until either loop has work.
    void PumpFor(Clock::duration span)
    {
        ui.RunFor(loop, std::chrono::duration_cast<std::chrono::milliseconds>(span));
    }

    // Connected and every symbol watched (within a minute); else why not.
    std::string WaitUntilWatching()
    {
        if (view == nullptr) {
            return "no watchlist view";
        }
        const auto ready = Clock::now() + 60s;
        while (Clock::now() < ready &&
               (!frame.Document().Live().IsConnected() || frame.Store().GetCount() < static_cast<size_t>(kSymbols))) {
            PumpFor(20ms);
        }
        if (frame.Links().GetSocket(tw::kLevel1Connection) == nullptr ||
            frame.Store().GetCount() < static_cast<size_t>(kSymbols)) {
            return "the watchlist never watched its symbols";
        }
        return {};
    }

    // The repaint ticks' counters.
    void ReportTicks(benchmark::State& state) const
    {
        const tw::CWatchlistView::RepaintStats& ticks = view->GetRepaintStats();
        state.counters["repaint_ticks"] = static_cast<double>(ticks.ticks);
        state.counters["symbols_per_tick"] =
            ticks.ticks > 0 ? static_cast<double>(ticks.symbols) / static_cast<double>(ticks.ticks) : 0;
        state.counters["most_symbols_in_a_tick"] = static_cast<double>(ticks.most);
    }

    tw::CUiApplication ui;
    tw::CEventLoop loop;
    tw::CKorvexWinAppEx app;
    CountingFrame frame;
    tw::CKorvexFrameWnd window;
    tw::CWatchlistView* view = nullptr;
};

// The span of the trickle, in seconds: TW_BENCH_SECONDS, else 20.
long TrickleSeconds()
{
    const char* text = std::getenv("TW_BENCH_SECONDS");
    const long n = text != nullptr ? std::atol(text) : 0;
    return n > 0 ? n : 20;
}

// The bench symbols for the trickle: each trades and quotes at the same
// activity, which with the market's rate below gives about 200 updates a
// second over the 500 at 10:00.
std::string TrickleSymbolLines()
{
    std::string lines;
    for (int i = 0; i < kSymbols; ++i) {
        lines += Symbol(i) + ",EQUITY,Bench " + std::to_string(i) + "," + std::to_string(20 + i % 200) + ".25,11\n";
    }
    return lines;
}

void BM_WatchlistTrickle(benchmark::State& state)
{
    const long seconds = TrickleSeconds();
    const char* rateText = std::getenv("TW_BENCH_RATE");
    const std::string rate = rateText != nullptr ? rateText : "1";
    for (auto _ : state) {
        twbench::CBenchRun run(2000, 300, TrickleSymbolLines());
        const std::string failure = run.Start({"--time", "10:00:00", "--news-interval", "0", "--rate", rate});
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        CWatchlistProgram program(run.Home(), kDemoColumns);
        const std::string notWatching = program.WaitUntilWatching();
        if (!notWatching.empty()) {
            state.SkipWithError(notWatching.c_str());
            break;
        }
        program.PumpFor(2s); // the snapshots of the watches are in and shown

        const uint64_t linesBefore = program.frame.Quotes().lines;
        const auto start = Clock::now();
        twbench::COwnInstructionCount instructions;
        instructions.Start();
        program.PumpFor(std::chrono::seconds(seconds));
        const std::optional<double> counted = instructions.Stop();
        const double span = std::chrono::duration<double>(Clock::now() - start).count();
        const uint64_t lines = program.frame.Quotes().lines - linesBefore;

        state.SetIterationTime(span);
        state.counters["update_lines"] = static_cast<double>(lines);
        state.counters["updates_per_s"] = span > 0 ? static_cast<double>(lines) / span : 0;
        if (counted && lines > 0) {
            // The main thread's instructions (reading, storing, the repaint
            // ticks and the painting) per update line taken in.
            state.counters["instructions_per_update"] = *counted / static_cast<double>(lines);
            state.counters["aim_instructions_per_update"] = 15000;
        }
        program.ReportTicks(state);
    }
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
        CWatchlistProgram program(run.Home(), "");
        const std::string notWatching = program.WaitUntilWatching();
        if (!notWatching.empty()) {
            state.SkipWithError(notWatching.c_str());
            break;
        }
        CountingFrame& frame = program.frame;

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
            run, plain, frame.Quotes(), [&] { program.PumpFor(10ms); },
            [&](bool) { rssPeak = std::max(rssPeak, twbench::MemoryMB(::getpid(), "VmRSS:")); });
        program.PumpFor(600ms); // two more repaint ticks
        const std::optional<double> counted = instructions.Stop();
        plain.Join();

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
        program.ReportTicks(state);
        state.counters["marked_after_last_tick"] = static_cast<double>(frame.Document().Live().GetUpdateMap().GetCount());
        state.counters["rss_start_MB"] = rssStart;
        state.counters["rss_peak_MB"] = rssPeak;
        state.counters["rss_end_MB"] = twbench::MemoryMB(::getpid(), "VmRSS:");
    }
}

BENCHMARK(BM_WatchlistTrickle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WatchlistFeed)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
