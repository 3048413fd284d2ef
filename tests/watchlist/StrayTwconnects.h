// A watchlist started by a test starts a twconnect of its own, which hands
// its product to the running one and ends; one that starts late, when the
// test's twconnect is already gone, would run on by itself. The tests stop
// every twconnect of their own home (their TIDEWELL_HOME) but the one they
// keep.
#pragma once

#include "tests/support/Process.h"

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace twtest {

// The twconnect processes whose TIDEWELL_HOME is this test's, but keep.
inline std::vector<pid_t> TwconnectsOfThisHome(pid_t keep)
{
    std::vector<pid_t> found;
    const std::string home = "TIDEWELL_HOME=" + Home();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        const pid_t pid = static_cast<pid_t>(std::atoi(name.c_str()));
        if (pid <= 0 || pid == keep || ReadFile(entry.path().string() + "/comm") != "twconnect\n") {
            continue;
        }
        const std::string environment = ReadFile(entry.path().string() + "/environ");
        if (environment.find(home + '\0') != std::string::npos) {
            found.push_back(pid);
        }
    }
    return found;
}

// Ends them (TERM, then KILL after 5 s).
inline void StopStrayTwconnects(pid_t keep)
{
    for (const pid_t pid : TwconnectsOfThisHome(keep)) {
        ::kill(pid, SIGTERM);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!TwconnectsOfThisHome(keep).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (const pid_t pid : TwconnectsOfThisHome(keep)) {
        ::kill(pid, SIGKILL);
    }
}

} // namespace twtest
