// The Connectivity worker: texts reach the page until it stops the worker,
// and stopping ends a running procedure at its next check.
#include "diagnostics/engine/ProbeWorker.h"

#include <condition_variable>
#include <gtest/gtest.h>

using namespace tw::diagnostics;

namespace {

struct Inbox {
    std::mutex lock;
    std::condition_variable changed;
    std::string text;
    bool done = false;

    void Add(std::string piece)
    {
        std::lock_guard guard(lock);
        text += piece;
        changed.notify_all();
    }
    bool WaitFor(const std::function<bool()>& ready)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), ready);
    }
};

TEST(ProbeWorker, DeliversTheReportThenItsEndThenDone)
{
    Inbox inbox;
    CProbeWorker worker;
    ASSERT_TRUE(worker.Start([](const CProbeWorker::Post& post, const std::atomic<bool>&) { post("one "); },
                             [&inbox](std::string t) { inbox.Add(std::move(t)); },
                             [&inbox] {
                                 std::lock_guard guard(inbox.lock);
                                 inbox.done = true;
                                 inbox.changed.notify_all();
                             }));
    EXPECT_FALSE(worker.Start([](const CProbeWorker::Post&, const std::atomic<bool>&) {}, {}, {}))
        << "one procedure at a time";
    ASSERT_TRUE(inbox.WaitFor([&inbox] { return inbox.done; }));
    EXPECT_EQ(inbox.text, "one \r\n\r\n");
    worker.Reap();
    EXPECT_FALSE(worker.Running());
}

// The page goes while the procedure still runs: the worker is stopped and
// joined, and nothing it posts afterwards reaches the page.
TEST(ProbeWorker, StoppingDetachesThePageAndEndsTheProcedure)
{
    auto inbox = std::make_unique<Inbox>();
    std::atomic<bool> started{false};
    std::atomic<bool> sawStop{false};
    auto worker = std::make_unique<CProbeWorker>();
    worker->Start(
        [&](const CProbeWorker::Post& post, const std::atomic<bool>& stop) {
            post("before ");
            started = true;
            while (!stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            sawStop = true;
            post("after ");
        },
        [inbox = inbox.get()](std::string t) { inbox->Add(std::move(t)); }, [] { FAIL() << "no page to tell"; });
    ASSERT_TRUE(inbox->WaitFor([&] { return started.load(); }));
    worker.reset(); // as the page's destruction does
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(inbox->text, "before ");
}

} // namespace
