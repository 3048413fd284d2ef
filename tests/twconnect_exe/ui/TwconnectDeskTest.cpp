// twconnect's windows on a real X desk (Xvfb with openbox, which has no
// notification area): the states the window manager gives them, read from
// WM_STATE from each window's creation on. A person's start shows the login
// window; a twconnect that a display program starts again after twconnect
// was killed never puts a window in the Normal state over the desk.
#include "tests/support/ProgramHarness.h"
#include "tests/support/StrayTwconnects.h"
#include "tests/twconnect_exe/ui/DeskWindows.h"

#include "common/TextUtil.h"
#include "platform/ProgramLauncher.h"
#include "twconnect_exe/shell/StartupReg.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace {

using namespace std::chrono_literals;

std::string Describe(const std::vector<uitest::sDeskWindow>& windows)
{
    std::ostringstream out;
    for (const uitest::sDeskWindow& w : windows) {
        out << "  window 0x" << std::hex << w.id << std::dec << " pid " << w.pid << " \"" << w.title << "\" "
            << w.wmClass << " states:";
        for (long s : w.states) {
            out << ' ' << (s == 1 ? "Normal" : s == 3 ? "Iconic" : s == 0 ? "Withdrawn" : std::to_string(s));
        }
        out << (w.mapped ? " (mapped)" : "") << '\n';
    }
    return out.str();
}

class TwconnectDesk : public twtest::ProgramHarness {
protected:
    void SetUp() override
    {
        std::string why;
        if (!desk.Start(why)) {
            GTEST_SKIP() << why;
        }
        ProgramHarness::SetUp();
        ::setenv("DISPLAY", desk.Display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        windows = std::make_unique<uitest::CDeskWindows>(desk.Display());
        ASSERT_TRUE(windows->Connected());
        ASSERT_NO_FATAL_FAILURE(StartSim());
    }
    void TearDown() override
    {
        if (watchlist.Running()) {
            watchlist.Stop();
        }
        twtest::StopStrayTwconnects(twconnect.Pid());
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv("DISPLAY");
    }

    std::vector<pid_t> Twconnects() const { return twtest::ProcessesOfHome(Home(), 0, "twconnect"); }

    // The watchlist has its Level1 connection on twconnect.
    bool WatchlistServed()
    {
        twtest::LineClient admin;
        if (!admin.Connect(adminPort) || !admin.Send("S,CLIENTSTATS ON\n")) {
            return false;
        }
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + 45s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (admin.WaitForLine("S,CLIENTSTATS,1,", line, 2s) && line.find(",TWWatchlist,") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    uitest::CXDesk desk;
    std::unique_ptr<uitest::CDeskWindows> windows;
    twtest::TestProcess watchlist;
};

// The user starts twconnect (its login window comes up Normal, as a
// person's start should); the watchlist runs on it; twconnect is killed and
// the watchlist starts it again in the background. That twconnect logs in
// with the saved login and shows its main window only iconic (no tray
// here): none of its windows is ever Normal.
TEST_F(TwconnectDesk, TwconnectStartedAgainByAProgramMapsNoNormalWindow)
{
    SetStartup("SaveLoginPassword", "1");
    ASSERT_NO_FATAL_FAILURE(StartTwconnect(adminPort, {"-savelogininfo"}));
    ASSERT_TRUE(WaitForLevel1Stream()) << Log();
    const pid_t byUser = twconnect.Pid();
    ASSERT_TRUE(windows->Follow(
        [&] {
            for (const uitest::sDeskWindow& w : windows->WindowsOf(byUser)) {
                if (w.EverNormal()) {
                    return true;
                }
            }
            return false;
        },
        10s))
        << "the user's start showed no window:\n"
        << Describe(windows->WindowsOf(0));

    ASSERT_TRUE(watchlist.Start("TWWatchlist", {"-symbol", "KRNX"}));
    ASSERT_TRUE(WatchlistServed()) << "the watchlist never reached twconnect";
    // The watchlist's own start of twconnect handed its product over and ended.
    ASSERT_TRUE(twtest::WaitUntil([&] { return Twconnects().size() == 1; }, 30s, 50ms));
    ASSERT_EQ(::kill(byUser, SIGKILL), 0);
    ASSERT_GE(twconnect.Wait(10s), 0);

    // The new twconnect is logged in once its main window is there (after
    // the login, as there is no tray).
    pid_t again = 0;
    const bool shown = windows->Follow(
        [&] {
            const std::vector<pid_t> running = Twconnects();
            if (running.size() != 1 || running.front() == byUser) {
                return false;
            }
            again = running.front();
            for (const uitest::sDeskWindow& w : windows->WindowsOf(again)) {
                if (w.title == "Tidewell Connection Manager" && !w.states.empty()) {
                    return true;
                }
            }
            return false;
        },
        45s);
    ASSERT_TRUE(shown) << "its main window never came:\n" << Describe(windows->WindowsOf(0));
    // Its status is refreshed every second (texts that grow the window): it
    // stays iconic through three refreshes.
    twtest::LineClient admin;
    ASSERT_TRUE(admin.Connect(adminPort));
    int refreshes = 0;
    ASSERT_TRUE(windows->Follow(
        [&] {
            std::string line;
            if (admin.WaitForLine("S,STATS,", line, 20ms)) {
                ++refreshes;
            }
            return refreshes >= 3;
        },
        15s));
    const std::vector<uitest::sDeskWindow> seen = windows->WindowsOf(again);
    std::cout << "twconnect started again (pid " << again << "):\n" << Describe(seen);
    // Each program's windows carry its own class, the one its menu entry names.
    for (const uitest::sDeskWindow& w : windows->WindowsOf(watchlist.Pid())) {
        if (!w.title.empty()) {
            EXPECT_EQ(w.wmClass, "TWWatchlist.TWWatchlist") << Describe(windows->WindowsOf(watchlist.Pid()));
        }
    }
    for (const uitest::sDeskWindow& w : seen) {
        EXPECT_EQ(w.wmClass, "twconnect.twconnect") << Describe(seen);
        EXPECT_FALSE(w.EverNormal()) << "a window over the desk:\n" << Describe(seen);
        if (w.title == "Tidewell Connection Manager") {
            EXPECT_EQ(w.states.back(), 3) << "the main window is to be found iconic:\n" << Describe(seen);
        }
    }
    EXPECT_TRUE(watchlist.Running());
}

// A login that needs the user (here the saved password cannot be read) in a
// start by a program in the background: the login window comes, iconic and
// never Normal, to be found; a person's start shows it Normal at once.
TEST_F(TwconnectDesk, LoginWindowThatNeedsTheUserComesIconicInABackgroundStart)
{
    struct Case {
        const char* name;
        bool background;
        long state; // the login window's WM_STATE
    };
    for (const Case& c : {Case{"started by a program", true, 3}, Case{"started by the user", false, 1}}) {
        SCOPED_TRACE(c.name);
        // A saved login whose password no key here can read.
        SetStartup("Login", "demo");
        SetStartup("SaveLoginPassword", "1");
        SetStartup("AutoConnect", "true");
        tw::CStartupReg().SetPassword(std::vector<uint8_t>(60, 0x42));
        if (c.background) {
            ::setenv(tw::kStartInBackgroundVariable, "1", 1);
        }
        twtest::TestProcess started;
        ASSERT_TRUE(started.Start("twconnect", {"-product", twtest::TwconnectProcess::kProduct, "-version", "1.0"}));
        ::unsetenv(tw::kStartInBackgroundVariable);
        const bool shown = windows->Follow(
            [&] {
                for (const uitest::sDeskWindow& w : windows->WindowsOf(started.Pid())) {
                    if (w.title == "ZE Doredoz Login" && !w.states.empty()) {
                        return true;
                    }
                }
                return false;
            },
            30s);
        const std::vector<uitest::sDeskWindow> seen = windows->WindowsOf(started.Pid());
        std::cout << c.name << " (pid " << started.Pid() << "):\n" << Describe(seen);
        ASSERT_TRUE(shown) << "no login window:\n" << Describe(seen) << started.Output();
        for (const uitest::sDeskWindow& w : seen) {
            if (w.title == "ZE Doredoz Login") {
                EXPECT_EQ(w.states.front(), c.state) << Describe(seen);
            }
            if (c.background) {
                EXPECT_FALSE(w.EverNormal()) << Describe(seen);
            }
        }
        started.Stop();
    }
}

} // namespace
