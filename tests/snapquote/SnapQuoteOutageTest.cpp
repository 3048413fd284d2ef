// The snapshot quote window through an outage of twconnect, against the
// real twconnect and twvendorsim: while twconnect is away the sheet is
// marked stale and no status text says connected ("Tidewell Status" among
// them); once twconnect is back and data comes the mark goes.
#include "snapquote/ui/SnapQuoteUi.h"
#include "tests/support/DisplayWindowHarness.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class SnapQuoteOutage : public twtest::DisplayWindowHarness<tw::snapquote::CSnapQuoteMainFrame> {
protected:
    SnapQuoteOutage() : DisplayWindowHarness("TWSnapQuote.exe") {}
};

TEST_F(SnapQuoteOutage, StaleWhileTwconnectIsAwayAndNoTextSaysConnected)
{
    ASSERT_NO_FATAL_FAILURE(Open({"-symbol", "KRNX"}));
    window->resize(456, 900);
    ASSERT_TRUE(PumpUntil([&] { return SaysConnected() && frame->Links().GetFeedStats().valid; }, 40s))
        << ::testing::PrintToString(StatusTexts());
    ASSERT_NO_FATAL_FAILURE(LoseTwconnectForAWhile("snapquote_outage", [&] { return !frame->ValuesStale(); }));
    EXPECT_EQ(Boxes(), "");
}

} // namespace
