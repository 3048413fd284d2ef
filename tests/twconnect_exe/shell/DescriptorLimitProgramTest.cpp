// The real twconnect at a small limit of open descriptors, under more
// Admin connections held open than the limit allows: it takes its soft
// limit up to the hard one, does not spin while connections wait, says the
// limit once, serves a new client at once when the holders leave, and,
// when the holders are another user's, keeps serving the user's own
// programs on the Level1 and Admin ports meanwhile.
#include "tests/support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

using namespace std::chrono_literals;
using twtest::LineClient;

class DescriptorLimitProgram : public twtest::ProgramHarness {
protected:
    // twconnect started with the soft limit of descriptors given (the hard
    // one is this process's).
    void StartWithSoftLimit(rlim_t soft)
    {
        rlimit ours{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &ours), 0);
        const rlimit theirs{soft, ours.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &theirs), 0);
        const bool started = twconnect.Start("twconnect", {});
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &ours), 0);
        ASSERT_TRUE(started) << twconnect.Output();
        ASSERT_TRUE(twtest::WaitForPort(adminPort, 30s)) << twconnect.Output() << Log();
    }

    // twconnect running with both its limits set to limit, as a user's
    // "prlimit --nofile" leaves it.
    void StartLimitedTo(rlim_t limit)
    {
        ASSERT_NO_FATAL_FAILURE(StartWithSoftLimit(limit));
        const rlimit both{limit, limit};
        ASSERT_EQ(::prlimit(twconnect.Pid(), RLIMIT_NOFILE, &both, nullptr), 0);
    }

    // The soft limit of open files twconnect runs with.
    long SoftLimitOfTwconnect() const
    {
        std::ifstream limits(fmt::format("/proc/{}/limits", twconnect.Pid()));
        for (std::string line; std::getline(limits, line);) {
            if (line.starts_with("Max open files")) {
                std::istringstream fields(line.substr(std::string("Max open files").size()));
                long soft = 0;
                fields >> soft;
                return soft;
            }
        }
        return -1;
    }

    // twconnect's processor time so far, in clock ticks.
    long TwconnectTicks() const
    {
        std::string stat;
        std::getline(std::ifstream(fmt::format("/proc/{}/stat", twconnect.Pid())), stat);
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long ticks = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14 || i == 15) {
                ticks += std::stol(field);
            }
        }
        return ticks;
    }

    // A client of the Level1 port that asks for the status line; true once
    // it came.
    bool Level1Served(std::chrono::milliseconds timeout)
    {
        LineClient level1;
        std::string line;
        return level1.Connect(level1Port, timeout) && level1.Send("S,REQUEST STATS\r\n") &&
               level1.WaitForLine("S,STATS,", line, timeout);
    }

    // A client of the Admin port; true once its status line came.
    bool AdminServed(std::chrono::milliseconds timeout)
    {
        LineClient admin;
        std::string line;
        return admin.Connect(adminPort, timeout) && admin.WaitForLine("S,STATS,", line, timeout);
    }
};

// count connections to port, opened as fast as they go (non-blocking).
std::vector<int> Hold(int port, int count)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> held;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            break;
        }
        (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        held.push_back(fd);
    }
    return held;
}

// Another user's process (uid 65534) holding count connections to port
// until it is killed; -1 when it could not start. Needs root.
pid_t HoldAsAnotherUser(int port, int count)
{
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        const rlimit enough{static_cast<rlim_t>(count + 64), static_cast<rlim_t>(count + 64)};
        if (::setrlimit(RLIMIT_NOFILE, &enough) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 ||
            ::setuid(65534) != 0) {
            ::_exit(2);
        }
        const std::vector<int> held = Hold(port, count);
        const char done = static_cast<char>(held.size() == static_cast<size_t>(count) ? 1 : 0);
        (void)!::write(ready[1], &done, 1);
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char done = 0;
    const bool ok = pid > 0 && ::read(ready[0], &done, 1) == 1 && done == 1;
    ::close(ready[0]);
    if (!ok && pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

TEST_F(DescriptorLimitProgram, TheSoftLimitIsRaisedToTheHardOne)
{
    rlimit ours{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &ours), 0);
    ASSERT_GT(ours.rlim_max, 256u);
    StartWithSoftLimit(256);
    EXPECT_EQ(SoftLimitOfTwconnect(), static_cast<long>(ours.rlim_max));
}

// The user's own crowd: connections beyond the limit wait in the kernel's
// queue; twconnect sleeps meanwhile and says the limit once; when the
// crowd leaves, a new client is served at once.
TEST_F(DescriptorLimitProgram, AtTheLimitNothingSpinsAndANewClientIsServedOnceTheCrowdLeaves)
{
    StartLimitedTo(1024);
    ASSERT_EQ(SoftLimitOfTwconnect(), 1024);
    std::vector<int> held = Hold(adminPort, 3000);
    ASSERT_EQ(held.size(), 3000u);
    const std::string said = "At the limit of 1024 open descriptors";
    EXPECT_TRUE(Wait([&] { return Log().find(said) != std::string::npos; }, 10s)) << Log();
    // Held a while: twconnect is asleep, not looping over a ready listener.
    const long before = TwconnectTicks();
    std::this_thread::sleep_for(3s);
    const long used = TwconnectTicks() - before;
    EXPECT_LT(used, ::sysconf(_SC_CLK_TCK) * 3 / 2) << "processor ticks used in 3 s at the limit";
    std::printf("held by the user: %ld of %ld ticks in 3 s\n", used, ::sysconf(_SC_CLK_TCK) * 3);

    for (const int fd : held) {
        ::close(fd);
    }
    // The new client waits behind the crowd's closed connections in the
    // listener's queue, each accepted and closed in turn: on a
    // loaded machine under the sanitizers that takes more than a few
    // seconds, so the wait allows for it.
    EXPECT_TRUE(AdminServed(10s)) << Log();
    EXPECT_TRUE(Level1Served(10s)) << Log();
    std::string log = Log();
    EXPECT_EQ(log.find(said), log.rfind(said)) << "said more than once";
}

// Another user's crowd takes no more than its share: the user's own
// programs are served on the Level1 and the Admin port while it holds
// its connections.
TEST_F(DescriptorLimitProgram, AnotherUsersCrowdLeavesTheUsersOwnProgramsServed)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a process as another user";
    }
    StartLimitedTo(1024);
    const pid_t holder = HoldAsAnotherUser(adminPort, 3000);
    ASSERT_GT(holder, 0);
    EXPECT_TRUE(Wait([&] { return Log().find("At the limit of 1024 open descriptors") != std::string::npos; }, 10s))
        << Log();
    EXPECT_TRUE(AdminServed(3s)) << Log();
    EXPECT_TRUE(Level1Served(3s)) << Log();
    const long before = TwconnectTicks();
    std::this_thread::sleep_for(3s);
    const long used = TwconnectTicks() - before;
    EXPECT_LT(used, ::sysconf(_SC_CLK_TCK) * 3 / 2) << "processor ticks used in 3 s";
    std::printf("held by another user: %ld of %ld ticks in 3 s\n", used, ::sysconf(_SC_CLK_TCK) * 3);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_TRUE(AdminServed(3s)) << Log();
}

} // namespace
