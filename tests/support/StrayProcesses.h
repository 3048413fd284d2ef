// Finds and stops processes left running under a test's private
// TIDEWELL_HOME: programs a test started may start others in turn (a display
// program starts twconnect when it finds none), and one that outlives its
// test loads the machine and holds ctest's output pipe open.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include "tests/support/Wait.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace twtest {

// Read in blocks rather than through a stream: every test process scans the
// environment of every process on the machine when it ends, and a stream
// read a character at a time made that a large part of a short test's cost.
inline std::string ReadProcFile(const std::filesystem::path& path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    char block[4096];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // The process ended while its file was read (ESRCH): what
            // ended has nothing left to find.
            text.clear();
        }
        if (got <= 0) {
            break;
        }
        text.append(block, static_cast<size_t>(got));
    }
    ::close(fd);
    return text;
}

// The threads this process runs.
inline size_t ThreadsOfThisProcess()
{
    size_t count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error)) {
        ++count;
    }
    return count;
}

// Calls visit(pid, its /proc folder) for every process there is.
template <typename Visit>
void ForEachProcess(Visit visit)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
            visit(static_cast<pid_t>(std::stol(name)), entry.path());
        }
    }
}

// Processes other than `keep` and this one whose environment holds
// TIDEWELL_HOME=<home>; only those named `comm` when it is not empty.
inline std::vector<pid_t> ProcessesOfHome(const std::string& home, pid_t keep, const std::string& comm = {})
{
    const std::string wanted = "TIDEWELL_HOME=" + home + '\0';
    std::vector<pid_t> found;
    ForEachProcess([&](pid_t pid, const std::filesystem::path& folder) {
        if (pid == keep || pid == ::getpid()) {
            return;
        }
        if (!comm.empty() && ReadProcFile(folder / "comm") != comm + '\n') {
            return;
        }
        // Each entry of the environment ends with a NUL, the first one
        // included, so a match at 0 or after a NUL is a whole entry.
        const std::string environment = '\0' + ReadProcFile(folder / "environ");
        if (environment.find('\0' + wanted) != std::string::npos) {
            found.push_back(pid);
        }
    });
    return found;
}

// The children of parent that have ended but were not collected by it
// (state Z in /proc/PID/stat: "pid (comm) state ppid ...").
inline std::vector<pid_t> ZombieChildrenOf(pid_t parent)
{
    std::vector<pid_t> found;
    ForEachProcess([&](pid_t pid, const std::filesystem::path& folder) {
        const std::string stat = ReadProcFile(folder / "stat");
        const size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 4 < stat.size() && stat[close + 2] == 'Z' &&
            std::strtol(stat.c_str() + close + 4, nullptr, 10) == parent) {
            found.push_back(pid);
        }
    });
    return found;
}

// True once no process other than this one runs under home (one that has
// ended but was not yet waited for counts as ended: its environment is
// gone); false when some still run after timeout. A test waits so for the
// programs it started to have done all they were going to do.
inline bool WaitForProcessesOfHomeToEnd(const std::string& home, std::chrono::milliseconds timeout)
{
    return WaitUntil([&] { return ProcessesOfHome(home, 0).empty(); }, timeout);
}

// Ends them: TERM, then KILL to those still running after `grace`. With
// `report`, each one is named on stderr first.
inline void StopProcessesOfHome(const std::string& home, pid_t keep, const std::string& comm,
                                std::chrono::seconds grace, bool report)
{
    std::vector<pid_t> left = ProcessesOfHome(home, keep, comm);
    if (left.empty()) {
        // The usual case at the end of a test: one pass over /proc said so.
        return;
    }
    for (const pid_t pid : left) {
        if (report) {
            std::string command = ReadProcFile("/proc/" + std::to_string(pid) + "/cmdline");
            for (char& c : command) {
                c = c == '\0' ? ' ' : c;
            }
            std::cerr << "test support: stopping process " << pid << " left running: " << command << '\n';
        }
        ::kill(pid, SIGTERM);
    }
    WaitUntil(
        [&] {
            left = ProcessesOfHome(home, keep, comm);
            return left.empty();
        },
        grace, std::chrono::milliseconds(50));
    for (const pid_t pid : left) {
        ::kill(pid, SIGKILL);
    }
}

} // namespace twtest
