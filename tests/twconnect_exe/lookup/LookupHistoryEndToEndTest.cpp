// End to end: local clients on the Lookup port (the real listener and its
// connection threads, in this process) ask the real twvendorsim's history
// server for history over loopback.
#include <gtest/gtest.h>

#include <algorithm>

#include <sstream>
#include <thread>

#include "tests/support/Process.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/twconnect_exe/lookup/LookupTestSupport.h"

namespace {

using namespace std::chrono_literals;
using twtest::LineClient;
using twtest::LookupPortHarness;
using twtest::RawClient;

// twvendorsim on a still clock (market day 2024-04-15, 11:30).
class HistoryEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sim.Start({"--time", "11:30:00", "--speed", "0"})) << m_sim.Output();
        m_historyPort = static_cast<int>(m_sim.Port("HISTORY"));
        auto info = std::make_shared<tw::CLookupServerTable>();
        info->SetServer(tw::kServerHistory, "127.0.0.1", m_historyPort, "HISTORY-LOGIN");
        m_port = std::make_unique<LookupPortHarness>(info, 2s);
        ASSERT_NE(m_port->Port(), 0);
    }

    // Sends the request and collects lines up to the end line (id-prefixed).
    std::vector<std::string> Ask(LineClient& client, const std::string& request, const std::string& end)
    {
        std::vector<std::string> lines;
        std::string line;
        EXPECT_TRUE(client.Send(request + "\r\n"));
        EXPECT_TRUE(client.WaitForLine(end, line, 30s, &lines)) << request;
        return lines;
    }
    static size_t CountPrefix(const std::vector<std::string>& lines, const std::string& prefix)
    {
        size_t n = 0;
        for (const auto& l : lines) {
            n += l.starts_with(prefix) ? 1 : 0;
        }
        return n;
    }

    twtest::SimulatorProcess m_sim;
    int m_historyPort = 0;
    std::unique_ptr<LookupPortHarness> m_port;
};

TEST_F(HistoryEndToEnd, EveryRequestKindGetsItsLinesAndTheEndLine)
{
    LineClient client;
    ASSERT_TRUE(client.Connect(m_port->Port()));
    ASSERT_TRUE(client.Send("S,SET CLIENT NAME,e2e\r\nS,SET PROTOCOL,6.2\r\n"));
    std::string line;
    ASSERT_TRUE(client.WaitForLine("S,CURRENT PROTOCOL,6.2", line));

    struct sCase {
        std::string request;
        std::string id;
        size_t lines;
    };
    const sCase cases[] = {
        {"HIX,KRNX,60,2,0,R1", "R1", 2},
        {"HIX,KRNX,300,5,1,R2,,s,0", "R2", 5},
        {"HTX,KRNX,25,1,R3", "R3", 25},
        {"HTD,KRNX,1,40,093000,113000,0,R4", "R4", 40},
        {"HTT,KRNX,20240412 100000,20240412 100500,15,,,1,R5", "R5", 15},
        {"HID,KRNX,60,2,30,100000,160000,1,R6", "R6", 30},
        {"HIT,KRNX,60,20240412 093000,20240412 094500,,,,1,R7", "R7", 15},
        {"HIX,KRNX,1000,3,0,R8,,v", "R8", 3},
        {"HDX,KRNX,5,1,R9", "R9", 5},
        {"HDT,KRNX,20240401,20240405,,1,R10", "R10", 5},
        {"HWX,KRNX,3,0,R11", "R11", 3},
        {"HMX,KRNX,2,0,R12", "R12", 2},
    };
    for (const auto& c : cases) {
        const auto lines = Ask(client, c.request, c.id + ",!ENDMSG!,");
        EXPECT_EQ(CountPrefix(lines, c.id + ",LH,"), c.lines) << c.request;
        EXPECT_EQ(CountPrefix(lines, c.id + ",E,"), 0u) << c.request;
    }

    // The 2 one-minute bars end at the clock's last full minutes, newest first.
    const auto bars = Ask(client, "HIX,KRNX,60,2,0,R1", "R1,!ENDMSG!,");
    ASSERT_GE(bars.size(), 2u);
    EXPECT_TRUE(bars[0].starts_with("R1,LH,2024-04-15 11:")) << bars[0];
    EXPECT_GT(bars[0], bars[1]);

    // Unknown symbol: the empty form. A line nobody takes: the syntax error.
    const auto none = Ask(client, "HTX,NOSUCH,10,,R13", "R13,!ENDMSG!,");
    ASSERT_EQ(none.size(), 2u);
    EXPECT_EQ(none[0], "R13,E,!NO_DATA!,,");
    const auto bad = Ask(client, "NOT A REQUEST", "E,!SYNTAX_ERROR!,");
    EXPECT_EQ(bad.back(), "E,!SYNTAX_ERROR!,");
    const auto refused = Ask(client, "HIX,KRNX,0,2,0,R14", "R14,!ENDMSG!,");
    EXPECT_EQ(refused[0], "R14,E,Invalid Parameter - Interval must be greater than 0 and less than 86400.,");

    // Older protocols on another connection; their tick form leaves out
    // other trades ('O' in the current form's basis field).
    const auto current = Ask(client, "HTX,KRNX,3,,R15", "R15,!ENDMSG!,");
    const size_t others = static_cast<size_t>(std::count_if(current.begin(), current.end(), [](const std::string& l) {
        return l.starts_with("R15,LH,") && l.find(",O,") != std::string::npos;
    }));
    LineClient old;
    ASSERT_TRUE(old.Connect(m_port->Port()));
    const auto oldForm = Ask(old, "HX,KRNX,3", "!ENDMSG!");
    EXPECT_EQ(oldForm.size(), 4u - others);
}

// Twenty clients with a thread each and a stalled one: a stress suite, run one at a time.
class HistoryEndToEndStress : public HistoryEndToEnd {};

TEST_F(HistoryEndToEndStress, TwentyClientsAreAllAnsweredWhileOneDoesNotRead)
{
    // A client that asks for a long reply and never reads it.
    RawClient stalled;
    ASSERT_TRUE(stalled.Connect(m_port->Port()));
    ASSERT_TRUE(stalled.Send("HTX,KRNX,500000,,BIG\n"));

    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    for (int i = 0; i < 20; ++i) {
        threads.emplace_back([&, i] {
            LineClient client;
            if (!client.Connect(m_port->Port())) {
                return;
            }
            const std::string id = "C" + std::to_string(i);
            std::vector<std::string> lines;
            std::string line;
            client.Send("S,SET PROTOCOL,6.2\r\nHIX,KRNX,60,10,0," + id + "\r\n");
            if (client.WaitForLine(id + ",!ENDMSG!,", line, 30s, &lines) && CountPrefix(lines, id + ",LH,") == 10) {
                ++answered;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(answered.load(), 20);

    // The stalled client is given up after the stall limit (2 s here): its
    // thread ends and its connection is reset.
    EXPECT_TRUE(m_port->WaitForConnections(0, 40s));
    EXPECT_TRUE(stalled.WaitClosed(10s));
}

} // namespace
