// The simulated scans services: the login server's 22-byte reply, the
// ranking of a scan, and the scans server's dialogue over the real
// twvendorsim.
#include "common/LoginScramble.h"
#include "vendor_sim/ScansServers.h"
#include "vendor_sim/SimOptions.h"

#include "tests/support/Process.h"
#include "tests/support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace {

using namespace tw::vsim;
using namespace std::chrono_literals;

// Takes the reply apart by hand instead of comparing it with a stored string. It holds four groups
// of three scrambled digits and a dot (16 bytes), then six scrambled port digits, which makes 22.
TEST(ScansLoginReply, TwentyTwoBytesInTheHeadersOrders)
{
    const std::string reply = EncodeScansLoginReply({"127.0.0.5", 7000});
    // An ASSERT, because the indexing and substr calls below need the full length.
    ASSERT_EQ(reply.size(), 22u);
    namespace ls = tw::loginscramble;
    std::string octets[4];
    for (size_t slot = 0; slot < 4; ++slot) {
        // The dots are sent unscrambled, at offsets 3, 7, 11 and 15.
        EXPECT_EQ(reply[slot * 4 + 3], '.');
        // The groups do not travel in address order: kGroupOrder gives, for each slot in the
        // reply, the octet it carries. Writing through that index puts the address back in reading
        // order.
        octets[ls::kGroupOrder[slot]] = ls::UnscrambleText(reply.substr(slot * 4, 3));
    }
    // Each octet is padded to three digits, so 5 comes back as 005.
    EXPECT_EQ(octets[0] + "." + octets[1] + "." + octets[2] + "." + octets[3], "127.000.000.005");
    // The port starts after the four 4-byte groups and is padded to six digits.
    EXPECT_EQ(ls::UnscrambleText(reply.substr(16)), "007000");
}

// Parses request strings and ranks one fixed candidate list with them, so the parser and the
// ranking are checked together.
TEST(ScanRanking, CriteriaExchangeAndLetters)
{
    // Each candidate has a symbol, an exchange number and its field values. By falling volume the
    // order is BBB, CC.X, AAA, DDD; by rising change it is BBB, DDD, AAA, CC.X. Neither matches
    // the listed order, so a ranking that does nothing cannot pass those cases.
    const std::vector<sScanCandidate> candidates = {
        {"AAA", 1, {{kScanFieldVolume, 500}, {kScanFieldClose, 10}, {kScanFieldChange, 1}}},
        {"BBB", 2, {{kScanFieldVolume, 900}, {kScanFieldClose, 1}, {kScanFieldChange, -2}}},
        {"CC.X", 1, {{kScanFieldVolume, 700}, {kScanFieldClose, 30}, {kScanFieldChange, 3}}},
        {"DDD", 1, {{kScanFieldVolume, 0}, {kScanFieldClose, 50}, {kScanFieldChange, -1}}},
    };
    struct sCase {
        std::string request;
        std::vector<std::string> ranked;
    };
    // A request is a name, the most results wanted, an exchange (0 for all), two flags, then
    // groups of four: field, operator and two values, with 0 in the unused ones. Operator 4 sorts
    // largest first, 3 smallest first; the others filter. In the first case BBB falls out with a
    // close of 1 and DDD with a volume of 0, leaving CC.X (700) before AAA (500). The second flag,
    // when 1, drops CC.X, the symbol with a dot.
    const sCase cases[] = {
        // Most actives with volume > 0 and close >= 2.
        {"Volume,10,0,1,0,37,4,0,0,37,6,0,0,14,5,2,0,", {"CC.X", "AAA"}},
        {"Volume,10,0,1,0,37,4,0,0,", {"BBB", "CC.X", "AAA", "DDD"}},
        {"Volume,2,0,1,0,37,4,0,0,", {"BBB", "CC.X"}},
        {"Change,10,0,1,0,13,3,0,0,", {"BBB", "DDD", "AAA", "CC.X"}},
        {"Volume,10,1,1,0,37,4,0,0,", {"CC.X", "AAA", "DDD"}},
        {"Volume,10,1,1,1,37,4,0,0,", {"AAA", "DDD"}},
        {"Custom,10,0,1,0,14,8,5,40,", {"AAA", "CC.X"}},
        {"Custom,10,0,1,0,14,7,5,0,", {"BBB"}},
        {"Volume,10,0,1,0,", {"AAA", "BBB", "CC.X", "DDD"}}, // no criteria: as listed
    };
    for (const sCase& c : cases) {
        // A fresh request for each case, so no criteria carry over from the one before.
        sScanRequest request;
        std::string error;
        ASSERT_TRUE(ParseScanRequest(c.request, request, error)) << c.request;
        EXPECT_EQ(RankScan(candidates, request), c.ranked) << c.request;
    }
    // In order: nothing at all, a name alone, a count that is no number, a criterion with three of
    // its four parts, and a criterion value that is no number.
    for (const char* bad : {"", "Volume", "Volume,x,0,1,0,", "Volume,10,0,1,0,37,4,0,", "Volume,10,0,1,0,37,4,a,0,"}) {
        sScanRequest request;
        std::string error;
        EXPECT_FALSE(ParseScanRequest(bad, request, error)) << bad;
    }
}

// Walks the path of a scans program: ask the login server for the address, log in with the token,
// load the tables, then run scans.
TEST(ScansServer, LoginConfigurationAndLiveResults)
{
    twtest::SimulatorProcess sim;
    // The token given here is the one the accepted client must repeat in its L line.
    ASSERT_TRUE(sim.Start({"--token", "SCANTOKEN1"})) << sim.Output();
    const int loginPort = static_cast<int>(sim.Port("SCANSLOGIN"));
    const int scansPort = static_cast<int>(sim.Port("SCANS"));
    ASSERT_GT(loginPort, 0);
    ASSERT_GT(scansPort, 0);

    // The login server: 22 bytes naming the scans server, then the close.
    twtest::LineClient hop;
    ASSERT_TRUE(hop.Connect(loginPort));
    std::string reply;
    char buffer[64];
    // TCP may deliver the reply in pieces, so it is gathered until the server closes (0) or the
    // read fails (negative).
    for (;;) {
        const ssize_t got = ::recv(hop.Fd(), buffer, sizeof buffer, 0);
        if (got <= 0) {
            break;
        }
        reply.append(buffer, static_cast<size_t>(got));
    }
    EXPECT_EQ(reply, EncodeScansLoginReply({"127.0.0.1", scansPort}));

    // A token the simulator did not issue: closed at once.
    twtest::LineClient stranger;
    ASSERT_TRUE(stranger.Connect(scansPort));
    // The third field is the token. With a wrong one not even the protocol line may come back.
    ASSERT_TRUE(stranger.Send("Ldemo,real_time,NOTISSUED,1.9.3.0\n"));
    std::string line;
    EXPECT_FALSE(stranger.ReadLine(line, 5s));

    twtest::LineClient client;
    ASSERT_TRUE(client.Connect(scansPort));
    // Three requests in one send: the server has to split them at the newlines and answer each.
    ASSERT_TRUE(client.Send("Ldemo,real_time,SCANTOKEN1,1.9.3.0\ncSC,1\naTYPE\n"));
    ASSERT_TRUE(client.ReadLine(line));
    EXPECT_EQ(line, "S,SCANS PROTOCOL,1");
    std::vector<std::string> seen;
    // The lines read on the way are collected in seen, so the check below can look for one that
    // came earlier than the awaited line.
    ASSERT_TRUE(client.WaitForLine("S,TYPE,OPERATOR,", line, 10s, &seen));
    EXPECT_NE(std::find(seen.begin(), seen.end(), "S,TYPE,EXCHANGE,Exchanges"), seen.end());
    ASSERT_TRUE(client.Send("aEXCHANGE\naFIELD\naOPERATOR\n"));
    // Emptied so that lines from the TYPE answer cannot satisfy the checks on the tables.
    seen.clear();
    ASSERT_TRUE(client.WaitForLine("S,OPERATOR,8,", line, 10s, &seen));
    // The last number is how many values the operator takes: 2 for Between, 1 for >=, 0 for
    // Smallest.
    EXPECT_EQ(line, "S,OPERATOR,8,Between,2");
    for (const char* expected : {"S,EXCHANGE,0,ALL", "S,FIELD,0,% Change", "S,FIELD,37,Volume",
                                 "S,FIELD,38,Equity Volatility", "S,OPERATOR,3,Smallest,0", "S,OPERATOR,5,>=,1"}) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), expected), seen.end()) << expected;
    }
    // A scan: ranked at once, again every second with the time, until stopped.
    ASSERT_TRUE(client.Send("wVolume,5,0,1,0,37,4,0,0,14,5,2,0,\n"));
    ASSERT_TRUE(client.WaitForLine("A1,", line, 30s));
    // One comma more than the number of results asked for: 5 gives 6 here, and 3 gives 4 for the
    // second scan.
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 6) << line;
    ASSERT_TRUE(client.WaitForLine("T,", line, 5s));
    // Only the length is compared, since the time itself changes from run to run.
    EXPECT_EQ(line.size(), std::string("T,20240101 10:00:00").size()) << line;
    // A second A1 line without a new request shows that the scan repeats by itself.
    ASSERT_TRUE(client.WaitForLine("A1,", line, 5s));
    // One send with a request that cannot be parsed, the stop of the first scan, and a new scan.
    // The refused request uses up no number: the new scan answers as A2.
    ASSERT_TRUE(client.Send("wBad,x\nrVolume\nwChange,3,0,1,1,13,3,0,0,\n"));
    ASSERT_TRUE(client.WaitForLine("E,", line));
    ASSERT_TRUE(client.WaitForLine("A2,", line));
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 4) << line;
}

} // namespace

TEST(ScansServer, PortsAreFixedByDefaultSettableAndKeptAcrossARestart)
{
    // The defaults are fixed ports, not "any free port", so a scans program
    // that kept the login server's address finds it again after a restart.
    sSimOptions defaults;
    // Port 0 would mean any free port, so a fixed default has to be above it.
    EXPECT_GT(defaults.scansLoginPort, 0);
    EXPECT_GT(defaults.scansPort, 0);
    EXPECT_NE(defaults.scansLoginPort, defaults.scansPort);
    sSimOptions parsed;
    std::string error;
    // An explicit 0 is still accepted and kept as 0.
    ASSERT_TRUE(ParseSimOptions({"--scans-login-port", "0", "--scans-port", "0"}, parsed, error)) << error;
    EXPECT_EQ(parsed.scansLoginPort, 0);
    EXPECT_EQ(parsed.scansPort, 0);
    // 70000 is above 65535, the highest TCP port, and the message has to say that a port was at
    // fault.
    EXPECT_FALSE(ParseSimOptions({"--scans-port", "70000"}, parsed, error));
    EXPECT_NE(error.find("port"), std::string::npos) << error;

    // Named ports are taken, and the login server's reply names the scans
    // server's; a restart with the same options serves both on them again.
    const int loginPort = static_cast<int>(twtest::FreePort());
    const int scansPort = static_cast<int>(twtest::FreePort());
    twtest::SimulatorProcess sim;
    ASSERT_TRUE(sim.StartAsGiven({"--scans-login-port", std::to_string(loginPort), "--scans-port",
                                  std::to_string(scansPort)}))
        << sim.Output();
    EXPECT_EQ(static_cast<int>(sim.Port("SCANSLOGIN")), loginPort);
    EXPECT_EQ(static_cast<int>(sim.Port("SCANS")), scansPort);
    // The first process must be gone before the restart, or its listening sockets would still hold
    // both ports.
    sim.Stop();
    ASSERT_TRUE(sim.StartAgain()) << sim.Output();
    EXPECT_EQ(static_cast<int>(sim.Port("SCANSLOGIN")), loginPort);
    EXPECT_EQ(static_cast<int>(sim.Port("SCANS")), scansPort);
    twtest::LineClient hop;
    ASSERT_TRUE(hop.Connect(loginPort));
    std::string reply;
    char buffer[64];
    // Reads until the server closes; the assignment in the condition also ends the loop on an
    // error.
    for (ssize_t got; (got = ::recv(hop.Fd(), buffer, sizeof buffer, 0)) > 0;) {
        reply.append(buffer, static_cast<size_t>(got));
    }
    // Read after the restart, so the login server must again name the configured scans port.
    EXPECT_EQ(reply, EncodeScansLoginReply({"127.0.0.1", scansPort}));
}
