// The Level1 port end to end: the real twconnect logs in to twvendorsim and
// serves quotes to local clients on its Level1 port. Every port is a free
// one handed over by registry values and the simulator's options.
#include "common/KorvexPorts.h"
#include "common/RegValue.h"
#include "tests/support/Process.h"
#include "tests/support/Startup.h"
#include "twconnect_exe/shell/StartupReg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using twtest::LineClient;
using Lines = std::vector<std::string>;

constexpr const char* kPassword = "Level1 Pass-3";

using twtest::Home;

using twtest::SetStartup;

Lines Split(const std::string& line)
{
    Lines parts;
    size_t start = 0;
    for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
        parts.push_back(line.substr(start, comma - start));
    }
    parts.push_back(line.substr(start));
    return parts;
}

class Level1PortProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        adminPort = twtest::FreePort();
        level1Port = twtest::FreePort();
        const int loginPort = twtest::FreePort();
        for (const auto& [name, value] : std::vector<std::pair<std::string, int>>{
                 {"AdminPort", adminPort},
                 {"Level1Port", level1Port},
                 {"LookupPort", twtest::FreePort()},
                 {"Level2Port", twtest::FreePort()},
                 {"DerivativePort", twtest::FreePort()},
                 {"LoginPort", loginPort}}) {
            SetStartup(name, std::to_string(value));
        }
        SetStartup("ShutdownDelayStartup", "60");
        SetStartup("LogPath", Home() + "/logs");
        // Account "demo" with a limit of 2 symbols.
        std::ofstream accounts(Home() + "/accounts.txt");
        accounts << "demo\t" << kPassword << "\t2\tMRKTSCANS\t4242\n";
        accounts.close();
        controlPort = twtest::FreePort();
        ASSERT_TRUE(sim.Start("twvendorsim",
                              {"--level1-port", std::to_string(twtest::FreePort()), "--level2-port",
                               std::to_string(twtest::FreePort()), "--login-port", std::to_string(loginPort),
                               "--login-server-port", std::to_string(twtest::FreePort()), "--accounts",
                               Home() + "/accounts.txt", "--news-interval", "0", "--rate", "20", "--control-port",
                               std::to_string(controlPort)}));
        ASSERT_TRUE(Wait([&] { return sim.Output().find("READY") != std::string::npos; }, 10s)) << sim.Output();
        ASSERT_TRUE(twconnect.Start("twconnect",
                                    {"-login", "demo", "-password-stdin", "-autoconnect", "-product",
                                     "TIDEWELL_WATCHLIST", "-version", "1.0"},
                                    std::string(kPassword) + "\n"));
        ASSERT_TRUE(twtest::WaitForPort(level1Port, 10s)) << twconnect.Output();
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

    // The level 1 server's received commands, without connection numbers.
    Lines SimCommands()
    {
        Lines out;
        LineClient control;
        if (!control.Connect(controlPort) || !control.Send("COMMANDS LEVEL1\n")) {
            return out;
        }
        for (std::string line; control.ReadLine(line, 5s) && line != "END";) {
            const size_t blank = line.find(' ');
            out.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
        }
        return out;
    }
    size_t SimCount(const std::string& command)
    {
        const Lines all = SimCommands();
        return static_cast<size_t>(std::count(all.begin(), all.end(), command));
    }

    int adminPort = 0;
    int level1Port = 0;
    int controlPort = 0;
    twtest::TestProcess sim;
    twtest::TestProcess twconnect;
};

} // namespace

TEST_F(Level1PortProgram, QuotesReachLocalClientsWithinTheSymbolLimit)
{
    // Connected once the level 1 link's stream is up; the greeting says so.
    std::string line;
    Lines greeting;
    ASSERT_TRUE(Wait(
        [&] {
            LineClient probe;
            greeting.clear();
            if (!probe.Connect(level1Port) || !probe.WaitForLine("S,CUST,", line, 3s, &greeting)) {
                return false;
            }
            return greeting.size() > 1 && greeting[1] == "S,SERVER CONNECTED";
        },
        20s))
        << twconnect.Output();
    ASSERT_EQ(greeting.size(), 4u);
    EXPECT_EQ(greeting[0], "S,KEY,58213");
    EXPECT_TRUE(greeting[2].starts_with("S,IP,")) << greeting[2];
    EXPECT_TRUE(greeting[3].starts_with("S,CUST,")) << greeting[3];

    LineClient current, older;
    ASSERT_TRUE(current.Connect(level1Port));
    ASSERT_TRUE(older.Connect(level1Port));
    ASSERT_TRUE(current.Send("S,SET PROTOCOL,6.2\nS,SELECT UPDATE FIELDS,Bid,Ask\nwKRNX\n"));
    ASSERT_TRUE(older.Send("S,SET PROTOCOL,5.1\nS,SELECT UPDATE FIELDS,Bid TimeMS,Bid\nwKRNX\n"));

    ASSERT_TRUE(current.WaitForLine("S,CURRENT UPDATE FIELDNAMES,Symbol,Bid,Ask", line));
    ASSERT_TRUE(current.WaitForLine("F,KRNX,", line));
    ASSERT_TRUE(current.WaitForLine("Q,KRNX,", line));
    EXPECT_EQ(Split(line).size(), 5u) << line;
    ASSERT_TRUE(older.WaitForLine("Q,KRNX,", line));
    const Lines older51 = Split(line);
    ASSERT_EQ(older51.size(), 5u) << line;
    if (!older51[2].empty()) {
        EXPECT_EQ(older51[2].size(), 12u) << "5.1 times end at the milliseconds: " << line;
    }
    EXPECT_EQ(SimCount("wKRNX"), 1u);

    // The account allows two symbols: the third waits in the queue, and once
    // nothing is outstanding that could make room, it is refused.
    ASSERT_TRUE(current.Send("wVTRA\nwATLS\n"));
    ASSERT_TRUE(current.WaitForLine("S,SYMBOL LIMIT REACHED,", line, 10s));
    EXPECT_EQ(line, "S,SYMBOL LIMIT REACHED,ATLS");
    EXPECT_EQ(SimCount("wATLS"), 0u);
    // With room made at once, the waiting watch goes out after the next time line.
    ASSERT_TRUE(current.Send("wATLS\nrVTRA\n"));
    ASSERT_TRUE(current.WaitForLine("F,ATLS,", line, 10s));
    EXPECT_EQ(SimCount("wATLS"), 1u);
    EXPECT_GE(SimCount("rVTRA"), 1u);

    // The last watcher of KRNX leaving sends "r"; the first does not.
    ASSERT_TRUE(older.Send("rKRNX\n"));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(SimCount("rKRNX"), 0u);
    ASSERT_TRUE(current.Send("rKRNX\nS,REQUEST WATCHES\n"));
    ASSERT_TRUE(current.WaitForLine("S,WATCHES", line));
    EXPECT_EQ(line, "S,WATCHES,ATLS");
    ASSERT_TRUE(Wait([&] { return SimCount("rKRNX") >= 1; }, 5s));

    // A request that does not parse changes nothing.
    ASSERT_TRUE(current.Send("w" + std::string(80, 'Z') + "\nS,ECHO\n"));
    ASSERT_TRUE(current.WaitForLine("E,", line));
    EXPECT_EQ(line, "E,!SYNTAX_ERROR!,");
    ASSERT_TRUE(current.WaitForLine("S,ECHO,Got it", line));
}
