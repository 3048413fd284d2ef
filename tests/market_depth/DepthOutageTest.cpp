// The market depth window through an outage of twconnect, against the real
// twconnect and twvendorsim: while twconnect is away the book and quote are
// marked stale and no status text says connected ("Tidewell Status" among
// them); once twconnect is back and data comes the mark goes.
#include "market_depth/ui/MarketDepthUi.h"
#include "tests/support/DisplayWindowHarness.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class DepthOutage : public twtest::DisplayWindowHarness<tw::market_depth::CMarketDepthMainFrame> {
protected:
    DepthOutage() : DisplayWindowHarness("TWMarketDepth.exe") {}
};

TEST_F(DepthOutage, StaleWhileTwconnectIsAwayAndNoTextSaysConnected)
{
    ASSERT_NO_FATAL_FAILURE(Open({"-symbol", "KRNX"}));
    window->resize(1200, 560);
    // Live: the feed's state read and shown, data come.
    ASSERT_TRUE(PumpUntil([&] { return SaysConnected() && frame->Links().GetFeedStats().valid; }, 40s))
        << ::testing::PrintToString(StatusTexts());
    ASSERT_NO_FATAL_FAILURE(LoseTwconnectForAWhile("depth_outage", [&] { return !frame->ValuesStale(); }));
    EXPECT_EQ(Boxes(), "");
}

} // namespace
