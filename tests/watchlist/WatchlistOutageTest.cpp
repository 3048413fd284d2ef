// The watchlist window through an outage of twconnect, against the real
// twconnect and twvendorsim: a watchlist file of three symbols open and
// filled, then twconnect killed; while it is away the rows shown keep their
// values and are marked stale; once twconnect is back and data comes the
// mark goes.
#include "tests/support/DisplayWindowHarness.h"
#include "watchlist/engine/ColumnMap.h"
#include "watchlist/engine/WatchlistDoc.h"
#include "watchlist/engine/MainFrame.h"
#include "watchlist/ui/WatchlistGrid.h"
#include "watchlist/ui/WatchlistUi.h"
#include "watchlist/ui/WatchlistView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using namespace std::chrono_literals;

class WatchlistOutage : public twtest::DisplayWindowHarness<tw::CMainFrame> {
protected:
    WatchlistOutage() : DisplayWindowHarness("TWWatchlist.exe") {}

    // A watchlist file of three symbols open, every row showing its last
    // price.
    void OpenFilled()
    {
        const std::string file = twtest::Home() + "/Outage.wat";
        std::ofstream(file, std::ios::binary)
            << "Columns=Symbol:800;Tick Trend:900;Change:800;% Chg:800;Last:900;Volume:1000;Bid:900;Ask:900;"
               "B Size:700;A Size:700;High:900;Low:900;T Time:1000;\r\n"
               "Symbols=KRNX:1,;HBRL:2,;VTRA:3,;\r\n";
        ASSERT_NO_FATAL_FAILURE(Open({file}));
        window->resize(1000, 600);
        ASSERT_TRUE(PumpUntil([&] { return frame->Links().GetFeedStats().valid && !frame->Links().IsFeedDown(); }, 40s))
            << Log();
        ASSERT_TRUE(PumpUntil([&] { return Filled(); }, 30s)) << "rows never filled";
    }
    bool Filled() const
    {
        auto* parts = dynamic_cast<tw::CWatchlistUi*>(frame->Ui());
        tw::CWatchlistGrid& grid = parts->View()->Grid();
        const tw::watchlist::CColumnMap& map = frame->Document().GetColumnMap();
        const int last = map.ByCatalogue(map.FindColumnByName("Last"))->displayPosition;
        for (int row = 1; row <= 3; ++row) {
            if (grid.GetItemText(row, last).empty()) {
                return false;
            }
        }
        return grid.GetItemText(1, 1) == "KRNX" && grid.GetItemText(3, 1) == "VTRA";
    }
};

TEST_F(WatchlistOutage, StaleWhileTwconnectIsAwayUntilDataComes)
{
    ASSERT_NO_FATAL_FAILURE(OpenFilled());
    ASSERT_NO_FATAL_FAILURE(LoseTwconnectForAWhile(
        "watchlist_outage", [&] { return !frame->ValuesStale() && Filled(); }, [&] { return Filled(); }));
    EXPECT_EQ(Boxes(), "");
}

// twconnect killed while its program is missing from the install folder:
// the program tries round after round to start it, says nothing is
// connected and keeps its rows marked stale, without a box; once the
// program is back, the next round starts it and the rows are live again.
TEST_F(WatchlistOutage, TwconnectsProgramMissingForAWhileThenBack)
{
    ASSERT_NO_FATAL_FAILURE(OpenFilled());
    // The install folder the program starts twconnect from, without it.
    const std::filesystem::path install = twtest::Home() + "/install";
    std::filesystem::create_directories(install);
    frame->SetInstallFolder(install.string());
    ASSERT_NO_FATAL_FAILURE(KillTwconnect());
    ASSERT_TRUE(PumpUntil([&] { return frame->Links().IsFeedDown(); }, 20s)) << Log();
    // Several rounds that found no program to start.
    bool saidConnected = false;
    ASSERT_TRUE(PumpUntil(
        [&] {
            saidConnected = saidConnected || SaysConnected();
            return frame->Links().ReconnectRounds() >= 4;
        },
        40s))
        << frame->Links().ReconnectRounds() << " rounds, reconnecting " << frame->Links().IsReconnecting()
        << ", feed down " << frame->Links().IsFeedDown();
    EXPECT_FALSE(saidConnected) << ::testing::PrintToString(StatusTexts());
    EXPECT_TRUE(window->ValuesShownStale());
    EXPECT_TRUE(Filled()); // the rows kept under the mark
    EXPECT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath("watchlist_program_missing.png"))));

    // The program is back: served again at the next round.
    std::filesystem::create_symlink(twtest::BinDir() + "/twconnect", install / "twconnect");
    const auto back = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil(
        [&] {
            return !frame->Links().IsFeedDown() && !frame->Links().IsReconnecting() && !frame->ValuesStale() &&
                   Filled();
        },
        40s))
        << ::testing::PrintToString(StatusTexts());
    std::printf("watchlist live again %.1f s after twconnect's program came back\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count());
    EXPECT_TRUE(PumpUntil([&] { return !window->ValuesShownStale(); }));
    EXPECT_EQ(Boxes(), "");
}

// The vendor's link drops while quote lines for the rows are on their way
// to the program: twconnect tells the drop on the Admin connection, and the
// Level1 connection hands the lines over only after that (its relay holds
// them meanwhile). They carry values from before the drop: the rows stay
// marked stale until the feed is back and data comes again.
TEST_F(WatchlistOutage, QuotesOnTheirWayWhenTheFeedDropsLeaveTheRowsStale)
{
    ASSERT_NO_FATAL_FAILURE(OpenFilled());
    ASSERT_TRUE(PumpUntil([&] { return !frame->ValuesStale(); }));
    const auto linesRead = [&] {
        const tw::CTidewellClientAppSocket* socket = frame->Links().GetSocket(tw::kLevel1Connection);
        return socket != nullptr ? socket->GetStats()->MessagesReceived.Value : 0;
    };
    level1->Hold();
    ASSERT_TRUE(PumpUntil([&] { return twtest::Count(level1->Held(), "\nQ,") >= 3; }, 20s))
        << "no quotes for the rows came";
    sim.Stop();
    ASSERT_TRUE(PumpUntil([&] { return frame->Links().IsFeedDown(); }, 20s)) << Log();
    EXPECT_TRUE(window->ValuesShownStale());
    // twconnect has told the Level1 connection as well, after the quotes.
    ASSERT_TRUE(PumpUntil([&] { return level1->Held().find("S,SERVER DISCONNECTED") != std::string::npos; }, 20s));
    const std::string held = level1->Held();
    ASSERT_LT(held.find("\nQ,"), held.find("S,SERVER DISCONNECTED"));
    const int before = linesRead();
    const int kept = static_cast<int>(twtest::Count(held, "\n"));
    level1->Release();
    ASSERT_TRUE(PumpUntil([&] { return linesRead() >= before + kept; })) << linesRead() << " of " << before + kept;
    EXPECT_TRUE(frame->Links().IsFeedDown());
    EXPECT_TRUE(frame->ValuesStale()) << "quotes sent before the drop showed the rows live";
    EXPECT_TRUE(window->ValuesShownStale());
    EXPECT_TRUE(Filled()); // the rows kept under the mark
    EXPECT_TRUE(
        window->grab().save(QString::fromStdString(twtest::ScreenshotPath("watchlist_quotes_after_drop.png"))));

    ASSERT_NO_FATAL_FAILURE(StartSim());
    ASSERT_TRUE(PumpUntil([&] { return !frame->Links().IsFeedDown() && !frame->ValuesStale() && Filled(); }, 50s))
        << ::testing::PrintToString(StatusTexts()) << Log();
    EXPECT_TRUE(PumpUntil([&] { return !window->ValuesShownStale(); }));
    EXPECT_TRUE(window->grab().save(
        QString::fromStdString(twtest::ScreenshotPath("watchlist_quotes_after_drop_live_again.png"))));
    EXPECT_EQ(Boxes(), "");
}

} // namespace
