// FIFOs planted at the fixed names of the home (the store's reset notice,
// twconnect's log) hang neither twconnect nor a display program: each starts,
// and the program reaches twconnect. The real programs, with the real
// twconnect and twvendorsim on free loopback ports.
#include "common/TextUtil.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/StrayTwconnects.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

struct FifosFirst {
    FifosFirst()
    {
        const std::string home = twtest::Home();
        ::mkdir((home + "/logs").c_str(), 0700);
        for (const char* name : {"/registry-reset.txt", "/logs/TWConnectLog.txt"}) {
            ::mkfifo((home + name).c_str(), 0600);
        }
    }
};

class HomeFifos : private FifosFirst, public twtest::ProgramHarness {
protected:
    void SetUp() override
    {
        ProgramHarness::SetUp();
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("TIDEWELL_MESSAGEBOX_RECORD", (Home() + "/boxes.txt").c_str(), 1);
        StartSim();
        StartTwconnect(adminPort);
        ASSERT_TRUE(admin.Connect(adminPort));
        admin.Send("S,CLIENTSTATS ON\n");
    }
    void TearDown() override { twtest::StopStrayTwconnects(twconnect.Pid()); }

    twtest::LineClient admin;
};

TEST_F(HomeFifos, NothingWaitsOnThem)
{
    twtest::TestProcess watchlist;
    ASSERT_TRUE(watchlist.Start("TWWatchlist", {}));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    bool connected = false;
    std::string line;
    while (!connected && std::chrono::steady_clock::now() < deadline) {
        if (admin.WaitForLine("S,CLIENTSTATS,", line, 2s)) {
            std::vector<std::string> f;
            tw::SplitString(',', line, f, true);
            connected = f.size() > 4 && f[4] == "TWWatchlist";
        }
    }
    EXPECT_TRUE(connected) << watchlist.Output();
    EXPECT_TRUE(watchlist.Running());
    struct stat st {};
    ASSERT_EQ(::lstat((Home() + "/logs/TWConnectLog.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

} // namespace
