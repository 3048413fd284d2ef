// The Level2 port of the real twconnect against the real twvendorsim: the
// depth link is opened only once a Level2 client is there, at the address
// the level 1 server announced; clients of the current and of an older
// protocol get their depth lines; unwatches reach the depth server.
#include "tests/support/ProgramHarness.h"

#include <algorithm>
#include <regex>

namespace {

using namespace std::chrono_literals;
using twtest::LineClient;
using Lines = std::vector<std::string>;

using twtest::CountStarting;

bool ReadDepthUntil(LineClient& client, Lines& seen, const std::function<bool(const Lines&)>& done)
{
    return twtest::ReadLinesUntil(client, seen, done, 10s);
}

// What the request lines below still wait for, and the lines that are none of the depth data.
std::string Missing(const Lines& seen)
{
    std::string text = "7,GLDM,B: " + std::to_string(CountStarting(seen, "7,GLDM,B,")) +
                       " 7,GLDM,A: " + std::to_string(CountStarting(seen, "7,GLDM,A,")) +
                       " 6,HBRL: " + std::to_string(CountStarting(seen, "6,HBRL,")) + "; others:";
    for (const auto& line : seen) {
        if (!line.starts_with("7,") && !line.starts_with("6,") && !line.starts_with("9,") && !line.starts_with("8,")) {
            text += " [" + line + "]";
        }
    }
    return text;
}

bool AllMatch(const Lines& lines, const std::string& prefix, const std::string& pattern)
{
    const std::regex re(pattern);
    size_t matched = 0;
    for (const auto& line : lines) {
        if (!line.starts_with(prefix)) {
            continue;
        }
        if (!std::regex_match(line, re)) {
            ADD_FAILURE() << line << " does not match " << pattern;
            return false;
        }
        ++matched;
    }
    return matched > 0;
}

class Level2PortProgram : public twtest::ProgramHarness {
protected:
    size_t DepthCount(const std::string& command) { return sim.CountCommand("LEVEL2", command); }

    // A Level2 client greeted on a live depth link, switched to protocol.
    void Open(LineClient& client, const std::string& protocol)
    {
        ASSERT_TRUE(client.Connect(level2Port));
        Lines seen;
        ASSERT_TRUE(ReadDepthUntil(client, seen, [](const Lines& l) {
            return l.size() >= 2 && l[l.size() - 2] == "S,SERVER CONNECTED" && l.back() == "O";
        }));
        ASSERT_TRUE(client.Send("S,SET PROTOCOL," + protocol + "\r\n"));
        std::string line;
        ASSERT_TRUE(client.WaitForLine("S,CURRENT PROTOCOL,", line));
        EXPECT_EQ(line, "S,CURRENT PROTOCOL," + protocol + ",");
    }
};

TEST_F(Level2PortProgram, DepthLinkOpensForTheFirstClientAndServesEveryVersion)
{
    StartSim({"--rate", "20"});
    StartTwconnect(level2Port);
    ASSERT_TRUE(WaitForLevel1Stream()) << Log();

    // The first client is greeted at once with the link still down, then
    // again when the link connected to the announced depth server.
    LineClient current;
    ASSERT_TRUE(current.Connect(level2Port));
    Lines greeting;
    ASSERT_TRUE(ReadDepthUntil(current, greeting, [](const Lines& l) {
        return std::find(l.begin(), l.end(), "S,SERVER CONNECTED") != l.end() && l.back() == "O";
    })) << Log();
    ASSERT_GE(greeting.size(), 4u);
    EXPECT_EQ(Lines(greeting.begin(), greeting.begin() + 2), (Lines{"S,SERVER DISCONNECTED", "O"}));
    EXPECT_EQ(Lines(greeting.end() - 2, greeting.end()), (Lines{"S,SERVER CONNECTED", "O"}));
    const std::string connecting =
        "Connecting to depth quote server (127.0.0.1, " + std::to_string(sim.Port("LEVEL2")) + ").";
    EXPECT_TRUE(Wait([&] { return Log().find(connecting) != std::string::npos; }, 5s));
    // Logged in long before, the program opened the depth link only for
    // its first Level2 client: the connect follows that client's accept.
    const std::string log = Log();
    const size_t accepted = log.find("LEVEL2 SOCKET ACCEPTED.");
    ASSERT_NE(accepted, std::string::npos) << log;
    EXPECT_GT(log.find("Connecting to depth quote server"), accepted) << log;
    // The account's depth login string, then the opening commands (once
    // the simulator has read them all).
    Wait([&] { return sim.Commands("LEVEL2").size() >= 5; }, 5s);
    const Lines opening = sim.Commands("LEVEL2");
    ASSERT_EQ(opening.size(), 5u) << ::testing::PrintToString(opening);
    EXPECT_TRUE(opening[0].starts_with("L4242,")) << opening[0];
    EXPECT_EQ(Lines(opening.begin() + 1, opening.end()), (Lines{"cL2", "N", "eLZ4", "son"}));

    ASSERT_TRUE(current.Send("S,SET PROTOCOL,6.2\r\n"));
    std::string line;
    ASSERT_TRUE(current.WaitForLine("S,CURRENT PROTOCOL,6.2,", line));

    // Price levels, orders, an unknown symbol, a symbol longer than any the
    // vendor has and a second protocol switch.
    ASSERT_TRUE(current.Send("WPL,GLDM,5\r\nWOR,HBRL\r\nWPL,NOSUCH\r\nWOR," + std::string(200, 'Z') +
                             "\r\nS,SET PROTOCOL,6.2\r\n"));
    Lines seen;
    ASSERT_TRUE(ReadDepthUntil(current, seen, [](const Lines& l) {
        return CountStarting(l, "7,GLDM,B,") >= 5 && CountStarting(l, "7,GLDM,A,") >= 5 &&
               CountStarting(l, "6,HBRL,") > 0 && std::find(l.begin(), l.end(), "q,NOSUCH") != l.end() &&
               std::find(l.begin(), l.end(), "E,!SYNTAX_ERROR!,") != l.end() &&
               std::find(l.begin(), l.end(), "E,A valid protocol has already been set for this connection.,") !=
                   l.end();
    })) << Missing(seen);
    EXPECT_TRUE(AllMatch(seen, "7,", R"(7,GLDM,[BA],\d+\.\d{2},\d+,\d+,2,\d\d:\d\d:\d\d\.\d{6},2024-04-15,)"));
    EXPECT_TRUE(AllMatch(seen, "6,", R"(6,HBRL,\d+,,[BA],\d+\.\d{2},\d+,\d+,2,[0-9:.]*,2024-04-15,)"));
    EXPECT_EQ(DepthCount("wGLDM"), 1u);
    EXPECT_EQ(DepthCount("wHBRL"), 1u);

    // An older version on a second connection: market-maker lines.
    LineClient older;
    Open(older, "5.2");
    ASSERT_TRUE(older.Send("wKRNX\r\n"));
    Lines old;
    ASSERT_TRUE(ReadDepthUntil(older, old, [](const Lines& l) { return CountStarting(l, "Z,KRNX,") > 0; }));
    EXPECT_TRUE(AllMatch(old, "Z,",
                         R"(Z,KRNX,[A-Z]+,\d+\.\d*,\d+\.\d*,\d+,\d+,\d\d:\d\d:\d\d\.\d{6},2024-04-15,52,[0-9:.]+,T,T,T,)"));

    // The watchers leave: the depth server is told for each symbol (again
    // for lines of it that were already under way).
    EXPECT_EQ(DepthCount("rGLDM") + DepthCount("rHBRL") + DepthCount("rKRNX"), 0u);
    ASSERT_TRUE(current.Send("RPL,GLDM\r\nROR,HBRL\r\n"));
    ASSERT_TRUE(older.Send("rKRNX\r\n"));
    ASSERT_TRUE(Wait([&] { return DepthCount("rGLDM") >= 1 && DepthCount("rHBRL") >= 1 && DepthCount("rKRNX") >= 1; },
                     10s))
        << ::testing::PrintToString(sim.Commands("LEVEL2"));
    ASSERT_TRUE(current.Send("S,REQUEST WATCHES\r\n"));
    // Only the unknown symbol is left: the current version keeps its watch.
    ASSERT_TRUE(current.WaitForLine("S,WATCHES", line));
    EXPECT_EQ(line, "S,WATCHES,NOSUCH");

    EXPECT_TRUE(twconnect.Running());
}

TEST_F(Level2PortProgram, DepthServerFromTheCommandLineAndClientsCountedInTheStatusLine)
{
    StartSim({"--rate", "20"});
    // The command line's depth server wins over the announced one.
    StartTwconnect(level2Port, {"-dqhost", "localhost", "-dqport", std::to_string(sim.Port("LEVEL2"))});
    ASSERT_TRUE(WaitForLevel1Stream()) << Log();
    LineClient client;
    ASSERT_TRUE(client.Connect(level2Port));
    Lines seen;
    ASSERT_TRUE(ReadDepthUntil(client, seen, [](const Lines& l) { return !l.empty() && l.back() == "S,SERVER CONNECTED"; }))
        << Log();
    EXPECT_TRUE(Wait(
        [&] {
            return Log().find("Connecting to depth quote server (localhost, " + std::to_string(sim.Port("LEVEL2")) +
                              ").") != std::string::npos;
        },
        5s));

    // The Admin port's status line counts the Level2 client (and the Admin one).
    LineClient admin;
    ASSERT_TRUE(admin.Connect(adminPort));
    std::string line;
    ASSERT_TRUE(Wait(
        [&] {
            if (!admin.WaitForLine("S,STATS,", line, 3s)) {
                return false;
            }
            std::vector<std::string> f;
            std::stringstream in(line);
            for (std::string field; std::getline(in, field, ',');) {
                f.push_back(field);
            }
            return f.size() > 6 && f[6] == "2";
        },
        10s))
        << line;

    // The Level2 client leaves and is closed on the next purge; the depth
    // link stays up for the next one.
    client.Close();
    LineClient again;
    ASSERT_TRUE(again.Connect(level2Port));
    ASSERT_TRUE(again.WaitForLine("S,SERVER ", line));
    EXPECT_EQ(line, "S,SERVER CONNECTED");
    EXPECT_EQ(sim.CountCommand("LEVEL2", "cL2"), 1u);
    ASSERT_TRUE(Wait([&] { return Log().find("LEVEL2 SOCKET CLOSED.") != std::string::npos; }, 5s));
}

TEST_F(Level2PortProgram, ClientsLeavingWithoutUnwatchingFreeTheirDepthSymbols)
{
    // A stopped market clock: no depth line arrives after the books, so
    // only the clients' leaving can make twconnect drop the symbols.
    StartSim({"--speed", "0"});
    SetStartup("ShutdownDelayLastClient", "120"); // the program stays when the clients are gone
    StartTwconnect(level2Port);
    ASSERT_TRUE(WaitForLevel1Stream()) << Log();

    // One client holds only price levels, one only orders, one both.
    std::string line;
    {
        LineClient levels;
        LineClient orders;
        LineClient both;
        Open(levels, "6.2");
        Open(orders, "6.2");
        Open(both, "6.2");
        ASSERT_TRUE(levels.Send("WPL,GLDM,5\r\n"));
        ASSERT_TRUE(orders.Send("WOR,HBRL\r\n"));
        ASSERT_TRUE(both.Send("WOR,SLVX\r\nWPL,SLVX,5\r\n"));
        ASSERT_TRUE(levels.WaitForLine("7,GLDM,", line));
        ASSERT_TRUE(orders.WaitForLine("6,HBRL,", line));
        ASSERT_TRUE(Wait([&] { return DepthCount("wSLVX") == 1; }, 10s));
    }
    EXPECT_TRUE(Wait([&] { return DepthCount("rGLDM") >= 1 && DepthCount("rHBRL") >= 1 && DepthCount("rSLVX") >= 1; },
                     10s))
        << ::testing::PrintToString(sim.Commands("LEVEL2"));
    EXPECT_TRUE(twconnect.Running());
}

} // namespace
