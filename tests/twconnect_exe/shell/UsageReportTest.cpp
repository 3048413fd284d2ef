// The usage statistics report: its layout (superset, client list, optional
// parts, anonymous form), XML escaping of every outside text, and the
// report reaching twvendorsim's statistics server when twconnect shuts down.
#include "twconnect_exe/shell/UsageReport.h"

#include "common/KorvexPorts.h"
#include "common/RegValue.h"

#include "tests/support/Process.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/Startup.h"
#include "tests/support/TwconnectProcess.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using tw::CClientStats;
using tw::CUsageReport;

// Builds the client record the layout tests share. Everything not set here keeps its default, so
// the expected texts below rely on these values: protocol 6.2, and TradesOnly written as 0.
CClientStats Client(const std::string& name, const std::string& fields, int type = tw::CLIENT_TYPE_LEVEL1)
{
    CClientStats c;
    c.ClientName = name;
    c.SelectedFieldCodes = fields;
    c.ClientType = type;
    c.ProtocolText = "6.2";
    return c;
}

TEST(UsageReport, SupersetAndClientList)
{
    std::string superset;
    std::string list;
    // The two identical W clients are expected to fold into one Client entry, while C stays
    // because its name and fields differ. The superset is the union of the field codes, each once:
    // A-B and A-C give A-B-C.
    CUsageReport::BuildServices({Client("W", "A-B"), Client("W", "A-B"), Client("C", "A-C")}, superset, list);
    EXPECT_EQ(superset, "A-B-C");
    EXPECT_EQ(list, "<Client><Name>W</Name><Protocol>6.2</Protocol><Type>1</Type><TradesOnly>0</TradesOnly>"
                    "<Fieldset>A-B</Fieldset></Client>"
                    "<Client><Name>C</Name><Protocol>6.2</Protocol><Type>1</Type><TradesOnly>0</TradesOnly>"
                    "<Fieldset>A-C</Fieldset></Client>");

    // Both strings still hold the results of the call above, so this also checks that
    // BuildServices replaces its outputs instead of appending to them. An empty name or field list
    // leaves its element out altogether, while Protocol, Type and TradesOnly are still written.
    CUsageReport::BuildServices({Client("", "")}, superset, list);
    EXPECT_EQ(superset, "");
    EXPECT_EQ(list, "<Client><Protocol>6.2</Protocol><Type>1</Type><TradesOnly>0</TradesOnly></Client>");
}

TEST(UsageReport, LayoutAnonymousFormAndOptionalParts)
{
    tw::sUsageReportInput in;
    in.anonymous = true;
    in.startsToday = 3;
    in.loginId = "demo";
    in.latencyMs = 4;
    in.machineXml = "<RAMKB>1</RAMKB>\n";
    in.version = "6.2.4.2";
    in.durationSec = 61;
    in.maxClients = 2;
    // The whole text is compared, so a change in element order or line ends fails here. The
    // anonymous form puts ANON in place of the login, giving ANON.3 with startsToday at 3. With no
    // clients there is no Services part. The machine XML goes in unescaped, its newline included,
    // so it has to be well formed already.
    EXPECT_EQ(CUsageReport::Build(in),
              "<ClientStats><StatsID>ANON.3</StatsID><Messages><Stats><Machine><IP>IPADDR</IP><LatencyMS>4"
              "</LatencyMS><RAMKB>1</RAMKB>\n</Machine><Session><TidewellVer>6.2.4.2</TidewellVer><DurationSec>61"
              "</DurationSec><MaxClients>2</MaxClients><ProductList></ProductList></Session></Stats>"
              "</Messages></ClientStats>\n");

    in.anonymous = false;
    in.diagnostics = true;
    // Q gets one episode, with one entry in each of the three lists. N gets none, and that alone
    // keeps it out of Diagnostics below, though both clients count for the superset A-B.
    CClientStats queued = Client("Q", "A");
    queued.EpisodeMaxima = {5};
    queued.EpisodeDurations = {2};
    queued.EpisodeStarts = {tw::COleDateTime::GetCurrentTime()};
    in.clients = {queued, Client("N", "B")};
    const std::string report = CUsageReport::Build(in);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(report.rfind("<ClientStats><StatsID>demo.3</StatsID>", 0), 0u);
    EXPECT_NE(report.find("<Services><FieldSuperset>A-B</FieldSuperset><ClientList>"), std::string::npos);
    EXPECT_NE(report.find("<Diagnostics><CLIENT><CLIENTNAME>Q</CLIENTNAME>"), std::string::npos) << report;
    EXPECT_EQ(report.find("<CLIENTNAME>N</CLIENTNAME>"), std::string::npos);
}

TEST(UsageReport, OutsideTextsAreEscaped)
{
    tw::sUsageReportInput in;
    in.loginId = "a<b>&\"c";
    in.version = "6.2";
    CClientStats evil = Client("</Name><Injected/>&", "X<Y");
    evil.ProtocolText = "6.2\"&";
    in.clients = {evil};
    const std::string report = CUsageReport::Build(in);
    tinyxml2::XMLDocument doc;
    // Parsing undoes the escaping, so the comparisons below are with the original texts: each must
    // survive the round trip unchanged.
    ASSERT_EQ(doc.Parse(report.c_str()), tinyxml2::XML_SUCCESS) << report;
    const auto* stats = doc.FirstChildElement("ClientStats");
    ASSERT_NE(stats, nullptr);
    EXPECT_STREQ(stats->FirstChildElement("StatsID")->GetText(), "a<b>&\"c.1");
    const auto* client =
        stats->FirstChildElement("Messages")->FirstChildElement("Stats")->FirstChildElement("Services")->FirstChildElement(
            "ClientList")->FirstChildElement("Client");
    ASSERT_NE(client, nullptr);
    EXPECT_STREQ(client->FirstChildElement("Name")->GetText(), "</Name><Injected/>&");
    EXPECT_STREQ(client->FirstChildElement("Protocol")->GetText(), "6.2\"&");
    EXPECT_STREQ(client->FirstChildElement("Fieldset")->GetText(), "X<Y");
    // Had the name been written raw, its own closing tag would have ended Name early and made
    // Injected a child of Client.
    EXPECT_EQ(client->FirstChildElement("Injected"), nullptr);
    // The literal is in two pieces because b is a hex digit and would otherwise become part of the
    // \x01 escape. XML 1.0 has no way to write that control character, so it is dropped, not
    // escaped.
    EXPECT_EQ(tw::XmlEscape(std::string("a\x01" "b", 3)), "ab");
}

// ---- end to end ----

constexpr const char* kPassword = "Tide Pass-7";

using twtest::Home;

using twtest::SetStartup;

using twtest::ReadFile;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    return twtest::WaitUntil(done, timeout, 50ms);
}

TEST(UsageReportProgram, TheReportReachesTheStatisticsServerAtShutDown)
{
    twtest::SimulatorProcess sim;
    twtest::TwconnectProcess twconnect;
    const int adminPort = twconnect.adminPort;
    const int level1Port = twconnect.level1Port;
    // Set before the program starts. Nothing below tells twconnect to stop: its end has to follow
    // from the last client leaving.
    SetStartup("ShutdownDelayLastClient", "1");
    const std::string reports = Home() + "/reports";
    std::filesystem::create_directories(reports);

    std::vector<std::string> simArgs = twconnect.LoginHostArgs(twtest::WriteDemoAccount(kPassword));
    simArgs.insert(simArgs.end(), {"--stats-port", "0", "--stats-flags", "1", "--stats-dir", reports});
    // The simulator has to be up first, as twconnect logs in to it.
    ASSERT_TRUE(sim.Start(simArgs)) << sim.Output();
    ASSERT_TRUE(twconnect.StartLoggedIn(kPassword)) << twconnect.Output();
    {
        // Logged in (so the login server's report flags are known) before any client leaves.
        twtest::LineClient admin;
        ASSERT_TRUE(admin.Connect(adminPort));
        // Each try waits up to 1 s for a status line, and lines without Connected are passed over
        // until the 20 s run out.
        ASSERT_TRUE(WaitFor(
            [&] {
                std::string statsLine;
                return admin.WaitForLine("S,STATS,", statsLine, 1s) &&
                       statsLine.find(",Connected,") != std::string::npos;
            },
            20s));
        twtest::LineClient client;
        ASSERT_TRUE(client.Connect(level1Port));
        std::string line;
        ASSERT_TRUE(client.Send("S,SET PROTOCOL,6.2\nS,SET CLIENT NAME,Desk <&\"> One\nS,SELECT UPDATE FIELDS,Bid,Ask\n"));
        // The echo is requested last, so its reply is the sign that the settings sent before it
        // were taken in. Both connections close at the end of this block.
        ASSERT_TRUE(client.Send("S,ECHO\n"));
        client.WaitForLine("S,ECHO", line, 5s);
    }
    const int status = twconnect.Wait(30s);
    // Only a normal exit passes, whatever its code. A timeout gives -1, whose low seven bits are
    // not zero, so it fails here too.
    ASSERT_TRUE(WIFEXITED(status)) << ReadFile(Home() + "/logs/TWConnectLog.txt");

    const std::string path = reports + "/report-1.xml";
    // Another process writes the file, so it may appear a little after twconnect has ended.
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(path); }, 5s)) << sim.Output();
    const std::string report = ReadFile(path);
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(report.c_str()), tinyxml2::XML_SUCCESS) << report;
    const auto* stats = doc.FirstChildElement("ClientStats");
    ASSERT_NE(stats, nullptr) << report;
    EXPECT_EQ(std::string(stats->FirstChildElement("StatsID")->GetText()).rfind("demo.", 0), 0u) << report;
    const auto* machine = stats->FirstChildElement("Messages")->FirstChildElement("Stats")->FirstChildElement("Machine");
    ASSERT_NE(machine, nullptr);
    EXPECT_STREQ(machine->FirstChildElement("IP")->GetText(), "127.0.0.1");
    const auto* services = stats->FirstChildElement("Messages")->FirstChildElement("Stats")->FirstChildElement("Services");
    ASSERT_NE(services, nullptr) << report;
    const auto* client = services->FirstChildElement("ClientList")->FirstChildElement("Client");
    ASSERT_NE(client, nullptr) << report;
    EXPECT_STREQ(client->FirstChildElement("Name")->GetText(), "Desk <&\"> One");
    EXPECT_STREQ(client->FirstChildElement("Protocol")->GetText(), "6.2");
    // The parsed name above cannot show how it was escaped, so the raw text is checked as well:
    // the quote stays as it is, while the angle brackets and the ampersand become entities.
    EXPECT_NE(report.find("<Name>Desk &lt;&amp;\"&gt; One</Name>"), std::string::npos) << report;
}

} // namespace
