/*
 * Gives tests what they need to run a program and talk to it: a loopback port, a child process and
 * a line-based TCP client. A test usually takes a port from FreePort, hands it to a program
 * through TestProcess::Start, waits for it with WaitForPort or LineClient::Connect and then
 * exchanges lines. The child's output goes to a file, so it can be read while the child runs and
 * after it ends. Processes and sockets are polled against steady-clock deadlines, so a hung
 * program makes a call return failure instead of blocking the test.
 */
#include "tests/support/Process.h"

#include <arpa/inet.h>
#include <algorithm>
#include <chrono>
#include <random>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace twtest {

namespace {

sockaddr_in Loopback(int port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

} // namespace

std::string BinDir()
{
    const char* dir = std::getenv("TW_BIN_DIR");
    return dir ? dir : ".";
}

std::string Home()
{
    const char* home = std::getenv("TIDEWELL_HOME");
    return home != nullptr ? home : "/tmp";
}

// A file that cannot be opened reads as an empty string, so a caller cannot tell it from an empty
// one.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

// The next port to try, taken in turn from a counter that every test process
// of this user shares (a file locked while it is read and advanced): tests
// running side by side, from one suite or from several build folders, never
// pick the same port before the range has been gone through. Without the
// file the pick is random.
int NextPortToTry(int first, int last)
{
    // Seeded from the process id and the clock, so that processes started together draw different
    // ports.
    static std::mt19937 random(static_cast<unsigned>(::getpid()) ^
                               static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> pick(first, last);
    const std::string path = "/tmp/tidewell-test-ports-" + std::to_string(::getuid());
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return pick(random);
    }
    int port = 0;
    // Blocks until no other process holds the lock; reading and advancing under one lock is what
    // keeps two processes from getting the same number.
    if (::flock(fd, LOCK_EX) == 0) {
        char text[16] = {};
        const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        const int given = n > 0 ? std::atoi(text) : 0;
        // With first 10000 and last 32767, a stored 10000 gives 10001, while 32767, or a number
        // outside the range, goes back to 10000. An empty or unreadable file counts as 0 and
        // starts the turn at a random port.
        port = given == 0 ? pick(random) : given >= first && given < last ? given + 1 : first;
        const std::string next = std::to_string(port) + "\n";
        // Emptied first so that no digits of a longer old text stay behind the new number. If the
        // number cannot be stored, the next process would not see this pick, so a random one is
        // used instead.
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, next.data(), next.size(), 0) != static_cast<ssize_t>(next.size())) {
            port = pick(random);
        }
        ::flock(fd, LOCK_UN);
    } else {
        port = pick(random);
    }
    ::close(fd);
    return port;
}

} // namespace

int FreePort()
{
    // Below the range the system hands out for "any port" (a server told to
    // take port 0, the local end of every outgoing connection): a port
    // chosen here stays free until the program under test binds it, however
    // many connections the tests make meanwhile.
    int low = 32768;
    // If the file cannot be opened, low keeps 32768, the usual Linux lower bound.
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low;
    const int first = 10000; // above every default port of the programs
    // Ends just below the system's range, but keeps at least 1000 ports: low 32768 gives 32767,
    // low 1024 gives 10999.
    const int last = std::max(first + 1000, low) - 1;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int port = NextPortToTry(first, last);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr = Loopback(port);
        // The bind is only a trial: the socket never listens and is closed at once, so the port is
        // free again for the program. A port in use costs one attempt; after 1000 the result is 0.
        const bool free = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        if (free) {
            return port;
        }
    }
    return 0;
}

// Port 0 lets the kernel choose, and getsockname reads the choice back into port. The caller owns
// the returned socket, which holds the port but refuses connections until listen is called. On
// failure the result is -1 and port is 0.
int BindLoopback(int& port)
{
    port = 0;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = Loopback(0);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

int ListenLoopback(int backlog, int& port)
{
    const int fd = BindLoopback(port);
    if (fd >= 0 && ::listen(fd, backlog) != 0) {
        ::close(fd);
        port = 0;
        return -1;
    }
    return fd;
}

// Each probe that succeeds is a real connection, closed at once: the server sees one client that
// sends nothing before the test's own.
bool WaitForPort(int port, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = Loopback(port);
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        if (ok) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TestProcess::~TestProcess()
{
    Stop();
}

bool TestProcess::Start(const std::string& program, const std::vector<std::string>& args,
                        const std::string& stdin_text)
{
    std::string path = BinDir() + "/" + program;
    // TW_TEST_WRAP_<program> (words split at spaces) runs the program under
    // another one, for example a profiler in a benchmark.
    std::vector<std::string> wrapper;
    if (const char* wrap = std::getenv(("TW_TEST_WRAP_" + program).c_str()); wrap != nullptr) {
        std::istringstream words(wrap);
        for (std::string word; words >> word;) {
            wrapper.push_back(word);
        }
    }
    // Holds bare pointers into wrapper, path and args, so wrapper must be complete by now: growing
    // it later could move its strings.
    std::vector<char*> argv;
    for (std::string& word : wrapper) {
        argv.push_back(word.data());
    }
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);

    // A test whose home is a full disk keeps the output elsewhere.
    const char* outputs = std::getenv("TW_TEST_OUTPUT_DIR");
    const char* home = outputs != nullptr ? outputs : std::getenv("TIDEWELL_HOME");
    // The process id and part of the object's address keep outputs of parallel tests apart.
    // Starting the same program again from this object truncates the earlier output.
    output_ = std::string(home ? home : "/tmp") + "/" + program + "." + std::to_string(::getpid()) + "." +
              std::to_string(reinterpret_cast<uintptr_t>(this) % 100000) + ".out";

    int in_pipe[2];
    if (::pipe(in_pipe) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    // The child must not keep the write end, or it would never see the end of its own input.
    posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
    posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Duplicated after the open, so both streams share one file offset and do not overwrite each
    // other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The program is run by its exact path, but a wrapper is looked up in PATH.
    int rc = wrapper.empty() ? ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ)
                             : ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in_pipe[0]);
    if (rc != 0) {
        ::close(in_pipe[1]);
        pid_ = -1;
        return false;
    }
    if (!stdin_text.empty()) {
        ssize_t ignored = ::write(in_pipe[1], stdin_text.data(), stdin_text.size());
        (void)ignored;
    }
    ::close(in_pipe[1]);
    status_ = -1;
    return true;
}

// Returns the raw waitpid status, not the exit code: exit(3) gives 768 on Linux. On time-out it
// returns -1 and keeps pid_, so it can be called again; once the child is reaped, later calls
// return the stored status. The body runs before the deadline is checked, so a zero timeout still
// looks once.
int TestProcess::Wait(std::chrono::milliseconds timeout)
{
    if (pid_ <= 0) {
        return status_;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            status_ = status;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
}

int TestProcess::Stop(std::chrono::milliseconds timeout)
{
    if (pid_ <= 0) {
        return status_;
    }
    ::kill(pid_, SIGTERM);
    int status = Wait(timeout);
    // pid_ is reset only when the child was reaped, so a positive value means SIGTERM was not
    // enough.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        status = Wait(std::chrono::seconds(5));
    }
    return status;
}

bool TestProcess::Running()
{
    if (pid_ <= 0) {
        return false;
    }
    // This may reap the child; its status then stays available from Wait and Stop.
    return Wait(std::chrono::milliseconds(0)) == -1 && pid_ > 0;
}

std::string TestProcess::Output() const
{
    std::ifstream in(output_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

LineClient::~LineClient()
{
    Close();
}

bool LineClient::Connect(int port, std::chrono::milliseconds timeout)
{
    Close();
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = Loopback(port);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            return true;
        }
        ::close(fd_);
        fd_ = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool LineClient::Send(const std::string& text)
{
    size_t off = 0;
    while (off < text.size()) {
        // MSG_NOSIGNAL turns a connection closed by the peer into a false result instead of a
        // SIGPIPE that would end the test. A send may take only part of the text, hence the loop.
        ssize_t n = ::send(fd_, text.data() + off, text.size() - off, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        off += static_cast<size_t>(n);
    }
    return true;
}

bool LineClient::ReadLine(std::string& line, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        size_t pos = buffer_.find_first_of("\r\n");
        // Dropping leading separators makes CR LF count as one line end and skips blank lines:
        // "A\r\n\r\nB\r\n" yields "A", then "B".
        while (pos == 0) {
            buffer_.erase(0, 1);
            pos = buffer_.find_first_of("\r\n");
        }
        if (pos != std::string::npos) {
            line = buffer_.substr(0, pos);
            buffer_.erase(0, pos + 1);
            return true;
        }
        // Checked after the buffer, so a line already received is returned even with no time left.
        // An unfinished line stays in buffer_ for the next call.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || fd_ < 0) {
            return false;
        }
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buf[65536];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) {
            return false;
        }
        buffer_.append(buf, static_cast<size_t>(n));
    }
}

// One deadline covers all lines read. Lines that do not match are consumed, and seen, when given,
// gets them and the match. On failure line holds the last line read, if there was one.
bool LineClient::WaitForLine(const std::string& prefix, std::string& line, std::chrono::milliseconds timeout,
                             std::vector<std::string>* seen)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadLine(line, left)) {
            return false;
        }
        if (seen) {
            seen->push_back(line);
        }
        if (line.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
}

void LineClient::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // Bytes left from the old connection must not appear as lines of the next one, since Connect
    // starts by calling this.
    buffer_.clear();
}

} // namespace twtest
