// A display program whose settings exist but cannot be read says so in a
// box rather than run on defaults without a word; on a full disk it reads
// its settings and says in a box that they could not be saved. The real
// program, started as a user starts it; any twconnect it starts takes the
// free ports configured here.
#include "platform/ui/UiMessageBox.h"
#include "tests/support/FullDisk.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/StrayProcesses.h"
#include "tests/support/TwconnectProcess.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

class SettingsFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        boxes = twtest::Home() + "/boxes.txt";
        ::setenv("TIDEWELL_MESSAGEBOX_RECORD", boxes.c_str(), 1);
    }

    // Settings (twconnect's free ports among them) written by a writer that
    // has ended, as a program before this one would have.
    void Configure()
    {
        std::thread([&] { ports = std::make_unique<twtest::TwconnectProcess>(); }).join();
    }

    // The text of the watchlist's first box that holds text.
    std::string WaitForBox(const std::string& text)
    {
        std::string found;
        twtest::WaitUntil(
            [&] {
                for (const auto& [caption, shown] : tw::ReadMessageBoxRecord(boxes)) {
                    if (caption == "TWWatchlist" && shown.find(text) != std::string::npos) {
                        found = shown;
                        return true;
                    }
                }
                return false;
            },
            30s);
        return found;
    }

    std::string boxes;
    std::unique_ptr<twtest::TwconnectProcess> ports;
    twtest::TestProcess watchlist;
};

TEST_F(SettingsFaults, SettingsThatCannotBeReadAreSaidInABox)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user's store is made with chown, as root";
    }
    Configure();
    ASSERT_EQ(::chown((twtest::Home() + "/registry.db").c_str(), twtest::kNobody, twtest::kNobody), 0);
    ASSERT_TRUE(watchlist.Start("TWWatchlist", {}));
    const std::string box = WaitForBox("cannot be read");
    EXPECT_EQ(box.rfind("The settings in " + twtest::Home() + "/registry.db cannot be read", 0), 0u)
        << box << "\n"
        << watchlist.Output();
}

TEST_F(SettingsFaults, OnAFullDiskASaveThatFailsIsSaidInABox)
{
    const std::string outputs = twtest::Home();
    const std::string home = outputs + "/small";
    std::string why;
    if (!twtest::MountSmallDisk(home, 1 << 20, why)) {
        GTEST_SKIP() << why;
    }
    ::setenv("TW_TEST_OUTPUT_DIR", outputs.c_str(), 1);
    ::setenv("TIDEWELL_HOME", home.c_str(), 1);
    Configure();
    ASSERT_TRUE(twtest::FillDisk(home));
    ASSERT_TRUE(watchlist.Start("TWWatchlist", {}));
    const std::string box = WaitForBox("could not be saved");
    EXPECT_EQ(box.rfind("Settings could not be saved in " + home + "/registry.db", 0), 0u) << box << "\n"
                                                                                          << watchlist.Output();
    EXPECT_NE(box.find("full"), std::string::npos) << box;
    // Read, not said to be unreadable.
    for (const auto& [caption, shown] : tw::ReadMessageBoxRecord(boxes)) {
        EXPECT_EQ(shown.find("cannot be read"), std::string::npos) << caption << ": " << shown;
    }
    // What the program started with this home goes with the test (the end
    // of the test stops only what runs with the test's own home).
    watchlist.Stop();
    twtest::StopProcessesOfHome(home, 0, {}, 3s, false);
}

} // namespace
