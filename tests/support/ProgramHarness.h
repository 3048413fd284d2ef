// The real twconnect logged in to the real twvendorsim, for end-to-end tests
// of its local ports, on the two launchers (TwconnectProcess,
// SimulatorProcess): every local port is a free loopback port written to the
// registry before the start (none is a default); the simulator's servers take
// free ports too and its login server tells twconnect where they are. Both
// processes are ended when the fixture goes.
#pragma once

#include "tests/support/Process.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/TwconnectProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace twtest {

using namespace std::chrono_literals;

// How many of lines start with prefix.
inline size_t CountStarting(const std::vector<std::string>& lines, const std::string& prefix)
{
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
}

// Reads lines of client into seen until done(seen) holds; false on time-out or close.
inline bool ReadLinesUntil(LineClient& client, std::vector<std::string>& seen,
                           const std::function<bool(const std::vector<std::string>&)>& done,
                           std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while (!done(seen)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms || !client.ReadLine(line, left)) {
            return false;
        }
        seen.push_back(line);
    }
    return true;
}

// The port numbers of twconnect (adminPort, level1Port...) are the fixture's
// own from SetUp on.
class ProgramHarness : public ::testing::Test, protected sTwconnectPorts {
protected:
    static constexpr const char* kPassword = "Harness Pass-9";

    static std::string Home() { return twtest::Home(); }
    static void SetStartup(const std::string& name, const std::string& value) { twtest::SetStartup(name, value); }
    static bool Wait(const std::function<bool()>& done, std::chrono::milliseconds timeout)
    {
        return WaitUntil(done, timeout);
    }

    void SetUp() override
    {
        static_cast<sTwconnectPorts&>(*this) = twconnect;
        accounts = WriteDemoAccount(kPassword);
    }

    // twvendorsim as twconnect's login host; extra options (a trade rate, a
    // clock) are appended. Started again after a Stop, it keeps the options
    // and ports it had, so that twconnect finds its vendor where it was.
    void StartSim(std::vector<std::string> extra = {})
    {
        if (m_simStarted) {
            ASSERT_TRUE(sim.StartAgain()) << sim.Output();
            return;
        }
        std::vector<std::string> args = twconnect.LoginHostArgs(accounts);
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(sim.Start(args)) << sim.Output();
        m_simStarted = true;
    }

    // twconnect logging in at once; returns once the given local port listens.
    void StartTwconnect(int readyPort, std::vector<std::string> extra = {})
    {
        ASSERT_TRUE(twconnect.StartLoggedIn(kPassword, std::move(extra), readyPort))
            << twconnect.Output() << twconnect.Log();
    }

    // Waits until a Level1 client is greeted with "S,SERVER CONNECTED": the
    // login is done and the level 1 stream runs.
    bool WaitForLevel1Stream(std::chrono::milliseconds timeout = 30s) { return twconnect.WaitForLevel1Stream(timeout); }

    std::string Log() const { return twconnect.Log(); }

    std::string accounts;
    SimulatorProcess sim;
    // Ended before the simulator; its ports are in the registry once it is made.
    TwconnectProcess twconnect;

private:
    bool m_simStarted = false;
};

} // namespace twtest
