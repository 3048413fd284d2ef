// The market depth frame's commands without a window: toggles that turn
// each other off, check marks shared by ribbon and popup, and the depth
// levels edit's range.
#include "client_framework/SettingsStore.h"
#include "market_depth/engine/MainFrame.h"

#include <gtest/gtest.h>

namespace {

using namespace tw::market_depth;

// The settings store is one instance for the whole process, so it is reset on both sides of each
// test. Registering comes after the reset, and the tests then start from defaults such as 40 depth
// levels. The frame gets a null app.
class FrameCommands : public ::testing::Test {
protected:
    FrameCommands()
    {
        tw::SettingsStore::Instance().Reset();
        frame.RegisterSettings();
    }
    ~FrameCommands() override { tw::SettingsStore::Instance().Reset(); }
    tw::SettingsStore& Store() { return tw::SettingsStore::Instance(); }

    CMainFrame frame{nullptr};
};

TEST_F(FrameCommands, TogglesAndTheirCheckMarks)
{
    EXPECT_TRUE(frame.IsChecked(cmd::kTimeAndSales));
    // The popup's id works on the same settings as the ribbon's: orders go on and time and sales
    // goes off, then the next command turns the pair round.
    EXPECT_TRUE(frame.OnCommand(cmd::kOrdersPopup));
    EXPECT_TRUE(Store().GetBool("ShowOrdersAtLevel"));
    EXPECT_FALSE(Store().GetBool("ShowTimeAndSales"));
    EXPECT_TRUE(frame.OnCommand(cmd::kTimeAndSales));
    EXPECT_FALSE(frame.IsChecked(cmd::kOrders));
    EXPECT_TRUE(frame.IsChecked(cmd::kTimeAndSalesPopup));
    EXPECT_TRUE(frame.OnCommand(cmd::kPriceBars));
    EXPECT_EQ(frame.IsChecked(cmd::kPriceBars), frame.IsChecked(cmd::kPriceBarsPopup));
    // Equal marks could both be on; this pins the value to off after one toggle.
    EXPECT_FALSE(frame.IsChecked(cmd::kPriceBarsPopup));
    EXPECT_FALSE(frame.OnCommand(12345));
}

TEST_F(FrameCommands, DepthLevelsFromFiveToTenThousand)
{
    EXPECT_EQ(Store().GetString("MaxDepthLevels"), "40");
    // 4 and 10001 lie just outside the range, "60x" has a valid number in front, and the last is
    // too large for 32 bits.
    for (const char* refused : {"4", "10001", "abc", "", "60x", "99999999999"}) {
        EXPECT_FALSE(frame.OnDepthLevelsEdited(refused)) << refused;
    }
    EXPECT_EQ(Store().GetString("MaxDepthLevels"), "40");
    EXPECT_TRUE(frame.OnDepthLevelsEdited("10000"));
    EXPECT_EQ(Store().GetString("MaxDepthLevels"), "10000");
    EXPECT_FALSE(frame.DepthWatchStarted());
}

} // namespace

namespace {

TEST_F(FrameCommands, ASymbolALineCannotCarryStartsNoWatch)
{
    for (const char* symbol : {"KR,NX", "KR\tNX", "KRNX\r"}) {
        // The symbol goes in through the stored setting, so loading itself has to refuse it.
        Store().SetString("CurrentSymbol", symbol);
        frame.LoadCurrentSymbol();
        EXPECT_TRUE(frame.L1Document().Symbol.empty()) << symbol;
        EXPECT_EQ(frame.Level1Store().GetCount(), 0u);
    }
}

} // namespace
