// The time and sales window through an outage of twconnect, against the real twconnect
// and twvendorsim: while twconnect is away the prints shown are marked stale;
// once twconnect is back and data comes the mark goes.
#include "time_and_sales/ui/TimeAndSalesMainFrame.h"
#include "tests/support/DisplayWindowHarness.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class TNSOutage : public twtest::DisplayWindowHarness<tw::tns::CTimeAndSalesMainFrame> {
protected:
    TNSOutage() : DisplayWindowHarness("TWTimeAndSales.exe") {}
};

TEST_F(TNSOutage, StaleWhileTwconnectIsAwayUntilDataComes)
{
    ASSERT_NO_FATAL_FAILURE(Open({"-symbol", "KRNX"}));
    window->resize(1000, 600);
    ASSERT_TRUE(PumpUntil([&] { return frame->Links().GetFeedStats().valid && !frame->Links().IsFeedDown(); }, 40s)) << Log();
    ASSERT_NO_FATAL_FAILURE(LoseTwconnectForAWhile("tns_outage", [&] { return !frame->ValuesStale(); }));
    EXPECT_EQ(Boxes(), "");
}

} // namespace
