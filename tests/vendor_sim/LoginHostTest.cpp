// The simulated login host's services, spoken to line by line.
#include "common/LoginScramble.h"
#include "vendor_sim/AddressListServer.h"
#include "vendor_sim/LoginServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "tests/support/Process.h"
#include "tests/support/SimulatorProcess.h"

namespace {

using namespace tw::vsim;
using namespace std::chrono_literals;

// Drives the login-side servers as a client would: a LineClient connects over loopback and reads
// or sends one line per step. The address list is read first from an in-process server with
// made-up addresses, then from the running simulator, where DecodeLine turns the scrambled lines
// back into host and port. The login tests share a fixture that starts a server and connects
// before the test body runs, so their steps must follow the dialogue: greeting, product line,
// login, password, result. The first and last tests need no connection and work on plain text and
// on an account file.
TEST(LoginScramble, TextOrderIsReversible)
{
    namespace ls = tw::loginscramble;
    // Pins the order itself: the 2nd and 4th characters lead, then come the 5th, 3rd and 1st. The
    // round trips below would also pass if nothing were reordered.
    EXPECT_EQ(ls::ScrambleText("12345"), "24531");
    for (std::string text : {"", "1", "12", "123", "0004", "60020", "1234567890"}) {
        EXPECT_EQ(ls::UnscrambleText(ls::ScrambleText(text)), text) << text;
    }
}

TEST(LoginHost, AddressListSendsFourteenLinesAndWaitsForTheClientToClose)
{
    std::array<sSimServerAddress, CAddressListServer::kKinds> servers;
    for (int kind = 0; kind < CAddressListServer::kKinds; ++kind) {
        servers[kind] = {"10.0.0." + std::to_string(kind), 60000 + kind};
    }
    CAddressListServer server(servers);
    ASSERT_TRUE(server.Start("127.0.0.1", 0));
    twtest::LineClient client;
    ASSERT_TRUE(client.Connect(server.Port()));
    std::string line;
    for (int kind = 0; kind < CAddressListServer::kKinds; ++kind) {
        ASSERT_TRUE(client.ReadLine(line)) << kind;
        EXPECT_EQ(line, EncodeAddressLine(servers[kind]));
        // Four groups of three characters, each with a separator, take 16 places and the
        // five-digit port takes the rest.
        EXPECT_EQ(line.size(), 21u);
    }
    EXPECT_FALSE(client.ReadLine(line, 200ms));
}

// "host:port" of one address-list line, undoing the scramble.
std::string DecodeLine(const std::string& line)
{
    namespace ls = tw::loginscramble;
    // Below 17 characters there is no port digit at index 16, and std::stoi would throw on the
    // empty text. Returning a description lets the caller's comparison fail with the line in its
    // message.
    if (line.size() < 17) {
        return "short line " + line;
    }
    int octets[4] = {};
    for (size_t slot = 0; slot < 4; ++slot) {
        // kGroupOrder maps the position on the line to the octet it carries. Slot 2, for instance,
        // is read from characters 8 to 10 and stored wherever the table says.
        octets[ls::kGroupOrder[slot]] = std::stoi(ls::UnscrambleText(line.substr(slot * 4, 3)));
    }
    return std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "." + std::to_string(octets[2]) + "." +
           std::to_string(octets[3]) + ":" + std::to_string(std::stoi(ls::UnscrambleText(line.substr(16))));
}

TEST(LoginHost, TheSimulatorsAddressListNamesItsLoginAndLookupServers)
{
    twtest::SimulatorProcess sim;
    ASSERT_TRUE(sim.Start({"--login-port", "0"}));
    twtest::LineClient client;
    ASSERT_TRUE(client.Connect(static_cast<int>(sim.Port("LOGIN"))));
    std::vector<std::string> kinds;
    // The count is tested before the read, so no further read waits for a line once the list is
    // complete. A failed read leaves kinds short, which the size check below catches before the
    // vector is indexed.
    for (std::string line; kinds.size() < CAddressListServer::kKinds && client.ReadLine(line);) {
        kinds.push_back(DecodeLine(line));
    }
    ASSERT_EQ(kinds.size(), static_cast<size_t>(CAddressListServer::kKinds));
    const auto at = [&](const char* server) { return "127.0.0.1:" + std::to_string(sim.Port(server)); };
    // Keys are positions in the list. A kind without an entry here must come back as the zero
    // address.
    const std::map<int, std::string> expected = {
        {0, at("LOGINSERVER")},    {3, at("OPTIONCHAINS")},   {5, at("SYMBOLLOOKUP")},
        {9, at("HISTORY")},        {10, at("SCANSLOGIN")},    {11, at("MARKETSUMMARY")},
        {13, at("NEWS")},
    };
    for (int kind = 0; kind < CAddressListServer::kKinds; ++kind) {
        const auto it = expected.find(kind);
        EXPECT_EQ(kinds[kind], it != expected.end() ? it->second : "0.0.0.0:0") << "kind " << kind;
    }
}

class LoginServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sLoginServerOptions options;
        options.accounts.push_back({"demo", "secret", 250, "MRKTSCANS", "7"});
        options.quotePort = 5999;
        server = std::make_unique<CLoginServer>(options);
        ASSERT_TRUE(server->Start("127.0.0.1", 0));
        ASSERT_TRUE(client.Connect(server->Port()));
    }

    // Searching backwards from position 0 can match at the start of the line and nowhere else. A
    // mismatch is recorded without ending the test, and the line is returned for closer checks.
    std::string Expect(const std::string& prefix)
    {
        std::string line;
        EXPECT_TRUE(client.ReadLine(line)) << "waiting for " << prefix;
        EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
        return line;
    }

    // Declared before the client, so it is destroyed after it: the connection closes while the
    // server still exists.
    std::unique_ptr<CLoginServer> server;
    twtest::LineClient client;
};

TEST_F(LoginServerTest, AcceptsAKnownAccount)
{
    Expect("##respond##");
    client.Send("Product=TIDEWELL_CHARTS-Linux(6.1.0),Version=6.2(6.2.4.2),0\n");
    Expect("login:");
    client.Send("demo\n");
    Expect("Password:");
    client.Send("secret\n");
    Expect("ok");
    std::string reply = Expect("Ready:I,7,");
    EXPECT_NE(reply.find(",127.0.0.1,5999,6.2.4.2,0,MRKTSCANS,RT,250,"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("secret"), std::string::npos);
    Expect("(Press Enter to continue or ctrl-d to exit)");
    client.Send("\n");
    std::string line;
    EXPECT_FALSE(client.ReadLine(line, 2s)); // closed
    EXPECT_EQ(server->Accepted(), 1);
}

TEST_F(LoginServerTest, RefusesAWrongPasswordWithoutEchoingIt)
{
    Expect("##respond##");
    client.Send("Product=TIDEWELL_CHARTS-Linux(6.1.0),Version=6.2(6.2.4.2),0\n");
    Expect("login:");
    client.Send("demo\n");
    Expect("Password:");
    client.Send("guess\n");
    std::string reason = Expect("Invalid");
    EXPECT_EQ(reason.find("guess"), std::string::npos);
    Expect("Error - (Press Enter to continue or ctrl-d to exit)");
    EXPECT_EQ(server->Refused(), 1);
}

TEST_F(LoginServerTest, DropsAConnectionThatSendsNoProduct)
{
    Expect("##respond##");
    client.Send("hello\n");
    std::string line;
    EXPECT_FALSE(client.ReadLine(line, 2s));
    // The connection ends before any login is judged, so it counts neither as accepted nor as
    // refused.
    EXPECT_EQ(server->Accepted() + server->Refused(), 0);
}

TEST(LoginAccounts, FileIsReadAndBadLinesAreReported)
{
    std::string path = std::string(std::getenv("TIDEWELL_HOME")) + "/accounts.txt";
    {
        std::ofstream out(path);
        // Tabs separate the fields, which is why "pa ss" keeps its blank and two service codes can
        // share one field. The second account leaves its codes empty but still has an account id
        // after them.
        out << "# login\tpassword\tlimit\tcodes\n\ndemo\tpa ss\t500\tMRKTSCANS CUSTSCANS\nother\tx\t0\t\t99\n";
    }
    std::vector<sLoginAccount> accounts;
    std::string error;
    ASSERT_TRUE(LoadLoginAccounts(path, accounts, error)) << error;
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].password, "pa ss");
    EXPECT_EQ(accounts[0].symbolLimit, 500);
    EXPECT_EQ(accounts[0].serviceCodes, "MRKTSCANS CUSTSCANS");
    EXPECT_EQ(accounts[1].serviceCodes, "");
    EXPECT_EQ(accounts[1].accountId, "99");

    {
        std::ofstream out(path);
        out << "demo\tpass\tlots\tX\n";
    }
    EXPECT_FALSE(LoadLoginAccounts(path, accounts, error));
    EXPECT_NE(error.find("line 1"), std::string::npos);
    EXPECT_FALSE(LoadLoginAccounts(path + ".missing", accounts, error));
}

} // namespace
