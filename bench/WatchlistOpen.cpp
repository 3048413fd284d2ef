// The watchlist's own costs at size, in the program's frame, document and
// view on the offscreen platform, without a connection manager:
//
// BM_OpenLargeWatchlist: a valid watchlist of 10,000 symbols (one per row,
// with columns, notes and annotations) is opened from the command line until
// its grid shows every row and has painted. Reported: the seconds that took,
// this process's resident memory before and after (MB) and per symbol (KB).
//
// BM_UnwatchedFundamentalFlood: 200,000 'F' lines of symbols no window
// watches go through the frame's line step into the level 1 store. Reported:
// resident memory before and after (MB), the store's records and the lines
// it dropped.
//
// Build: cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_SANITIZE=OFF -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCH=ON
//        cmake --build build-bench --target WatchlistOpen
// Run:   QT_QPA_PLATFORM=offscreen build-bench/bin/WatchlistOpen
#include "bench/BenchSupport.h"
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/EventLoop.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "watchlist/engine/MainFrame.h"
#include "watchlist/ui/WatchlistGrid.h"
#include "watchlist/ui/WatchlistUi.h"
#include "watchlist/ui/WatchlistView.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kSymbols = 10000;
constexpr int kFloodLines = 200000;

std::string TempHome()
{
    const std::string home = (std::filesystem::temp_directory_path() / ("tw-bench-open-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(home);
    ::setenv("TIDEWELL_HOME", home.c_str(), 1);
    return home;
}

// What a user's large watchlist holds: the usual columns and a symbol on
// every row, some rows with a note or an annotation.
std::string LargeWatchlist()
{
    std::string symbols;
    std::string notes;
    std::string annotations;
    for (int i = 0; i < kSymbols; ++i) {
        const int row = i + 1;
        symbols += twbench::SymbolName("WO", i) + ":" + std::to_string(row) + ",;";
        if (i % 10 == 0) {
            notes += std::to_string(row) + ":note " + std::to_string(i) + ";";
        }
        if (i % 25 == 0) {
            annotations += std::to_string(row) + ":#group " + std::to_string(i) + ";";
        }
    }
    return "Columns=Symbol:1000;Last:1000;Change:1000;Bid:1000;Ask:1000;Total Volume:1000;\r\n"
           "Symbols=" + symbols + "\r\nNotes=" + notes + "\r\nAnnotations=" + annotations + "\r\n";
}

struct Program {
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("tw-bench-open-install-" + std::to_string(::getpid()));
    tw::CUiApplication ui{tw::CUiApplication::Mode::Offscreen};
    tw::CEventLoop loop;
    tw::CKorvexWinAppEx app{tw::WatchlistConstants()};
    std::unique_ptr<tw::CMainFrame> frame;
    std::unique_ptr<tw::CKorvexFrameWnd> window;

    Program()
    {
        // No twconnect is started: the install folder is an empty one, and
        // the "not found" box is answered at once, so the run never waits
        // for a user nor leaves a connection manager behind.
        std::filesystem::create_directories(scratch);
        tw::SetMessageBoxRecordFile((scratch / "boxes.txt").string());
        tw::SettingsStore::Instance().Reset();
        app.SetInstallFolder(scratch.string());
        frame = std::make_unique<tw::CMainFrame>(&app);
        window = std::make_unique<tw::CKorvexFrameWnd>(*frame);
        window->Create();
        window->show();
    }
    ~Program()
    {
        window.reset();
        frame.reset();
        std::filesystem::remove_all(scratch);
    }
    void PumpFor(std::chrono::milliseconds span) { ui.PumpFor(loop, span); }
};

void BM_OpenLargeWatchlist(benchmark::State& state)
{
    const std::string home = TempHome();
    const std::string file = home + "/Large.wat";
    std::ofstream(file, std::ios::binary) << LargeWatchlist();
    for (auto _ : state) {
        Program program;
        program.PumpFor(50ms);
        const double rssBefore = twbench::MemoryMB(::getpid(), "VmRSS:");
        const Clock::time_point start = Clock::now();
        program.app.CommandLine().ParseCommandLine({file});
        program.frame->ApplyCommandLinePlacement(program.app.CommandLine());
        auto* parts = dynamic_cast<tw::CWatchlistUi*>(program.frame->Ui());
        tw::CWatchlistView* view = parts != nullptr ? parts->View() : nullptr;
        if (view == nullptr) {
            state.SkipWithError("no watchlist view");
            break;
        }
        const auto deadline = start + 120s;
        while (view->Grid().GetRowCount() < kSymbols + 1 && Clock::now() < deadline) {
            program.PumpFor(1ms);
        }
        program.PumpFor(1ms); // the paint the rows asked for
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double rssAfter = twbench::MemoryMB(::getpid(), "VmRSS:");
        if (view->Grid().GetRowCount() < kSymbols + 1) {
            state.SkipWithError("the grid never showed every row");
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["file_KB"] = static_cast<double>(std::filesystem::file_size(file)) / 1024.0;
        state.counters["symbols"] = static_cast<double>(program.frame->Document().GetSymbolMap().GetSymbolCount());
        state.counters["grid_columns"] = static_cast<double>(view->Grid().GetColumnCount());
        state.counters["seconds_to_show"] = seconds;
        state.counters["rss_before_MB"] = rssBefore;
        state.counters["rss_after_MB"] = rssAfter;
        state.counters["KB_per_symbol"] = (rssAfter - rssBefore) * 1024.0 / kSymbols;
    }
    std::filesystem::remove_all(home);
}

void BM_UnwatchedFundamentalFlood(benchmark::State& state)
{
    const std::string home = TempHome();
    for (auto _ : state) {
        Program program;
        tw::CMainFrame& frame = *program.frame;
        if (frame.Links().CreateSocket(tw::kLevel1Connection, 0) != 1) {
            state.SkipWithError("no Level1 slot");
            break;
        }
        tw::CTidewellClientAppSocket* socket = frame.Links().GetSocket(tw::kLevel1Connection);
        socket->SetOwner(&frame.Links());
        program.PumpFor(50ms);
        const double rssBefore = twbench::MemoryMB(::getpid(), "VmRSS:");
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kFloodLines; ++i) {
            socket->OnLine("F," + twbench::SymbolName("FL", i) + ",5,Flood " + std::to_string(i) + ",,,,,,,,,,,,,,\r\n");
        }
        program.PumpFor(300ms); // a repaint tick
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["lines"] = kFloodLines;
        state.counters["records"] = static_cast<double>(frame.Store().GetCount());
        state.counters["dropped"] = static_cast<double>(frame.Store().GetDroppedLineCount());
        state.counters["rss_before_MB"] = rssBefore;
        state.counters["rss_after_MB"] = twbench::MemoryMB(::getpid(), "VmRSS:");
    }
    std::filesystem::remove_all(home);
}

BENCHMARK(BM_OpenLargeWatchlist)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnwatchedFundamentalFlood)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
