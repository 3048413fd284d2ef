// The Lookup port of the real twconnect program, logged in to the real
// twvendorsim: the lookup services find the vendor's servers through the
// login host's address list alone, while a server override option still
// wins for its kind. Every port is a free one handed over by registry values
// and the simulator's options.
#include <gtest/gtest.h>
#include "tests/support/Startup.h"

#include <fstream>
#include <sstream>
#include <thread>

#include "common/KorvexPorts.h"
#include "common/RegValue.h"
#include "tests/support/Process.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/TwconnectProcess.h"
#include "tests/twconnect_exe/lookup/LookupSimSupport.h"
#include "tests/twconnect_exe/lookup/LookupTestSupport.h"

namespace {

using namespace std::chrono_literals;
using twtest::RawClient;

constexpr const char* kPassword = "Look-up 9";

using twtest::Home;
using twtest::ReadFile;
using twtest::SetStartup;

TEST(LookupProgram, ServesEveryLookupFromTheAnnouncedServersAndHonoursAnOverride)
{
    twtest::SimulatorProcess sim;
    twtest::TwconnectProcess twconnect;
    const int lookupPort = twconnect.lookupPort;
    SetStartup("Reconnection", "600");
    // A still market clock, so that two askings of the same bars agree.
    std::vector<std::string> simArgs = twconnect.LoginHostArgs(twtest::WriteDemoAccount(kPassword));
    simArgs.insert(simArgs.end(), {"--speed", "0"});
    ASSERT_TRUE(sim.Start(simArgs)) << sim.Output();

    // Option chains go to this server instead of the announced one.
    twtest::OneShotServer chains("ZWH4,ZWK4,\r\n");
    ASSERT_TRUE(twconnect.StartLoggedIn(kPassword, {"-lchost", "127.0.0.1", "-lcport", std::to_string(chains.Port())},
                                        0, "TIDEWELL_CHARTS"))
        << twconnect.Output();
    // The Lookup port opens once the login has succeeded.
    ASSERT_TRUE(twtest::WaitForPort(lookupPort, 30s)) << ReadFile(Home() + "/logs/TWConnectLog.txt");

    RawClient client;
    ASSERT_TRUE(client.Connect(lookupPort));
    ASSERT_TRUE(client.Send("S,SET CLIENT NAME,program test\r\nS,SET PROTOCOL,6.2\r\n"));
    ASSERT_EQ(client.ReadUntil("\r\n"), "S,CURRENT PROTOCOL,6.2\r\n");
    const auto ask = [&](const std::string& request, const std::string& end) {
        EXPECT_TRUE(client.Send(request + "\r\n"));
        return client.ReadUntil(end, 30s);
    };

    // History: the same bytes as the lookup service gives when told the
    // history server's address directly.
    const std::string bars = ask("HIX,KRNX,60,2,0,R1", "R1,!ENDMSG!,\r\n");
    {
        auto info = std::make_shared<tw::CLookupServerTable>();
        info->SetServer(tw::kServerHistory, "127.0.0.1", static_cast<int>(sim.Port("HISTORY")));
        twtest::LookupPortHarness direct(info);
        RawClient reference;
        ASSERT_TRUE(reference.Connect(direct.Port()));
        ASSERT_TRUE(reference.Send("S,SET PROTOCOL,6.2\r\nHIX,KRNX,60,2,0,R1\r\n"));
        EXPECT_EQ(reference.ReadUntil("R1,!ENDMSG!,\r\n", 30s), "S,CURRENT PROTOCOL,6.2\r\n" + bars);
    }
    ASSERT_EQ(bars.rfind("R1,LH,2024-04-15 ", 0), 0u) << bars;
    size_t lines = 0;
    for (size_t at = 0; (at = bars.find("R1,LH,", at)) != std::string::npos; at += 6) {
        ++lines;
    }
    EXPECT_EQ(lines, 2u) << bars;

    // A symbol the market does not know, and a request nobody takes.
    EXPECT_EQ(ask("HIX,NOSUCH,60,2,0,R2", "R2,!ENDMSG!,\r\n"), "R2,E,!NO_DATA!,,\r\nR2,!ENDMSG!,\r\n");
    EXPECT_EQ(ask("HXX,KRNX,60", "\r\n"), "E,!SYNTAX_ERROR!,\r\n");

    // Symbol lookup, news and market summaries from the announced servers,
    // the last two with the login strings of the login reply.
    const std::string found = ask("SBF,s,KRNX,,,S1", "S1,!ENDMSG!,\r\n");
    EXPECT_NE(found.find("S1,LS,KRNX,"), std::string::npos) << found;
    const std::string config = ask("NCG,x,N1", "N1,!ENDMSG!,\r\n");
    EXPECT_EQ(config.rfind("N1,LN,<news_config>\r\n", 0), 0u) << config;
    const std::string summary = ask("EDS,1,2,20240412,M1", "M1,!ENDMSG!,\r\n");
    EXPECT_EQ(summary.rfind("M1,LM,Symbol,", 0), 0u) << summary.substr(0, 200);

    // Option chains from the override.
    EXPECT_EQ(ask("CFU,ZW,HK,4,2,C1", "C1,!ENDMSG!,\r\n"), "C1,LC,ZWH4,ZWK4,\r\nC1,!ENDMSG!,\r\n");
    EXPECT_EQ(chains.Request(), "f,demo,6.2.4.2,ZW,HK,,,4,2,2,,\n");

    // The log is written by its own thread: wait for the lines to land.
    const std::string logPath = Home() + "/logs/TWConnectLog.txt";
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (ReadFile(logPath).find("Server (3) Override in use.") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    const std::string log = ReadFile(logPath);
    EXPECT_NE(log.find("Server (3) Override in use."), std::string::npos) << log;
    for (int kind : {5, 9, 13}) {
        EXPECT_EQ(log.find("Server (" + std::to_string(kind) + ") Override in use."), std::string::npos) << kind;
    }
    EXPECT_NE(log.find("Processed Server 5 (127.0.0.1:" + std::to_string(sim.Port("SYMBOLLOOKUP")) + ")"),
              std::string::npos);
}

} // namespace
