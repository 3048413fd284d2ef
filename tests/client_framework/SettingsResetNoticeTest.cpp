// A settings store found damaged is moved aside and replaced; the first
// display program started afterwards tells the user so in a box over its
// window, with where the old file is kept, and the programs after it say
// nothing more. The programs are the real ones, with the real twconnect and
// twvendorsim on free loopback ports.
#include "common/TextUtil.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/StrayTwconnects.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace std::chrono_literals;

// Leaves a damaged store in the test's home before anything opens it: the
// fixture's first setting (twconnect's ports) is written by this process,
// which finds the store damaged and starts a new one.
struct DamagedStoreFirst {
    DamagedStoreFirst()
    {
        std::ofstream store(twtest::Home() + "/registry.db", std::ios::binary);
        for (int i = 0; i < 8192; ++i) {
            store.put(static_cast<char>(i * 37));
        }
    }
};

class SettingsResetNotice : private DamagedStoreFirst, public twtest::ProgramHarness {
protected:
    void SetUp() override
    {
        ProgramHarness::SetUp();
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("TIDEWELL_MESSAGEBOX_RECORD", Boxes().c_str(), 1);
        StartSim();
        StartTwconnect(adminPort);
        ASSERT_TRUE(admin.Connect(adminPort));
        admin.Send("S,CLIENTSTATS ON\n");
    }
    void TearDown() override { twtest::StopStrayTwconnects(twconnect.Pid()); }

    static std::string Boxes() { return Home() + "/boxes.txt"; }

    twtest::LineClient admin;

    // True once twconnect's client statistics list a connection of the
    // program: it runs its loop and has reached twconnect.
    bool WaitForConnectionOf(const std::string& clientName)
    {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        std::string line;
        while (std::chrono::steady_clock::now() < deadline) {
            if (admin.WaitForLine("S,CLIENTSTATS,", line, 2s)) {
                std::vector<std::string> f;
                tw::SplitString(',', line, f, true);
                if (f.size() > 4 && f[4] == clientName) {
                    return true;
                }
            }
        }
        return false;
    }

    // The stores moved aside in the home folder.
    static std::vector<std::string> Damaged()
    {
        std::vector<std::string> paths;
        for (const auto& entry : std::filesystem::directory_iterator(Home())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("registry.db.damaged-") && !name.ends_with("-wal") && !name.ends_with("-shm")) {
                paths.push_back(entry.path().string());
            }
        }
        return paths;
    }
};

TEST_F(SettingsResetNotice, TheFirstProgramWithAWindowTellsOnceWhereTheOldSettingsAre)
{
    const std::vector<std::string> damaged = Damaged();
    ASSERT_EQ(damaged.size(), 1u);

    twtest::TestProcess watchlist;
    ASSERT_TRUE(watchlist.Start("TWWatchlist", {}));
    ASSERT_TRUE(Wait([&] { return !tw::ReadMessageBoxRecord(Boxes()).empty(); }, 30s)) << watchlist.Output();
    const auto boxes = tw::ReadMessageBoxRecord(Boxes());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "TWWatchlist");
    EXPECT_NE(boxes[0].second.find("Your settings were reset"), std::string::npos) << boxes[0].second;
    EXPECT_NE(boxes[0].second.find("\n" + damaged[0]), std::string::npos) << boxes[0].second;

    // The program goes on to reach twconnect; the next one, once it has
    // reached twconnect too, has shown nothing.
    ASSERT_TRUE(WaitForConnectionOf("TWWatchlist"));
    twtest::TestProcess timeAndSales;
    ASSERT_TRUE(timeAndSales.Start("TWTimeAndSales", {"-symbol", "KRNX"}));
    ASSERT_TRUE(WaitForConnectionOf("TWTimeAndSales")) << timeAndSales.Output();
    EXPECT_EQ(tw::ReadMessageBoxRecord(Boxes()).size(), 1u);
    EXPECT_TRUE(watchlist.Running());
    EXPECT_TRUE(timeAndSales.Running());
}

} // namespace
