// The watchlist window through an outage of twconnect, against the real twconnect
// and twvendorsim: while twconnect is away the rows shown are marked stale;
// once twconnect is back and data comes the mark goes.
#include "watchlist/ui/MainFrame.h"
#include "tests/support/DisplayWindowHarness.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class WatchlistOutage : public twtest::DisplayWindowHarness<tw::CMainFrame> {
protected:
    WatchlistOutage() : DisplayWindowHarness("TWWatchlist.exe") {}
};

TEST_F(WatchlistOutage, StaleWhileTwconnectIsAwayUntilDataComes)
{
    ASSERT_NO_FATAL_FAILURE(Open({"-symbol", "KRNX"}));
    window->resize(1000, 600);
    ASSERT_TRUE(PumpUntil([&] { return frame->Links().GetFeedStats().valid && !frame->Links().IsFeedDown(); }, 40s)) << Log();
    ASSERT_NO_FATAL_FAILURE(LoseTwconnectForAWhile("watchlist_outage", [&] { return !frame->ValuesStale(); }));
    EXPECT_EQ(Boxes(), "");
}

} // namespace
