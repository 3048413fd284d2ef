// The watchlist's auto sort against the real programs: twvendorsim (its
// clock standing still, prices moved only by trades the test orders)
// behind the real twconnect, the watchlist's window in this process,
// offscreen.
#include "tests/support/Screenshots.h"
#include "tests/watchlist/WindowHarness.h"
#include "watchlist/engine/MainFrame.h"
#include "watchlist/ui/WatchlistGrid.h"
#include "watchlist/ui/WatchlistUi.h"
#include "watchlist/ui/WatchlistView.h"

#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace std::chrono_literals;
using namespace tw;

class WatchlistSortEndToEnd : public twtest::WatchlistWindowHarness {
protected:
    void SetUp() override
    {
        ProgramHarness::SetUp();
        ASSERT_NO_FATAL_FAILURE(
            StartPrograms({"--speed", "0", "--date", "20240415", "--time", "10:00:00", "--news-interval", "3600"}));
    }
};

TEST_F(WatchlistSortEndToEnd, AutoSortFollowsThePricesUntilItsColumnIsHidden)
{
    // Auto sort on Last (grid column 2), ascending, every second.
    const std::string file = Home() + "/Sorted.wat";
    std::ofstream(file, std::ios::binary) << "Columns=Symbol:1000;Last:900;Bid:900;\r\n"
                                          << "Symbols=KRNX:1,;HBRL:2,;VTRA:3,;\r\nSort=2;TRUE;TRUE;1\r\n"
                                          << "Window=40;30;900;300;FALSE;FALSE\r\n";
    ASSERT_NO_FATAL_FAILURE(OpenWindow(file));
    watchlist::CWatchlistDoc& doc = frame->Document();
    ASSERT_TRUE(doc.autoSort);
    // Every symbol watched and its first quote in, so trades reach the window.
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (const char* symbol : {"KRNX", "HBRL", "VTRA"}) {
                const marketdata::CL1SymbolRec* record = frame->Store().FindSymbol(symbol);
                if (record == nullptr || !record->QuoteReceived()) {
                    return false;
                }
            }
            return true;
        },
        30s))
        << "never watched";

    auto rows = [&] {
        std::string order;
        for (int r = 1; r <= 3; ++r) {
            order += view->Grid().GetItemText(r, 1) + " ";
        }
        return order;
    };
    auto trade = [&](const char* symbol, const char* price) {
        ASSERT_EQ(sim.Control(std::string("TRADE LEVEL1 ") + symbol + " " + price)[0], "OK sent=1");
    };
    trade("KRNX", "30");
    trade("HBRL", "20");
    trade("VTRA", "10");
    ASSERT_TRUE(PumpUntil([&] { return rows() == "VTRA HBRL KRNX "; }, 20s)) << rows();
    EXPECT_FALSE(view->Grid().GetItemText(1, 2).empty());

    // The prices move: the next tick follows them.
    trade("VTRA", "40");
    ASSERT_TRUE(PumpUntil([&] { return rows() == "HBRL KRNX VTRA "; }, 20s)) << rows();
    EXPECT_EQ(view->Grid().GetSortColumn(), 2); // the arrow on Last
    EXPECT_TRUE(window->SaveImage(twtest::ScreenshotPath("watchlist_auto_sort_live.png")));

    // Last hidden: the next tick turns auto sort off and stops the timer.
    doc.GetColumnMap().HideColumnAt(2);
    view->RebuildGrid();
    ASSERT_TRUE(PumpUntil([&] { return !doc.autoSort; }, 20s));
    EXPECT_FALSE(view->IsTimerRunning(CWatchlistView::kAutoSortTimer));
    EXPECT_EQ(doc.autoSortIntervalMs, 5000);
}

TEST_F(WatchlistSortEndToEnd, HeadingDoubleClickSortsAndShowsTheArrow)
{
    const std::string file = Home() + "/Manual.wat";
    std::ofstream(file, std::ios::binary) << "Columns=Symbol:1000;Last:900;Bid:900;\r\n"
                                          << "Symbols=KRNX:1,;HBRL:2,;VTRA:3,;\r\n"
                                          << "Window=40;30;900;300;FALSE;FALSE\r\n";
    ASSERT_NO_FATAL_FAILURE(OpenWindow(file));
    watchlist::CWatchlistDoc& doc = frame->Document();
    ASSERT_FALSE(doc.autoSort);
    CWatchlistGrid& grid = view->Grid();
    auto trade = [&](const char* symbol, const char* price) {
        ASSERT_EQ(sim.Control(std::string("TRADE LEVEL1 ") + symbol + " " + price)[0], "OK sent=1");
    };
    auto rows = [&] {
        std::string order;
        for (int r = 1; r <= 3; ++r) {
            order += grid.GetItemText(r, 1) + " ";
        }
        return order;
    };
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (const char* symbol : {"KRNX", "HBRL", "VTRA"}) {
                const marketdata::CL1SymbolRec* record = frame->Store().FindSymbol(symbol);
                if (record == nullptr || !record->QuoteReceived()) {
                    return false;
                }
            }
            return true;
        },
        30s))
        << "never watched";
    trade("KRNX", "30");
    trade("HBRL", "20");
    trade("VTRA", "10");
    // The rows in file order, their prices shown.
    ASSERT_TRUE(PumpUntil(
        [&] {
            return grid.GetItemText(1, 2).rfind("30", 0) == 0 && grid.GetItemText(2, 2).rfind("20", 0) == 0 &&
                   grid.GetItemText(3, 2).rfind("10", 0) == 0;
        },
        20s))
        << grid.GetItemText(1, 2) << " " << grid.GetItemText(2, 2) << " " << grid.GetItemText(3, 2);
    EXPECT_EQ(grid.GetSortColumn(), -1); // no arrow before a sort

    // A double-click on the Last heading, as a user gives it: the first
    // click selects the column, the second sorts it.
    QRect heading;
    ASSERT_TRUE(grid.GetCellRect(0, 2, &heading));
    QWidget* area = grid.viewport();
    QTest::mouseClick(area, Qt::LeftButton, {}, heading.center());
    QTest::mouseDClick(area, Qt::LeftButton, {}, heading.center());
    ASSERT_TRUE(PumpUntil([&] { return rows() == "VTRA HBRL KRNX "; }, 20s)) << rows();
    EXPECT_EQ(grid.GetSortColumn(), 2);
    EXPECT_TRUE(grid.GetSortAscending());
    EXPECT_TRUE(window->SaveImage(twtest::ScreenshotPath("watchlist_manual_sort_ascending.png")));

    // Again: the order and the arrow turn round.
    QTest::mouseClick(area, Qt::LeftButton, {}, heading.center());
    QTest::mouseDClick(area, Qt::LeftButton, {}, heading.center());
    ASSERT_TRUE(PumpUntil([&] { return rows() == "KRNX HBRL VTRA "; }, 20s)) << rows();
    EXPECT_EQ(grid.GetSortColumn(), 2);
    EXPECT_FALSE(grid.GetSortAscending());
    EXPECT_TRUE(window->SaveImage(twtest::ScreenshotPath("watchlist_manual_sort_descending.png")));
}

} // namespace
