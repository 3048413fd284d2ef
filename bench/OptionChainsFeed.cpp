// The option chains program under a feed, in two parts.
//
// OptionRowUpdates: the program's level 1 store and row engine alone (no
// Qt, no sockets): a chain of 2,000 options (10 expirations, 100 strikes, calls and puts)
// built from a chain reply, their fundamentals and the underlying's price
// in, then rounds of update lines through the level 1 store that change
// every row's last, bid and ask once, each round followed by a greeks timer
// tick that recomputes every changed row's greeks (implied volatility, fair
// value and the five greeks on the 25-step tree). Reported: rows updated a second and the
// heap allocations per row update, counted by this program's operator new
// over a pass after a first warm-up pass (the aim is 0).
//
// OptionChainsFeed: end to end: twvendorsim in load mode pushes a fixed
// number of level 1 updates for the 2,000 options and their underlying
// through the real twconnect into the option chains program (its frame,
// view, grids and engine on the offscreen platform, the chain requested on
// the Lookup port as a user's symbol would) and, in the same run, into a
// plain Level1 client on its own thread that watches the same symbols with
// the same fields and only splits the lines. Reported: the update lines a
// second each side took in (each timed from its own first update line of
// the load to its last, so that neither side's figure depends on when the
// other one started), their ratio (aim: at least 0.5), the program's
// allocations per line over the load (sockets, grids and painting
// included), and the update lines the program had when both sides first
// went quiet for a second.
//
// Build: cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_SANITIZE=OFF -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCH=ON
//        cmake --build build/rel --target OptionChainsFeed twconnect twvendorsim
// Run:   QT_QPA_PLATFORM=offscreen build/rel/bin/OptionChainsFeed   (TW_BENCH_UPDATES sets the update count)
#include "bench/AllocationCount.h"
#include "bench/BenchSupport.h"
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/marketdata/L1DataStore.h"
#include "client_framework/ui/DisplayProgram.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "common/SocketStats.h"
#include "option_chains/engine/ChainGrid.h"
#include "option_chains/engine/ChainSettings.h"
#include "option_chains/engine/OptionChainsEngine.h"
#include "option_chains/ui/OptionChainsFormView.h"
#include "option_chains/ui/OptionChainsMainFrame.h"
#include "platform/EventLoop.h"
#include "platform/ui/UiApplication.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kRoot = "OCB";
constexpr double kUnderlying = 100.0;
constexpr int kExpirations = 10;
constexpr int kStrikes = 100;
constexpr int kOptions = kExpirations * kStrikes * 2;

struct sOption {
    std::string symbol;
    std::string expiry; // MM/DD/YYYY
    int yyyymmdd;
    int strike;
    char right;
};

// Expirations on the 15th of the months from next year's January; strikes
// 50 to 149 around the underlying's 100.
std::vector<sOption> Chain()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int year = local.tm_year + 1900 + 1;
    std::vector<sOption> options;
    for (int e = 0; e < kExpirations; ++e) {
        for (char right : {'C', 'P'}) {
            for (int k = 0; k < kStrikes; ++k) {
                sOption o;
                o.yyyymmdd = year * 10000 + (e + 1) * 100 + 15;
                o.expiry = fmt::format("{:02}/15/{}", e + 1, year);
                o.strike = 50 + k;
                o.right = right;
                o.symbol = fmt::format("{}{}{}{}", kRoot, o.yyyymmdd % 1000000, right, o.strike);
                options.push_back(o);
            }
        }
    }
    return options;
}

// A level 1 line: field 0 the letter, field 1 the symbol, the given fields.
std::string Line(char letter, const std::string& symbol, const std::map<size_t, std::string>& values, size_t count)
{
    std::vector<std::string> fields(count);
    fields[0] = std::string(1, letter);
    fields[1] = symbol;
    for (const auto& value : values) {
        fields[value.first] = value.second;
    }
    std::string line;
    for (const std::string& field : fields) {
        line += field + ",";
    }
    return line;
}

class CNullHost : public tw::IChainViewHost {
public:
    void WatchSymbol(const std::string&) override {}
    bool SendLookupLine(const std::string&) override { return true; }
    bool UnwatchAllLevel1() override { return true; }
    bool HasLevel1Connection() const override { return true; }
    bool FeedStatsValid() const override { return true; }
    int WatchedAndInFlight() const override { return 0; }
    void InvalidateFeedStats() override {}
    void ClearPendingWatches() override {}
    void SetStatusText(const std::string&, uint32_t) override {}
    void SetTitleSuffix(const std::string&) override {}
};

// The store's notices straight to the engine, as the program's frame does.
class CEnginePoster : public tw::marketdata::IPaintPoster {
public:
    void PostPaint(tw::marketdata::WindowHandle window, int, std::uint32_t) override { engine->OnRecordChanged(window); }
    tw::COptionChainsEngine* engine = nullptr;
};

void RegisterSettings()
{
    tw::SettingsStore& s = tw::SettingsStore::Instance();
    s.Reset();
    tw::RegisterChainSettings(s, [&](const std::string& key, uint32_t colour) { s.RegisterColor(key, colour); });
    s.Seal();
}

void BM_OptionRowUpdates(benchmark::State& state)
{
    RegisterSettings();
    tw::SettingsStore::Instance().SetString("CurrentSymbol", kRoot);
    const std::vector<sOption> options = Chain();
    tw::CChainTable calls(1, 0), puts(1, 0), pane(3, 6);
    CNullHost host;
    CEnginePoster poster;
    tw::marketdata::NoReferenceNames names;
    tw::marketdata::CL1DataStore level1(poster, names);
    tw::COptionChainsEngine engine({calls, puts, pane}, host, level1);
    poster.engine = &engine;
    const auto feed = [&](const std::string& line) {
        if (line[0] == 'F') {
            level1.OnFundamental(line);
        } else if (line[0] == 'P') {
            level1.OnSummary(line);
        } else {
            level1.OnUpdate(line);
        }
    };
    engine.LoadViewLists();
    engine.LoadColumnWidths();
    engine.ApplyColumnsToGrids();
    engine.RequestChain();
    std::string reply = "LookupChains,LC,";
    std::string putsPart;
    for (const sOption& o : options) {
        (o.right == 'C' ? reply : putsPart) += o.symbol + ",";
    }
    engine.OnChainReply(reply + ":," + putsPart);
    feed(Line('F', kRoot, {{33, "25.0"}}, 60));
    feed(Line('P', kRoot, {{3, fmt::format("{:.2f}", kUnderlying)}, {24, "C"}}, 25));
    for (const sOption& o : options) {
        feed(
            Line('F', o.symbol, {{43, o.expiry}, {44, fmt::format("{}.00", o.strike)}, {47, "100"}, {48, "0"}}, 60));
    }
    // Three rounds of prices, so every line changes its row.
    std::vector<std::string> lines;
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < options.size(); ++i) {
            const sOption& o = options[i];
            const double intrinsic = std::max(0.0, o.right == 'C' ? kUnderlying - o.strike : o.strike - kUnderlying);
            const double last = intrinsic + 1.0 + 0.05 * static_cast<double>((i + static_cast<size_t>(round)) % 7);
            lines.push_back(Line('Q', o.symbol,
                                 {{3, fmt::format("{:.2f}", last)},
                                  {5, std::to_string(100 + round)},
                                  {9, fmt::format("{:.2f}", last - 0.05)},
                                  {10, fmt::format("{:.2f}", last + 0.05)},
                                  {13, "15:59:59.000000"}},
                                 25));
        }
    }
    // Each round changes every row once; the greeks timer ticks after each
    // round, so every changed row is priced once per round.
    const auto pass = [&] {
        for (size_t i = 0; i < lines.size(); ++i) {
            feed(lines[i]);
            if ((i + 1) % options.size() == 0) {
                engine.Greeks().RecalculatePending();
            }
        }
    };
    pass(); // warm-up: the cells take their sizes
    long allocations = 0;
    size_t updates = 0;
    for (auto _ : state) {
        const long before = twbench::Allocations();
        pass();
        allocations += twbench::Allocations() - before;
        updates += lines.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(updates));
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(updates), benchmark::Counter::kIsRate);
    state.counters["allocs_per_update"] = updates > 0 ? static_cast<double>(allocations) / static_cast<double>(updates) : 0;
    state.counters["rows"] = static_cast<double>(calls.GetRowCount() + puts.GetRowCount() - 2);
}

BENCHMARK(BM_OptionRowUpdates)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_OptionChainsFeed(benchmark::State& state)
{
    const uint64_t updates = twbench::UpdateCount();
    const std::vector<sOption> options = Chain();
    for (auto _ : state) {
        std::string symbolLines = fmt::format("{},EQUITY,Option Bench,{:.2f},600\n", kRoot, kUnderlying);
        for (const sOption& o : options) {
            symbolLines += fmt::format("{},OPTION,{} option,2.00,{},{},{},{}\n", o.symbol, kRoot, kRoot, o.yyyymmdd,
                                       o.strike, o.right);
        }
        twbench::CBenchRun run(kOptions + 500, 300, symbolLines);
        const std::string failure = run.Start(
            {"--time", "10:00:00", "--news-interval", "0", "--load", std::to_string(updates), "--load-settle", "2000"});
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }

        tw::CUiApplication ui(tw::CUiApplication::Mode::Offscreen);
        ui.SetPumpPacing(tw::kDisplayPumpPacing); // as the program runs
        tw::CEventLoop loop;
        tw::SettingsStore::Instance().Reset();
        const tw::ProgramConstants* constants = tw::FindProgramConstants("TWOptionChains.exe");
        tw::CKorvexWinAppEx app(*constants);
        app.SetInstallFolder(std::filesystem::canonical("/proc/self/exe").parent_path().string());
        twbench::CountingFrame<tw::COptionChainsMainFrame> frame(&app);
        tw::CKorvexFrameWnd window(frame);
        window.resize(1400, 700);
        window.Create();
        window.show();
        // The whole chain: every month, no strike filter.
        tw::SettingsStore& settings = tw::SettingsStore::Instance();
        settings.SetInt("NearMonths", 0);
        settings.SetString("Filter", "0");
        app.CommandLine().ParseCommandLine({"-symbol", kRoot});
        // The program's own loop: it sleeps until either loop has work.
        const auto pumpFor = [&](Clock::duration span) {
            ui.RunFor(loop, std::chrono::duration_cast<std::chrono::milliseconds>(span));
        };
        tw::COptionChainsFormView* view = frame.FormView();
        const auto ready = Clock::now() + 120s;
        while (Clock::now() < ready && (view == nullptr || view->Engine().CallsRows().size() +
                                                                   view->Engine().PutsRows().size() <
                                                               static_cast<size_t>(kOptions))) {
            pumpFor(20ms);
        }
        tw::CTidewellClientAppSocket* level1 = frame.Links().GetSocket(tw::kLevel1Connection);
        if (view == nullptr || level1 == nullptr ||
            view->Engine().CallsRows().size() + view->Engine().PutsRows().size() < static_cast<size_t>(kOptions)) {
            state.SkipWithError("the program never had its chain");
            break;
        }

        twbench::PlainLevel1Client plain;
        plain.fd = twbench::ConnectLocal(run.Level1Port());
        std::string hello = std::string("S,SET PROTOCOL,6.2\nS,SELECT UPDATE FIELDS,") +
                            tw::CMainFrame::kUpdateFields + "\nw" + kRoot + "\n";
        for (const sOption& o : options) {
            hello += "w" + o.symbol + "\n";
        }
        plain.Run();
        twbench::SendAll(plain.fd, hello);

        // The allocations from the program's first update line to its last.
        long allocationsAtStart = twbench::Allocations();
        long allocationsAtLast = allocationsAtStart;
        const twbench::sLoadRace race = twbench::RaceAgainstPlain(
            run, plain, frame.Quotes(), [&] { pumpFor(10ms); },
            [&](bool inLoad) {
                if (frame.Quotes().lines == 0) {
                    allocationsAtStart = twbench::Allocations();
                } else if (inLoad) {
                    allocationsAtLast = twbench::Allocations();
                }
            });
        plain.Join();

        state.SetIterationTime(race.programSeconds > 0 ? race.programSeconds : 1e-9);
        state.counters["program_lines"] = static_cast<double>(race.programLines);
        state.counters["program_lines_per_s"] = race.ProgramRate();
        state.counters["plain_lines"] = static_cast<double>(race.plainLines);
        state.counters["plain_lines_per_s"] = race.PlainRate();
        state.counters["ratio"] = race.Ratio();
        state.counters["allocs_per_line"] =
            race.programLines > 0
                ? static_cast<double>(allocationsAtLast - allocationsAtStart) / static_cast<double>(race.programLines)
                : 0;
        state.counters["program_lines_when_quiet"] = static_cast<double>(race.programLinesWhenQuiet);
        state.counters["rows"] = static_cast<double>(view->CallsGrid().GetRowCount() + view->PutsGrid().GetRowCount() - 2);
    }
}

BENCHMARK(BM_OptionChainsFeed)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
