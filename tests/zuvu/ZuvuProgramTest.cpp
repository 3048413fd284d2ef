// The DUVazu program itself against the real twconnect and twvendorsim: it
// starts, reaches twconnect on its Admin, Level1 and Lookup connections
// under its own name, and ends when asked.
#include "client_framework/PriceText.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/StrayTwconnects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

using namespace std::chrono_literals;

// Three sanitizer-built programs and the twconnect the news program starts:
// a stress suite, run one at a time.
class ZuvuProgramStress : public twtest::ProgramHarness {
protected:
    void SetUp() override
    {
        ProgramHarness::SetUp();
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("TIDEWELL_MESSAGEBOX_RECORD", (Home() + "/boxes.txt").c_str(), 1);
        StartSim();
    }
    void TearDown() override { twtest::StopStrayTwconnects(twconnect.Pid()); }
};

TEST_F(ZuvuProgramStress, ReachesTwconnectOnItsThreeConnections)
{
    StartTwconnect(adminPort);
    twtest::LineClient admin;
    ASSERT_TRUE(admin.Connect(adminPort));
    admin.Send("S,CLIENTSTATS ON\n");
    ASSERT_TRUE(WaitForLevel1Stream()) << Log();

    twtest::TestProcess zuvu;
    ASSERT_TRUE(zuvu.Start("DUVazu", {"-name", "Desk2"}));
    std::set<std::string> ids;
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + 40s;
    while (ids.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        if (admin.WaitForLine("S,CLIENTSTATS,", line, 2s)) {
            std::vector<std::string> f;
            tw::SplitByComma(line, f);
            if (f.size() > 4 && f[4] == "DUVazu") {
                ids.insert(f[2] + "/" + f[3]);
            }
        }
    }
    EXPECT_EQ(ids.size(), 3u) << zuvu.Output();
    EXPECT_TRUE(zuvu.Running());
    zuvu.Stop();
}

} // namespace
