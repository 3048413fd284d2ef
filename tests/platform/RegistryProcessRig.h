// Processes sharing the settings store in the registry tests. Each is a fork
// of the test process, so the test process must run no thread of its own
// when it starts one, and must not have the store open while the scenario
// needs it closed (a fork never uses the parent's connection).
#pragma once

#include "tests/support/StrayProcesses.h"
#include "tests/support/Wait.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace regtest {

// Runs body in a child process whose exit code is body's result. With
// endAsAProgram the body runs on a thread of its own, whose end closes the
// store connections it opened as a program's end does; otherwise they stay
// open until the child ends at once, as in a crash. Either way the child
// ends with _exit, so nothing of the test process is torn down twice.
// A thread of the test process that is still ending (the store's writer,
// just done) may hold the allocator's lock, which a fork would copy held:
// the fork waits until this thread is the only one, for 10 s at most.
inline pid_t Spawn(const std::function<int()>& body, bool endAsAProgram = false)
{
    twtest::WaitUntil([] { return twtest::ThreadsOfThisProcess() == 1; }, std::chrono::seconds(10),
                      std::chrono::milliseconds(10));
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 0;
        if (endAsAProgram) {
            std::thread([&] { code = body(); }).join();
        } else {
            code = body();
        }
        ::_exit(code);
    }
    return pid;
}

// The child's exit code, 128 + signal when a signal ended it, -1 on error.
inline int WaitChild(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// One byte at a time between the test and a child: a pipe each way.
class Channel {
public:
    Channel()
    {
        if (::pipe(m_down) != 0 || ::pipe(m_up) != 0) {
            m_down[0] = m_down[1] = m_up[0] = m_up[1] = -1;
        }
    }
    ~Channel()
    {
        for (int fd : {m_down[0], m_down[1], m_up[0], m_up[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    bool ToChild(char c) { return ::write(m_down[1], &c, 1) == 1; }
    bool ToParent(char c) { return ::write(m_up[1], &c, 1) == 1; }
    // 0 when the other side closed.
    char FromChild() { return Read(m_up[0]); }
    char FromParent() { return Read(m_down[0]); }

private:
    static char Read(int fd)
    {
        char c = 0;
        return ::read(fd, &c, 1) == 1 ? c : 0;
    }
    int m_down[2] = {-1, -1};
    int m_up[2] = {-1, -1};
};

// The store files ("registry.db...") that the process maps or holds open
// after they were deleted: connections still using a WAL and its index that
// another process removed. One line each; empty when there are none.
inline std::string DeletedStoreFiles(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    const auto deletedStore = [](const std::string& text) {
        return text.find("/registry.db") != std::string::npos && text.find("(deleted)") != std::string::npos;
    };
    std::string found;
    std::ifstream maps(proc + "/maps");
    for (std::string line; std::getline(maps, line);) {
        if (deletedStore(line)) {
            found += "mapped: " + line + "\n";
        }
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd", ec)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (!ec && deletedStore(target)) {
            found += "open: " + target + "\n";
        }
    }
    return found;
}

} // namespace regtest
