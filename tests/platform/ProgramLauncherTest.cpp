// CProgramLauncher: a stub program in a temporary install folder is started
// with its arguments passed literally (no shell); names with a folder part,
// names off the list and files that are not executable programs are refused
// and nothing runs.
#include "platform/ProgramLauncher.h"

#include <gtest/gtest.h>
#include "tests/support/Process.h"
#include "tests/support/StrayProcesses.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <csignal>
#include <cerrno>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

using twtest::ReadFile;

class ProgramLauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::string(std::getenv("TIDEWELL_HOME")) + "/install";
        std::filesystem::create_directories(folder);
        // Writes each argument on a line of its own, and its working folder.
        WriteScript(folder + "/TWCharts", "#!/bin/sh\npwd > \"$0.ran\"\nfor a in \"$@\"; do echo \"$a\" >> \"$0.ran\"; done\n");
        WriteScript(folder + "/TWScans", "#!/bin/sh\ntouch \"$0.ran\"\n");
        ::chmod((folder + "/TWScans").c_str(), 0644); // not executable
        std::filesystem::create_directories(folder + "/TWWatchlist");
    }

    static void WriteScript(const std::string& path, const std::string& text)
    {
        std::ofstream(path) << text;
        ::chmod(path.c_str(), 0755);
    }

    // The launcher collects its children itself: an ended one is gone at
    // once, not left as a zombie for the caller to wait for.
    static void WaitForExit(pid_t pid)
    {
        ASSERT_TRUE(twtest::WaitUntil([pid] { return ::kill(pid, 0) != 0 && errno == ESRCH; }, 10s))
            << "child " << pid << " was not collected";
        EXPECT_TRUE(twtest::ZombieChildrenOf(::getpid()).empty());
    }

    std::string folder;
};

TEST_F(ProgramLauncherTest, StartsAnAllowedProgramWithLiteralArguments)
{
    tw::CProgramLauncher launcher({"TWCharts", "TWScans", "TWWatchlist"}, folder);
    pid_t pid = -1;
    const std::vector<std::string> args = {"-symbol", "IBM; touch /tmp/owned", "$(id)", "a \"quoted\" text"};
    ASSERT_EQ(launcher.Launch("TWCharts", args, &pid), 0);
    WaitForExit(pid);
    EXPECT_EQ(ReadFile(folder + "/TWCharts.ran"),
              folder + "\n-symbol\nIBM; touch /tmp/owned\n$(id)\na \"quoted\" text\n");
}

TEST_F(ProgramLauncherTest, TheProgramGetsNoneOfTheStartersOtherFiles)
{
    // A descriptor without close-on-exec, as a log file or a test runner's pipe may be.
    const int open = ::dup(1);
    ASSERT_GT(open, 2);
    WriteScript(folder + "/TWCharts", "#!/bin/sh\nls /proc/$$/fd > \"$0.ran\"\n");
    tw::CProgramLauncher launcher({"TWCharts"}, folder);
    pid_t pid = -1;
    ASSERT_EQ(launcher.Launch("TWCharts", {}, &pid), 0);
    WaitForExit(pid);
    ::close(open);
    std::istringstream fds(ReadFile(folder + "/TWCharts.ran"));
    std::vector<int> seen;
    for (int fd = 0; fds >> fd;) {
        seen.push_back(fd);
    }
    // The standard three and the shell's own (it keeps them at 10 and up).
    EXPECT_EQ(std::count(seen.begin(), seen.end(), open), 0) << ReadFile(folder + "/TWCharts.ran");
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int fd) { return fd < 3 || fd >= 10; }))
        << ReadFile(folder + "/TWCharts.ran");
}

// A start in the background marks only that child: the mark this process
// may carry itself is never passed on, and reading it removes it.
TEST_F(ProgramLauncherTest, OnlyABackgroundStartCarriesTheBackgroundMark)
{
    WriteScript(folder + "/TWCharts",
                "#!/bin/sh\nprintf '%s' \"${TIDEWELL_START_IN_BACKGROUND-none}\" > \"$0.ran\"\n");
    tw::CProgramLauncher launcher({"TWCharts"}, folder);
    const struct {
        const char* inherited; // this process's own mark, or null for none
        tw::eWindowStart show;
        const char* seen;
    } cases[] = {
        {nullptr, tw::eWindowStart::Normal, "none"},
        {nullptr, tw::eWindowStart::Background, "1"},
        {"1", tw::eWindowStart::Normal, "none"},
        {"1", tw::eWindowStart::Background, "1"},
    };
    for (const auto& c : cases) {
        if (c.inherited != nullptr) {
            ::setenv(tw::kStartInBackgroundVariable, c.inherited, 1);
        }
        pid_t pid = -1;
        std::filesystem::remove(folder + "/TWCharts.ran");
        ASSERT_EQ(launcher.Launch("TWCharts", {}, &pid, c.show), 0);
        WaitForExit(pid);
        EXPECT_EQ(ReadFile(folder + "/TWCharts.ran"), c.seen)
            << (c.inherited ? "marked" : "unmarked") << " starter, background "
            << (c.show == tw::eWindowStart::Background);
        ::unsetenv(tw::kStartInBackgroundVariable);
    }

    const struct {
        const char* value;
        bool background;
    } reads[] = {{nullptr, false}, {"1", true}, {"0", false}, {"", false}};
    for (const auto& r : reads) {
        if (r.value != nullptr) {
            ::setenv(tw::kStartInBackgroundVariable, r.value, 1);
        }
        EXPECT_EQ(tw::TakeStartInBackground(), r.background) << (r.value ? r.value : "(unset)");
        EXPECT_EQ(std::getenv(tw::kStartInBackgroundVariable), nullptr);
        EXPECT_FALSE(tw::TakeStartInBackground()); // read once
    }
}

TEST_F(ProgramLauncherTest, RefusesEverythingElse)
{
    const std::string outside = std::string(std::getenv("TIDEWELL_HOME")) + "/TWCharts";
    WriteScript(outside, "#!/bin/sh\ntouch \"$0.ran\"\n");
    tw::CProgramLauncher launcher({"TWCharts", "TWScans", "TWWatchlist", "../TWCharts"}, folder);
    const struct {
        const char* name;
        int error;
    } cases[] = {
        {"", tw::CProgramLauncher::kErrorNotBareName},
        {"..", tw::CProgramLauncher::kErrorNotBareName},
        {"../TWCharts", tw::CProgramLauncher::kErrorNotBareName},
        {"/bin/sh", tw::CProgramLauncher::kErrorNotBareName},
        {"sh", tw::CProgramLauncher::kErrorNotAllowed},
        {"twcharts", tw::CProgramLauncher::kErrorNotAllowed},
        {"TWScans", tw::CProgramLauncher::kErrorNotExecutable},     // not executable
        {"TWWatchlist", tw::CProgramLauncher::kErrorNotExecutable}, // a folder
    };
    for (const auto& c : cases) {
        EXPECT_EQ(launcher.Launch(c.name, {}), c.error) << c.name;
    }
    // Nothing was started: no program runs under the test's home.
    ASSERT_TRUE(twtest::WaitForProcessesOfHomeToEnd(twtest::Home(), 10s));
    EXPECT_FALSE(std::filesystem::exists(outside + ".ran"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/TWScans.ran"));

    tw::CProgramLauncher nowhere({"TWCharts"}, "");
    EXPECT_EQ(nowhere.Launch("TWCharts", {}), tw::CProgramLauncher::kErrorNotExecutable);
}

TEST(ProgramLauncher, TheDefaultInstallFolderIsThatOfTheRunningProgram)
{
    const std::string folder = tw::ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    char link[4096];
    ssize_t n = ::readlink("/proc/self/exe", link, sizeof link - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(folder + "/", std::string(link, static_cast<size_t>(n)).substr(0, folder.size() + 1));
}

} // namespace
