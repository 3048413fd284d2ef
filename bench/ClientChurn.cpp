// twconnect under client churn: rounds of many Level1 clients that connect,
// each watch the same symbols, take the updates for a while and leave, as
// scripts that connect and leave all day do. A long-running twconnect must
// not grow with the rounds: what leaving clients held is given back.
//
// Each round: TW_CHURN_CLIENTS (default 1000) clients connect, each sends
// its watches of TW_CHURN_SYMBOLS (default 500) symbols and an echo
// request; once every client has its echo answer (so twconnect has taken
// every watch and queued the snapshots) and the updates have flowed for
// half a second, every client leaves; then twconnect's memory is read once
// it has settled. Reported per round: twconnect's resident and virtual memory
// (MB) with the clients connected and after they left. The aim: after each
// round, resident memory within 50 MB of the first round's. A last line
// measures one client watching five symbols: the memory it adds.
//
// Build: cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_SANITIZE=OFF -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCH=ON
//        cmake --build build-bench --target ClientChurn twconnect twvendorsim
// Run:   build-bench/bin/ClientChurn   (TW_CHURN_ROUNDS, default 6)
#include "bench/BenchSupport.h"

#include <fmt/format.h>

#include <signal.h>
#include <sys/epoll.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int Setting(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

constexpr std::string_view kEchoAnswer = "S,ECHO,Got it\n";

struct Client {
    int fd = -1;
    std::string tail; // the end of what came, to find the echo answer across reads
    bool echoed = false;
};

// Reads every client's stream until each has its echo answer, or the time
// passes. "" or what went wrong.
std::string ReadUntilEchoed(int epoll, std::unordered_map<int, Client>& clients, Clock::duration limit)
{
    size_t waiting = 0;
    for (const auto& [fd, c] : clients) {
        waiting += c.echoed ? 0 : 1;
    }
    const auto deadline = Clock::now() + limit;
    std::vector<epoll_event> events(256);
    std::vector<char> buffer(1 << 16);
    while (waiting > 0 && Clock::now() < deadline) {
        const int n = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()), 50);
        for (int i = 0; i < n; ++i) {
            Client& c = clients[events[static_cast<size_t>(i)].data.fd];
            const ssize_t got = ::recv(c.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN)) {
                return fmt::format("a client lost its connection ({} still waiting)", waiting);
            }
            if (got < 0 || c.echoed) {
                continue;
            }
            c.tail.append(buffer.data(), static_cast<size_t>(got));
            if (c.tail.find(kEchoAnswer) != std::string::npos) {
                c.echoed = true;
                --waiting;
            }
            if (c.tail.size() > 64) {
                c.tail.erase(0, c.tail.size() - 64);
            }
        }
    }
    return waiting == 0 ? "" : fmt::format("{} clients had no echo answer in time", waiting);
}

// Reads and drops what comes for the time given.
void Drain(int epoll, std::unordered_map<int, Client>& clients, Clock::duration span)
{
    const auto until = Clock::now() + span;
    std::vector<epoll_event> events(256);
    std::vector<char> buffer(1 << 16);
    while (Clock::now() < until) {
        const int n = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()), 20);
        for (int i = 0; i < n; ++i) {
            (void)::recv(clients[events[static_cast<size_t>(i)].data.fd].fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        }
    }
}

// twconnect's resident memory once it has stopped moving (two readings a
// second apart within 2 MB of each other), or after 60 s: the leaving
// clients' connections are closed, unwatched and freed over a few rounds of
// its loop, and their memory given back at its next one-second tick.
double SettledRss(pid_t pid)
{
    double last = twbench::MemoryMB(pid, "VmRSS:");
    for (int i = 0; i < 60; ++i) {
        std::this_thread::sleep_for(1s);
        const double now = twbench::MemoryMB(pid, "VmRSS:");
        if (i >= 2 && std::abs(now - last) < 2.0) {
            return now;
        }
        last = now;
    }
    return last;
}

struct Round {
    double rssConnected = 0;
    double rssLeft = 0;
    double vszLeft = 0;
    std::string failure;
};

// Connects count clients that each watch the first symbols of the list,
// waits until each has its echo answer and the updates flowed a while, and
// lets them all leave.
Round RunRound(const twbench::CBenchRun& run, int count, int symbols)
{
    Round r;
    std::string watches = "S,SET PROTOCOL,6.2\n";
    for (int i = 0; i < symbols; ++i) {
        watches += "w" + twbench::SymbolName("BN", i) + "\n";
    }
    watches += "S,ECHO\n";
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    std::unordered_map<int, Client> clients;
    for (int i = 0; i < count; ++i) {
        Client c;
        c.fd = twbench::ConnectLocal(run.Level1Port());
        if (c.fd < 0) {
            break;
        }
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = c.fd;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, c.fd, &e);
        clients.emplace(c.fd, std::move(c));
    }
    for (auto& [fd, c] : clients) {
        twbench::SendAll(fd, watches);
    }
    r.failure = static_cast<int>(clients.size()) != count ? "not every client could connect"
                                                          : ReadUntilEchoed(epoll, clients, 600s);
    Drain(epoll, clients, 500ms);
    r.rssConnected = twbench::MemoryMB(run.TwconnectPid(), "VmRSS:");
    for (auto& [fd, c] : clients) {
        ::close(fd);
    }
    ::close(epoll);
    r.rssLeft = SettledRss(run.TwconnectPid());
    r.vszLeft = twbench::MemoryMB(run.TwconnectPid(), "VmSize:");
    return r;
}

} // namespace

int main()
{
    ::signal(SIGPIPE, SIG_IGN);
    const int rounds = Setting("TW_CHURN_ROUNDS", 6);
    const int clients = Setting("TW_CHURN_CLIENTS", 1000);
    const int symbols = Setting("TW_CHURN_SYMBOLS", 500);

    // A long start-up delay and an end delay longer than the pause between
    // rounds: twconnect must stay up while no client is connected.
    twbench::CBenchRun run(symbols + 10, 600, twbench::SymbolFileLines("BN", symbols));
    twtest::SetStartup("ShutdownDelayLastClient", "600");
    const std::string failure = run.Start({"--time", "10:00:00", "--news-interval", "0"});
    if (!failure.empty()) {
        std::printf("not run: %s\n", failure.c_str());
        return 1;
    }
    const double start = twbench::MemoryMB(run.TwconnectPid(), "VmRSS:");
    std::printf("twconnect at start: RSS %.1f MB, VSZ %.1f MB; %d clients x %d symbols a round\n", start,
                twbench::MemoryMB(run.TwconnectPid(), "VmSize:"), clients, symbols);
    double first = 0;
    bool allOk = true;
    for (int i = 1; i <= rounds; ++i) {
        const Round r = RunRound(run, clients, symbols);
        if (i == 1) {
            first = r.rssLeft;
        }
        allOk = allOk && r.failure.empty();
        std::printf("round %d: RSS connected %7.1f MB, after leaving %7.1f MB (%+6.1f against round 1), VSZ %7.1f MB%s\n",
                    i, r.rssConnected, r.rssLeft, r.rssLeft - first, r.vszLeft, r.failure.empty() ? "" : ("  (" + r.failure + ")").c_str());
        std::fflush(stdout);
    }
    // What one small client holds: five symbols.
    const double before = twbench::MemoryMB(run.TwconnectPid(), "VmRSS:");
    const Round small = RunRound(run, 1, 5);
    std::printf("one client watching 5 symbols: RSS %+.1f MB while connected%s\n", small.rssConnected - before,
                small.failure.empty() ? "" : "  (no answer)");
    std::printf("aim: every round's RSS after leaving within 50 MB of round 1's\n");
    return allOk ? 0 : 1;
}
