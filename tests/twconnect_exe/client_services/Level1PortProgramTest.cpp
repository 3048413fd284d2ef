// The Level1 port end to end: the real twconnect logs in to twvendorsim and
// serves quotes to local clients on its Level1 port. Every port is a free
// one handed over by registry values and the simulator's options.
#include "tests/support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;
using twtest::LineClient;
using Lines = std::vector<std::string>;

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

class Level1PortProgram : public twtest::ProgramHarness {
protected:
    void SetUp() override
    {
        ProgramHarness::SetUp();
        // Account "demo" with a limit of 2 symbols.
        accounts = twtest::WriteDemoAccount(kPassword, 2);
        StartSim({"--rate", "20"});
        StartTwconnect(level1Port);
    }

    // How often the level 1 server received exactly command.
    size_t SimCount(const std::string& command) { return sim.CountCommand("LEVEL1", command); }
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

    // The last watcher of KRNX leaving sends "r", once; the first sends
    // nothing. Each connection's echo shows its unwatch was handled, and a
    // later command reaches the server after every unwatch sent before it.
    ASSERT_TRUE(older.Send("rKRNX\nS,ECHO\n"));
    ASSERT_TRUE(older.WaitForLine("S,ECHO,", line));
    ASSERT_TRUE(current.Send("rKRNX\nS,REQUEST WATCHES\n"));
    ASSERT_TRUE(current.WaitForLine("S,WATCHES", line));
    EXPECT_EQ(line, "S,WATCHES,ATLS");
    ASSERT_TRUE(current.Send("wVTRA\n"));
    ASSERT_TRUE(Wait([&] { return SimCount("wVTRA") == 2; }, 10s));
    EXPECT_EQ(SimCount("rKRNX"), 1u);

    // A request that does not parse changes nothing.
    ASSERT_TRUE(current.Send("w" + std::string(80, 'Z') + "\nS,ECHO\n"));
    ASSERT_TRUE(current.WaitForLine("E,", line));
    EXPECT_EQ(line, "E,!SYNTAX_ERROR!,");
    ASSERT_TRUE(current.WaitForLine("S,ECHO,Got it", line));
}
