// twconnect under a crowd of Admin clients arriving at once: each one is
// to get the status line ("S,STATS,...") as soon as it is accepted, and a
// program starting during the crowd is to get its own just as soon.
//
// TW_SWARM_CLIENTS (default 2000) connections are opened to the Admin port
// as fast as the bench can, then one more (the "new client"). Reported:
// how many of the crowd had their status line within 1 s and 5 s of the
// first connect, when the last one had it, and how long the new client
// waited for its own. Aim: the whole crowd within 1 s, the new client
// within 0.1 s. The machine's load average is printed beside the figures.
//
// Build: cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_SANITIZE=OFF -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCH=ON
//        cmake --build build-bench --target AdminSwarm twconnect twvendorsim
// Run:   build-bench/bin/AdminSwarm   (TW_SWARM_ROUNDS, default 3; TW_SWARM_BIN_DIR runs the
//        twconnect of another build folder's bin/, for a comparison)
#include "bench/BenchSupport.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

std::string LoadAverage()
{
    std::string one;
    std::string five;
    std::ifstream("/proc/loadavg") >> one >> five;
    return one + " " + five;
}

struct Waiter {
    int fd = -1;
    Clock::time_point began;
    std::string tail;
    bool served = false;
    double seconds = 0; // from its connect to its status line
};

// A non-blocking connect to the Admin port; -1 when no socket was made.
int StartConnect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const sockaddr_in a = twbench::Loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Round {
    int clients = 0;
    int within1s = 0;
    int within5s = 0;
    double lastSeconds = -1; // -1: not all served in time
    double newClientSeconds = -1;
};

Round RunRound(int port, int clients)
{
    Round r;
    r.clients = clients;
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    std::unordered_map<int, Waiter> waiters;
    const auto start = Clock::now();
    int newClient = -1;
    for (int i = 0; i <= clients; ++i) {
        const int fd = StartConnect(port);
        if (fd < 0) {
            continue;
        }
        waiters[fd] = Waiter{fd, Clock::now(), {}, false, 0};
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = fd;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &e);
        if (i == clients) {
            newClient = fd; // the program that starts while the crowd waits
        }
    }
    size_t waiting = waiters.size();
    std::vector<epoll_event> events(512);
    char buffer[65536];
    while (waiting > 0 && Clock::now() - start < 20s) {
        const int n = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()), 50);
        for (int i = 0; i < n; ++i) {
            Waiter& w = waiters[events[static_cast<size_t>(i)].data.fd];
            const ssize_t got = ::recv(w.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0 || w.served) {
                if (got == 0 && !w.served) {
                    ::epoll_ctl(epoll, EPOLL_CTL_DEL, w.fd, nullptr);
                    --waiting;
                }
                continue;
            }
            w.tail.append(buffer, static_cast<size_t>(got));
            if (w.tail.find("S,STATS,") != std::string::npos) {
                w.served = true;
                w.seconds = std::chrono::duration<double>(Clock::now() - w.began).count();
                --waiting;
            }
        }
    }
    double last = 0;
    bool all = true;
    for (auto& [fd, w] : waiters) {
        const double sinceStart = std::chrono::duration<double>(w.began - start).count() + w.seconds;
        if (fd == newClient) {
            r.newClientSeconds = w.served ? w.seconds : -1;
        } else if (w.served) {
            r.within1s += sinceStart <= 1.0 ? 1 : 0;
            r.within5s += sinceStart <= 5.0 ? 1 : 0;
            last = std::max(last, sinceStart);
        } else {
            all = false;
        }
        ::close(fd);
    }
    r.lastSeconds = all ? last : -1;
    ::close(epoll);
    return r;
}

} // namespace

int main()
{
    ::signal(SIGPIPE, SIG_IGN);
    const int clients = Setting("TW_SWARM_CLIENTS", 2000);
    const int rounds = Setting("TW_SWARM_ROUNDS", 3);
    // The crowd needs descriptors on both ends; twconnect inherits the limit.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4 * clients + 1024));
    ::setrlimit(RLIMIT_NOFILE, &files);

    twbench::CBenchRun run(50, 600, twbench::SymbolFileLines("BN", 10));
    if (const char* other = std::getenv("TW_SWARM_BIN_DIR")) {
        ::setenv("TW_BIN_DIR", other, 1);
    }
    twtest::SetStartup("ShutdownDelayLastClient", "600");
    const std::string failure = run.Start({"--time", "10:00:00", "--news-interval", "0"});
    if (!failure.empty()) {
        std::printf("not run: %s\n", failure.c_str());
        return 1;
    }
    const int port = run.twconnect->adminPort;
    // The first status line is made at the first refresh after the start.
    {
        twtest::LineClient probe;
        std::string line;
        if (!probe.Connect(port) || !probe.WaitForLine("S,STATS,", line, 10s)) {
            std::printf("not run: no status line on the Admin port\n");
            return 1;
        }
    }
    std::printf("%d Admin clients at once, %d rounds; twconnect from %s\n", clients, rounds,
                std::getenv("TW_BIN_DIR"));
    for (int i = 1; i <= rounds; ++i) {
        const std::string loadBefore = LoadAverage();
        const Round r = RunRound(port, clients);
        std::printf("round %d: status line within 1 s: %4d, within 5 s: %4d of %d; all by %s; new client during "
                    "the crowd: %s   (load %s)\n",
                    i, r.within1s, r.within5s, r.clients,
                    r.lastSeconds < 0 ? std::string("not all in 20 s").c_str()
                                      : fmt::format("{:.3f} s", r.lastSeconds).c_str(),
                    r.newClientSeconds < 0 ? std::string("none in 20 s").c_str()
                                           : fmt::format("{:.3f} s", r.newClientSeconds).c_str(),
                    loadBefore.c_str());
        std::fflush(stdout);
        // The crowd's connections are gone before the next round.
        std::this_thread::sleep_for(2s);
    }
    return 0;
}
