// The floods of HostileFloods against the later display programs
// (TWMarketDepth, DUVazu, TWOptionChains, TWScans, TWSnapQuote, Diagnostics), a program of its own
// because the option chains and watchlist frames share a class name. Each
// program runs
// its real frame, window and engine on the offscreen platform in a child
// process, started with "-symbol KRNX", against this process, which plays
// twconnect's Admin, Lookup, Level1 and Level2 ports (and for TWScans the
// scans login server and scans server). The child also holds
// one end of a socket pair in its window's loop: a probe byte sent on it
// is answered with what the program holds so far (rows listed, placed,
// booked), so an answer's delay is how long the window's thread was kept
// from its loop, whichever connection the flood comes on.
//
// The floods: TWMarketDepth's new best bids and orders at one price,
// DUVazu's search results, live headlines, and a story and a configuration
// without their ends, TWOptionChains' chain
// replies of 32,000 and 35,000 options, TWScans' configuration (field
// names, exchanges) from a scans server that never stops, TWSnapQuote's "n,"
// answers, Diagnostics' end-to-end test's "E," lines. And: TWMarketDepth's
// side cleared between every level line; TWOptionChains' chain replies cut
// off midway; TWScans' lines cut off midway, unsolicited results and 300
// different greetings (each names the login server again); DUVazu's
// headlines against a filter whose watchlists hold 16 MiB of symbols.
//
// Reported per program and flood: the flood's size and how long writing it
// took; resident memory before and after, its growth per 100 MB of input
// beside the aim (at most 50 MB); the probes' answer times (median beside
// the aim of 100 ms, largest, count); and where a flood fills the program
// in batches, each batch's time from the counts the probes returned.
//
// Build: as HostileFloods (a Release build with -DTW_BUILD_BENCH=ON), target HostileFloodsDisplays
// Run:   QT_QPA_PLATFORM=offscreen build/rel/bin/HostileFloodsDisplays
//        TW_BENCH_FLOOD_PROGRAMS (for example "DUVazu,TWOptionChains") runs only the programs it names;
//        TW_BENCH_FLOOD_MB (default 100) sets each flood's size.
#include "bench/BenchSupport.h"
#include "bench/ProgramChild.h"
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "market_depth/ui/MarketDepthUi.h"
#include "option_chains/engine/OptionChainsEngine.h"
#include "option_chains/ui/OptionChainsFormView.h"
#include "option_chains/ui/OptionChainsMainFrame.h"
#include "platform/EventLoop.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "common/LoginScramble.h"
#include "diagnostics/engine/DiagnosticTest.h"
#include "diagnostics/ui/DiagnosticsDlg.h"
#include "scans/ui/ScansUi.h"
#include "snapquote/ui/SnapQuoteUi.h"
#include "zuvu/engine/ZuvuCommandLineInfo.h"
#include "zuvu/ui/ZuvuViews.h"
#include "zuvu/ui/ZuvuWindow.h"

#include <QSocketNotifier>

#include <fmt/format.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* kSymbol = "KRNX";
constexpr const char* kStats =
    "S,STATS,127.0.0.1,5009,500,0,1,0,0,0,Dec 14 9:30AM,Dec 14 10:05AM,Connected,6.2.4.2,demo,0,0,0,0,0,0,\r\n";
constexpr const char* kGreeting = "S,IP,127.0.0.1 5009,127.0.0.1 9100,127.0.0.1 9200\r\n";
constexpr double kMemoryAimPer100MB = 50.0;
constexpr double kProbeAimMs = 100.0;

size_t FloodBytes()
{
    const char* text = std::getenv("TW_BENCH_FLOOD_MB");
    const long mb = text != nullptr ? std::atol(text) : 100;
    return static_cast<size_t>(std::max(mb, 1L)) * 1024 * 1024;
}

// ---- the child: one program in its offscreen window -------------------------

// What the program holds that a flood fills: rows of the shown list or
// book, options placed; 0 where nothing is counted.
using Progress = std::function<long()>;

// Answers each probe byte on probe with what progress gives, in the
// window's loop.
[[noreturn]] void AnswerProbes(tw::CUiApplication& ui, tw::CEventLoop& loop, int probe, const Progress& progress)
{
    QSocketNotifier notifier(probe, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char bytes[64];
        const ssize_t n = ::recv(probe, bytes, sizeof bytes, MSG_DONTWAIT);
        for (ssize_t i = 0; i < n; ++i) {
            const std::string answer = fmt::format("{}\n", progress());
            twbench::SendAll(probe, answer);
        }
    });
    for (;;) {
        ui.PumpFor(loop, 20ms);
    }
}

// Diagnostics' window with its end-to-end test started at once; the
// twconnect it starts is a stand-in that ends at once (the parent plays
// twconnect's ports). The probe's count is the test log's size.
[[noreturn]] void RunDiagnostics(int probe)
{
    tw::CUiApplication ui(tw::CUiApplication::Mode::Offscreen);
    tw::CEventLoop loop;
    twbench::PrepareProgramChild();
    const std::string folder = std::string(std::getenv("TIDEWELL_HOME")) + "/install";
    fs::create_directories(folder);
    std::ofstream(folder + "/twconnect") << "#!/bin/sh\nexit 0\n";
    fs::permissions(folder + "/twconnect", fs::perms::owner_all);
    tw::diagnostics::CTWDiagnosticsDlg window;
    window.Create();
    window.resize(1200, 700);
    window.show();
    for (int i = 0; i < 500 && window.m_testPage.Test() == nullptr; ++i) {
        ui.PumpFor(loop, 10ms);
    }
    tw::diagnostics::CDiagnosticTest* test = window.m_testPage.Test();
    if (test == nullptr) {
        std::_Exit(2);
    }
    test->SetInstallFolder(folder);
    test->SetAdminDelay(10ms);
    test->Start();
    AnswerProbes(ui, loop, probe, [test] { return static_cast<long>(test->LogText().size()); });
}

[[noreturn]] void RunDisplay(const std::string& exe, int probe)
{
    if (exe == "Diagnostics") {
        RunDiagnostics(probe);
    }
    tw::CUiApplication ui(tw::CUiApplication::Mode::Offscreen);
    tw::CEventLoop loop;
    twbench::PrepareProgramChild();
    tw::CKorvexWinAppEx app(*tw::FindProgramConstants(exe));
    twbench::UseEmptyInstallFolder(app); // twconnect is not started (the parent plays it)
    const std::vector<std::string> args{"-symbol", kSymbol};
    app.CommandLine().ParseCommandLine(args);
    std::unique_ptr<tw::CKorvexMainFrame> frame;
    Progress progress = [] { return 0L; };
    if (exe == "TWMarketDepth.exe") {
        auto* depth = new tw::market_depth::CMarketDepthMainFrame(&app);
        frame.reset(depth);
        progress = [depth] {
            const auto* book = depth->Intake().FindSymbol(kSymbol);
            if (book == nullptr) {
                return 0L;
            }
            const auto& rows = book->Record();
            return static_cast<long>(rows.BidRows[tw::market_depth::kSortPrice].size() +
                                     rows.AskRows[tw::market_depth::kSortPrice].size() + book->Orders('B').size() +
                                     book->Orders('A').size());
        };
    } else if (exe == "DUVazu.exe") {
        tw::zuvu::CZuvuCommandLineInfo info;
        info.ParseCommandLine(args);
        auto* zuvu = new tw::zuvu::CZuvuMainFrame(&app);
        zuvu->SetCommandLine(info);
        frame.reset(zuvu);
        progress = [zuvu] {
            return zuvu->Ui() == nullptr || zuvu->Ui()->List() == nullptr ? 0L
                                                                          : long{zuvu->Ui()->List()->GetItemCount()};
        };
    } else if (exe == "TWOptionChains.exe") {
        auto* chains = new tw::COptionChainsMainFrame(&app);
        frame.reset(chains);
        progress = [chains] {
            return chains->FormView() == nullptr ? 0L
                                                 : static_cast<long>(chains->FormView()->Engine().CallsRows().size());
        };
    } else if (exe == "TWScans.exe") {
        frame = std::make_unique<tw::scans::CScansMainFrame>(&app);
    } else {
        frame = std::make_unique<tw::snapquote::CSnapQuoteMainFrame>(&app);
    }
    tw::CKorvexFrameWnd window(*frame);
    window.Create();
    window.resize(1200, 700);
    window.show();
    frame->ApplyCommandLinePlacement(app.CommandLine());
    AnswerProbes(ui, loop, probe, progress);
}

// ---- this process: twconnect's ports ----------------------------------------

struct Port {
    int listener = -1;
    int port = 0;
    int fd = -1;
    std::string in; // all it received
    Port() { listener = twbench::ListenLoopback(port); }
    ~Port()
    {
        ::close(listener);
        if (fd >= 0) {
            ::close(fd);
        }
    }
    void Drain()
    {
        if (fd < 0) {
            return;
        }
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) {
                return;
            }
            // Only the start is kept: what the program sends is read so it
            // never blocks, and looked at only while it starts.
            if (in.size() < (1u << 20)) {
                in.append(buffer, static_cast<size_t>(n));
            }
        }
    }
};

struct FloodResult {
    std::string name;
    double mb = 0;
    double seconds = 0;
    size_t lines = 0;
    double rssBefore = 0;
    double rssAfter = 0;
    std::vector<double> probeMs;
    int lostProbes = 0;
    // Seconds each batch of batchSize took to be taken in (from the counts).
    size_t batchSize = 0;
    std::vector<double> batchSeconds;
};

class DisplayRun {
public:
    explicit DisplayRun(std::string exe) : m_exe(std::move(exe)) {}
    ~DisplayRun()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
        if (m_probe >= 0) {
            ::close(m_probe);
        }
        std::error_code ignored;
        fs::remove_all(m_home, ignored);
    }

    // Start, then the line each program's report begins with: that it
    // started and its memory, or why it was not run. True when it started.
    bool Started(const std::function<bool(DisplayRun&)>& ready)
    {
        const std::string failure = Start(ready);
        if (!failure.empty()) {
            std::printf("%-20s not run: %s\n", Exe().c_str(), failure.c_str());
            return false;
        }
        std::printf("%-20s started, RSS %.1f MB\n", Exe().c_str(), RssMB());
        return true;
    }

    // Starts the program and answers its start until ready says so. "" or
    // the failure.
    std::string Start(const std::function<bool(DisplayRun&)>& ready)
    {
        m_home = twbench::MakeProgramHome({{"AdminPort", admin.port},
                                           {"LookupPort", lookup.port},
                                           {"Level1Port", level1.port},
                                           {"Level2Port", level2.port}});
        if (m_home.empty()) {
            return "no temporary folder";
        }
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            return "no socket pair";
        }
        std::fflush(stdout); // before the fork copies the buffer
        m_child = ::fork();
        if (m_child == 0) {
            ::close(pair[0]);
            RunDisplay(m_exe, pair[1]);
        }
        ::close(pair[1]);
        m_probe = pair[0];
        const auto deadline = Clock::now() + 60s;
        while (Clock::now() < deadline) {
            Serve(20ms);
            if (ready(*this)) {
                return Probe(60s) < 0 ? "no answer to a probe" : "";
            }
        }
        return "not ready: admin '" + admin.in.substr(0, 200) + "' level1 '" + level1.in.substr(0, 200) +
               "' lookup '" + lookup.in.substr(0, 200) + "' level2 '" + level2.in.substr(0, 200) + "'";
    }

    // Takes connections as they come (Admin and Level1 get what twconnect
    // sends first) and reads what the program sent.
    void Serve(std::chrono::milliseconds wait)
    {
        std::vector<pollfd> polls;
        for (Port* port : Ports()) {
            polls.push_back({port->fd < 0 ? port->listener : port->fd, POLLIN, 0});
        }
        ::poll(polls.data(), polls.size(), static_cast<int>(wait.count()));
        for (Port* port : Ports()) {
            if (port->fd < 0) {
                pollfd p{port->listener, POLLIN, 0};
                if (::poll(&p, 1, 0) == 1) {
                    port->fd = ::accept4(port->listener, nullptr, nullptr, SOCK_CLOEXEC);
                    if (port == &admin) {
                        twbench::SendAll(port->fd, kStats);
                    } else if (port == &level1) {
                        twbench::SendAll(port->fd, level1Hello);
                    }
                }
            }
            port->Drain();
        }
    }

    // The answer to one probe, or -1 after the time.
    long Probe(std::chrono::milliseconds limit, double* ms = nullptr)
    {
        const auto sent = Clock::now();
        twbench::SendAll(m_probe, "p");
        std::string answer;
        while (Clock::now() - sent < limit) {
            pollfd p{m_probe, POLLIN, 0};
            if (::poll(&p, 1, 2) == 1) {
                char bytes[64];
                const ssize_t n = ::recv(m_probe, bytes, sizeof bytes, MSG_DONTWAIT);
                if (n <= 0) {
                    return -1;
                }
                answer.append(bytes, static_cast<size_t>(n));
                if (answer.find('\n') != std::string::npos) {
                    if (ms != nullptr) {
                        *ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
                    }
                    return std::atol(answer.c_str());
                }
            }
            Serve(0ms);
        }
        return -1;
    }

    // Writes about FloodBytes() of lines (make(i) gives line i) on fd from
    // a thread of its own, probing the window every probeEvery meanwhile;
    // batchSize > 0 times each batch of that many counted rows.
    FloodResult Flood(const std::string& name, Port& port, const std::function<std::string(size_t)>& make,
                      size_t batchSize = 0, size_t total = FloodBytes())
    {
        FloodResult result;
        result.name = name;
        result.batchSize = batchSize;
        result.rssBefore = RssMB();
        std::atomic<size_t> written{0};
        std::atomic<bool> done{false};
        size_t lines = 0; // the writer's until it is joined
        const int fd = port.fd;
        std::thread writer([&] {
            std::string chunk;
            size_t i = 0;
            while (written < total) {
                chunk.clear();
                while (chunk.size() < 256 * 1024 && written + chunk.size() < total) {
                    chunk += make(i++);
                }
                lines = i;
                if (!twbench::SendAll(fd, chunk)) {
                    break;
                }
                written += chunk.size();
            }
            done = true;
        });
        const auto start = Clock::now();
        const long first = Probe(60s);
        auto lastBatch = start;
        long nextBatch = first + static_cast<long>(batchSize);
        auto probeOnce = [&] {
            double ms = 0;
            const long count = Probe(120s, &ms);
            if (count < 0) {
                ++result.lostProbes;
                return count;
            }
            result.probeMs.push_back(ms);
            while (batchSize > 0 && count >= nextBatch) {
                const auto now = Clock::now();
                result.batchSeconds.push_back(std::chrono::duration<double>(now - lastBatch).count());
                lastBatch = now;
                nextBatch += static_cast<long>(batchSize);
            }
            return count;
        };
        while (!done) {
            probeOnce();
            Serve(batchSize > 0 ? 5ms : 50ms);
        }
        writer.join();
        result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        result.mb = static_cast<double>(written.load()) / (1024.0 * 1024.0);
        result.lines = lines;
        // The flood's last bytes are taken in once a probe sent after them
        // is answered; the counts may go on to a last batch meanwhile.
        probeOnce();
        std::this_thread::sleep_for(500ms);
        Serve(0ms);
        result.rssAfter = RssMB();
        return result;
    }

    double RssMB() const { return twbench::MemoryMB(m_child, "VmRSS:"); }
    const std::string& Exe() const { return m_exe; }

    // What Level1 gets once taken: the feed's state and the greeting.
    std::string level1Hello = std::string(kStats) + kGreeting;
    Port admin;
    Port lookup;
    Port level1;
    Port level2;

private:
    std::vector<Port*> Ports() { return {&admin, &lookup, &level1, &level2}; }

    std::string m_exe;
    std::string m_home;
    pid_t m_child = -1;
    int m_probe = -1;
};

void Print(const std::string& exe, const FloodResult& r)
{
    std::vector<double> sorted = r.probeMs;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.empty() ? -1 : sorted[sorted.size() / 2];
    const double most = sorted.empty() ? -1 : sorted.back();
    const double growth = r.rssAfter - r.rssBefore;
    const double per100 = r.mb > 0 ? growth * 100.0 / r.mb : 0;
    std::printf("%-20s %-10s %7.1f MB in %6.1f s   RSS %7.1f -> %7.1f MB: %+7.1f MB per 100 MB (aim <= %.0f)   "
                "probe ms median %8.1f (aim <= %.0f) max %8.1f (%zu answered, %d lost)\n",
                exe.c_str(), r.name.c_str(), r.mb, r.seconds, r.rssBefore, r.rssAfter, per100, kMemoryAimPer100MB,
                median, kProbeAimMs, most, r.probeMs.size(), r.lostProbes);
    if (r.lines > 0 && r.lines < 10000) { // few long lines: what each took
        std::printf("%-20s %-10s %zu lines, %.1f ms a line\n", exe.c_str(), r.name.c_str(), r.lines,
                    r.seconds * 1000.0 / static_cast<double>(r.lines));
    }
    if (!r.batchSeconds.empty()) {
        std::string batches;
        for (double s : r.batchSeconds) {
            batches += fmt::format(" {:.2f}", s);
        }
        std::printf("%-20s %-10s seconds per batch of %zu:%s\n", exe.c_str(), r.name.c_str(), r.batchSize,
                    batches.c_str());
    }
    std::fflush(stdout);
}

// The chain reply of count calls and count puts, 14 bytes an option: 35000
// options come just under the 512 KiB a line may hold.
std::string ChainLine(size_t count)
{
    std::string line = "LookupChains,LC,";
    for (size_t i = 0; i < count; ++i) {
        line += fmt::format("KRNX6C{:07},", i);
    }
    line += ":,";
    for (size_t i = 0; i < count; ++i) {
        line += fmt::format("KRNX6P{:07},", i);
    }
    return line + "\r\n";
}

// The scans login server's answer: 127.0.0.1 and the scans server's port.
std::string LoginReply(int scansPort)
{
    namespace ls = tw::loginscramble;
    const std::array<int, 4> octets = {127, 0, 0, 1};
    std::string reply;
    for (size_t slot = 0; slot < 4; ++slot) {
        reply += ls::ScrambleText(fmt::format("{:03d}", octets[static_cast<size_t>(ls::kGroupOrder[slot])])) + ".";
    }
    return reply + ls::ScrambleText(fmt::format("{:06d}", scansPort));
}

std::string NewsConfig()
{
    return "LConfig,LN,<news_config><category name=\"All Zuvu\">"
           "<major_type type=\"AB\" name=\"Alpha Wire\" auth_code=\"1\" icon_id=\"4\"/>"
           "</category></news_config>\r\nLConfig,!ENDMSG!,\r\n";
}

// Which programs run: TW_BENCH_FLOOD_PROGRAMS lists them (comma separated,
// for example "DUVazu,TWOptionChains"); all when unset.
bool Chosen(const std::string& program)
{
    const char* text = std::getenv("TW_BENCH_FLOOD_PROGRAMS");
    return text == nullptr || std::string(text).find(program) != std::string::npos;
}

void RunDisplayFloods()
{
    if (Chosen("TWMarketDepth")) {
        DisplayRun run("TWMarketDepth.exe");
        bool sent = false;
        if (run.Started([&sent](DisplayRun& r) {
            // The depth watch follows the symbol's security type (the 34th
            // field of its fundamental line): a price-level book.
            if (!sent && r.level1.in.find("wKRNX") != std::string::npos) {
                sent = true;
                twbench::SendAll(r.level1.fd, "F,KRNX," + std::string(32, ',') + "2,\r\n");
            }
            return r.level2.in.find("WOR,KRNX") != std::string::npos;
        })) {
            // Each level a new best bid: the book's rows fill to their limit,
            // the rest is refused.
            Print(run.Exe(), run.Flood("bestbids", run.level2, [](size_t i) {
                return fmt::format("7,KRNX,B,{}.{:04},100,1,4,093000000000,2026-12-14\r\n", 100 + i / 10000,
                                   i % 10000);
            }, 2000));
            // Orders with ids, all at one price.
            Print(run.Exe(), run.Flood("oneprice", run.level2, [](size_t i) {
                return fmt::format("3,KRNX,{},,A,250.5,100,{},4,093000000000,2026-12-14\r\n", i + 1, i + 1);
            }, 20000));
            // The bid side cleared before every new level, no time line
            // between: the book holds one bid level throughout.
            Print(run.Exe(), run.Flood("clears", run.level2, [](size_t i) {
                return fmt::format("S,CLEAR DEPTH,KRNX,B,\r\n7,KRNX,B,{}.{:04},100,1,4,093000000000,2026-12-14\r\n",
                                   100 + i / 10000, i % 10000);
            }));
        }
    }
    if (Chosen("DUVazu")) {
        DisplayRun run("DUVazu.exe");
        bool sent = false;
        if (run.Started([&sent](DisplayRun& r) {
            if (r.lookup.in.find("NCG,x,LConfig") != std::string::npos) {
                if (!sent) {
                    sent = true;
                    twbench::SendAll(r.lookup.fd, NewsConfig());
                }
                return r.lookup.in.find("NHL,") != std::string::npos;
            }
            return false;
        })) {
            // The search for the command line's symbol answered without end:
            // results past the list's limit are dropped.
            Print(run.Exe(), run.Flood("search", run.lookup, [](size_t i) {
                return fmt::format("LHeadlinesSearch,LN,N,AB,{},:KRNX:,20261214{:02}{:02}{:02},Search result {} of the "
                                   "flood\r\n",
                                   i + 1, i / 3600 % 24, i / 60 % 60, i % 60, i);
            }, 10000));
            twbench::SendAll(run.lookup.fd, "LHeadlinesSearch,!ENDMSG!,\r\nLHeadlines,!ENDMSG!,\r\n");
            Print(run.Exe(), run.Flood("headlines", run.level1, [](size_t i) {
                return fmt::format("N,AB,{},:KRNX:,20261214{:02}{:02}{:02},Headline number {} of the flood\r\n",
                                   i + 1, i / 3600 % 24, i / 60 % 60, i % 60, i);
            }, 10000));
            // A story that never ends: its lines go on without the end line.
            Print(run.Exe(), run.Flood("story", run.lookup, [](size_t i) {
                return fmt::format("LStoryAB000001,LN,Line {} of a story that never ends: {}\r\n", i,
                                   std::string(160, 'x'));
            }));
            // A configuration that never ends: its lines go on without the
            // end line.
            Print(run.Exe(), run.Flood("config", run.lookup, [](size_t i) {
                return fmt::format("LConfig,LN,<category name=\"Flood {}\"><major_type type=\"C{}\" name=\"Wire {}\" "
                                   "auth_code=\"1\" icon_id=\"4\"/></category>\r\n",
                                   i, i % 1000, i);
            }));
        }
    }
    if (Chosen("TWOptionChains")) {
        for (const size_t options : {32000u, 35000u}) {
            DisplayRun run("TWOptionChains.exe");
            if (!run.Started([](DisplayRun& r) { return r.lookup.in.find("CEO,KRNX") != std::string::npos; })) {
                continue;
            }
            // One chain reply after another, each a whole chain of that many
            // calls and puts; the probes wait behind the chain in hand.
            const std::string name = fmt::format("chain{}k", options / 1000);
            Print(run.Exe(), run.Flood(name, run.lookup, [options](size_t) { return ChainLine(options / 2); }));
        }
        // Chain replies cut off midway: half a reply, then (with "end") its
        // line end, then the next reply's half.
        for (const bool end : {false, true}) {
            DisplayRun run("TWOptionChains.exe");
            if (!run.Started([](DisplayRun& r) { return r.lookup.in.find("CEO,KRNX") != std::string::npos; })) {
                continue;
            }
            const std::string whole = ChainLine(17500);
            const std::string half = whole.substr(0, whole.size() / 2) + (end ? "\r\n" : "");
            Print(run.Exe(), run.Flood(end ? "cutend" : "cut", run.lookup, [&half](size_t) { return half; }));
        }
    }
    if (Chosen("TWScans")) {
        DisplayRun run("TWScans.exe");
        // twconnect's greeting names the scans login server (field 11),
        // which names the scans server; the configuration comes from that.
        Port login;
        Port scans;
        bool greeted = false;
        run.level1Hello = kStats; // its greeting is the one below
        if (run.Started([&](DisplayRun& r) {
            if (!greeted && r.level1.fd >= 0) {
                greeted = true;
                twbench::SendAll(r.level1.fd,
                                 fmt::format("S,IP,a 1,b 2,c 3,d 4,e 5,f 6,g 7,h 8,i 9,127.0.0.1 {},l 12,\r\n"
                                             "S,CUST,demo,127.0.0.1,5009,TOKEN1,6.2.4.2,1,MRKTSCANS CUSTSCANS,RT,500,"
                                             "ALL,\r\n",
                                             login.port));
            }
            pollfd p{login.listener, POLLIN, 0};
            if (login.fd < 0 && ::poll(&p, 1, 0) == 1) {
                login.fd = ::accept4(login.listener, nullptr, nullptr, SOCK_CLOEXEC);
                twbench::SendAll(login.fd, LoginReply(scans.port));
            }
            pollfd q{scans.listener, POLLIN, 0};
            if (scans.fd < 0 && ::poll(&q, 1, 0) == 1) {
                scans.fd = ::accept4(scans.listener, nullptr, nullptr, SOCK_CLOEXEC);
            }
            return scans.fd >= 0;
        })) {
            // Field names without end, then exchanges for symbols it lists
            // nowhere: the configuration a server that never stops sends.
            Print(run.Exe(), run.Flood("fields", scans, [](size_t i) {
                return fmt::format("S,FIELD,{},A field name the scans server made up {}\r\n", i + 1, i);
            }));
            Print(run.Exe(), run.Flood("exchanges", scans, [](size_t i) {
                return fmt::format("S,EXCHANGE,{},EXCHANGE{}\r\n", i + 1, i);
            }));
            // Lines cut off midway (1.2 MB): each configuration and result
            // line loses its second half and its end.
            Print(run.Exe(), run.Flood("cut", scans, [](size_t i) {
                const std::string line = i % 2 == 0 ? fmt::format("S,FIELD,{},A field name cut off midway {}", i + 1, i)
                                                    : fmt::format("A,1,SYM{},SYM{},SYM{},SYM{}", i, i + 1, i + 2, i + 3);
                return line.substr(0, line.size() / 2);
            }, 0, 1200 * 1024));
            twbench::SendAll(scans.fd, "\r\n");
            // Results nobody asked for (no scan runs).
            Print(run.Exe(), run.Flood("results", scans, [](size_t i) {
                std::string line = "A,1";
                for (size_t k = 0; k < 50; ++k) {
                    line += fmt::format(",S{}", (i + k) % 5000);
                }
                return line + "\r\n";
            }));
            // 300 different greetings, each naming the login server again,
            // which answers every hop.
            std::atomic<bool> stop{false};
            std::atomic<int> hops{0};
            std::thread answerer([&] {
                while (!stop) {
                    pollfd p{login.listener, POLLIN, 0};
                    if (::poll(&p, 1, 20) == 1) {
                        const int fd = ::accept4(login.listener, nullptr, nullptr, SOCK_CLOEXEC);
                        if (fd >= 0) {
                            ++hops;
                            twbench::SendAll(fd, LoginReply(scans.port));
                            ::close(fd);
                        }
                    }
                }
            });
            Print(run.Exe(), run.Flood("greetings", run.level1, [&login](size_t i) {
                return fmt::format("S,IP,a {},b 2,c 3,d 4,e 5,f 6,g 7,h 8,i 9,127.0.0.1 {},l 12,\r\n", i, login.port);
            }, 0, 300 * 70));
            std::this_thread::sleep_for(1s); // a last hop may still run
            stop = true;
            answerer.join();
            std::printf("%-20s %-10s %d login hops\n", run.Exe().c_str(), "greetings", hops.load());
        }
    }
    if (Chosen("Diagnostics")) {
        DisplayRun run("Diagnostics");
        // The test connects the admin client, and once twconnect's status
        // says connected, opens Level1 and asks its protocol there.
        if (run.Started([](DisplayRun& r) { return r.level1.in.find("S,SET PROTOCOL") != std::string::npos; })) {
            // Error lines without end: each is added to the test log, up to
            // its limit.
            Print(run.Exe(), run.Flood("errors", run.level1, [](size_t i) {
                return fmt::format("E,!NO_DATA! error line {} of the flood,\r\n", i);
            }));
        }
    }
    if (Chosen("TWSnapQuote")) {
        DisplayRun run("TWSnapQuote.exe");
        if (run.Started([](DisplayRun& r) { return r.level1.in.find("wKRNX") != std::string::npos; })) {
            Print(run.Exe(), run.Flood("notfound", run.level1, [](size_t) { return std::string("n,KRNX\r\n"); }));
        }
    }
}

} // namespace

int main()
{
    ::signal(SIGPIPE, SIG_IGN);
    RunDisplayFloods();
    return 0;
}
