// The market depth window through an outage of twconnect, against the real
// twconnect and twvendorsim: a symbol's book on display, then twconnect
// killed; while it is away the book and quote kept on screen are marked
// stale and no status text says connected ("Tidewell Status" among them);
// once twconnect is back and data comes the mark goes and the book is live.
#include "market_depth/ui/DepthPanes.h"
#include "market_depth/ui/MarketDepthUi.h"
#include "platform/ui/Ribbon.h"
#include "tests/support/DisplayWindowHarness.h"
#include "tests/support/SymbolBoxKeys.h"

#include <gtest/gtest.h>

#include <QComboBox>

namespace {

using namespace std::chrono_literals;
using tw::market_depth::CBookPane;

class DepthOutage : public twtest::DisplayWindowHarness<tw::market_depth::CMarketDepthMainFrame> {
protected:
    DepthOutage() : DisplayWindowHarness("TWMarketDepth.exe") {}

    // The symbol's book shows at least rows rows on both sides.
    bool BookShown(const std::string& symbol, size_t rows) const
    {
        const CBookPane* bid = frame->Ui()->BidPane();
        const CBookPane* ask = frame->Ui()->AskPane();
        return bid != nullptr && ask != nullptr && bid->ShownSymbol() == symbol && ask->ShownSymbol() == symbol &&
               bid->Rows().size() >= rows && ask->Rows().size() >= rows;
    }
};

TEST_F(DepthOutage, StaleWhileTwconnectIsAwayAndNoTextSaysConnected)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    window->resize(1200, 560);
    // Live: the feed's state read and shown, KRNX typed into the symbol box
    // and its book on display.
    ASSERT_TRUE(PumpUntil([&] { return SaysConnected() && frame->Links().GetFeedStats().valid; }, 40s))
        << ::testing::PrintToString(StatusTexts());
    auto* box = static_cast<QComboBox*>(window->Ribbon().FindByID(tw::ID_SYMBOL_BOX)->Widget());
    ASSERT_NO_FATAL_FAILURE(twtest::EnterInSymbolBox(*window, *box, "KRNX", Qt::Key_Return));
    ASSERT_TRUE(PumpUntil([&] { return BookShown("KRNX", 3); }, 30s)) << Log();
    const size_t bidRows = frame->Ui()->BidPane()->Rows().size();
    ASSERT_GE(bidRows, 3u);
    // The stale picture shows the book kept under the mark; the book comes
    // back live for the same symbol.
    ASSERT_NO_FATAL_FAILURE(LoseTwconnectForAWhile(
        "depth_outage", [&] { return !frame->ValuesStale() && BookShown("KRNX", 3); },
        [&] { return BookShown("KRNX", bidRows > 3 ? 3 : bidRows); }));
    EXPECT_EQ(Boxes(), "");
}

} // namespace
