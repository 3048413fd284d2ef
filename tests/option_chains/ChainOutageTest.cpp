// The option chain window through an outage of twconnect, against the real
// twconnect and twvendorsim: the chain shown stays (marked stale) while
// twconnect is away and after it is back until the new reply replaces it,
// and no status pane says connected meanwhile.
#include "option_chains/ui/OptionChainsFormView.h"
#include "option_chains/ui/OptionChainsMainFrame.h"
#include "tests/support/DisplayWindowHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

class ChainOutage : public twtest::DisplayWindowHarness<tw::COptionChainsMainFrame> {
protected:
    ChainOutage() : DisplayWindowHarness("TWOptionChains.exe") {}
    int CallRows() { return frame->FormView()->CallsGrid().GetRowCount(); }
};

TEST_F(ChainOutage, TheChainStaysStaleUntilItsReplyAfterTwconnectCameBack)
{
    ASSERT_NO_FATAL_FAILURE(Open({"-symbol", "KRNX"}));
    window->resize(1400, 700);
    ASSERT_TRUE(PumpUntil([&] { return CallRows() > 2 && !frame->ValuesStale(); }, 40s)) << Log();
    const int rows = CallRows();
    // The grid is watched at every step of the outage: it never goes blank.
    int fewest = rows;
    ASSERT_NO_FATAL_FAILURE(LoseTwconnectForAWhile("chains_outage", [&] {
        fewest = std::min(fewest, CallRows());
        return !frame->ValuesStale();
    }));
    EXPECT_EQ(fewest, rows);
    EXPECT_EQ(CallRows(), rows);
    EXPECT_EQ(Boxes(), "");
}

} // namespace
