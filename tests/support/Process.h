// Test helpers for end-to-end tests: start one of the built programs, find
// free loopback ports, wait for a port to accept. A TestProcess always ends
// its child (SIGTERM, then SIGKILL) when it goes out of scope, also when the
// test fails half-way.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace twtest {

// Folder of the built programs (TW_BIN_DIR, set by ctest).
std::string BinDir();

// The test process's own home folder (TIDEWELL_HOME), or /tmp.
std::string Home();

// A file's whole text; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// A loopback TCP port that was free a moment ago, from below the range the
// system picks ports from by itself (0 when none was found). Test processes
// running at the same time are given different ports.
int FreePort();

// A socket listening on 127.0.0.1 at a port the system picks (stored in
// port), or -1 with port 0.
int ListenLoopback(int backlog, int& port);

// The same socket bound but not yet listening: connections to its port are
// refused until the caller listens on it.
int BindLoopback(int& port);

// True once something accepts on 127.0.0.1:port, false after the timeout.
bool WaitForPort(int port, std::chrono::milliseconds timeout = std::chrono::seconds(10));

class TestProcess {
public:
    TestProcess() = default;
    ~TestProcess();
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

    // Starts BinDir()/program with args; stdin_text (when not empty) is
    // written to its standard input, which is then closed. Output goes to
    // <TIDEWELL_HOME>/<program>.<pid>.out ($TW_TEST_OUTPUT_DIR instead of
    // the home when set).
    bool Start(const std::string& program, const std::vector<std::string>& args,
               const std::string& stdin_text = {});
    // SIGTERM, wait up to timeout, then SIGKILL. Returns the exit status
    // (as from waitpid) or -1.
    int Stop(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits for the process to end by itself; -1 on timeout.
    int Wait(std::chrono::milliseconds timeout);
    bool Running();
    pid_t Pid() const { return pid_; }
    const std::string& OutputPath() const { return output_; }
    std::string Output() const;

private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::string output_;
};

// A blocking line client for loopback tests.
class LineClient {
public:
    LineClient() = default;
    ~LineClient();
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    bool Connect(int port, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool Send(const std::string& text);
    // Next line without its CR/LF; false on timeout or close.
    bool ReadLine(std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Reads lines until one starts with prefix; all lines read go to seen.
    bool WaitForLine(const std::string& prefix, std::string& line,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10),
                     std::vector<std::string>* seen = nullptr);
    void Close();
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
    std::string buffer_;
};

} // namespace twtest
