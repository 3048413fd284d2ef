// Runs the GoogleTest suite. Every test runs in a process of its own with a
// private TIDEWELL_HOME, so the registry database, logs, lock files and
// process-wide state of one test never meet another's. Programs the tests
// start may start others in turn (a display program starts twconnect when it
// finds none); whatever still runs with a test's home when the test ends is
// named on stderr and stopped, so no test leaves a process behind to load
// the machine or hold ctest's output pipe open.
//
// When more than one test is selected, this process picks them (GoogleTest's
// own filter) and forks one child per test, one after another. A fork starts
// where this process is, with the program and its libraries loaded and the
// sanitizers set up; starting the program afresh for each test cost more
// than most tests do. Where this process already runs threads a fork would
// copy them half-way, so the child starts the program afresh instead.
// TW_TEST_ONE_PROCESS=1 runs every selected test in this process (for a
// debugger); TW_TEST_TIMEOUT sets the seconds a test may run (120).
#include "tests/support/StrayProcesses.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string MakeHome()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "twtest.XXXXXX").string();
    return ::mkdtemp(tmpl.data()) != nullptr ? tmpl : std::string();
}

void UseHome(const std::string& home)
{
    ::setenv("TIDEWELL_HOME", home.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
}

// Stops what still runs under home and removes it.
void EndHome(const std::string& home)
{
    twtest::StopProcessesOfHome(home, 0, {}, std::chrono::seconds(3), true);
    std::error_code ec;
    if (std::getenv("TW_KEEP_TEST_HOME") == nullptr) {
        std::filesystem::remove_all(home, ec);
    }
}

// The full names of the tests GoogleTest's filter selects: a listing run
// applies the filter and marks each test, and prints nothing that is kept.
std::vector<std::string> SelectedTests()
{
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    FILE* null = std::fopen("/dev/null", "w");
    if (saved >= 0 && null != nullptr) {
        ::dup2(::fileno(null), STDOUT_FILENO);
    }
    GTEST_FLAG_SET(list_tests, true);
    [[maybe_unused]] const int listed = RUN_ALL_TESTS();
    GTEST_FLAG_SET(list_tests, false);
    std::fflush(stdout);
    if (saved >= 0) {
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
    }
    if (null != nullptr) {
        std::fclose(null);
    }
    std::vector<std::string> names;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo& info = *suite.GetTestInfo(t);
            if (info.should_run()) {
                names.push_back(std::string(info.test_suite_name()) + '.' + info.name());
            }
        }
    }
    return names;
}

// Runs one test in a child process and waits for it at most `limit`. True
// when it passed.
bool RunInChild(const std::string& name, int argc, char** argv, bool exec, std::chrono::seconds limit)
{
    const std::string home = MakeHome();
    if (home.empty()) {
        std::cerr << "test runner: no private home for " << name << '\n';
        return false;
    }
    std::fflush(stdout);
    std::cout.flush();
    std::cerr.flush();
    const pid_t child = ::fork();
    if (child > 0) {
        ::setpgid(child, child);
    }
    if (child < 0) {
        std::cerr << "test runner: could not start a process for " << name << '\n';
        EndHome(home);
        return false;
    }
    if (child == 0) {
        // A group of its own: whatever the test forks and leaves behind (a
        // fork carries no home in its environment for EndHome to find) is
        // stopped with the group when the test ends.
        ::setpgid(0, 0);
        UseHome(home);
        ::unsetenv("GTEST_TOTAL_SHARDS");
        ::unsetenv("GTEST_SHARD_INDEX");
        if (exec) {
            std::vector<std::string> args(argv, argv + argc);
            args.push_back("--gtest_filter=" + name);
            std::vector<char*> pointers;
            for (std::string& arg : args) {
                pointers.push_back(arg.data());
            }
            pointers.push_back(nullptr);
            ::setenv("TW_TEST_ONE_PROCESS", "1", 1);
            ::execv("/proc/self/exe", pointers.data());
            std::_Exit(127);
        }
        GTEST_FLAG_SET(filter, name);
        const int rc = RUN_ALL_TESTS();
        std::cout.flush();
        std::exit(rc);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    bool ended = false;
    while (!ended) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) {
            ended = done == child;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            std::cerr << "test runner: " << name << " still ran after " << limit.count() << " s; stopped\n";
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EndHome(home);
    ::kill(-child, SIGKILL);
    if (ended && WIFSIGNALED(status)) {
        std::cerr << "test runner: " << name << " ended by signal " << WTERMSIG(status) << '\n';
    }
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int RunInThisProcess()
{
    const std::string home = MakeHome();
    if (home.empty()) {
        return 2;
    }
    UseHome(home);
    const int rc = RUN_ALL_TESTS();
    EndHome(home);
    return rc;
}

} // namespace

int main(int argc, char** argv)
{
    // The arguments as given, for a child that starts the program afresh.
    std::vector<char*> given(argv, argv + argc);
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests) || std::getenv("TW_TEST_ONE_PROCESS") != nullptr) {
        return RunInThisProcess();
    }
    const std::vector<std::string> names = SelectedTests();
    if (names.size() <= 1) {
        return RunInThisProcess();
    }
    const char* limitText = std::getenv("TW_TEST_TIMEOUT");
    const std::chrono::seconds limit(limitText != nullptr ? std::max(1, std::atoi(limitText)) : 120);
    const bool exec = twtest::ThreadsOfThisProcess() > 1;
    std::vector<std::string> failed;
    for (const std::string& name : names) {
        if (!RunInChild(name, static_cast<int>(given.size()), given.data(), exec, limit)) {
            failed.push_back(name);
        }
    }
    std::cout << "[==========] " << names.size() << " tests, each in its own process; " << failed.size()
              << " failed\n";
    for (const std::string& name : failed) {
        std::cout << "[  FAILED  ] " << name << '\n';
    }
    return failed.empty() ? 0 : 1;
}
