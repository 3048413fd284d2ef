// The watchlist skeleton as a program, with the real twconnect and
// twvendorsim on free loopback ports: it reaches the running twconnect
// through the one it starts, connects its three connections, writes its log
// and settings, and saves itself into a workspace that then reopens it in
// place. The reference tables load from the same twconnect. In a run like
// the demo's, no display program keeps the twconnect it started (which
// hands its product over and ends) as a defunct child.
#include "client_framework/LookupSystemInfo.h"
#include "tests/support/RegReadInto.h"
#include "common/TextUtil.h"
#include "common/WorkspaceRegistry.h"
#include "platform/Registry.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/StrayProcesses.h"
#include "tests/support/StrayTwconnects.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;

class SkeletonEndToEnd : public twtest::ProgramHarness {
protected:
    void SetUp() override
    {
        ProgramHarness::SetUp();
        // The skeletons draw offscreen and record their boxes.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("TIDEWELL_MESSAGEBOX_RECORD", (Home() + "/boxes.txt").c_str(), 1);
        StartSim();
    }
    // The programs are gone by now; so are the twconnects they started.
    void TearDown() override { twtest::StopStrayTwconnects(twconnect.Pid()); }

    void StartTwconnectAndWatch()
    {
        StartTwconnect(adminPort);
        ASSERT_TRUE(admin.Connect(adminPort));
        admin.Send("S,CLIENTSTATS ON\n");
        ASSERT_TRUE(twtest::WaitForPort(lookupPort, 20s)) << Log();
    }

    // Reads client statistics lines until count connections named
    // TWWatchlist (by client id) are in ids.
    bool WaitForWatchlistConnections(size_t count, std::set<std::string>& ids)
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        std::string line;
        while (std::chrono::steady_clock::now() < deadline && ids.size() < count) {
            if (admin.WaitForLine("S,CLIENTSTATS,", line, 2s)) {
                std::vector<std::string> f;
                tw::SplitString(',', line, f, true);
                if (f.size() > 4 && f[4] == "TWWatchlist") {
                    ids.insert(f[2] + "/" + f[3]);
                }
            }
        }
        return ids.size() >= count;
    }

    bool ReadSaved(const std::string& workspace, std::set<std::string>& saved)
    {
        std::string first;
        std::string second;
        const bool both = Wait(
            [&] {
                return tw::CWorkspaceRegistry::ReadProgramValue(workspace, "TWWatchlist.exe/1", first) &&
                       tw::CWorkspaceRegistry::ReadProgramValue(workspace, "TWWatchlist.exe/2", second);
            },
            15s);
        saved = {first, second};
        return both;
    }

    twtest::LineClient admin;
};

// Four sanitizer-built programs starting at once (twvendorsim, twconnect, the
// watchlist and the twconnect it starts): a stress suite, run one at a time.
class SkeletonEndToEndStress : public SkeletonEndToEnd {};

TEST_F(SkeletonEndToEndStress, ReachesTheRunningTwconnectOnItsThreeConnections)
{
    // Before twconnect runs the reference table stays empty.
    tw::CListedMarkets markets;
    auto now = std::chrono::steady_clock::now();
    markets.SetClock([&] { return now; });
    EXPECT_EQ(markets.GetShortName(1), "");
    EXPECT_FALSE(markets.IsLoaded());

    StartTwconnectAndWatch();
    twtest::TestProcess skeleton;
    ASSERT_TRUE(skeleton.Start("TWWatchlist", {}));
    // The twconnect it starts hands the product over to the running one
    // (two sanitizer-built programs starting: slow on a busy machine).
    ASSERT_TRUE(Wait(
        [&] { return Log().find("Received product version from 3rd party application: (1.8.3.0)") != std::string::npos; },
        30s))
        << Log();
    std::set<std::string> ids;
    ASSERT_TRUE(WaitForWatchlistConnections(3, ids)) << skeleton.Output();
    EXPECT_TRUE(skeleton.Running());

    // Loaded at the next use after the retry delay, with the simulator's names.
    now += tw::CLookupSystemInfo::kRetryDelay;
    std::string name;
    for (int id = 0; id < 256 && name.empty(); ++id) {
        name = markets.GetShortName(id);
    }
    EXPECT_TRUE(markets.IsLoaded());
    EXPECT_FALSE(name.empty());

    // Its log and its settings.
    const std::string pid = std::to_string(skeleton.Pid());
    const std::string log = twtest::ReadFile(Home() + "/logs/TWWatchlistLog_" + pid + ".txt");
    const size_t first = log.find('\n');
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_TRUE(log.substr(0, first).ends_with("\t=== TWWatchlist Log Opened (PID: " + pid + ") ===")) << log;
    tw::CRegKey key;
    ASSERT_EQ(key.Open(tw::HKEY_CURRENT_USER, "Software\\Korvex\\Tidewell\\DisplayApps\\Watchlist\\ApplicationSettings",
                       tw::KEY_READ),
              tw::RegFault::None);
    std::string value;
    ASSERT_EQ(tw::test::ReadInto(key.ReadString("Search Type"), value), tw::RegFault::None);
    EXPECT_EQ(value, "1");
    tw::sRegData stored;
    ASSERT_EQ(tw::test::ReadInto(key.ReadValue("Search Type"), stored), tw::RegFault::None);
    EXPECT_EQ(stored.type, tw::REG_SZ);
    EXPECT_TRUE(tw::ReadMessageBoxRecord(Home() + "/boxes.txt").empty());
}

TEST_F(SkeletonEndToEnd, TwoSkeletonsSavedIntoAWorkspaceReopenInPlace)
{
    StartTwconnectAndWatch();
    twtest::TestProcess one;
    twtest::TestProcess two;
    ASSERT_TRUE(one.Start("TWWatchlist", {"-top", "10", "-bottom", "410", "-left", "20", "-right", "620"}));
    ASSERT_TRUE(two.Start("TWWatchlist", {"-top", "30", "-bottom", "530", "-left", "40", "-right", "740"}));
    std::set<std::string> ids;
    ASSERT_TRUE(WaitForWatchlistConnections(6, ids));

    // What twconnect does for "Save Current As...".
    tw::CWorkspaceRegistry workspaces;
    ASSERT_TRUE(workspaces.CreateWorkspace("Morning"));
    std::set<std::string> saved;
    ASSERT_TRUE(ReadSaved("Morning", saved));
    EXPECT_EQ(saved, (std::set<std::string>{" -top 10 -bottom 410 -left 20 -right 620",
                                            " -top 30 -bottom 530 -left 40 -right 740"}));
    const pid_t before[] = {one.Pid(), two.Pid()};
    one.Stop();
    two.Stop();

    // Launching the workspace reopens both; saved again they are where they were.
    tw::CProgramLauncher launcher(tw::CWorkspaceRegistry::ProgramNames(), twtest::BinDir());
    tw::CWorkspaceRegistry again(&launcher);
    EXPECT_EQ(again.LaunchWorkspace(again.IndexOf("Morning")), 2);
    std::set<std::string> relaunched = ids; // counts only connections made since
    ASSERT_TRUE(WaitForWatchlistConnections(12, relaunched));
    ASSERT_TRUE(again.CreateWorkspace("Check"));
    std::set<std::string> check;
    ASSERT_TRUE(ReadSaved("Check", check));
    EXPECT_EQ(check, saved);

    // The relaunched programs are this test's children; each log names one.
    for (const auto& entry : std::filesystem::directory_iterator(Home() + "/logs")) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("TWWatchlistLog_", 0) != 0) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::atoi(file.c_str() + 15));
        if (pid > 0 && pid != before[0] && pid != before[1] && ::kill(pid, SIGTERM) == 0) {
            ::waitpid(pid, nullptr, 0);
        }
    }
}

// The watchlist, time and sales and chart programs as the demo starts
// them: each one's twconnect hands its product over and ends, and is
// collected, not left defunct for as long as the program runs.
TEST_F(SkeletonEndToEnd, NoDisplayProgramKeepsAnEndedTwconnectAsADefunctChild)
{
    StartTwconnectAndWatch();
    twtest::TestProcess watchlist;
    twtest::TestProcess timeAndSales;
    twtest::TestProcess charts;
    ASSERT_TRUE(watchlist.Start("TWWatchlist", {}));
    ASSERT_TRUE(timeAndSales.Start("TWTimeAndSales", {"-symbol", "KRNX"}));
    ASSERT_TRUE(charts.Start("TWCharts", {"-symbol", "KRNX"}));
    const auto registered = [&] {
        const std::string log = Log();
        size_t count = 0;
        for (size_t at = log.find("S,REGISTER CLIENT APP"); at != std::string::npos;
             at = log.find("S,REGISTER CLIENT APP", at + 1)) {
            ++count;
        }
        return count;
    };
    ASSERT_TRUE(Wait([&] { return registered() >= 3; }, 30s)) << Log();
    ASSERT_TRUE(Wait([&] { return twtest::ProcessesOfHome(Home(), twconnect.Pid(), "twconnect").empty(); }, 20s));
    for (twtest::TestProcess* program : {&watchlist, &timeAndSales, &charts}) {
        EXPECT_TRUE(Wait([&] { return twtest::ZombieChildrenOf(program->Pid()).empty(); }, 5s))
            << "program " << program->Pid() << " keeps " << twtest::ZombieChildrenOf(program->Pid()).size()
            << " defunct children";
        EXPECT_TRUE(program->Running());
    }
}

} // namespace
