// A Level1 client that watches busy symbols and never reads, with a small
// receive window. twconnect's memory stays within its queue bound and
// another client watching the same symbols keeps receiving the whole time,
// every line in order: nothing waits for the stalled one. (The cut-off at the bound
// itself is covered by the client's own tests; at a realistic rate the
// bound is hours away.)
#include "tests/twconnect_exe/shell/ProgramRig.h"

#include <arpa/inet.h>
#include <atomic>
#include <numeric>
#include <netinet/in.h>
#include <sys/ioctl.h>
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
    const sProcSnapshot base = Snapshot(twconnect.Pid());

    const int stalled = ConnectStalled(level1Port);
    ASSERT_GE(stalled, 0);
    const std::string watches = BusyWatches();
    ASSERT_EQ(::send(stalled, watches.data(), watches.size(), MSG_NOSIGNAL), static_cast<ssize_t>(watches.size()));
    // Quotes reached the stalled client's small window: from here on what
    // twconnect has for it waits in twconnect's queue.
    int unread = 0;
    ASSERT_TRUE(WaitFor([&] { return ::ioctl(stalled, FIONREAD, &unread) == 0 && unread > 0; }, 20s));

    // The reader reads all the while: the markers the vendor sends, and the
    // quotes from the first marker on.
    MarkerReader reading(reader);
    // Twelve seconds of the vendor's busy feed with the stalled client's
    // queue growing, a marker line on the feed every half second, the
    // memory sampled as it goes.
    int markersSent = 0;
    size_t peakKB = base.rssKB;
    for (const auto end = std::chrono::steady_clock::now() + 12s; std::chrono::steady_clock::now() < end;) {
        markersSent += SendMarker(markersSent) ? 1 : 0;
        for (int sample = 0; sample < 5; ++sample) {
            peakKB = std::max(peakKB, Snapshot(twconnect.Pid()).rssKB);
            std::this_thread::sleep_for(100ms);
        }
    }
    // The reader sees every marker, in order: nothing twconnect sends it waits
    // for the stalled client. A twconnect that waited on the stalled client,
    // even a little per line, falls further behind the busy feed with every
    // second and the last marker never comes in time.
    const bool allCame = reading.WaitForMarker(markersSent - 1, 30s);
    reading.Stop();
    EXPECT_TRUE(allCame) << "last marker seen: " << reading.LastMarker();
    ASSERT_GT(markersSent, 1);
    std::vector<int> expected(static_cast<size_t>(markersSent));
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(reading.Markers(), expected);
    EXPECT_GT(reading.QuotesSinceMarker(), 0u) << "the quotes kept coming beside the markers";

    // The stalled client never read and is still connected, its lines queued.
    EXPECT_EQ(::ioctl(stalled, FIONREAD, &unread), 0);
    EXPECT_GT(unread, 0);
    ::close(stalled);

    EXPECT_LT(peakKB - base.rssKB, 3u * 32u * 1024u) << "from " << base.rssKB << " KB to " << peakKB << " KB";
    EXPECT_TRUE(twconnect.Running());
}

} // namespace
