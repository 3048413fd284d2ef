// A run like the demo's: twvendorsim, twconnect logged in, then the
// watchlist, time and sales and chart programs. Each program starts a
// twconnect of its own, which hands its product to the running one and
// ends; the program that started it must collect it, not keep it as a
// defunct child for as long as the program runs.
#include "tests/support/ProgramHarness.h"
#include "tests/support/StrayProcesses.h"
#include "tests/watchlist/StrayTwconnects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace std::chrono_literals;

class DemoRunChildren : public twtest::ProgramHarness {
protected:
    void SetUp() override
    {
        ProgramHarness::SetUp();
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("TIDEWELL_MESSAGEBOX_RECORD", (Home() + "/boxes.txt").c_str(), 1);
        StartSim();
    }
    void TearDown() override { twtest::StopStrayTwconnects(twconnect.Pid()); }

    static size_t CountOf(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
            ++count;
        }
        return count;
    }
};

TEST_F(DemoRunChildren, NoDisplayProgramKeepsAnEndedTwconnectAsADefunctChild)
{
    StartTwconnect(level1Port);
    ASSERT_TRUE(WaitForLevel1Stream()) << Log();
    // A client of its own keeps twconnect from ending before the programs come.
    twtest::LineClient admin;
    ASSERT_TRUE(admin.Connect(adminPort));
    twtest::TestProcess watchlist;
    twtest::TestProcess timeAndSales;
    twtest::TestProcess charts;
    ASSERT_TRUE(watchlist.Start("TWWatchlist", {}));
    ASSERT_TRUE(timeAndSales.Start("TWTimeAndSales", {"-symbol", "KRNX"}));
    ASSERT_TRUE(charts.Start("TWCharts", {"-symbol", "KRNX"}));

    // Each program's twconnect handed its product over and ended.
    ASSERT_TRUE(Wait([&] { return CountOf(Log(), "S,REGISTER CLIENT APP") >= 3; }, 30s)) << Log();
    ASSERT_TRUE(Wait([&] { return twtest::ProcessesOfHome(Home(), twconnect.Pid(), "twconnect").empty(); }, 20s));

    for (twtest::TestProcess* program : {&watchlist, &timeAndSales, &charts}) {
        EXPECT_TRUE(Wait([&] { return twtest::ZombieChildrenOf(program->Pid()).empty(); }, 5s))
            << "program " << program->Pid() << " keeps " << twtest::ZombieChildrenOf(program->Pid()).size()
            << " defunct children";
        EXPECT_TRUE(program->Running());
    }
}

} // namespace
