// One Level1 client sends 80,000 refresh requests at once while another
// watches busy symbols. twconnect works through the flood a bounded piece
// per round of its loop, so the other client keeps receiving at its rate
// every second, and the flooding client still gets all of its answers.
#include "tests/twconnect_exe/shell/ProgramRig.h"

#include <atomic>
#include <mutex>
#include <sys/socket.h>

namespace {

using namespace faulttest;

// Counts a reader's lines per second during a flood: it runs alone, so the
// seconds measure twconnect and not other tests.
class RequestFloodStress : public ProgramRig {};

TEST_F(RequestFloodStress, OneClientsRefreshFloodDoesNotStarveAnother)
{
    LineClient reader;
    ASSERT_TRUE(StartBusyReader(reader));

    // The reader's quote lines, counted per second (each count with the
    // end of its second).
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> stop{false};
    std::mutex slotsLock;
    std::vector<std::pair<Clock::time_point, size_t>> perSecond;
    const auto lastSlotEnd = [&] {
        std::lock_guard lock(slotsLock);
        return perSecond.empty() ? Clock::time_point() : perSecond.back().first;
    };
    const auto slotCount = [&] {
        std::lock_guard lock(slotsLock);
        return perSecond.size();
    };
    std::thread counting([&] {
        auto slotEnd = Clock::now() + 1s;
        size_t n = 0;
        std::string text;
        while (!stop) {
            if (reader.ReadLine(text, 100ms) && text.starts_with("Q,")) {
                ++n;
            }
            if (Clock::now() >= slotEnd) {
                std::lock_guard lock(slotsLock);
                perSecond.emplace_back(slotEnd, n);
                n = 0;
                slotEnd += 1s;
            }
        }
    });

    // The flooding client, greeted and watching KRNX.
    constexpr size_t kRequests = 80000;
    LineClient flooder;
    ASSERT_TRUE(flooder.Connect(level1Port));
    ASSERT_TRUE(flooder.Send("S,SET PROTOCOL,6.2\nwKRNX\n"));
    std::string line;
    ASSERT_TRUE(flooder.WaitForLine("P,KRNX,", line, 10s));
    // The reader's usual rate: at least three whole seconds that ended a
    // second before the flood.
    const size_t before = slotCount();
    if (!WaitFor([&] { return slotCount() >= before + 4; }, 20s)) {
        stop = true;
        counting.join();
        FAIL() << "the reader's seconds were not counted";
    }

    // The flood, in one go; its answers are read and counted as they come.
    std::string flood;
    for (size_t i = 0; i < kRequests; ++i) {
        flood += "fKRNX\n";
    }
    std::atomic<size_t> answered{0};
    std::atomic<bool> stopDraining{false};
    std::thread draining([&] {
        std::string text;
        while (!stopDraining) {
            if (flooder.ReadLine(text, 100ms) && text.starts_with("P,KRNX,")) {
                ++answered;
            }
        }
    });
    const auto floodStart = Clock::now();
    ASSERT_TRUE(flooder.Send(flood));
    // The flood takes as long as the machine needs; what may not happen is
    // that the answers stop coming for ten seconds.
    for (size_t seen = 0; answered < kRequests && WaitFor([&] { return answered > seen; }, 10s);) {
        seen = answered;
    }
    const bool allAnswered = answered >= kRequests;
    const auto floodEnd = Clock::now();
    stopDraining = true;
    draining.join();
    // Every second that ended within the flood is counted.
    EXPECT_TRUE(WaitFor([&] { return lastSlotEnd() >= floodEnd; }, 20s));
    stop = true;
    counting.join();

    EXPECT_TRUE(allAnswered) << answered << " of " << kRequests << " refreshes answered";
    // Every whole second of the flood, the reader received no less than a
    // fifth of its usual rate.
    std::vector<size_t> usual;
    for (const auto& [end, n] : perSecond) {
        if (end + 1s <= floodStart) {
            usual.push_back(n);
        }
    }
    ASSERT_GE(usual.size(), 3u);
    std::sort(usual.begin(), usual.end());
    const size_t median = usual[usual.size() / 2];
    ASSERT_GT(median, 0u);
    for (const auto& [end, n] : perSecond) {
        if (end - 1s >= floodStart && end <= floodEnd) {
            EXPECT_GE(n * 5, median) << "a second of the flood ("
                                     << std::chrono::duration_cast<std::chrono::milliseconds>(floodEnd - floodStart).count()
                                     << " ms in all) brought " << n << " lines, usually " << median;
        }
    }
    EXPECT_TRUE(twconnect.Running());
}

} // namespace
