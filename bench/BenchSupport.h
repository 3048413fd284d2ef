// What the end-to-end benchmarks share: loopback sockets, a run of
// twvendorsim and twconnect, and a process's CPU time and resident size
// read from /proc.
#pragma once

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bench/CallgrindDump.h"
#include "tests/support/SimulatorProcess.h"
#include "common/RegValue.h"
#include "tests/support/TwconnectProcess.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace twbench {

inline sockaddr_in Loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A socket listening on 127.0.0.1 at a port the system picks (stored in port).
inline int ListenLoopback(int& port, int backlog = 128)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, backlog);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// Bench symbol i: the prefix and three digits ("BN007").
inline std::string SymbolName(const char* prefix, int i)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.8s%03d", prefix, i);
    return text;
}

// The simulator's symbol file for count bench symbols (equities priced 20.25 and up).
inline std::string SymbolFileLines(const char* prefix, int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i) {
        lines += SymbolName(prefix, i) + ",EQUITY,Bench " + std::to_string(i) + "," + std::to_string(20 + i % 200) +
                 ".25,600\n";
    }
    return lines;
}

// The update count of a load run: TW_BENCH_UPDATES, else fallback.
inline uint64_t UpdateCount(uint64_t fallback = 200000)
{
    const char* text = std::getenv("TW_BENCH_UPDATES");
    const long long n = text != nullptr ? std::atoll(text) : 0;
    return n > 0 ? static_cast<uint64_t>(n) : fallback;
}

// A connected socket, or -1.
// The value at fraction p (0 to 1) of a sorted sample; T{} for an empty one.
template <typename T> T Percentile(const std::vector<T>& sorted, double p)
{
    if (sorted.empty()) {
        return T{};
    }
    const size_t at = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
    return sorted[at];
}

inline int ConnectLocal(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = Loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A reading thread's wait: up to 50 ms for bytes on fd (so that it sees
// its stop flag), then one read into buffer. The count read; 0 when nothing
// came in time; -1 at the end of the stream or on an error.
inline ssize_t PollRead(int fd, std::vector<char>& buffer)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) {
        return 0;
    }
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    return n > 0 ? n : -1;
}

// A reading thread's loop: every read of fd goes to onBytes until stop is
// set or the stream ends.
template <typename OnBytes> void ReadUntilStopped(int fd, const std::atomic<bool>& stop, OnBytes&& onBytes)
{
    std::vector<char> buffer(1 << 16);
    while (!stop) {
        const ssize_t n = PollRead(fd, buffer);
        if (n < 0) {
            break;
        }
        if (n > 0) {
            onBytes(std::string_view(buffer.data(), static_cast<size_t>(n)));
        }
    }
}

// Ends a reading thread: tells it to stop, waits for it (it wakes from its
// poll within its time-out), and closes its socket.
inline void StopReader(std::atomic<bool>& stop, std::thread& thread, int& fd)
{
    stop = true;
    if (thread.joinable()) {
        thread.join();
    }
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

inline bool SendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// A plain Level1 client on its own thread: it reads what arrives, splits it
// into lines and counts the update lines ("Q,") from the first one on,
// with the clock ticks of the first and the last. The fd is the caller's
// connected socket; Join stops the thread and closes it.
struct PlainLevel1Client {
    int fd = -1;
    std::atomic<uint64_t> lines{0};
    std::atomic<int64_t> first{0}; // steady clock ticks of the first update line; 0 none yet
    std::atomic<int64_t> last{0};
    std::atomic<bool> stop{false};
    std::thread thread;

    void Run()
    {
        thread = std::thread([this] {
            std::string pending;
            ReadUntilStopped(fd, stop, [&](std::string_view bytes) {
                pending.append(bytes);
                uint64_t count = 0;
                size_t start = 0;
                for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
                    if (pending.compare(start, 2, "Q,") == 0) {
                        if (first == 0) {
                            first = std::chrono::steady_clock::now().time_since_epoch().count();
                        }
                        ++count;
                    }
                }
                pending.erase(0, start);
                if (count > 0) {
                    lines += count;
                    last = std::chrono::steady_clock::now().time_since_epoch().count();
                }
            });
        });
    }
    void Join() { StopReader(stop, thread, fd); }
};

// This thread's processor time in ms: figures that stay comparable on a
// busy machine, where wall time also counts the waits for a core.
inline double ThreadMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Which of a process's CPU times CpuSeconds adds up.
enum class CpuPart { All, User, System };

// The numeric fields of /proc/PID/stat from the third (state) on; empty
// when unreadable.
inline std::vector<std::string> StatFields(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    std::vector<std::string> result;
    if (close == std::string::npos) {
        return result;
    }
    std::istringstream fields(text.substr(close + 2));
    for (std::string field; fields >> field;) {
        result.push_back(field);
    }
    return result;
}

// Field n (counted from 1, as in proc(5)) of /proc/PID/stat as a number; 0
// when missing.
inline double StatField(const std::vector<std::string>& fields, size_t n)
{
    return n >= 3 && n - 3 < fields.size() ? std::atof(fields[n - 3].c_str()) : 0;
}

// User plus system (or only the one asked for) CPU seconds a process has
// used so far; 0 when unreadable.
inline double CpuSeconds(pid_t pid, CpuPart part = CpuPart::All)
{
    const std::vector<std::string> fields = StatFields(pid);
    const double ticks = (part != CpuPart::System ? StatField(fields, 14) : 0) + // utime
                         (part != CpuPart::User ? StatField(fields, 15) : 0);    // stime
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Minor page faults a process has taken so far (each costs tens of us on a
// virtual machine); 0 when unreadable.
inline double MinorFaults(pid_t pid)
{
    return StatField(StatFields(pid), 10);
}

// A "Vm...:" figure of /proc/PID/status (e.g. "VmRSS:") in MB; 0 when unreadable.
inline double MemoryMB(pid_t pid, std::string_view key)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(key)) {
            return std::atof(line.c_str() + key.size()) / 1024.0; // kB
        }
    }
    return 0;
}

// A fresh folder under /tmp for a display program started by a benchmark:
// TIDEWELL_HOME and XDG_RUNTIME_DIR point at it, and its registry holds the
// start-up ports given ("AdminPort" and so on) and the log folder (itself).
// "" when no folder could be made.
inline std::string MakeProgramHome(const std::vector<std::pair<std::string, int>>& ports)
{
    char pattern[] = "/tmp/tw_floods_XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        return {};
    }
    const std::string home = pattern;
    ::setenv("TIDEWELL_HOME", home.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    const std::string key = "Software\\Korvex\\Tidewell\\Startup\\";
    for (const auto& [name, port] : ports) {
        tw::WriteRegistryString(key + name, std::to_string(port));
    }
    tw::WriteRegistryString(key + "LogPath", home);
    return home;
}

// Instructions a program of the run executes, counted by valgrind's
// callgrind (user space only, free of the machine's noise) when
// TW_BENCH_CALLGRIND is set: Wrap, before the program starts, has the
// launcher start it under callgrind with its instrumentation off; Begin turns counting
// on and End dumps what was counted since and turns it off again. Without
// the variable nothing is counted and End gives 0. Under callgrind the
// program runs many times slower: wall-clock figures of such a run mean
// nothing, and the simulator should wait longer for the watches to settle
// (TW_BENCH_SETTLE_MS).
class CInstructionCount {
public:
    static bool Enabled() { return std::getenv("TW_BENCH_CALLGRIND") != nullptr; }

    void Wrap(const std::string& program, const std::string& folder)
    {
        if (!Enabled()) {
            return;
        }
        m_prefix = folder + "/callgrind." + program;
        const std::string wrap = "valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file=" + m_prefix + ".%p";
        ::setenv(("TW_TEST_WRAP_" + program).c_str(), wrap.c_str(), 1);
    }
    void Begin(pid_t pid)
    {
        if (Enabled()) {
            Control("-i on", pid);
        }
    }
    // The instructions counted since Begin (0 when not counting).
    uint64_t End(pid_t pid)
    {
        if (!Enabled()) {
            return 0;
        }
        Control("-d", pid);
        Control("-i off", pid);
        // The dump callgrind wrote last for the process holds its total.
        std::filesystem::path newest;
        std::filesystem::file_time_type newestTime{};
        const std::filesystem::path folder = std::filesystem::path(m_prefix).parent_path();
        const std::string stem = std::filesystem::path(m_prefix).filename().string() + "." + std::to_string(pid) + ".";
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(stem, 0) == 0 && (newest.empty() || entry.last_write_time() > newestTime)) {
                newest = entry.path();
                newestTime = entry.last_write_time();
            }
        }
        m_lastDump = newest.string();
        return CallgrindDumpTotal(m_lastDump).value_or(0);
    }
    // The dump End read last ("" before): its functions' call counts.
    const std::string& LastDump() const { return m_lastDump; }

private:
    static void Control(const char* what, pid_t pid)
    {
        const std::string command = std::string("callgrind_control ") + what + " " + std::to_string(pid) + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "callgrind_control %s failed\n", what);
        }
    }
    std::string m_prefix;
    std::string m_lastDump;
};

// One run of twvendorsim and twconnect, started by the same launchers the
// end-to-end tests use, in a fresh folder under /tmp that TIDEWELL_HOME and
// XDG_RUNTIME_DIR point at (a twconnect already running for this user
// would otherwise hold the single-instance lock): free ports for every
// listener, the given start-up delay (seconds), logs in the folder, and the
// one vendor account "demo" with the symbol limit. symbolLines are the
// simulator's symbol file. The programs are taken from this benchmark's
// own folder. On destruction both programs are ended and the folder is
// removed, unless TW_BENCH_KEEP is set or Keep was called (then it says
// where the folder is).
class CBenchRun {
public:
    CBenchRun(int symbolLimit, int startupDelay, const std::string& symbolLines)
    {
        char pattern[] = "/tmp/tw-bench-XXXXXX";
        m_home = ::mkdtemp(pattern);
        ::setenv("TIDEWELL_HOME", m_home.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", m_home.c_str(), 1);
        ::setenv("TW_BIN_DIR", std::filesystem::canonical("/proc/self/exe").parent_path().c_str(), 1);
        twconnect = std::make_unique<twtest::TwconnectProcess>();
        twtest::SetStartup("ShutdownDelayStartup", std::to_string(startupDelay));
        m_password = "bench-" + std::to_string(::getpid());
        m_accounts = twtest::WriteDemoAccount(m_password, symbolLimit);
        std::ofstream(m_home + "/symbols.txt") << symbolLines;
    }
    ~CBenchRun()
    {
        twconnect.reset();
        sim.Stop();
        if (m_keep || std::getenv("TW_BENCH_KEEP") != nullptr) {
            std::fprintf(stderr, "kept %s\n", m_home.c_str());
            return;
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }
    CBenchRun(const CBenchRun&) = delete;
    CBenchRun& operator=(const CBenchRun&) = delete;

    // Starts twvendorsim (the extra options after the account and symbol
    // files) and, once it is ready, twconnect logged in to it; then waits
    // for the level 1 stream. "" or what did not start.
    std::string Start(const std::vector<std::string>& simOptions)
    {
        std::vector<std::string> args = twconnect->LoginHostArgs(m_accounts);
        args.insert(args.end(), {"--symbols", m_home + "/symbols.txt"});
        args.insert(args.end(), simOptions.begin(), simOptions.end());
        if (!sim.StartAsGiven(args)) {
            return "twvendorsim did not start";
        }
        if (!twconnect->StartLoggedIn(m_password, {}, 0, "TIDEWELL_WATCHLIST", "6.2.4.2")) {
            return "twconnect did not start";
        }
        if (!twconnect->WaitForLevel1Stream()) {
            return "twconnect did not connect to twvendorsim";
        }
        return {};
    }

    int Level1Port() const { return twconnect->level1Port; }
    pid_t TwconnectPid() const { return twconnect->Pid(); }
    const std::string& Home() const { return m_home; }
    void Keep() { m_keep = true; }

    twtest::SimulatorProcess sim;
    std::unique_ptr<twtest::TwconnectProcess> twconnect;

private:
    std::string m_home;
    std::string m_password;
    std::string m_accounts;
    bool m_keep = false;
};

// A display program's own count of the update ('Q') lines its frame took
// in, with the times of the first and the last, as the plain client counts
// its own: the load is update lines only, so neither the program's
// snapshots nor the time lines that follow the load count as lines of it.
struct UpdateLineCount {
    uint64_t lines = 0;
    std::chrono::steady_clock::time_point first{};
    std::chrono::steady_clock::time_point last{};

    void Add()
    {
        last = std::chrono::steady_clock::now();
        if (lines++ == 0) {
            first = last;
        }
    }
    double Seconds() const { return std::chrono::duration<double>(last - first).count(); }
};

// A program's frame (a CKorvexMainFrame of some program) that counts each
// update line once the frame has handled it.
template <typename Frame> class CountingFrame final : public Frame {
public:
    using Frame::Frame;
    const UpdateLineCount& Quotes() const { return m_quotes; }

    void OnQuoteMessage(std::string_view line) override
    {
        Frame::OnQuoteMessage(line);
        m_quotes.Add();
    }

private:
    UpdateLineCount m_quotes;
};

// A display program's race against a plain Level1 client over one load of
// the simulator: the update lines each took in and the seconds each took,
// each timed from its own first update line to its last, so that neither
// side's figure depends on when the other one started; and the lines the
// program had when both sides first went quiet.
struct sLoadRace {
    uint64_t programLines = 0;
    uint64_t plainLines = 0;
    double programSeconds = 0;
    double plainSeconds = 0;
    uint64_t programLinesWhenQuiet = 0;

    double ProgramRate() const { return programSeconds > 0 ? static_cast<double>(programLines) / programSeconds : 0; }
    double PlainRate() const { return plainSeconds > 0 ? static_cast<double>(plainLines) / plainSeconds : 0; }
    double Ratio() const { return PlainRate() > 0 ? ProgramRate() / PlainRate() : 0; }
};

// Pumps the program (pump() runs its loop for about 10 ms) until the load
// is done and both sides went quiet for a second, then on while the
// program is still short of the plain client's lines (at most wait more),
// so that its figure covers the whole load; or until limit passed.
// program is the program's own count. after(inLoad) runs after every pump,
// told whether that pump took in update lines.
template <typename Pump, typename After>
sLoadRace RaceAgainstPlain(const CBenchRun& run, PlainLevel1Client& plain, const UpdateLineCount& program, Pump pump,
                           After after, std::chrono::seconds limit = std::chrono::seconds(300),
                           std::chrono::seconds wait = std::chrono::seconds(30))
{
    using Clock = std::chrono::steady_clock;
    const auto at = [](int64_t ticks) { return Clock::time_point(Clock::duration(ticks)); };
    uint64_t count = program.lines;
    const auto step = [&] {
        pump();
        const bool inLoad = program.lines != count;
        count = program.lines;
        after(inLoad);
    };
    const auto quiet = [](Clock::time_point t) {
        return t != Clock::time_point{} && Clock::now() - t > std::chrono::seconds(1);
    };
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        step();
        const bool done = run.sim.Output().find("LOAD DONE") != std::string::npos;
        if (done && plain.first != 0 && quiet(at(plain.last)) && quiet(program.last)) {
            break;
        }
    }
    sLoadRace race;
    race.programLinesWhenQuiet = program.lines;
    const auto rest = Clock::now() + wait;
    while (program.lines < plain.lines && Clock::now() < rest) {
        step();
    }
    race.programLines = program.lines;
    race.programSeconds = program.Seconds();
    race.plainLines = plain.lines;
    race.plainSeconds = std::chrono::duration<double>(at(plain.last) - at(plain.first)).count();
    return race;
}

} // namespace twbench
