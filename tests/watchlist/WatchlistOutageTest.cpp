// The watchlist window through an outage of twconnect, against the real
// twconnect and twvendorsim: a watchlist file of three symbols open and
// filled, then twconnect killed; while it is away the rows shown keep their
// values and are marked stale; once twconnect is back and data comes the
// mark goes.
#include "tests/support/DisplayWindowHarness.h"
#include "watchlist/engine/ColumnMap.h"
#include "watchlist/engine/WatchlistDoc.h"
#include "watchlist/ui/MainFrame.h"
#include "watchlist/ui/WatchlistGrid.h"
#include "watchlist/ui/WatchlistUi.h"
#include "watchlist/ui/WatchlistView.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace std::chrono_literals;

class WatchlistOutage : public twtest::DisplayWindowHarness<tw::CMainFrame> {
protected:
    WatchlistOutage() : DisplayWindowHarness("TWWatchlist.exe") {}
};

TEST_F(WatchlistOutage, StaleWhileTwconnectIsAwayUntilDataComes)
{
    const std::string file = twtest::Home() + "/Outage.wat";
    std::ofstream(file, std::ios::binary)
        << "Columns=Symbol:800;Tick Trend:900;Change:800;% Chg:800;Last:900;Volume:1000;Bid:900;Ask:900;"
           "B Size:700;A Size:700;High:900;Low:900;T Time:1000;\r\n"
           "Symbols=KRNX:1,;HBRL:2,;VTRA:3,;\r\n";
    ASSERT_NO_FATAL_FAILURE(Open({file}));
    window->resize(1000, 600);
    auto* parts = dynamic_cast<tw::CWatchlistUi*>(frame->Ui());
    ASSERT_NE(parts, nullptr);
    tw::CWatchlistGrid& grid = parts->View()->Grid();
    const tw::watchlist::CColumnMap& map = frame->Document().GetColumnMap();
    const tw::watchlist::sColumnInfo* lastColumn = map.ByCatalogue(map.FindColumnByName("Last"));
    ASSERT_NE(lastColumn, nullptr);
    const int last = lastColumn->displayPosition;
    // Every symbol's row shows its last price.
    const auto filled = [&] {
        for (int row = 1; row <= 3; ++row) {
            if (grid.GetItemText(row, last).empty()) {
                return false;
            }
        }
        return grid.GetItemText(1, 1) == "KRNX" && grid.GetItemText(3, 1) == "VTRA";
    };
    ASSERT_TRUE(PumpUntil([&] { return frame->Links().GetFeedStats().valid && !frame->Links().IsFeedDown(); }, 40s)) << Log();
    ASSERT_TRUE(PumpUntil(filled, 30s)) << "rows never filled";
    ASSERT_NO_FATAL_FAILURE(LoseTwconnectForAWhile(
        "watchlist_outage", [&] { return !frame->ValuesStale() && filled(); }, filled));
    EXPECT_EQ(Boxes(), "");
}

} // namespace
