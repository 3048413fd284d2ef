// twconnect over settings that exist but cannot be read: it does not start
// on defaults (it would serve on ports no program was told of) but ends at
// once, saying why. The real program, started as a user starts it.
#include "platform/Registry.h"
#include "tests/support/FullDisk.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/TwconnectProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Its ports are configured (free ones, none a default) by a writer that has
// ended, as a program before it would have.
std::unique_ptr<twtest::TwconnectProcess> Configured()
{
    std::unique_ptr<twtest::TwconnectProcess> twconnect;
    std::thread([&] { twconnect = std::make_unique<twtest::TwconnectProcess>(); }).join();
    return twconnect;
}

// Starts it and expects it to end by itself with the refusal on its output
// (where a program without a display says it; with one it is a box too).
void ExpectRefusal(twtest::TwconnectProcess& twconnect)
{
    ASSERT_TRUE(twconnect.Start("twconnect", {}));
    const int status = twconnect.Wait(30s);
    ASSERT_NE(status, -1) << "twconnect started over settings it cannot read\n" << twconnect.Output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << twconnect.Output();
    const std::string output = twconnect.Output();
    EXPECT_NE(output.find("TWConnect cannot start: the settings in "), std::string::npos) << output;
    EXPECT_NE(output.find("cannot be read"), std::string::npos) << output;
    EXPECT_FALSE(twtest::WaitForPort(twconnect.adminPort, 0ms));
}

TEST(UnreadableSettings, AStoreOfAnotherUserStopsTheStart)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user's store is made with chown, as root";
    }
    auto twconnect = Configured();
    ASSERT_EQ(::chown((twtest::Home() + "/registry.db").c_str(), twtest::kNobody, twtest::kNobody), 0);
    ExpectRefusal(*twconnect);
    // And in its log, in the default folder (the one named in the settings
    // cannot be read).
    const std::string log = twtest::ReadFile(twtest::Home() + "/Korvex/TWConnectLog.txt");
    EXPECT_NE(log.find("TWConnect cannot start: the settings in "), std::string::npos) << log;
}

// On a full disk a store whose shared-memory index is gone (as the end of
// the last program in a crash can leave it) cannot be opened: refused too.
TEST(UnreadableSettings, AStoreThatCannotBeOpenedOnAFullDiskStopsTheStart)
{
    const std::string outputs = twtest::Home();
    const std::string home = outputs + "/small";
    std::string why;
    if (!twtest::MountSmallDisk(home, 1 << 20, why)) {
        GTEST_SKIP() << why;
    }
    ::setenv("TW_TEST_OUTPUT_DIR", outputs.c_str(), 1);
    ::setenv("TIDEWELL_HOME", home.c_str(), 1);
    auto twconnect = Configured();
    ASSERT_EQ(::unlink((home + "/registry.db-shm").c_str()), 0);
    ASSERT_TRUE(twtest::FillDisk(home));
    ExpectRefusal(*twconnect);
}

} // namespace
