// A program killed in the middle of saving: the save code runs in a fork()ed
// child that saves again and again, and the test ends it with SIGKILL at a
// random moment once its first save is complete. The test process must run
// no thread of its own (and no Qt) when it forks; the child makes whatever
// it needs itself.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>

namespace twtest {

// body gets ready(), to call once its first save is complete, and saves on
// until it is killed. True when the child was killed by the test (false:
// it ended by itself or never said it was ready).
inline bool RunAndKill(const std::function<void(const std::function<void()>& ready)>& body, std::mt19937& random,
                       std::chrono::microseconds latest)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return false;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    if (pid == 0) {
        ::close(pipeFds[0]);
        const int up = pipeFds[1];
        body([up] {
            const char c = 'r';
            (void)!::write(up, &c, 1);
        });
        ::_exit(3);
    }
    ::close(pipeFds[1]);
    char c = 0;
    const bool ready = ::read(pipeFds[0], &c, 1) == 1;
    ::close(pipeFds[0]);
    if (ready) {
        // The moment of the kill is what the test varies.
        std::uniform_int_distribution<long> delay(0, latest.count());
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) {
        return false;
    }
    return ready && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace twtest
