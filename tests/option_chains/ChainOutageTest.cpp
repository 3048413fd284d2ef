// The option chain window through an outage of twconnect, against the real
// twconnect and twvendorsim: the chain shown stays (marked stale) while
// twconnect is away and after it is back until the new reply replaces it,
// and no status pane says connected meanwhile.
#include "option_chains/ui/OptionChainsFormView.h"
#include "option_chains/ui/OptionChainsMainFrame.h"
#include "tests/support/DisplayWindowHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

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

// A chain shown: at a narrow, a middle and a wide window the status bar's
// panes (calls and puts, symbols used, the greeks' parameters) lie apart.
TEST_F(ChainOutage, StatusPanesLieApartAtEveryWidth)
{
    ASSERT_NO_FATAL_FAILURE(Open({"-symbol", "KRNX"}));
    window->resize(1400, 700);
    ASSERT_TRUE(PumpUntil([&] { return CallRows() > 2 && !frame->ValuesStale(); }, 40s)) << Log();
    ASSERT_TRUE(PumpUntil([&] { return StatusShows("symbols used"); }, 40s)) << ::testing::PrintToString(StatusTexts());
    ASSERT_NO_FATAL_FAILURE(PanesApartAt("chains_status", {400, 530, 1200}));
}

// twconnect killed while its program is missing from the install folder:
// round after round finds nothing to start; meanwhile no pane says
// connected and the chain stays marked stale, without a box. Once the
// program is back the chain is live again.
TEST_F(ChainOutage, NoPaneSaysConnectedWhileTwconnectsProgramIsMissing)
{
    ASSERT_NO_FATAL_FAILURE(Open({"-symbol", "KRNX"}));
    window->resize(1400, 700);
    ASSERT_TRUE(PumpUntil([&] { return CallRows() > 2 && !frame->ValuesStale(); }, 40s))
        << ::testing::PrintToString(StatusTexts());
    const std::filesystem::path install = twtest::Home() + "/install";
    std::filesystem::create_directories(install);
    frame->SetInstallFolder(install.string());
    ASSERT_NO_FATAL_FAILURE(KillTwconnect());
    ASSERT_TRUE(PumpUntil([&] { return frame->Links().IsFeedDown(); }, 20s)) << Log();
    std::string saidConnected;
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (saidConnected.empty() && SaysConnected()) {
                saidConnected = ::testing::PrintToString(StatusTexts());
            }
            return frame->Links().ReconnectRounds() >= 4;
        },
        40s))
        << frame->Links().ReconnectRounds() << " rounds";
    EXPECT_EQ(saidConnected, "");
    EXPECT_TRUE(window->ValuesShownStale());
    EXPECT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath("chains_program_missing.png"))));

    std::filesystem::create_symlink(twtest::BinDir() + "/twconnect", install / "twconnect");
    ASSERT_TRUE(PumpUntil([&] { return !frame->Links().IsFeedDown() && !frame->ValuesStale(); }, 40s))
        << ::testing::PrintToString(StatusTexts());
    EXPECT_EQ(Boxes(), "");
}

} // namespace
