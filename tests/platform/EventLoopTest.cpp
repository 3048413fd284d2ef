/*
 * Drives a CEventLoop through its message queue, timers, watched descriptors and before-sleep
 * hook. The loop belongs to the thread that constructs it: other threads may post to it, but
 * setting a timer from one fails. Handlers, timer callbacks and the hook run while the owner pumps
 * the loop, so most tests queue work first, pump, and then compare what was recorded. Tests with
 * timers wait for a condition through PumpUntil where they can, since exact tick counts depend on
 * scheduling.
 */
#include "platform/EventLoop.h"

#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <thread>
#include <unistd.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Pump.h"

namespace {

using namespace std::chrono_literals;
using tw::CEventLoop;
using tw::sThreadMessage;

using twtest::PumpUntil;

TEST(EventLoop, PostedMessagesArriveInOrderAndQuitEndsRun)
{
    CEventLoop loop;
    ASSERT_TRUE(loop.IsValid());
    EXPECT_EQ(CEventLoop::Current(), &loop);
    std::vector<sThreadMessage> seen;
    loop.SetMessageHandler([&](const sThreadMessage& m) { seen.push_back(m); });

    // From another thread, by thread id, interleaved with own posts.
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(tw::PostThreadMessage(loop.GetThreadId(), tw::WM_APP + 1, i, -i));
        }
    });
    // Joining here puts the 100 posted messages ahead of the next two posts, which is what fixes
    // their places in seen.
    poster.join();
    ASSERT_TRUE(loop.Post(tw::WM_APP + 2, 7, 8));
    ASSERT_TRUE(loop.PostQuit(42));
    ASSERT_TRUE(loop.Post(tw::WM_APP + 3)); // behind the quit
    EXPECT_EQ(loop.Run(), 42);

    // 100 messages from the thread and one from this one; the quit ends Run without reaching the
    // handler.
    ASSERT_EQ(seen.size(), 101u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(seen[i].message, tw::WM_APP + 1);
        EXPECT_EQ(seen[i].wParam, static_cast<uintptr_t>(i));
        EXPECT_EQ(seen[i].lParam, -i);
    }
    EXPECT_EQ(seen[100].message, tw::WM_APP + 2);

    // The message behind WM_QUIT is still there for the next run.
    EXPECT_TRUE(loop.PumpOnce(0ms));
    ASSERT_EQ(seen.size(), 102u);
    EXPECT_EQ(seen.back().message, tw::WM_APP + 3);
}

TEST(EventLoop, PostingToUnknownThreadFailsAndPostQuitMessageQuitsCurrentLoop)
{
    EXPECT_FALSE(tw::PostThreadMessage(0, tw::WM_APP, 0, 0));
    CEventLoop loop;
    EXPECT_TRUE(tw::PostQuitMessage(3));
    // The quit was posted before Run began; it waits in the queue, so Run returns at once with its
    // code.
    EXPECT_EQ(loop.Run(), 3);
}

TEST(EventLoop, EpollDescriptorSignalsPendingWorkForForeignLoops)
{
    CEventLoop loop;
    pollfd p{loop.GetFd(), POLLIN, 0};
    // A timeout of 0 only asks for the current state: nothing is queued yet, so the descriptor
    // must be quiet.
    EXPECT_EQ(::poll(&p, 1, 0), 0);
    std::thread([&] { loop.Post(tw::WM_USER); }).join();
    EXPECT_EQ(::poll(&p, 1, 1000), 1);
    int count = 0;
    // The handler is set only after the post, as the message stays queued until PumpOnce hands it
    // out.
    loop.SetMessageHandler([&](const sThreadMessage&) { ++count; });
    EXPECT_TRUE(loop.PumpOnce(0ms));
    EXPECT_EQ(count, 1);

    ASSERT_TRUE(loop.SetTimer(1, 20ms, [](uintptr_t) {}));
    EXPECT_EQ(::poll(&p, 1, 2000), 1); // the timer's due time wakes the descriptor
}

TEST(EventLoop, TimersRepeatReplaceOnRearmAndStopWhenKilled)
{
    CEventLoop loop;
    int first = 0;
    int second = 0;
    ASSERT_TRUE(loop.SetTimer(5, 10ms, [&](uintptr_t id) {
        EXPECT_EQ(id, 5u);
        ++first;
    }));
    ASSERT_TRUE(PumpUntil(loop, [&] { return first >= 3; }));

    // Setting the same id again replaces callback and period.
    ASSERT_TRUE(loop.SetTimer(5, 10ms, [&](uintptr_t) { ++second; }));
    // Nothing pumps the loop between the replacement and this copy, so the old callback cannot
    // have run in between and the count must stay exactly here.
    const int firstAtReplace = first;
    ASSERT_TRUE(PumpUntil(loop, [&] { return second >= 2; }));
    EXPECT_EQ(first, firstAtReplace);

    EXPECT_TRUE(loop.KillTimer(5));
    EXPECT_FALSE(loop.KillTimer(5));
    const int secondAtKill = second;
    // Six periods of the killed timer, long enough for a leftover tick to show.
    loop.RunFor(60ms);
    EXPECT_EQ(second, secondAtKill);
}

TEST(EventLoop, TimerCanKillItselfAndTimersWithoutCallbackPostWmTimer)
{
    CEventLoop loop;
    int once = 0;
    // The callback removes its own timer while the loop is still calling it, so the loop must cope
    // with the entry vanishing under it.
    ASSERT_TRUE(loop.SetTimer(1, 10ms, [&](uintptr_t id) {
        ++once;
        loop.KillTimer(id);
    }));
    std::vector<uintptr_t> ticks;
    loop.SetMessageHandler([&](const sThreadMessage& m) {
        if (m.message == tw::WM_TIMER) {
            ticks.push_back(m.wParam);
        }
    });
    ASSERT_TRUE(loop.SetTimer(122, 10ms));
    // Three ticks of the second timer span further periods of the first, which gives it time to
    // fire again if killing it had not worked.
    ASSERT_TRUE(PumpUntil(loop, [&] { return ticks.size() >= 3; }));
    EXPECT_EQ(once, 1);
    for (uintptr_t id : ticks) {
        EXPECT_EQ(id, 122u);
    }
}

TEST(EventLoop, OwnerOnlyCallsFailOnOtherThreads)
{
    CEventLoop loop;
    // Both flags start at the opposite of the expected value, so the checks pass only if the
    // thread changed them. pumped shows that PumpOnce returned on the foreign thread and did not
    // block.
    std::atomic<bool> set{true};
    std::atomic<bool> pumped{false};
    std::thread([&] {
        set = loop.SetTimer(1, 10ms);
        loop.PumpOnce(0ms);
        pumped = true;
    }).join();
    EXPECT_FALSE(set.load());
    EXPECT_TRUE(pumped.load());
}

// Passes events on to onEvents, which must be set before the first event, because calling an empty
// std::function throws.
class CPipeHandler : public tw::CFdHandler {
public:
    std::function<void(uint32_t)> onEvents;
    void OnFdEvents(uint32_t events) override { onEvents(events); }
};

TEST(EventLoop, DescriptorRemovedDuringABatchGetsNoStaleEvent)
{
    CEventLoop loop;
    int a[2];
    int b[2];
    ASSERT_EQ(::pipe2(a, O_NONBLOCK), 0);
    ASSERT_EQ(::pipe2(b, O_NONBLOCK), 0);
    int aCalls = 0;
    int bCalls = 0;
    CPipeHandler ha;
    CPipeHandler hb;
    // Whichever of the two runs first removes the other.
    ha.onEvents = [&](uint32_t) {
        ++aCalls;
        loop.RemoveFd(b[0]);
        loop.RemoveFd(a[0]);
    };
    hb.onEvents = [&](uint32_t) {
        ++bCalls;
        loop.RemoveFd(a[0]);
        loop.RemoveFd(b[0]);
    };
    ASSERT_TRUE(loop.AddFd(a[0], EPOLLIN, &ha));
    ASSERT_TRUE(loop.AddFd(b[0], EPOLLIN, &hb));
    EXPECT_FALSE(loop.AddFd(a[0], EPOLLIN, &ha)); // already registered
    // Both pipes become readable before the loop is pumped, so both events can come in the same
    // batch.
    ASSERT_EQ(::write(a[1], "x", 1), 1);
    ASSERT_EQ(::write(b[1], "y", 1), 1);
    loop.PumpOnce(100ms);
    // The order within a batch is not fixed, so only the sum is checked: whichever handler ran,
    // the other must not.
    EXPECT_EQ(aCalls + bCalls, 1);
    // Neither byte was read, so a descriptor still registered would be reported again here and
    // raise the count.
    loop.RunFor(20ms);
    EXPECT_EQ(aCalls + bCalls, 1);
    for (int fd : {a[0], a[1], b[0], b[1]}) {
        ::close(fd);
    }
}

} // namespace

namespace {

// The hook runs once per round, after the round's messages and descriptor
// events; what it posts waits for the next round; it is not run by the
// round that takes WM_QUIT.
TEST(EventLoop, BeforeSleepRunsOncePerRoundAfterTheRoundsWork)
{
    CEventLoop loop;
    std::vector<std::string> order;
    loop.SetMessageHandler([&](const sThreadMessage& m) { order.push_back("m" + std::to_string(m.wParam)); });
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_NONBLOCK), 0);
    struct Reader : tw::CFdHandler {
        int fd;
        std::vector<std::string>* order;
        void OnFdEvents(uint32_t) override
        {
            char c;
            // Empties the pipe; a byte left in it would report the descriptor again and add a
            // second "fd" in the next round. The pipe is non-blocking, so read fails once it is
            // empty and the loop ends.
            while (::read(fd, &c, 1) == 1) {
            }
            order->push_back("fd");
        }
    } reader;
    reader.fd = pipeFds[0];
    reader.order = &order;
    ASSERT_TRUE(loop.AddFd(pipeFds[0], EPOLLIN, &reader));
    int hookRuns = 0;
    loop.SetBeforeSleep([&] {
        order.push_back("sleep");
        // Only the first run posts; posting every time would give each round a new message and the
        // queue would never run dry.
        if (++hookRuns == 1) {
            loop.Post(tw::WM_APP, 3);
        }
    });

    loop.Post(tw::WM_APP, 1);
    loop.Post(tw::WM_APP, 2);
    ASSERT_EQ(::write(pipeFds[1], "x", 1), 1);
    EXPECT_TRUE(loop.PumpOnce(1000ms));
    EXPECT_EQ(order, (std::vector<std::string>{"m1", "m2", "fd", "sleep"}));
    // The hook's post woke the next round without a wait.
    EXPECT_TRUE(loop.PumpOnce(1000ms));
    EXPECT_EQ(order, (std::vector<std::string>{"m1", "m2", "fd", "sleep", "m3", "sleep"}));

    loop.PostQuit(0);
    EXPECT_FALSE(loop.PumpOnce(1000ms));
    // Two full rounds ran the hook once each, and the quitting round added nothing.
    EXPECT_EQ(hookRuns, 2);
    loop.RemoveFd(pipeFds[0]);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

} // namespace
