// The display programs under floods of lines from a connection manager that
// misbehaves: each program (TWWatchlist, TWTimeAndSales, TWCharts) runs its
// real frame, window and engine on the offscreen platform in a child
// process of its own, started with "-symbol KRNX" (time and sales and charts
// also "-type Tick"), against this process, which plays twconnect's Admin,
// Lookup and Level1 ports. Each flood is about TW_BENCH_FLOOD_MB (default
// 100) MB of one kind of line:
//   limit     "S,SYMBOL LIMIT REACHED,<a new symbol each line>" on Level1
//   greeting  the same "S,IP," greeting again and again on Level1
//   search    "LSearch" rows nobody asked for on Lookup
//   history   (time and sales, charts) the reply to the program's tick
//             request, going on far past the count it asked for
//   summaries (watchlist) summary and update lines whose market names need
//             the listed-markets table, while the Lookup port takes the
//             table's request and never answers it
//   quotes    (time and sales) trades of its symbol on Level1 while the
//             Lookup port never answers, neither the history request nor
//             the market table's
//   admin     (charts) garbage on the Admin port: random bytes, lines of
//             the data ports, long lines, while the history reply is open
// Reported per program and flood: the flood's size and how long writing it
// took, the child's resident memory before and after (MB), and the answer
// time of the window's thread to probe lines sent during the flood (median
// and largest, ms; count). A probe is a limit line for the program's own
// symbol followed by a time line; the program answers with its watch line
// ("wKRNX") from the watch-limit queue; the next probe goes out only once
// the last one has its answer, so each answer belongs to one probe and a
// lost probe is a lost answer. A probe sent on the flooded
// connection waits behind the flood's bytes already in the socket, as a
// real line would.
//
// The later programs' floods are HostileFloodsDisplays.cpp.
//
// Build: cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_SANITIZE=OFF -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCH=ON
//        cmake --build build-bench --target HostileFloods
// Run:   QT_QPA_PLATFORM=offscreen build-bench/bin/HostileFloods
//        TW_BENCH_FLOOD_PROGRAMS (for example "TWCharts") runs only the programs it names.
#include "bench/BenchSupport.h"
#include "bench/ProgramChild.h"
#include "charts/app/ui/ChartsMainFrame.h"
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "common/RegValue.h"
#include "platform/EventLoop.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "time_and_sales/ui/TimeAndSalesMainFrame.h"
#include "watchlist/engine/MainFrame.h"

#include <fmt/format.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* kSymbol = "KRNX";
constexpr const char* kStats = "S,STATS,127.0.0.1,5009,500,0,1,0,0,0,Dec 14 9:30AM,Dec 14 10:05AM,Connected,"
                               "6.2.4.2,demo,0,0,0,0,0,0,\r\n";
constexpr const char* kGreeting = "S,IP,127.0.0.1 5009,127.0.0.1 9100,127.0.0.1 9200\r\n";

size_t FloodBytes()
{
    const char* text = std::getenv("TW_BENCH_FLOOD_MB");
    const long mb = text != nullptr ? std::atol(text) : 100;
    return static_cast<size_t>(std::max(mb, 1L)) * 1024 * 1024;
}

// ---- the child: one program in its offscreen window -------------------------

[[noreturn]] void RunProgram(const std::string& exe)
{
    tw::CUiApplication ui(tw::CUiApplication::Mode::Offscreen);
    tw::CEventLoop loop;
    twbench::PrepareProgramChild();
    tw::CKorvexWinAppEx app(*tw::FindProgramConstants(exe));
    twbench::UseEmptyInstallFolder(app); // twconnect is not started (this process plays it)
    std::vector<std::string> args{"-symbol", kSymbol};
    if (exe != "TWWatchlist.exe") {
        args.insert(args.end(), {"-type", "Tick"});
    }
    app.CommandLine().ParseCommandLine(args);
    std::unique_ptr<tw::CKorvexMainFrame> frame;
    if (exe == "TWWatchlist.exe") {
        frame = std::make_unique<tw::CMainFrame>(&app);
    } else if (exe == "TWTimeAndSales.exe") {
        frame = std::make_unique<tw::tns::CTimeAndSalesMainFrame>(&app);
    } else {
        frame = std::make_unique<tw::charts::CChartsMainFrame>(&app);
    }
    tw::CKorvexFrameWnd window(*frame);
    window.Create();
    window.show();
    if (auto* watchlist = dynamic_cast<tw::CMainFrame*>(frame.get())) {
        watchlist->ApplyCommandLinePlacement(app.CommandLine());
    }
    for (;;) {
        ui.PumpFor(loop, 20ms);
    }
}

// ---- this process: twconnect's ports ----------------------------------------

struct Listener {
    int fd = -1;
    int port = 0;
    Listener() { fd = twbench::ListenLoopback(port); }
    ~Listener() { ::close(fd); }
    // A connection accepted within the time, or -1.
    int Accept(std::chrono::milliseconds timeout) const
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) {
            return -1;
        }
        return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
};

// What a connection received so far, read without waiting.
struct Inbox {
    int fd = -1;
    std::string text;
    void Drain()
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) {
                return;
            }
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    // Waits until text holds part (from offset on); false after the time.
    bool WaitFor(const std::string& part, size_t from, std::chrono::milliseconds timeout)
    {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            Drain();
            if (text.find(part, from) != std::string::npos) {
                return true;
            }
            if (Clock::now() >= deadline) {
                return false;
            }
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 5);
        }
    }
};

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// A 'P' or 'Q' line in the watchlist's field order with the fields given by index.
std::string QuoteLine(char letter, std::initializer_list<std::pair<int, std::string>> fields)
{
    std::vector<std::string> values(69);
    for (const auto& [index, value] : fields) {
        values[static_cast<size_t>(index)] = value;
    }
    std::string line(1, letter);
    line += ',';
    for (const std::string& value : values) {
        line += value;
        line += ',';
    }
    return line + "\r\n";
}

struct FloodResult {
    std::string name;
    double mb = 0;
    double seconds = 0;
    double rssBefore = 0;
    double rssAfter = 0;
    std::vector<double> probeMs;
    int lostProbes = 0;
};

class ProgramRun {
public:
    explicit ProgramRun(std::string exe) : m_exe(std::move(exe)) {}
    ~ProgramRun()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
        for (int fd : {m_admin, m_lookup, m_level1}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        for (int fd : m_tableConnections) {
            ::close(fd);
        }
        std::error_code ignored;
        fs::remove_all(m_home, ignored);
    }

    // Starts the program and brings it to its loaded symbol. "" or the failure.
    std::string Start()
    {
        m_home = twbench::MakeProgramHome(
            {{"AdminPort", m_adminPort.port}, {"LookupPort", m_lookupPort.port}, {"Level1Port", m_level1Port.port}});
        if (m_home.empty()) {
            return "no temporary folder";
        }
        m_child = ::fork();
        if (m_child == 0) {
            RunProgram(m_exe);
        }
        if ((m_admin = m_adminPort.Accept(60s)) < 0) {
            return "no Admin connection";
        }
        twbench::SendAll(m_admin, kStats);
        if ((m_lookup = m_lookupPort.Accept(60s)) < 0 || (m_level1 = m_level1Port.Accept(60s)) < 0) {
            return "no Lookup or Level1 connection";
        }
        m_level1In.fd = m_level1;
        m_lookupIn.fd = m_lookup;
        twbench::SendAll(m_level1, std::string(kStats) + kGreeting);
        // The program's own watch of its symbol, and (history programs) its request.
        if (!m_level1In.WaitFor(std::string("w") + kSymbol + "\n", 0, 60s)) {
            return "the program never watched its symbol";
        }
        if (m_exe != "TWWatchlist.exe") {
            // Its reply is the history flood.
            if (!m_lookupIn.WaitFor("Lookup0\n", 0, 30s)) {
                return "no history request";
            }
        }
        return Probe(m_level1, true) < 0 ? "no answer to a probe" : "";
    }

    pid_t Child() const { return m_child; }
    double RssMB() const { return twbench::MemoryMB(m_child, "VmRSS:"); }

    // Writes about FloodBytes() of lines (make(i) gives line i) on fd, with
    // up to ten probes spread over it, one out at a time: inside the flood
    // when it goes to Level1, beside it on Level1 otherwise. Then one more
    // probe, and the memory. A probe still without its answer 120 s after
    // the flood is counted lost.
    FloodResult Flood(const std::string& name, int fd, const std::function<std::string(size_t)>& make)
    {
        FloodResult result;
        result.name = name;
        result.rssBefore = RssMB();
        const size_t total = FloodBytes();
        const size_t probeEvery = std::max<size_t>(total / 10, 1);
        const std::string probe = std::string("S,SYMBOL LIMIT REACHED,") + kSymbol + "\r\nT,20261214 10:00:00\r\n";
        const std::string answer = std::string("w") + kSymbol + "\n";
        std::mutex mutex;
        std::vector<Clock::time_point> probesSent;
        // A probe goes out only once every earlier one has its answer: the
        // program folds a watch into one of the same symbol still queued, so
        // two probes out at once could share one answer, and a probe
        // without an answer would not mean a lost answer.
        std::atomic<size_t> probesOut{0};
        std::atomic<size_t> probesAnswered{0};
        const auto mayProbe = [&] { return probesOut.load() == probesAnswered.load(); };
        std::atomic<size_t> written{0};
        std::atomic<bool> done{false};
        // The flood goes from a thread of its own: the answers are read here
        // meanwhile, so a full socket blocks neither side.
        std::thread writer([&] {
            std::string chunk;
            size_t i = 0;
            size_t nextProbe = probeEvery;
            while (written < total) {
                chunk.clear();
                while (chunk.size() < 256 * 1024) {
                    chunk += make(i++);
                }
                bool probed = false;
                if (fd == m_level1 && written + chunk.size() >= nextProbe && mayProbe()) {
                    chunk += probe;
                    nextProbe = written + chunk.size() + probeEvery;
                    probed = true;
                    ++probesOut;
                }
                const auto at = Clock::now();
                if (!twbench::SendAll(fd, chunk)) {
                    break;
                }
                if (probed) {
                    std::lock_guard lock(mutex);
                    probesSent.push_back(at);
                }
                written += chunk.size();
            }
            done = true;
        });
        m_level1In.Drain();
        size_t answered = Count(m_level1In.text, answer);
        size_t matched = 0;
        size_t nextProbe = probeEvery;
        const auto start = Clock::now();
        const auto collect = [&] {
            m_level1In.Drain();
            const size_t now = Count(m_level1In.text, answer);
            std::lock_guard lock(mutex);
            for (; answered < now; ++answered) {
                if (matched < probesSent.size()) {
                    result.probeMs.push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - probesSent[matched++]).count());
                    probesAnswered = matched;
                }
            }
        };
        while (!done) {
            if (fd != m_level1 && written >= nextProbe && mayProbe()) {
                nextProbe = written + probeEvery;
                ++probesOut;
                std::lock_guard lock(mutex);
                probesSent.push_back(Clock::now());
                twbench::SendAll(m_level1, probe);
            }
            collect();
            m_lookupIn.Drain();
            pollfd p{m_level1, POLLIN, 0};
            ::poll(&p, 1, 1);
        }
        writer.join();
        result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        result.mb = static_cast<double>(written.load()) / (1024.0 * 1024.0);
        // The last probe, after the flood, once the one still out (if any)
        // has its answer or is given up.
        const auto deadline = Clock::now() + 120s;
        const auto awaitAnswers = [&] {
            while (!mayProbe() && Clock::now() < deadline) {
                collect();
                m_lookupIn.Drain();
                pollfd p{m_level1, POLLIN, 0};
                ::poll(&p, 1, 2);
            }
        };
        awaitAnswers();
        if (mayProbe()) {
            ++probesOut;
            {
                std::lock_guard lock(mutex);
                probesSent.push_back(Clock::now());
            }
            twbench::SendAll(m_level1, probe);
            awaitAnswers();
        }
        result.lostProbes = static_cast<int>(probesSent.size() - matched);
        std::this_thread::sleep_for(500ms);
        result.rssAfter = RssMB();
        return result;
    }

    // Answer time of one probe in ms, -1 without an answer within 60 s.
    double Probe(int fd, bool wait)
    {
        m_level1In.Drain();
        const std::string answer = std::string("w") + kSymbol + "\n";
        const size_t before = Count(m_level1In.text, answer);
        const auto sent = Clock::now();
        twbench::SendAll(fd, std::string("S,SYMBOL LIMIT REACHED,") + kSymbol + "\r\nT,20261214 10:00:00\r\n");
        const auto deadline = sent + (wait ? 60s : 20s);
        while (Clock::now() < deadline) {
            m_level1In.Drain();
            if (Count(m_level1In.text, answer) > before) {
                return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
            }
            pollfd p{m_level1, POLLIN, 0};
            ::poll(&p, 1, 2);
        }
        return -1;
    }

    // Table loads open connections of their own: taken and never answered.
    void StartSilentTables()
    {
        m_tables = std::thread([this] {
            while (!m_stopTables) {
                const int fd = m_lookupPort.Accept(50ms);
                if (fd >= 0) {
                    m_tableConnections.push_back(fd);
                }
            }
        });
    }
    void StopSilentTables()
    {
        m_stopTables = true;
        if (m_tables.joinable()) {
            m_tables.join();
        }
    }

    static std::string TickRows(size_t count, size_t from = 0)
    {
        std::string rows;
        for (size_t i = from; i < from + count; ++i) {
            rows += fmt::format("Lookup0,HT,2024-05-01 09:30:{:02}.{:06},101.25,100,{},100.25,100.75,{},C,11,3D87,0,1,\r\n",
                                i % 60, i % 1000000, 5000 + i, 4242 + i);
        }
        return rows;
    }

    int Level1() const { return m_level1; }
    int Admin() const { return m_admin; }
    int Lookup() const { return m_lookup; }
    const std::string& Exe() const { return m_exe; }
    std::string LogFiles() const
    {
        std::uintmax_t bytes = 0;
        int files = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(m_home, error)) {
            if (entry.path().extension() == ".txt") {
                bytes += entry.file_size(error);
                ++files;
            }
        }
        return fmt::format("{} log file(s), {:.1f} MB", files, static_cast<double>(bytes) / (1024.0 * 1024.0));
    }

private:
    std::string m_exe;
    std::string m_home;
    pid_t m_child = -1;
    Listener m_adminPort;
    Listener m_lookupPort;
    Listener m_level1Port;
    int m_admin = -1;
    int m_lookup = -1;
    int m_level1 = -1;
    Inbox m_level1In;
    Inbox m_lookupIn;
    std::thread m_tables;
    std::atomic<bool> m_stopTables{false};
    std::vector<int> m_tableConnections;
};

void Print(const std::string& exe, const FloodResult& r)
{
    std::vector<double> sorted = r.probeMs;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.empty() ? -1 : sorted[sorted.size() / 2];
    const double most = sorted.empty() ? -1 : sorted.back();
    std::printf("%-20s %-10s %7.1f MB in %6.1f s   RSS %7.1f -> %7.1f MB (%+7.1f)   probe ms median %8.1f  max %8.1f"
                "  (%zu answered, %d lost)\n",
                exe.c_str(), r.name.c_str(), r.mb, r.seconds, r.rssBefore, r.rssAfter, r.rssAfter - r.rssBefore,
                median, most, r.probeMs.size(), r.lostProbes);
    std::fflush(stdout);
}

} // namespace

int main()
{
    ::signal(SIGPIPE, SIG_IGN);
    const char* chosen = std::getenv("TW_BENCH_FLOOD_PROGRAMS"); // for example "TWCharts"; all when unset
    for (const std::string exe : {"TWWatchlist.exe", "TWTimeAndSales.exe", "TWCharts.exe"}) {
        if (chosen != nullptr && std::string(chosen).find(exe.substr(0, exe.size() - 4)) == std::string::npos) {
            continue;
        }
        ProgramRun run(exe);
        const std::string failure = run.Start();
        if (!failure.empty()) {
            std::printf("%-20s not run: %s\n", exe.c_str(), failure.c_str());
            continue;
        }
        std::printf("%-20s started, RSS %.1f MB\n", exe.c_str(), run.RssMB());
        if (exe == "TWTimeAndSales.exe") {
            run.StartSilentTables();
            Print(exe, run.Flood("quotes", run.Level1(), [](size_t i) {
                return fmt::format("Q,{},{},100,101.5,99.5,100.25,100.75,300,400,09:31:{:02}.{:06},,100.0,0,12/14/2026,"
                                   "100.5,14,{},11,12,13,C,3D,,0,\r\n",
                                   kSymbol, 5000 + i, i % 60, i % 1000000, 777 + i);
            }));
            run.StopSilentTables();
        }
        if (exe == "TWCharts.exe") {
            Print(exe, run.Flood("admin", run.Admin(), [](size_t i) {
                switch (i % 4) {
                case 0: return fmt::format("Q,{},{},100,101.5,99.5,100.25,100.75,\r\n", kSymbol, 5000 + i);
                case 1: return fmt::format("Lookup0,HT,2024-05-01 09:30:00.{:06},101.25,100,{},\r\n", i % 1000000, i);
                case 2: return std::string(4000, static_cast<char>('!' + i % 90)) + "\r\n";
                default: {
                    std::string noise(200, ' ');
                    for (size_t k = 0; k < noise.size(); ++k) {
                        noise[k] = static_cast<char>(1 + (i * 131 + k * 7) % 254);
                        if (noise[k] == '\n' || noise[k] == '\r') {
                            noise[k] = 'x';
                        }
                    }
                    return noise + "\n";
                }
                }
            }));
        }
        if (exe != "TWWatchlist.exe") {
            // The reply to the program's tick request (10000 rows), going on.
            Print(exe, run.Flood("history", run.Lookup(), [](size_t i) { return ProgramRun::TickRows(1, i); }));
            twbench::SendAll(run.Lookup(), "Lookup0,!ENDMSG!,\r\n");
        }
        Print(exe, run.Flood("limit", run.Level1(), [](size_t i) {
            return fmt::format("S,SYMBOL LIMIT REACHED,Z{}\r\n", i);
        }));
        Print(exe, run.Flood("greeting", run.Level1(), [](size_t) { return std::string(kGreeting); }));
        Print(exe, run.Flood("search", run.Lookup(), [](size_t i) {
            return fmt::format("LSearch,S,Z{},7,1,A SYMBOL NOBODY SEARCHED FOR\r\n", i);
        }));
        if (exe == "TWWatchlist.exe") {
            run.StartSilentTables();
            Print(exe, run.Flood("summaries", run.Level1(), [](size_t i) {
                return QuoteLine(i % 2 == 0 ? 'P' : 'Q', {{0, kSymbol}, {1, std::to_string(i % 200)},
                                                          {48, fmt::format("{}-{}", i % 200, (i + 1) % 200)},
                                                          {54, std::to_string(i % 200)}, {63, "10.25"}});
            }));
            run.StopSilentTables();
        }
        std::printf("%-20s logs: %s\n", exe.c_str(), run.LogFiles().c_str());
        std::fflush(stdout); // before the next fork copies the buffer
    }
    return 0;
}
