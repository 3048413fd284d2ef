/*
 * Exercises objects that separate holders find by name: a mutex that marks its holder as running,
 * and an event that one side creates and another opens and sets. Forked children stand in for
 * other programs, one of them killed while it holds the mutex. The names outlive any single
 * variable, so the steps within a test depend on which earlier objects are still alive.
 */
#include "platform/NamedEvent.h"
#include "platform/NamedMutex.h"
#include "platform/UserPaths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

TEST(NamedMutex, SecondHolderSeesFirstUntilItEnds)
{
    const std::string name = "{2AF9542C-B0AF-401C-9456-278960487D44}";
    EXPECT_FALSE(tw::CNamedMutex::IsHeldElsewhere(name)); // never made
    auto first = std::make_unique<tw::CNamedMutex>();
    ASSERT_EQ(first->Create(name), tw::CNamedMutex::Result::Created);
    tw::CNamedMutex second;
    EXPECT_EQ(second.Create(name), tw::CNamedMutex::Result::AlreadyExists);

    // Another process sees it too.
    pid_t pid = ::fork();
    // A failed assertion in the child would not reach the parent, so its findings travel as the
    // exit code.
    if (pid == 0) {
        tw::CNamedMutex child;
        const bool seen = tw::CNamedMutex::IsHeldElsewhere(name);
        ::_exit(seen && child.Create(name) == tw::CNamedMutex::Result::AlreadyExists ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The variable second is still alive here, so a Create that answered AlreadyExists holds
    // nothing.
    first.reset();
    EXPECT_FALSE(tw::CNamedMutex::IsHeldElsewhere(name)); // its holder let go
    {
        tw::CNamedMutex third;
        EXPECT_EQ(third.Create(name), tw::CNamedMutex::Result::Created);
    }

    // A holder that dies without letting go: the mark is free with it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid = ::fork();
    if (pid == 0) {
        tw::CNamedMutex holder;
        // The byte tells the parent that Create has run; without it the parent could look too
        // early.
        const char held = holder.Create(name) == tw::CNamedMutex::Result::Created ? '1' : '0';
        (void)::write(ready[1], &held, 1);
        ::pause();
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, '1');
    EXPECT_TRUE(tw::CNamedMutex::IsHeldElsewhere(name));
    ::kill(pid, SIGKILL);
    // Collecting the child makes sure it has ended before the mutex is looked at again.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_FALSE(tw::CNamedMutex::IsHeldElsewhere(name));
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(NamedMutex, NamesStayInsideTheRuntimeFolder)
{
    // Slashes and spaces become underscores; dots stay, harmless without a slash.
    EXPECT_EQ(tw::SanitizeObjectName("../x/y z"), ".._x_y_z");
    tw::CNamedMutex m;
    EXPECT_EQ(m.Create(""), tw::CNamedMutex::Result::Failed);
    EXPECT_EQ(m.Create("../../escape"), tw::CNamedMutex::Result::Created);
    std::string path = tw::CNamedMutex::LockFilePath("../../escape");
    // The last slash sits right behind the folder's name, so the file lies directly in it.
    EXPECT_EQ(path.rfind('/'), tw::UserRuntimeFolder().size());
}

TEST(NamedEvent, AutoResetSignalIsConsumedByOneWait)
{
    tw::CNamedEvent creator;
    ASSERT_TRUE(creator.Create("TidewellAuthEvent"));
    EXPECT_FALSE(creator.AlreadyExisted());
    EXPECT_EQ(creator.Wait(10ms), tw::CNamedEvent::WaitResult::Timeout);

    tw::CNamedEvent opener;
    ASSERT_TRUE(opener.Open("TidewellAuthEvent"));
    EXPECT_TRUE(opener.Set());
    EXPECT_TRUE(opener.Set()); // setting a set event changes nothing
    // Two Sets satisfy one wait only: the event holds a state, not a count.
    EXPECT_EQ(creator.Wait(1000ms), tw::CNamedEvent::WaitResult::Signalled);
    EXPECT_EQ(creator.Wait(10ms), tw::CNamedEvent::WaitResult::Timeout);
}

TEST(NamedEvent, WaitEndsWhenAnotherThreadSets)
{
    tw::CNamedEvent event;
    ASSERT_TRUE(event.Create("TidewellAuthEvent"));
    std::thread setter([] {
        // The pause makes it likely that the main thread is already waiting. If not, the signal
        // stays set and the wait still succeeds.
        std::this_thread::sleep_for(20ms);
        tw::CNamedEvent other;
        if (other.Open("TidewellAuthEvent")) {
            other.Set();
        }
    });
    EXPECT_EQ(event.Wait(5000ms), tw::CNamedEvent::WaitResult::Signalled);
    setter.join();
}

TEST(NamedEvent, OpenOnlyFindsExistingEvents)
{
    tw::CNamedEvent startup;
    EXPECT_FALSE(startup.Open("TidewellStartupEvent"));
    EXPECT_FALSE(startup.IsOpen());
    {
        tw::CNamedEvent launcher;
        ASSERT_TRUE(launcher.Create("TidewellStartupEvent"));
        EXPECT_TRUE(startup.Open("TidewellStartupEvent"));
        EXPECT_TRUE(startup.Set());
        EXPECT_EQ(launcher.Wait(1000ms), tw::CNamedEvent::WaitResult::Signalled);
    }
    // The creator's close removed the name.
    tw::CNamedEvent later;
    // The variable startup still has the event open, yet that does not keep the name.
    EXPECT_FALSE(later.Open("TidewellStartupEvent"));
}

TEST(NamedEvent, ClosedEventCannotBeUsed)
{
    tw::CNamedEvent event;
    EXPECT_FALSE(event.Set());
    // Failed, not Timeout, so a caller can tell a closed event from a quiet one.
    EXPECT_EQ(event.Wait(1ms), tw::CNamedEvent::WaitResult::Failed);
}

} // namespace
