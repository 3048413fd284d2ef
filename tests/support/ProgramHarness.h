// The real twconnect logged in to the real twvendorsim, for end-to-end tests
// of its local ports. Every local port is a free loopback port written to the
// registry before the start (none is a default); the simulator's servers take
// free ports too and its login server tells twconnect where they are. Both
// processes are ended when the fixture goes.
#pragma once

#include "common/KorvexPorts.h"
#include "common/RegValue.h"
#include "tests/support/Process.h"
#include "tests/support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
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

class ProgramHarness : public ::testing::Test {
protected:
    static constexpr const char* kPassword = "Harness Pass-9";

    static std::string Home()
    {
        const char* home = std::getenv("TIDEWELL_HOME");
        return home != nullptr ? home : "/tmp";
    }
    static void SetStartup(const std::string& name, const std::string& value)
    {
        tw::WriteRegistryString(std::string(tw::kStartupKeyPath) + "\\" + name, value);
    }
    static bool Wait(const std::function<bool()>& done, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    void SetUp() override
    {
        for (auto& [name, port] : std::vector<std::pair<std::string, int*>>{{"AdminPort", &adminPort},
                                                                            {"Level1Port", &level1Port},
                                                                            {"Level2Port", &level2Port},
                                                                            {"LookupPort", &lookupPort},
                                                                            {"DerivativePort", &derivativePort},
                                                                            {"LoginPort", &loginPort}}) {
            *port = FreePort();
            SetStartup(name, std::to_string(*port));
        }
        SetStartup("ShutdownDelayStartup", "60");
        SetStartup("LogPath", Home() + "/logs");
        std::ofstream accounts(Home() + "/accounts.txt");
        accounts << "demo\t" << kPassword << "\t500\tMRKTSCANS\t4242\n";
    }

    // twvendorsim with its login host; extra options (a trade rate, a
    // clock) are appended.
    void StartSim(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {"--login-port", std::to_string(loginPort), "--login-server-port",
                                         std::to_string(FreePort()), "--accounts", Home() + "/accounts.txt"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(sim.Start(args));
    }

    // twconnect logging in at once; returns once the given local port listens.
    void StartTwconnect(int readyPort, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {"-login", "demo", "-password-stdin", "-autoconnect", "-product",
                                         "TIDEWELL_WATCHLIST", "-version", "1.0"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(twconnect.Start("twconnect", args, std::string(kPassword) + "\n"));
        ASSERT_TRUE(WaitForPort(readyPort, 10s)) << twconnect.Output();
    }

    // Waits until a Level1 client is greeted with "S,SERVER CONNECTED": the
    // login is done and the level 1 stream runs.
    bool WaitForLevel1Stream(std::chrono::milliseconds timeout = 20s)
    {
        return Wait(
            [&] {
                LineClient probe;
                std::string line;
                return probe.Connect(level1Port) && probe.WaitForLine("S,SERVER ", line, 2s) &&
                       line == "S,SERVER CONNECTED";
            },
            timeout);
    }

    std::string Log() const
    {
        std::ifstream in(Home() + "/logs/TWConnectLog.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    int adminPort = 0;
    int level1Port = 0;
    int level2Port = 0;
    int lookupPort = 0;
    int derivativePort = 0;
    int loginPort = 0;
    SimulatorProcess sim;
    TestProcess twconnect;
};

} // namespace twtest
