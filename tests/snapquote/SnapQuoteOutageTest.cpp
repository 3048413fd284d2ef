// The snapshot quote window through an outage of twconnect, against the
// real twconnect and twvendorsim: while twconnect is away the sheet is
// marked stale and no status text says connected ("Tidewell Status" among
// them); once twconnect is back and data comes the mark goes.
#include "snapquote/ui/SnapQuoteUi.h"
#include "tests/support/DisplayWindowHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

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

// The vendor's feed drops while twconnect runs: the stale mark says that it
// is the feed that is down, not twconnect; once the feed is shown down no
// text says connected; once
// the feed is back and data comes the mark goes. The time from the drop to
// the mark is printed (the aim is half a second).
TEST_F(SnapQuoteOutage, TheMarkSaysTheFeedIsDownWhileTwconnectRuns)
{
    ASSERT_NO_FATAL_FAILURE(Open({"-symbol", "KRNX"}));
    window->resize(456, 900);
    ASSERT_TRUE(PumpUntil([&] { return SaysConnected() && !frame->ValuesStale() && !frame->Sheet().Cell(0, 1).text.empty(); }, 40s))
        << ::testing::PrintToString(StatusTexts());
    const auto dropped = std::chrono::steady_clock::now();
    sim.Stop();
    ASSERT_TRUE(PumpUntil([&] { return window->ValuesShownStale(); }, 20s)) << Log();
    std::printf("stale mark %.0f ms after the feed dropped\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - dropped).count());
    EXPECT_EQ(BandWords(), "Not live: Tidewell runs, but its market data feed is down. "
                           "The values shown are the last ones received.");
    // twconnect's status line follows: then the feed is shown down too.
    ASSERT_TRUE(PumpUntil([&] { return frame->Links().IsFeedDown(); }, 20s)) << Log();
    EXPECT_FALSE(SaysConnected()) << ::testing::PrintToString(StatusTexts());
    EXPECT_TRUE(window->ValuesShownStale());
    EXPECT_FALSE(frame->Links().IsReconnecting()); // twconnect stayed
    EXPECT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath("snapquote_feed_down.png"))));

    ASSERT_NO_FATAL_FAILURE(StartSim());
    ASSERT_TRUE(PumpUntil([&] { return !frame->Links().IsFeedDown() && !frame->ValuesStale() && SaysConnected(); }, 50s))
        << ::testing::PrintToString(StatusTexts()) << Log();
    EXPECT_TRUE(PumpUntil([&] { return !window->ValuesShownStale(); }));
    EXPECT_EQ(Boxes(), "");
}

} // namespace
