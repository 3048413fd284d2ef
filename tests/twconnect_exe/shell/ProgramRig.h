// ProgramRig: a real twconnect logged in to a real twvendorsim over loopback,
// for the tests that put the program under faults, floods and bad input.
//
// SetUp gives every port a free number (twconnect's five local ports through
// the registry, the simulator's servers through its options) and writes a
// demo account. The simulator keeps its port numbers across StopSim and
// StartSim, so twconnect finds it again at the same address after a restart.
// Both processes always end with the fixture.
//
// Snapshot reads what /proc tells about a process: open descriptors,
// threads and resident memory, the figures a leak shows up in.
#pragma once

#include "common/KorvexPorts.h"
#include "common/RegValue.h"
#include "tests/support/Process.h"
#include "tests/support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace faulttest {

using namespace std::chrono_literals;
using twtest::LineClient;
using Lines = std::vector<std::string>;

inline std::string Home()
{
    const char* home = std::getenv("TIDEWELL_HOME");
    return home != nullptr ? home : "/tmp";
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

struct sProcSnapshot {
    size_t fds = 0;
    size_t threads = 0;
    size_t rssKB = 0;
};

inline sProcSnapshot Snapshot(pid_t pid)
{
    namespace fs = std::filesystem;
    sProcSnapshot s;
    const std::string base = "/proc/" + std::to_string(pid);
    std::error_code ec;
    for (auto it = fs::directory_iterator(base + "/fd", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        ++s.fds;
    }
    for (auto it = fs::directory_iterator(base + "/task", ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        ++s.threads;
    }
    std::istringstream status(ReadFile(base + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) {
            s.rssKB = std::strtoull(line.c_str() + 6, nullptr, 10);
        }
    }
    return s;
}

// What each open descriptor of a process is ("socket:[123]", "anon_inode:[eventfd]", a path...).
inline std::vector<std::string> DescriptorNames(pid_t pid)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(it->path(), linkError);
        names.push_back(it->path().filename().string() + " " + (linkError ? std::string("?") : target.string()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// One local port of twconnect under test.
struct sLocalPort {
    const char* name; // "Level1", "Level2", "Derivative", "Admin", "Lookup"
    int port;
};

class ProgramRig : public ::testing::Test {
protected:
    static constexpr const char* kPassword = "Rig Pass-5";

    void SetUp() override
    {
        adminPort = twtest::FreePort();
        level1Port = twtest::FreePort();
        level2Port = twtest::FreePort();
        lookupPort = twtest::FreePort();
        derivativePort = twtest::FreePort();
        loginPort = twtest::FreePort();
        for (const auto& [name, value] : std::vector<std::pair<std::string, int>>{{"AdminPort", adminPort},
                                                                                   {"Level1Port", level1Port},
                                                                                   {"Level2Port", level2Port},
                                                                                   {"LookupPort", lookupPort},
                                                                                   {"DerivativePort", derivativePort},
                                                                                   {"LoginPort", loginPort}}) {
            SetStartup(name, std::to_string(value));
        }
        // The program keeps running when the last client leaves (the tests
        // open and close many).
        SetStartup("ShutdownDelayStartup", "120");
        SetStartup("ShutdownDelayLastClient", "120");
        SetStartup("Reconnection", "5");
        SetStartup("LogPath", Home() + "/logs");
        std::ofstream accounts(Home() + "/accounts.txt");
        accounts << "demo\t" << kPassword << "\t500\tMRKTSCANS CUSTSCANS\t4242\n";
        for (int* port : {&simLevel1, &simLevel2, &simControl, &simLoginServer, &simHistory, &simSymbolLookup,
                          &simOptionChains, &simNews, &simMarketSummary}) {
            *port = twtest::FreePort();
        }
    }

    static void SetStartup(const std::string& name, const std::string& value)
    {
        tw::WriteRegistryString(std::string(tw::kStartupKeyPath) + "\\" + name, value);
    }

    void StartSim(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args = {"--level1-port", std::to_string(simLevel1), "--level2-port",
                                         std::to_string(simLevel2), "--control-port", std::to_string(simControl),
                                         "--history-port", std::to_string(simHistory), "--symbol-lookup-port",
                                         std::to_string(simSymbolLookup), "--option-chains-port",
                                         std::to_string(simOptionChains), "--news-port", std::to_string(simNews),
                                         "--market-summary-port", std::to_string(simMarketSummary), "--login-port",
                                         std::to_string(loginPort), "--login-server-port",
                                         std::to_string(simLoginServer), "--accounts", Home() + "/accounts.txt",
                                         "--news-interval", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        sim = std::make_unique<twtest::TestProcess>();
        ASSERT_TRUE(sim->Start("twvendorsim", args));
        ASSERT_TRUE(WaitFor([&] { return sim->Output().find("READY\n") != std::string::npos; }, 10s))
            << sim->Output();
        ASSERT_TRUE(sim->Running()) << sim->Output();
    }

    void StopSim()
    {
        if (sim) {
            sim->Stop();
        }
    }

    void StartTwconnect()
    {
        ASSERT_TRUE(twconnect.Start("twconnect",
                                    {"-login", "demo", "-password-stdin", "-autoconnect", "-product",
                                     "TIDEWELL_WATCHLIST", "-version", "1.0"},
                                    std::string(kPassword) + "\n"));
        ASSERT_TRUE(twtest::WaitForPort(adminPort, 10s)) << twconnect.Output();
    }

    // True once a new Level1 connection is greeted with the link up.
    bool WaitLevel1Connected(std::chrono::milliseconds timeout = 30s)
    {
        return WaitFor(
            [&] {
                LineClient probe;
                Lines greeting;
                std::string line;
                return probe.Connect(level1Port, 1s) && probe.WaitForLine("S,CUST,", line, 3s, &greeting) &&
                       std::find(greeting.begin(), greeting.end(), "S,SERVER CONNECTED") != greeting.end();
            },
            timeout);
    }

    // A Level1 client's opening: protocol 6.2 and watches of twelve symbols
    // that trade often at the simulator's busy rate.
    static std::string BusyWatches()
    {
        std::string watches = "S,SET PROTOCOL,6.2\n";
        for (const char* symbol : {"KRNX", "VTRA", "ATLS", "GRNT", "ONYX", "AMBR", "NWND", "MRDN", "SLVX", "CRSN",
                                   "EMBR", "CBLT"}) {
            watches += std::string("w") + symbol + "\n";
        }
        return watches;
    }

    // Starts the simulator at its busy rate and twconnect, then connects
    // reader to Level1 with BusyWatches; true once the first quote arrived.
    bool StartBusyReader(LineClient& reader)
    {
        StartSim({"--rate", "50"});
        StartTwconnect();
        if (!WaitLevel1Connected()) {
            ADD_FAILURE() << Log();
            return false;
        }
        std::string line;
        return reader.Connect(level1Port) && reader.Send(BusyWatches()) && reader.WaitForLine("Q,", line, 10s);
    }

    // Every port twconnect listens on now; Lookup opens after the login.
    std::vector<sLocalPort> OpenPorts()
    {
        std::vector<sLocalPort> open;
        for (const sLocalPort& p : {sLocalPort{"Level1", level1Port}, sLocalPort{"Level2", level2Port},
                                    sLocalPort{"Derivative", derivativePort}, sLocalPort{"Admin", adminPort},
                                    sLocalPort{"Lookup", lookupPort}}) {
            if (twtest::WaitForPort(p.port, 2s)) {
                open.push_back(p);
            }
        }
        return open;
    }

    // One control command to the simulator; its reply lines up to "END" or a single OK/ERR.
    Lines SimControl(const std::string& command) { return twtest::SimControlAt(simControl, command); }

    // How often the simulator's server received exactly command.
    size_t SimCount(const std::string& server, const std::string& command)
    {
        size_t n = 0;
        for (const std::string& line : SimControl("COMMANDS " + server)) {
            const size_t blank = line.find(' ');
            n += (blank == std::string::npos ? line : line.substr(blank + 1)) == command ? 1 : 0;
        }
        return n;
    }

    std::string Log() const { return ReadFile(Home() + "/logs/TWConnectLog.txt"); }

    int adminPort = 0;
    int level1Port = 0;
    int level2Port = 0;
    int lookupPort = 0;
    int derivativePort = 0;
    int loginPort = 0;
    int simLevel1 = 0;
    int simLevel2 = 0;
    int simControl = 0;
    int simLoginServer = 0;
    int simHistory = 0;
    int simSymbolLookup = 0;
    int simOptionChains = 0;
    int simNews = 0;
    int simMarketSummary = 0;
    std::unique_ptr<twtest::TestProcess> sim;
    twtest::TestProcess twconnect;
};

} // namespace faulttest
