// The chart window through an outage of twconnect, against the real twconnect
// and twvendorsim: while twconnect is away the bars shown are marked stale;
// once twconnect is back and data comes the mark goes.
#include "charts/app/ui/ChartsMainFrame.h"
#include "tests/support/DisplayWindowHarness.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class ChartsOutage : public twtest::DisplayWindowHarness<tw::charts::CChartsMainFrame> {
protected:
    ChartsOutage() : DisplayWindowHarness("TWCharts.exe") {}
};

// A chart with its bars shown: at a narrow, a middle and a wide window the
// status bar's panes lie apart.
TEST_F(ChartsOutage, StatusPanesLieApartAtEveryWidth)
{
    ASSERT_NO_FATAL_FAILURE(Open({"-symbol", "KRNX"}));
    window->resize(1000, 600);
    ASSERT_TRUE(PumpUntil([&] { return frame->Links().GetFeedStats().valid && !frame->ValuesStale(); }, 40s)) << Log();
    ASSERT_TRUE(PumpUntil([&] { return StatusShows("Displaying"); }, 40s)) << ::testing::PrintToString(StatusTexts());
    ASSERT_NO_FATAL_FAILURE(PanesApartAt("charts_status", {400, 530, 1200}));
}

TEST_F(ChartsOutage, StaleWhileTwconnectIsAwayUntilDataComes)
{
    ASSERT_NO_FATAL_FAILURE(Open({"-symbol", "KRNX"}));
    window->resize(1000, 600);
    ASSERT_TRUE(PumpUntil([&] { return frame->Links().GetFeedStats().valid && !frame->Links().IsFeedDown(); }, 40s)) << Log();
    ASSERT_NO_FATAL_FAILURE(LoseTwconnectForAWhile("charts_outage", [&] { return !frame->ValuesStale(); }));
    EXPECT_EQ(Boxes(), "");
}

} // namespace
