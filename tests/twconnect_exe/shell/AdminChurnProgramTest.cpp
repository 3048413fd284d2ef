// The real twconnect under a crowd of Admin clients that connect and leave
// at once, most of them by a reset, many before twconnect has accepted them:
// when the crowd is over twconnect is soon idle again (its search of the
// programs behind the clients does not go on for the clients that left) and
// a client that comes afterwards is named after its program at once. The
// crowd's connections are logged in summary.
#include "common/PortOwner.h"
#include "common/PortOwnerSearch.h"

#include "tests/support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class AdminChurnProgram : public twtest::ProgramHarness {};

// Processor time (clock ticks) of twconnect's thread named name; -1 when it
// has none.
long ThreadTicks(pid_t pid, const std::string& name)
{
    const std::string tasks = fmt::format("/proc/{}/task", pid);
    DIR* dir = ::opendir(tasks.c_str());
    if (dir == nullptr) {
        return -1;
    }
    long ticks = -1;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::string comm;
        std::getline(std::ifstream(tasks + "/" + entry->d_name + "/comm"), comm);
        if (comm != name) {
            continue;
        }
        std::string stat;
        std::getline(std::ifstream(tasks + "/" + entry->d_name + "/stat"), stat);
        // Fields after the name in parentheses: state is the 3rd field,
        // utime the 14th and stime the 15th.
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long utime = 0;
        long stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) {
                utime = std::stol(field);
            } else if (i == 15) {
                stime = std::stol(field);
            }
        }
        ticks = utime + stime;
    }
    ::closedir(dir);
    return ticks;
}

// Connections waiting in the kernel's queue of the TCP listener on
// 127.0.0.1:port, not yet accepted; -1 when there is no such listener.
long AcceptQueue(int port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the heading
    const std::string local = fmt::format("0100007F:{:04X}", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, localEnd, remoteEnd, state, queues;
        if (fields >> slot >> localEnd >> remoteEnd >> state >> queues && localEnd == local && state == "0A") {
            // tx_queue:rx_queue; a listener's rx_queue is its accept queue.
            return std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
        }
    }
    return -1;
}

// Slots of clients, each connecting to port and leaving as soon as its
// connect is made (nine in ten by a reset), then connecting again, until
// the time is over. Returns the number of connections made.
size_t Churn(int port, size_t slots, std::chrono::seconds time)
{
    const int poller = ::epoll_create1(EPOLL_CLOEXEC);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    size_t made = 0;
    std::vector<int> pending(slots, -1); // each slot's connecting socket
    const auto open = [&](size_t slot) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        pending[slot] = fd;
        if (fd < 0) {
            return;
        }
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
            ::close(fd);
            pending[slot] = -1;
            return;
        }
        epoll_event event{};
        event.events = EPOLLOUT;
        event.data.u64 = (static_cast<uint64_t>(slot) << 32) | static_cast<uint32_t>(fd);
        ::epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
    };
    for (size_t slot = 0; slot < slots; ++slot) {
        open(slot);
    }
    const auto end = Clock::now() + time;
    std::vector<epoll_event> events(512);
    while (Clock::now() < end) {
        const int n = ::epoll_wait(poller, events.data(), static_cast<int>(events.size()), 100);
        for (int i = 0; i < n; ++i) {
            const int fd = static_cast<int>(events[i].data.u64 & 0xffffffffu);
            const size_t slot = static_cast<size_t>(events[i].data.u64 >> 32);
            ::epoll_ctl(poller, EPOLL_CTL_DEL, fd, nullptr);
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error == 0) {
                ++made;
                if (made % 10 != 0) {
                    const linger reset{1, 0};
                    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                }
            }
            ::close(fd);
            pending[slot] = -1;
            open(slot);
        }
    }
    // The slots still connecting leave too.
    for (const int fd : pending) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    ::close(poller);
    return made;
}

TEST_F(AdminChurnProgram, ACrowdThatLeavesCostsNothingAfterwards)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    constexpr size_t kSlots = 2000;
    ASSERT_GE(limit.rlim_cur, kSlots + 200) << "the crowd needs that many descriptors";

    ASSERT_TRUE(twconnect.Start("twconnect", {})) << twconnect.Output();
    ASSERT_TRUE(twtest::WaitForPort(adminPort, 30s)) << twconnect.Output();
    // A client there before the crowd, named before it starts, hears the
    // once-a-second status line throughout.
    const std::string named = "Client Name: " + tw::GetProcessExeName(::getpid());
    twtest::LineClient watcher;
    ASSERT_TRUE(watcher.Connect(adminPort));
    ASSERT_TRUE(Wait([&] { return Log().find(named) != std::string::npos; }, 15s)) << Log();
    const size_t logBefore = Log().size();
    const size_t made = Churn(adminPort, kSlots, 10s);
    ASSERT_GT(made, kSlots);
    const auto over = Clock::now();

    // The search of the programs comes to rest: its processor time stops
    // growing.
    const std::string worker = tw::CPortOwnerSearch::kWorkerName;
    long ticks = ThreadTicks(twconnect.Pid(), worker);
    ASSERT_GE(ticks, 0) << "no thread " << worker;
    bool idle = false;
    while (!idle && Clock::now() < over + 5s) {
        std::this_thread::sleep_for(500ms);
        const long now = ThreadTicks(twconnect.Pid(), worker);
        idle = now == ticks;
        ticks = now;
    }
    EXPECT_TRUE(idle) << "the search still runs 5 s after the crowd left";

    // The crowd is over for twconnect once it has taken every connection
    // of it from the kernel's queue (a loaded machine's twconnect is still
    // at it when the clients have gone) and the second of the crowd's log
    // summary that took the last one is over: until then a client is one
    // more of the crowd, counted in the summary and not logged by name.
    // Each status line is sent after the summary's second is looked at, so
    // one sent a full second after the queue was seen empty comes after it.
    ASSERT_TRUE(Wait([&] { return AcceptQueue(adminPort) == 0; }, 30s))
        << AcceptQueue(adminPort) << " connections still wait to be accepted";
    const auto taken = Clock::now();
    for (std::string line;;) {
        while (watcher.ReadLine(line, 1ms)) {
            // the lines sent until now
        }
        const auto from = Clock::now();
        ASSERT_TRUE(watcher.ReadLine(line, 5s)) << "no status line";
        if (from >= taken + 1s) {
            break;
        }
    }

    // A client that comes now is named after its program, not left behind
    // the crowd's searches (the bound is generous: reading the process
    // table of a machine busy with other work takes its time).
    const size_t logAfterCrowd = Log().size();
    twtest::LineClient late;
    ASSERT_TRUE(late.Connect(adminPort));
    EXPECT_TRUE(Wait([&] { return Log().find(named, logAfterCrowd) != std::string::npos; }, 15s))
        << Log().substr(logAfterCrowd);
    // The crowd was logged in summary, not one line per connection.
    const std::string crowdLog = Log().substr(logBefore, logAfterCrowd - logBefore);
    EXPECT_NE(crowdLog.find("Admin port crowd: "), std::string::npos);
    std::printf("crowd: %zu connections in 10 s; log grew by %zu bytes\n", made, crowdLog.size());
}

} // namespace
