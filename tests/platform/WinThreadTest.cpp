/*
 * Drives worker threads through their whole life and checks what their creator can see: messages
 * queued before the start, the hooks run, the exit code and the end of the object. A recording
 * subclass notes the thread its start hook ran on, the messages its loop handed over and how often
 * its exit hook ran. The tests post from the creating thread, end a running loop with WM_QUIT and
 * read the recorded messages only after Join has returned true.
 */
#include "platform/WinThread.h"
#include "tests/support/Wait.h"

#include <atomic>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class CRecordingThread : public tw::CWinThread {
public:
    std::mutex mutex;
    std::vector<uint32_t> messages;
    std::atomic<tw::ThreadId> initOn{0};
    std::atomic<int> exits{0};
    bool initResult = true;

    ~CRecordingThread() override
    {
        // Quit and join while this class's members and overrides still exist: by the time the base
        // destructor runs, the mutex and the vector the thread writes to are gone.
        PostThreadMessage(tw::WM_QUIT);
        Join(10s);
    }

protected:
    bool InitInstance() override
    {
        initOn = tw::GetCurrentThreadId();
        return initResult;
    }
    int ExitInstance() override
    {
        ++exits;
        // The 100 shows that the exit code passes through this hook: WM_QUIT carrying 7 ends as
        // 107, and a failed start, with no loop run, as 0 + 100.
        return CWinThread::ExitInstance() + 100;
    }
    void OnThreadMessage(const tw::sThreadMessage& msg) override
    {
        std::lock_guard lock(mutex);
        messages.push_back(msg.message);
    }
};

TEST(WinThread, SuspendedThreadQueuesMessagesUntilResumed)
{
    CRecordingThread thread;
    ASSERT_TRUE(thread.CreateThread(true));
    ASSERT_NE(thread.GetThreadId(), 0u);
    EXPECT_NE(thread.GetThreadId(), tw::GetCurrentThreadId());
    for (uint32_t m = 1; m <= 5; ++m) {
        ASSERT_TRUE(thread.PostThreadMessage(tw::WM_APP + m, m, 0));
    }
    // By thread id as well.
    ASSERT_TRUE(tw::PostThreadMessage(thread.GetThreadId(), tw::WM_APP + 6, 0, 0));
    EXPECT_EQ(thread.initOn.load(), 0u); // nothing ran yet
    EXPECT_FALSE(thread.Join(30ms));

    ASSERT_TRUE(thread.ResumeThread());
    ASSERT_TRUE(thread.PostThreadMessage(tw::WM_QUIT, 7, 0));
    ASSERT_TRUE(thread.Join(5s));
    EXPECT_TRUE(thread.HasEnded());
    EXPECT_EQ(thread.initOn.load(), thread.GetThreadId());
    EXPECT_EQ(thread.GetExitCode(), 107);
    EXPECT_EQ(thread.exits.load(), 1);
    ASSERT_EQ(thread.messages.size(), 6u);
    for (uint32_t m = 1; m <= 6; ++m) {
        EXPECT_EQ(thread.messages[m - 1], tw::WM_APP + m);
    }
    EXPECT_FALSE(thread.PostThreadMessage(tw::WM_APP)); // its loop is gone
}

TEST(WinThread, FailedInitInstanceSkipsTheLoop)
{
    CRecordingThread thread;
    thread.initResult = false;
    ASSERT_TRUE(thread.CreateThread());
    ASSERT_TRUE(thread.Join(5s));
    EXPECT_EQ(thread.GetExitCode(), 100);
    EXPECT_EQ(thread.exits.load(), 1);
}

TEST(WinThread, DestroyingASuspendedThreadRunsNoHook)
{
    // Static because a local class cannot use the test's automatic variables, so it is set to 0 by
    // hand for a repeated run.
    static std::atomic<int> hooks;
    hooks = 0;
    class CNeverRun : public tw::CWinThread {
    protected:
        bool InitInstance() override { return ++hooks, true; }
        int ExitInstance() override { return ++hooks; }
    };
    {
        CNeverRun thread;
        ASSERT_TRUE(thread.CreateThread(true));
        EXPECT_TRUE(thread.PostThreadMessage(tw::WM_APP));
    }
    EXPECT_EQ(hooks.load(), 0);
}

TEST(WinThread, RunFunctionHasALoopAndJoinTimesOut)
{
    std::atomic<bool> hadLoop{false};
    tw::CWinThread worker([&](tw::CWinThread& self) {
        hadLoop = tw::CEventLoop::Current() == self.GetLoop() && self.GetLoop() != nullptr;
        // The loop returns the 4 that WM_QUIT carries, and the function's own result, 4 + 1 = 5,
        // becomes the exit code.
        return self.GetLoop()->Run() + 1;
    });
    ASSERT_TRUE(worker.CreateThread());
    EXPECT_FALSE(worker.Join(50ms));
    EXPECT_FALSE(worker.HasEnded());
    ASSERT_TRUE(worker.PostThreadMessage(tw::WM_QUIT, 4));
    ASSERT_TRUE(worker.Join(5s));
    EXPECT_TRUE(hadLoop.load());
    EXPECT_EQ(worker.GetExitCode(), 5);
    EXPECT_FALSE(worker.CreateThread()); // once only
}

TEST(WinThread, AutoDeleteThreadDeletesItself)
{
    std::atomic<int> destroyed{0};
    class CSelfDeleting : public tw::CWinThread {
    public:
        explicit CSelfDeleting(std::atomic<int>& count) : m_count(count) {}
        ~CSelfDeleting() override { ++m_count; }

    private:
        std::atomic<int>& m_count;
    };
    auto* thread = new CSelfDeleting(destroyed);
    thread->m_bAutoDelete = true;
    ASSERT_TRUE(thread->CreateThread());
    // Read before the quit is posted: from then on the thread may delete the object at any moment,
    // so only the id and the counter are used.
    const tw::ThreadId id = thread->GetThreadId();
    ASSERT_TRUE(tw::PostThreadMessage(id, tw::WM_QUIT, 0, 0));
    twtest::WaitUntil([&] { return destroyed.load() != 0; }, std::chrono::seconds(10));
    EXPECT_EQ(destroyed.load(), 1);
}

} // namespace
