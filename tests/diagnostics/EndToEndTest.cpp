// The end-to-end test against the real twconnect and twvendorsim: started
// from the install folder (here the build's bin folder, where twconnect
// is), with the product and version of Diagnostics, through all eight steps.
#include "diagnostics/engine/DiagnosticTest.h"
#include "diagnostics/engine/DiagnosticsConstants.h"
#include "diagnostics/engine/FileVersionInfo.h"
#include "platform/EventLoop.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/Pump.h"
#include "tests/support/StrayTwconnects.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

namespace tw::diagnostics {
namespace {

using namespace std::chrono_literals;

// Brings up the whole chain before the test body: the simulator first, then twconnect, then a wait
// until Level1 data streams, so that the steps meet a running feed and not one still starting.
class DiagnosticsEndToEnd : public twtest::ProgramHarness {
protected:
    void SetUp() override
    {
        ProgramHarness::SetUp();
        // The simulator has no MSFT of its own.
        const std::string symbols = Home() + "/symbols.txt";
        // The unnamed stream is destroyed at the end of this statement, which writes and closes
        // the file before the simulator is given its path.
        std::ofstream(symbols) << "MSFT,EQUITY,Test Software Corp,250.00,600\n";
        StartSim({"--symbols", symbols});
        StartTwconnect(twconnect.level1Port);
        ASSERT_TRUE(WaitForLevel1Stream());
    }
    void TearDown() override { twtest::StopStrayTwconnects(twconnect.Pid()); }

    bool AllStepsPassed(const CDiagnosticTest& test) const
    {
        for (int step = 0; step < CDiagnosticTest::kStepCount; ++step) {
            if (!test.StepPassed(step)) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(DiagnosticsEndToEnd, AllEightStepsPassAgainstTheSimulator)
{
    CEventLoop loop;
    CDiagnosticTest test;
    test.SetProduct(std::string(kAppTitle), OwnVersionText());
    test.SetAdminDelay(100ms);
    test.Start();
    // The passed steps alone do not end the wait: history rows, three quote lines and the History
    // Server's success line, which are read further down, must be there as well.
    const bool passed = twtest::PumpUntil(
        loop,
        [&] {
            return AllStepsPassed(test) && !test.HistoryRows().empty() && test.QuoteLines().size() >= 3 &&
                   test.LogText().find("Connection success for History Server") != std::string::npos;
        },
        50s);
    // One digit for each step, shown if the wait ran out: 11101111 says that the step with index 3
    // had not passed.
    std::string steps;
    for (int step = 0; step < CDiagnosticTest::kStepCount; ++step) {
        steps += test.StepPassed(step) ? '1' : '0';
    }
    ASSERT_TRUE(passed) << steps << "\n" << test.LogText() << "\n" << Log();

    const std::string& log = test.LogText();
    for (const char* text : {"Loading Tidewell with (Tidewell Diagnostics, 6.2.4.2)\r\n", "Using MSFT as test security\r\n",
                             "Sucessfully launched Tidewell.\r\n", "Connected to Tidewell\r\n"}) {
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    }
    // Every server the simulator runs answers on loopback.
    ASSERT_FALSE(test.Servers().empty());
    for (const ServerInfo& server : test.Servers()) {
        EXPECT_NE(log.find("Connection success for " + ServerRoleName(server.kind) + "\r\n"), std::string::npos)
            << ServerRoleName(server.kind) << "\n" << log;
    }
    // The loop above wants a success line for each listed server; this also rules out a failure
    // line for anything else.
    EXPECT_EQ(log.find("Connection failure"), std::string::npos) << log;
    EXPECT_NE(test.AccountText().find("Enabled Services and Exchanges:\r\n\tMRKTSCANS\r\n"), std::string::npos)
        << test.AccountText();
    // MSFT's ticks, newest first.
    const std::vector<HistoryRow>& rows = test.HistoryRows();
    // With a single row front and back would be the same row, and the order check below would
    // prove nothing.
    ASSERT_GE(rows.size(), 2u);
    // Rows with equal first cells pass, as two ticks may carry the same one.
    EXPECT_GE(rows.front()[0], rows.back()[0]);
    EXPECT_FALSE(rows.front()[1].empty());
    // One line more than kListLimit is still accepted here and for the depth lines; two more are
    // not.
    EXPECT_LE(test.QuoteLines().size(), kListLimit + 1);
    EXPECT_LE(test.DepthLines().size(), kListLimit + 1);
    EXPECT_FALSE(test.DepthLines().empty());

    test.Stop();
    EXPECT_FALSE(test.IsRunning());
    // Signal 0 delivers nothing and only asks whether the process exists: stopping the test must
    // leave twconnect there.
    EXPECT_EQ(::kill(twconnect.Pid(), 0), 0);
    // twconnect took the start as a registration of the product
    // (TIDEWELL_DIAGNOSTICS: 20 characters).
    const std::string twconnectLog = Log();
    EXPECT_NE(twconnectLog.find("Received product ID from 3rd party application: (20 characters)"), std::string::npos);
    EXPECT_NE(twconnectLog.find("Received product version from 3rd party application: (6.2.4.2)"), std::string::npos);
}

} // namespace
} // namespace tw::diagnostics
