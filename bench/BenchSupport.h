// What the end-to-end benchmarks share: loopback sockets, a child program
// with its output in a file, and a process's CPU time and resident size
// read from /proc.
#pragma once

#include <arpa/inet.h>
#include <poll.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/KorvexPorts.h"
#include "common/RegValue.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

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

// A loopback port that was free a moment ago.
inline int FreePort()
{
    int port = 0;
    ::close(ListenLoopback(port, 1));
    return port;
}

// A connected socket, or -1.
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

// User plus system CPU seconds a process has used so far; 0 when unreadable.
inline double CpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) { // utime, stime
            ticks += std::atof(field.c_str());
        }
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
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

// True once a new Level1 connection is greeted with the link up.
inline bool WaitLinkUp(int port, std::chrono::steady_clock::duration limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = ConnectLocal(port);
        if (fd >= 0) {
            std::string greeting;
            char buffer[512];
            pollfd p{fd, POLLIN, 0};
            while (greeting.find("S,CUST") == std::string::npos && ::poll(&p, 1, 2000) > 0) {
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    break;
                }
                greeting.append(buffer, static_cast<size_t>(got));
            }
            ::close(fd);
            if (greeting.find("S,SERVER CONNECTED") != std::string::npos) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// A child process with its output in a file; ended (TERM, then KILL) on destruction.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& output,
               const std::string& input = {})
    {
        m_output = output;
        int in[2];
        if (::pipe(in) != 0) {
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        if (!input.empty()) {
            (void)!::write(in[1], input.data(), input.size());
        }
        ::close(in[1]);
        return rc == 0;
    }
    ~Child()
    {
        if (m_pid <= 0) {
            return;
        }
        ::kill(m_pid, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    pid_t Pid() const { return m_pid; }
    std::string Output() const
    {
        std::ifstream in(m_output);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    pid_t m_pid = -1;
    std::string m_output;
};

// A fresh profile for one run of twvendorsim and twconnect: a folder under
// /tmp that TIDEWELL_HOME and XDG_RUNTIME_DIR point at (a twconnect already
// running for this user would otherwise hold the single-instance lock), free
// ports for every listener, the given start-up delay (seconds), logs in the
// folder, and one vendor account with the symbol limit. symbolLines are the
// simulator's symbol file.
struct sRunProfile {
    std::string home;
    std::string login;
    std::string password;
    int level1Port = 0;
    int loginPort = 0;
};

inline sRunProfile MakeRunProfile(const std::string& login, int symbolLimit, int startupDelay,
                                  const std::string& symbolLines)
{
    sRunProfile p;
    char pattern[] = "/tmp/tw-bench-XXXXXX";
    p.home = ::mkdtemp(pattern);
    ::setenv("TIDEWELL_HOME", p.home.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", p.home.c_str(), 1);
    p.login = login;
    p.password = login + "-" + std::to_string(::getpid());
    p.level1Port = FreePort();
    p.loginPort = FreePort();
    const std::string startup = std::string(tw::kStartupKeyPath) + "\\";
    for (const auto& [name, value] : std::vector<std::pair<std::string, int>>{{"AdminPort", FreePort()},
                                                                              {"Level1Port", p.level1Port},
                                                                              {"Level2Port", FreePort()},
                                                                              {"LookupPort", FreePort()},
                                                                              {"DerivativePort", FreePort()},
                                                                              {"LoginPort", p.loginPort},
                                                                              {"ShutdownDelayStartup", startupDelay}}) {
        tw::WriteRegistryString(startup + name, std::to_string(value));
    }
    tw::WriteRegistryString(startup + "LogPath", p.home + "/logs");
    std::ofstream accounts(p.home + "/accounts.txt");
    accounts << login << "\t" << p.password << "\t" << symbolLimit << "\tMRKTSCANS\t1\n";
    std::ofstream(p.home + "/symbols.txt") << symbolLines;
    return p;
}

// Starts twvendorsim on the profile (with the extra options) and, once it is
// ready, twconnect logged in to it; "" or what did not start.
inline std::string StartSimAndTwconnect(const sRunProfile& p, const std::vector<std::string>& simOptions,
                                        Child& sim, Child& twconnect)
{
    const std::string bin = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    std::vector<std::string> args{"--login-port", std::to_string(p.loginPort), "--accounts", p.home + "/accounts.txt",
                                  "--symbols", p.home + "/symbols.txt"};
    args.insert(args.end(), simOptions.begin(), simOptions.end());
    if (!sim.Start(bin + "/twvendorsim", args, p.home + "/twvendorsim.out")) {
        return "twvendorsim did not start";
    }
    for (int i = 0; i < 200 && sim.Output().find("READY") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!twconnect.Start(bin + "/twconnect",
                         {"-login", p.login, "-password-stdin", "-autoconnect", "-product", "TIDEWELL_WATCHLIST",
                          "-version", "6.2.4.2"},
                         p.home + "/twconnect.out", p.password + "\n")) {
        return "twconnect did not start";
    }
    return {};
}

// Removes the profile's folder unless TW_BENCH_KEEP is set (then says where it is).
inline void RemoveRunProfile(const sRunProfile& p)
{
    if (std::getenv("TW_BENCH_KEEP") != nullptr) {
        std::fprintf(stderr, "kept %s\n", p.home.c_str());
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(p.home, ignored);
}

} // namespace twbench
