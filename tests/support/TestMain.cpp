// Runs the GoogleTest suite with a private TIDEWELL_HOME, so the registry
// database, logs and lock files of one test process never meet another's.
// Programs the tests start may start others in turn (a display program starts
// twconnect when it finds none); whatever still runs with this home when the
// suite ends is named on stderr and stopped, so no test leaves a process
// behind to load the machine or hold ctest's output pipe open.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

namespace {

// Processes of this user, other than this one, whose environment holds
// TIDEWELL_HOME=<home>.
std::vector<pid_t> ProcessesWithHome(const std::string& home)
{
    const std::string wanted = "TIDEWELL_HOME=" + home;
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == ::getpid()) {
            continue;
        }
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        const std::string env((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
        size_t start = 0;
        while (start < env.size()) {
            size_t end = env.find('\0', start);
            if (end == std::string::npos) {
                end = env.size();
            }
            if (env.compare(start, end - start, wanted) == 0) {
                found.push_back(pid);
                break;
            }
            start = end + 1;
        }
    }
    return found;
}

std::string CommandLine(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (char& c : text) {
        if (c == '\0') {
            c = ' ';
        }
    }
    return text;
}

void StopLeftProcesses(const std::string& home)
{
    std::vector<pid_t> left = ProcessesWithHome(home);
    if (left.empty()) {
        return;
    }
    for (pid_t pid : left) {
        std::cerr << "test support: stopping process " << pid << " left running: " << CommandLine(pid) << '\n';
        ::kill(pid, SIGTERM);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        left = ProcessesWithHome(home);
    }
    for (pid_t pid : left) {
        ::kill(pid, SIGKILL);
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::string tmpl = (std::filesystem::temp_directory_path() / "twtest.XXXXXX").string();
    const char* home = ::mkdtemp(tmpl.data());
    if (home == nullptr) {
        return 2;
    }
    ::setenv("TIDEWELL_HOME", home, 1);
    ::setenv("XDG_RUNTIME_DIR", home, 1);
    int rc = RUN_ALL_TESTS();
    StopLeftProcesses(home);
    std::error_code ec;
    if (std::getenv("TW_KEEP_TEST_HOME") == nullptr) {
        std::filesystem::remove_all(home, ec);
    }
    return rc;
}
