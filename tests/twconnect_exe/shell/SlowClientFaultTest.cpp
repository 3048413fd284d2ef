// A Level1 client that watches busy symbols and never reads, with a small
// receive window. twconnect's memory stays within its queue bound and
// another client watching the same symbols keeps receiving at its rate the
// whole time: nothing waits for the stalled one. (The cut-off at the bound
// itself is covered by the client's own tests; at a realistic rate the
// bound is hours away.)
#include "tests/twconnect_exe/shell/ProgramRig.h"

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace faulttest;

// A connection with a small receive window, so the kernel holds little of
// what twconnect sends and the rest stays in twconnect's queue.
int ConnectStalled(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class SlowClient : public ProgramRig {
protected:
    void SetUp() override
    {
        // Freed memory goes back to use at once, so the resident size shows
        // what the program holds, not what the checker keeps aside.
        std::string options = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
        ::setenv("ASAN_OPTIONS", (options + (options.empty() ? "" : ":") + "quarantine_size_mb=1").c_str(), 1);
        ProgramRig::SetUp();
    }
};

TEST_F(SlowClient, NeitherGrowsMemoryNorSlowsAnotherClient)
{
    LineClient reader;
    ASSERT_TRUE(StartBusyReader(reader));

    // The reader's quote lines, counted per second.
    std::atomic<bool> stop{false};
    std::atomic<size_t> slots{0};
    std::vector<size_t> perSlot;
    std::thread counting([&] {
        auto slotEnd = std::chrono::steady_clock::now() + 1s;
        size_t n = 0;
        std::string text;
        while (!stop) {
            if (reader.ReadLine(text, 100ms) && text.starts_with("Q,")) {
                ++n;
            }
            if (std::chrono::steady_clock::now() >= slotEnd) {
                perSlot.push_back(n);
                ++slots;
                n = 0;
                slotEnd += 1s;
            }
        }
    });
    // Two seconds of the reader's usual rate before the stalled client comes.
    if (!WaitFor([&] { return slots >= 2; }, 20s)) {
        stop = true;
        counting.join();
        FAIL() << "the reader's seconds were not counted";
    }
    const sProcSnapshot base = Snapshot(twconnect.Pid());

    const int stalled = ConnectStalled(level1Port);
    ASSERT_GE(stalled, 0);
    const std::string watches = BusyWatches();
    ASSERT_EQ(::send(stalled, watches.data(), watches.size(), MSG_NOSIGNAL), static_cast<ssize_t>(watches.size()));

    size_t peakKB = base.rssKB;
    const auto end = std::chrono::steady_clock::now() + 12s;
    while (std::chrono::steady_clock::now() < end) {
        peakKB = std::max(peakKB, Snapshot(twconnect.Pid()).rssKB);
        std::this_thread::sleep_for(100ms);
    }
    stop = true;
    counting.join();
    ::close(stalled);

    EXPECT_LT(peakKB - base.rssKB, 3u * 32u * 1024u) << "from " << base.rssKB << " KB to " << peakKB << " KB";

    // The reader received in every second, at no less than a fifth of its usual rate.
    ASSERT_GT(perSlot.size(), 4u);
    std::vector<size_t> sorted(perSlot.begin() + 1, perSlot.end() - 1);
    std::sort(sorted.begin(), sorted.end());
    const size_t median = sorted[sorted.size() / 2];
    ASSERT_GT(median, 0u);
    for (size_t i = 1; i + 1 < perSlot.size(); ++i) {
        EXPECT_GE(perSlot[i] * 5, median) << "second " << i << " of " << perSlot.size() << ": " << perSlot[i]
                                           << " lines, median " << median;
    }
    EXPECT_TRUE(twconnect.Running());
}

} // namespace
