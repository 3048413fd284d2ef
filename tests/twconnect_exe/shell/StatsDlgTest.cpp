// The main dialog's clock-driven logic in-process: the shut-down countdowns
// (one step per status refresh), the login watchdog's 15-second limit with
// an injected clock, the first status line and the feed's stop by a second
// login.
#include "twconnect_exe/shell/StatsDlg.h"

#include "common/KorvexPorts.h"
#include "common/RegValue.h"
#include "twconnect_exe/shell/LoginDlg.h"
#include "twconnect_exe/shell/TwconnectApp.h"

#include <gtest/gtest.h>
#include "tests/support/Startup.h"

#include "tests/support/Process.h"
#include "tests/support/Wait.h"

namespace {

using namespace tw;
using namespace std::chrono_literals;

using twtest::SetStartup;

class StatsDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        adminPort = twtest::FreePort();
        SetStartup("AdminPort", std::to_string(adminPort));
        for (const char* name : {"Level1Port", "Level2Port", "LookupPort", "DerivativePort"}) {
            SetStartup(name, std::to_string(twtest::FreePort()));
        }
        SetStartup("ShutdownDelayStartup", "3");
        SetStartup("ShutdownDelayLastClient", "0");
        dialog = std::make_unique<CStatsDlg>(app, loop);
        ASSERT_TRUE(dialog->OnInitDialog());
    }

    // Services the Admin port for a moment.
    void Pump(std::chrono::milliseconds time = 100ms)
    {
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end) {
            loop.PumpOnce(5ms);
            dialog->AdminListener().FlushClients();
        }
    }

    CEventLoop loop;
    CTwconnectApp app;
    std::unique_ptr<CStatsDlg> dialog;
    int adminPort = 0;
};

TEST_F(StatsDlgTest, StartUpCountdownWaitsForTheLoginDialogAndCountsDown)
{
    // Without a product the login dialog waits; no countdown meanwhile.
    ASSERT_TRUE(dialog->IsLoginDialogOpen());
    dialog->RefreshStatus(false);
    dialog->RefreshStatus(false);
    EXPECT_EQ(dialog->ShutdownCountdown(), -1);

    dialog->LoginDialog()->OnOK();
    const int expected[] = {3, 2, 1};
    for (int seconds : expected) {
        dialog->RefreshStatus(false);
        EXPECT_EQ(dialog->ShutdownCountdown(), seconds);
        EXPECT_FALSE(dialog->QuitPosted());
    }
    dialog->RefreshStatus(false);
    EXPECT_TRUE(dialog->QuitPosted());
}

TEST_F(StatsDlgTest, ClientAbortsTheCountdownAndItsLeavingStartsTheOther)
{
    dialog->LoginDialog()->OnOK();
    dialog->RefreshStatus(false);
    ASSERT_EQ(dialog->ShutdownCountdown(), 3);
    {
        twtest::LineClient client;
        ASSERT_TRUE(client.Connect(adminPort));
        Pump();
        dialog->RefreshStatus(false);
        EXPECT_EQ(dialog->ShutdownCountdown(), -1);
        EXPECT_EQ(dialog->Texts().clientsConnected, "1");
        std::string line;
        // The line a new client gets at once (as the last refresh made it),
        // then the refresh's own, which counts this client.
        ASSERT_TRUE(client.WaitForLine("S,STATS,", line, 2s));
        ASSERT_TRUE(client.WaitForLine("S,STATS,", line, 2s));
        EXPECT_NE(line.find(",1,0,0,0,,,Not Connected,6.2.4.2,"), std::string::npos) << line;
    }
    Pump();
    // "ShutdownDelayLastClient" 0: the next refresh ends the program.
    dialog->RefreshStatus(false);
    EXPECT_EQ(dialog->ShutdownCountdown(), 0);
    EXPECT_FALSE(dialog->QuitPosted());
    dialog->RefreshStatus(false);
    EXPECT_TRUE(dialog->QuitPosted());
}

TEST_F(StatsDlgTest, ClientStatisticsGoOnlyToSubscribers)
{
    twtest::LineClient subscriber;
    twtest::LineClient other;
    ASSERT_TRUE(subscriber.Connect(adminPort));
    ASSERT_TRUE(other.Connect(adminPort));
    subscriber.Send("S,SET CLIENT NAME,Diagnostics\nS,CLIENTSTATS ON\n");
    // The subscription arrives with the pumps that follow.
    ASSERT_TRUE(twtest::RunUntil([&] { Pump(10ms); }, [&] { return dialog->ClientStatsSubscribers() != 0; }, 10s));
    ASSERT_EQ(dialog->ClientStatsSubscribers(), 1);
    dialog->RefreshStatus(false);
    std::vector<std::string> seen;
    std::string line;
    // The client statistics lines come first, the status line after them.
    ASSERT_TRUE(subscriber.WaitForLine("S,STATS,", line, 2s, &seen));
    int clientLines = 0;
    for (const auto& l : seen) {
        if (l.rfind("S,CLIENTSTATS,0,", 0) == 0) {
            ++clientLines;
        }
    }
    EXPECT_EQ(clientLines, 2);
    EXPECT_NE(std::find_if(seen.begin(), seen.end(),
                           [](const std::string& l) { return l.find(",Diagnostics,") != std::string::npos; }),
              seen.end());
    // The other connection gets status lines (one a second, so perhaps two
    // by now) and nothing else.
    std::vector<std::string> otherSeen;
    ASSERT_TRUE(other.WaitForLine("S,STATS,", line, 2s, &otherSeen));
    while (other.ReadLine(line, 300ms)) {
        otherSeen.push_back(line);
    }
    for (const auto& l : otherSeen) {
        EXPECT_TRUE(l.starts_with("S,STATS,")) << l;
    }
}

// An Admin client's "S,CONNECT" goes to the login window while it is open
// (which, without saved credentials, starts nothing) and to the main window
// once it closed (a new login, counted as a reconnection attempt). A
// subscription sent behind it is handled after it on the same loop, so its
// arrival says the connect was handled.
TEST_F(StatsDlgTest, AdminConnectReachesTheLoginWindowWhileOpenAndTheMainWindowAfter)
{
    app.FirstLoginPending = false;
    twtest::LineClient admin;
    ASSERT_TRUE(admin.Connect(adminPort));
    ASSERT_TRUE(dialog->IsLoginDialogOpen());
    admin.Send("S,CONNECT\nS,CLIENTSTATS ON\n");
    ASSERT_TRUE(twtest::RunUntil([&] { Pump(10ms); }, [&] { return dialog->ClientStatsSubscribers() == 1; }, 10s));
    EXPECT_EQ(dialog->Texts().attemptedReconnections, "0");

    dialog->LoginDialog()->OnOK();
    ASSERT_FALSE(dialog->IsLoginDialogOpen());
    admin.Send("S,CONNECT\nS,CLIENTSTATS OFF\n");
    ASSERT_TRUE(twtest::RunUntil([&] { Pump(10ms); }, [&] { return dialog->ClientStatsSubscribers() == 0; }, 10s));
    EXPECT_EQ(dialog->Texts().attemptedReconnections, "1");
}

TEST_F(StatsDlgTest, FirstStatusLineOfAFreshProgram)
{
    dialog->RefreshStatus(false);
    EXPECT_EQ(dialog->FormatStatsLine(), "S,STATS,,,0,0,0,0,0,0,,,Not Connected,6.2.4.2,,0,0.0,0.0,0.0,0.0,0.0,\n");
}

TEST_F(StatsDlgTest, WatchdogRetriesAStuckLoginAfterFifteenSeconds)
{
    dialog->LoginDialog()->OnOK();
    app.FirstLoginPending = false;
    const COleDateTime start = COleDateTime::GetCurrentTime();
    // No data and no login under way: a new login starts at once.
    dialog->CheckReconnection(start);
    EXPECT_EQ(dialog->Texts().attemptedReconnections, "1");
    dialog->CheckReconnection(COleDateTime(start.GetTime() + 15));
    EXPECT_EQ(dialog->Texts().attemptedReconnections, "1");
    dialog->CheckReconnection(COleDateTime(start.GetTime() + 16));
    EXPECT_EQ(dialog->Texts().attemptedReconnections, "2");
}

TEST_F(StatsDlgTest, WatchdogWaitsWhileTheLoginDialogIsOpen)
{
    app.FirstLoginPending = false;
    const COleDateTime start = COleDateTime::GetCurrentTime();
    dialog->CheckReconnection(start);
    dialog->CheckReconnection(COleDateTime(start.GetTime() + 60));
    EXPECT_EQ(dialog->Texts().attemptedReconnections, "0");
}

TEST_F(StatsDlgTest, SecondLoginElsewhereEndsTheProgramAndBlocksRestarts)
{
    dialog->LoginDialog()->OnOK();
    app.FirstLoginPending = false;
    dialog->OnFeedNotAuthorized(false);
    EXPECT_TRUE(dialog->QuitPosted());
    dialog->StartFeed(true);
    dialog->CheckReconnection(COleDateTime::GetCurrentTime());
    EXPECT_EQ(dialog->Texts().attemptedReconnections, "0");
}

} // namespace
