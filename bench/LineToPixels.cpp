// Vendor line to pixels: how long a level 1 update takes from the vendor's
// socket to the screen, end to end. twvendorsim (5,000 background symbols
// trading, one probe symbol that trades only when told) feeds the real
// twconnect; the real TWWatchlist (the probe on row 1, the 5,000 background
// symbols on rows far below the window) and then TWTimeAndSales (on the
// probe, the watchlist still running) show it in an X server of their own
// (Xvfb). The bench watches the program's window with the X damage
// extension and has the simulator write a trade of the probe (its control
// port's TRADE, which writes and flushes the line before it replies) 200
// times at 5 a second. Each probe is timed from the moment the command is
// sent (the simulator writes the line within its loop's turn) to the first
// damage of the window region the probe repaints, found by five calibration
// probes first (what the window repaints by itself, a status pane or a
// clock, is left out). Each probe waits a random 0-50 ms more than the
// 200 ms period, so that probes land at every phase of the program's
// repaint interval.
//
// Reported per program: p50, mean, lowest and highest of the 200, and the
// floor the 250 ms repaint interval sets: half the interval (a line waits
// for the next repaint tick, on average half of it) plus one repaint, the
// repaint taken as the lowest time seen (a probe landing just before a
// tick: what is left is the trip and one repaint). Aim: the mean within
// 10 % of the floor. Also the watchlist's resident memory (MB) after the
// settle.
//
// Settings (environment): TW_LTP_PROBES (200), TW_LTP_SYMBOLS (5000),
// TW_LTP_ACTIVITY (background trades per minute per symbol, 6),
// TW_LTP_SETTLE (seconds after every symbol is watched, 10), TW_LTP_PROGRAMS
// ("TWWatchlist TWTimeAndSales"), TW_LTP_BIN_DIR (the folder of the programs
// measured; default this bench's own, so another build's programs can be
// measured by the same bench).
//
// Needs Xvfb on the PATH (Debian package xvfb) and, to build the measuring
// part, the X damage headers (libxdamage-dev); without them it reports that
// and measures nothing.
//
// Build: cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_SANITIZE=OFF -DTW_BUILD_BENCH=ON
//        cmake --build build/bench --target LineToPixels twconnect twvendorsim TWWatchlist TWTimeAndSales
// Run:   build/bench/bin/LineToPixels
#include "bench/BenchSupport.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/StrayTwconnects.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

// X's headers last: they define macros (None, Status, Bool) that other
// headers' names would meet. The build defines TW_LTP_HAVE_XDAMAGE where it
// found X and its damage extension.
#ifdef TW_LTP_HAVE_XDAMAGE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#endif

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kRepaintIntervalMs = 250.0;
constexpr const char* kProbe = "LPPROBE";

long Setting(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    const long n = text != nullptr ? std::atol(text) : 0;
    return n > 0 ? n : fallback;
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

#ifdef TW_LTP_HAVE_XDAMAGE

// An X server of the bench's own (Xvfb), ended with the object.
class CXServer {
public:
    // Starts Xvfb with a display number it picks; "" or what went wrong.
    std::string Start(const std::string& logPath)
    {
        int fds[2];
        if (::pipe(fds) != 0) {
            return "no pipe for Xvfb";
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (log >= 0) {
                ::dup2(log, 1);
                ::dup2(log, 2);
            }
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                     "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (m_pid < 0) {
            ::close(fds[0]);
            return "Xvfb could not be started";
        }
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto deadline = Clock::now() + 20s;
        while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
            if (::poll(&p, 1, 200) > 0) {
                char buffer[32];
                const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
                if (n <= 0) {
                    break;
                }
                number.append(buffer, static_cast<size_t>(n));
            }
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            return "Xvfb did not start (is the xvfb package installed?)";
        }
        m_display = ":" + number.substr(0, number.find('\n'));
        return {};
    }
    ~CXServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    const std::string& DisplayName() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

struct sRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Meets(const sRect& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

// One program's window watched for damage.
class CDamageWatch {
public:
    explicit CDamageWatch(const std::string& display) : m_dpy(XOpenDisplay(display.c_str())) {}
    ~CDamageWatch()
    {
        if (m_dpy != nullptr) {
            if (m_damage != 0) {
                XDamageDestroy(m_dpy, m_damage);
            }
            XCloseDisplay(m_dpy);
        }
    }
    CDamageWatch(const CDamageWatch&) = delete;
    CDamageWatch& operator=(const CDamageWatch&) = delete;

    // Finds the program's largest mapped top-level window and watches it;
    // "" or what went wrong.
    std::string Watch(pid_t pid, std::chrono::seconds limit)
    {
        int error = 0;
        if (m_dpy == nullptr || !XDamageQueryExtension(m_dpy, &m_eventBase, &error)) {
            return "no X display with the damage extension";
        }
        const Atom pidAtom = XInternAtom(m_dpy, "_NET_WM_PID", False);
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            Window best = 0;
            long bestArea = 0;
            if (XQueryTree(m_dpy, DefaultRootWindow(m_dpy), &root, &parent, &children, &count) != 0) {
                for (unsigned i = 0; i < count; ++i) {
                    XWindowAttributes attributes;
                    if (XGetWindowAttributes(m_dpy, children[i], &attributes) == 0
                        || attributes.map_state != IsViewable) {
                        continue;
                    }
                    Atom type = 0;
                    int format = 0;
                    unsigned long items = 0, after = 0;
                    unsigned char* data = nullptr;
                    if (XGetWindowProperty(m_dpy, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                           &items, &after, &data) == Success
                        && data != nullptr) {
                        const auto owner = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
                        const long area = static_cast<long>(attributes.width) * attributes.height;
                        if (owner == pid && area > bestArea) {
                            best = children[i];
                            bestArea = area;
                        }
                    }
                    if (data != nullptr) {
                        XFree(data);
                    }
                }
                if (children != nullptr) {
                    XFree(children);
                }
            }
            if (best != 0) {
                m_damage = XDamageCreate(m_dpy, best, XDamageReportRawRectangles);
                XSync(m_dpy, False);
                return {};
            }
            std::this_thread::sleep_for(100ms);
        }
        return "the program's window did not show";
    }

    // Damage rectangles that arrive until the deadline, each with the time
    // it was read.
    template <typename OnDamage>
    void Read(Clock::time_point until, OnDamage onDamage)
    {
        pollfd p{ConnectionNumber(m_dpy), POLLIN, 0};
        for (;;) {
            while (XPending(m_dpy) > 0) {
                XEvent event;
                XNextEvent(m_dpy, &event);
                if (event.type == m_eventBase + XDamageNotify) {
                    const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
                    onDamage(Clock::now(), sRect{damage.area.x, damage.area.y, damage.area.width, damage.area.height});
                }
            }
            const auto now = Clock::now();
            if (now >= until) {
                return;
            }
            const int wait = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
            ::poll(&p, 1, std::max(wait, 1));
        }
    }

private:
    Display* m_dpy;
    int m_eventBase = 0;
    Damage m_damage = 0;
};

struct sFigures {
    std::vector<double> latencies; // ms, one per probe answered
    int unanswered = 0;
    double controlMs = 0; // mean round trip of the control command
};

// The probes against one watched window.
sFigures Probe(twtest::SimulatorProcess& sim, CDamageWatch& watch, int probes)
{
    const bool debug = std::getenv("TW_LTP_DEBUG") != nullptr;
    // The probe's cells: the rectangles damaged within 400 ms of each of
    // five calibration probes 1.3 s apart, in at least four of them (what
    // the window repaints by itself, a clock or a status pane, is not there
    // each time).
    std::map<std::tuple<int, int, int, int>, int> seen;
    for (int k = 0; k < 5; ++k) {
        std::set<std::tuple<int, int, int, int>> once;
        const auto sent = Clock::now();
        const std::vector<std::string> reply =
            sim.Control(std::string("TRADE LEVEL1 ") + kProbe + " " + (k % 2 == 0 ? "49.75" : "49.50"));
        if (debug) {
            std::fprintf(stderr, "calibration probe %d: %s\n", k, reply.empty() ? "(no reply)" : reply.front().c_str());
        }
        watch.Read(sent + 400ms, [&](Clock::time_point, const sRect& r) { once.insert({r.x, r.y, r.w, r.h}); });
        for (const auto& r : once) {
            ++seen[r];
        }
        watch.Read(sent + 1300ms, [](Clock::time_point, const sRect&) {});
    }
    std::vector<sRect> region;
    for (const auto& [r, times] : seen) {
        const auto [x, y, w, h] = r;
        if (debug) {
            std::fprintf(stderr, "calibration %d,%d %dx%d seen %d times\n", x, y, w, h, times);
        }
        if (times >= 4) {
            region.push_back(sRect{x, y, w, h});
        }
    }
    const auto probeRegion = [&](const sRect& r) {
        return std::any_of(region.begin(), region.end(), [&](const sRect& n) { return n.Meets(r); });
    };

    sFigures figures;
    if (region.empty()) {
        figures.unanswered = probes;
        return figures;
    }
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> jitter(0, 50);
    std::vector<Clock::time_point> pending;
    double controlTotal = 0;
    auto next = Clock::now() + 200ms;
    const auto onDamage = [&](Clock::time_point at, const sRect& r) {
        if (debug) {
            std::fprintf(stderr, "damage %d,%d %dx%d%s\n", r.x, r.y, r.w, r.h, probeRegion(r) ? "" : " (elsewhere)");
        }
        if (!probeRegion(r)) {
            return;
        }
        for (const Clock::time_point sent : pending) {
            figures.latencies.push_back(Ms(at - sent));
        }
        pending.clear();
    };
    for (int i = 0; i < probes; ++i) {
        watch.Read(next, onDamage);
        // A probe whose line never showed within a second is counted apart.
        std::erase_if(pending, [&](Clock::time_point sent) {
            const bool late = Clock::now() - sent > 1s;
            figures.unanswered += late ? 1 : 0;
            return late;
        });
        char price[32];
        std::snprintf(price, sizeof price, "%.2f", 50.25 + 0.01 * (i % 40) + (i % 2 == 0 ? 0.5 : 0.0));
        const Clock::time_point sent = Clock::now();
        pending.push_back(sent);
        const std::vector<std::string> reply = sim.Control(std::string("TRADE LEVEL1 ") + kProbe + " " + price);
        if (debug) {
            std::fprintf(stderr, "probe %d: %s\n", i, reply.empty() ? "(no reply)" : reply.front().c_str());
        }
        controlTotal += Ms(Clock::now() - sent);
        next = sent + 200ms + std::chrono::milliseconds(jitter(random));
    }
    watch.Read(Clock::now() + 1s, onDamage);
    figures.unanswered += static_cast<int>(pending.size());
    figures.controlMs = probes > 0 ? controlTotal / probes : 0;
    return figures;
}

void Report(const std::string& program, sFigures figures, benchmark::State& state)
{
    std::vector<double>& v = figures.latencies;
    if (v.empty()) {
        std::printf("  %-16s no probe reached the screen\n", program.c_str());
        return;
    }
    std::sort(v.begin(), v.end());
    const double p50 = v[v.size() / 2];
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
    const double repaint = v.front();
    const double floor = kRepaintIntervalMs / 2 + repaint;
    const double over = 100.0 * (mean / floor - 1.0);
    std::printf("  %-16s %6zu %8.1f %8.1f %8.1f %8.1f %9.1f %8.1f%% %5s %8d %8.2f\n", program.c_str(), v.size(), p50,
                mean, repaint, v.back(), floor, over, over <= 10.0 ? "<= 10" : "OVER", figures.unanswered,
                figures.controlMs);
    state.counters[program + "_p50_ms"] = p50;
    state.counters[program + "_mean_ms"] = mean;
    state.counters[program + "_floor_ms"] = floor;
}

// Waits until the simulator's level 1 server holds at least count watches
// (a large list is watched a few dozen symbols a second).
bool AllWatched(twtest::SimulatorProcess& sim, int count, std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        for (const std::string& line : sim.Control("STATUS")) {
            const size_t at = line.find(" watches=");
            if (line.starts_with("LEVEL1") && at != std::string::npos
                && std::atol(line.c_str() + at + 9) >= count) {
                return true;
            }
        }
        std::this_thread::sleep_for(1s);
    }
    return false;
}

std::string WriteWatchlist(const std::string& home, int symbols)
{
    // The probe on row 1, the background from row 201 on (below any window).
    std::string rows = std::string(kProbe) + ":1,;";
    for (int i = 0; i < symbols; ++i) {
        rows += twbench::SymbolName("LP", i) + ":" + std::to_string(201 + i) + ",;";
    }
    const std::string path = home + "/LineToPixels.wat";
    std::ofstream(path, std::ios::binary)
        << "Columns=Symbol:800;Tick Trend:900;Zuvu:600;Latest Headline:3000;Change:800;% Chg:800;Last:900;"
           "Volume:1000;Bid:900;Ask:900;B Size:700;A Size:700;High:900;Low:900;T Time:1000;Delay:700;\r\n"
        << "Symbols=" << rows << "\r\n";
    return path;
}

void BM_LineToPixels(benchmark::State& state)
{
    const int probes = static_cast<int>(Setting("TW_LTP_PROBES", 200));
    const int symbols = static_cast<int>(Setting("TW_LTP_SYMBOLS", 5000));
    const long activity = Setting("TW_LTP_ACTIVITY", 6);
    const long settle = Setting("TW_LTP_SETTLE", 10);
    const char* only = std::getenv("TW_LTP_PROGRAMS");
    const std::string wanted = std::string(" ") + (only != nullptr ? only : "TWWatchlist TWTimeAndSales") + " ";
    for (auto _ : state) {
        std::string lines;
        for (int i = 0; i < symbols; ++i) {
            lines += twbench::SymbolName("LP", i) + ",EQUITY,Bench " + std::to_string(i) + "," +
                     std::to_string(20 + i % 200) + ".25," + std::to_string(activity) + "\n";
        }
        // The probe trades only when the bench says so.
        lines += std::string(kProbe) + ",EQUITY,Probe,50.25,0\n";
        twbench::CBenchRun run(symbols + 100, 300, lines);
        if (const char* binDir = std::getenv("TW_LTP_BIN_DIR")) {
            ::setenv("TW_BIN_DIR", binDir, 1);
        }
        CXServer xserver;
        std::string failure = xserver.Start(run.Home() + "/Xvfb.log");
        if (failure.empty()) {
            failure = run.Start({"--time", "10:00:00", "--news-interval", "0"});
        }
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        ::setenv("DISPLAY", xserver.DisplayName().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);

        std::printf("\nvendor line to pixels: %d probes at 5/s, %d background symbols at %ld trades a minute each\n"
                    "  %-16s %6s %8s %8s %8s %8s %9s %9s %5s %8s %8s\n",
                    probes, symbols, activity, "program", "probes", "p50 ms", "mean ms", "low ms", "high ms",
                    "floor ms", "over", "aim", "unseen", "ctl ms");
        std::vector<std::unique_ptr<twtest::TestProcess>> running;
        double watchlistMB = 0;
        for (const std::string program : {"TWWatchlist", "TWTimeAndSales"}) {
            if (wanted.find(" " + program + " ") == std::string::npos) {
                continue;
            }
            const std::vector<std::string> args =
                program == "TWWatchlist" ? std::vector<std::string>{WriteWatchlist(run.Home(), symbols)}
                                         : std::vector<std::string>{"-symbol", kProbe};
            running.push_back(std::make_unique<twtest::TestProcess>());
            if (!running.back()->Start(program, args)) {
                failure = program + " did not start";
                break;
            }
            CDamageWatch watch(xserver.DisplayName());
            failure = watch.Watch(running.back()->Pid(), 60s);
            if (!failure.empty()) {
                failure = program + ": " + failure;
                break;
            }
            if (program == "TWWatchlist" && !AllWatched(run.sim, symbols + 1, 600s)) {
                failure = "the watchlist's symbols were not all watched in time";
                break;
            }
            std::this_thread::sleep_for(std::chrono::seconds(settle));
            if (program == "TWWatchlist") {
                watchlistMB = twbench::MemoryMB(running.back()->Pid(), "VmRSS:");
            }
            Report(program, Probe(run.sim, watch, probes), state);
            std::fflush(stdout);
        }
        if (watchlistMB > 0) {
            std::printf("  TWWatchlist resident memory after the settle: %.1f MB\n", watchlistMB);
            state.counters["TWWatchlist_rss_mb"] = watchlistMB;
        }
        std::printf("  floor: half the %.0f ms repaint interval plus one repaint (the lowest time seen)\n\n",
                    kRepaintIntervalMs);
        std::fflush(stdout);
        for (auto& process : running) {
            process->Stop();
        }
        running.clear();
        twtest::StopStrayTwconnects(run.TwconnectPid());
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
    }
}

#else

void BM_LineToPixels(benchmark::State& state)
{
    for (auto _ : state) {
        state.SkipWithError("built without the X damage headers (libxdamage-dev): nothing measured");
        break;
    }
}

#endif

BENCHMARK(BM_LineToPixels)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
