// The watchlist's auto sort against the real programs: twvendorsim (its
// clock standing still, prices moved only by trades the test orders)
// behind the real twconnect, the watchlist's window in this process,
// offscreen.
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/Pump.h"
#include "tests/support/Screenshots.h"
#include "tests/watchlist/StrayTwconnects.h"
#include "watchlist/MainFrame.h"
#include "watchlist/WatchlistGrid.h"
#include "watchlist/WatchlistUi.h"
#include "watchlist/WatchlistView.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace std::chrono_literals;
using namespace tw;

class WatchlistSortEndToEnd : public twtest::ProgramHarness {
protected:
    void SetUp() override
    {
        ProgramHarness::SetUp();
        SettingsStore::Instance().Reset();
        SetMessageBoxRecordFile(Home() + "/boxes.txt");
        StartSim({"--speed", "0", "--date", "20240415", "--time", "10:00:00", "--news-interval", "3600"});
        StartTwconnect(adminPort);
        ASSERT_TRUE(twtest::WaitForPort(level1Port, 20s)) << Log();
    }
    void TearDown() override
    {
        SetMessageBoxRecordFile({});
        twtest::StopStrayTwconnects(twconnect.Pid());
    }

    template <typename Pred>
    bool PumpUntil(Pred pred, std::chrono::milliseconds limit)
    {
        return twtest::RunUntil([&] { ui.PumpFor(loop, 10ms); }, pred, limit);
    }

    CUiApplication ui{CUiApplication::Mode::Offscreen};
    CEventLoop loop;
};

TEST_F(WatchlistSortEndToEnd, AutoSortFollowsThePricesUntilItsColumnIsHidden)
{
    // Auto sort on Last (grid column 2), ascending, every second.
    const std::string file = Home() + "/Sorted.wat";
    std::ofstream(file, std::ios::binary) << "Columns=Symbol:1000;Last:900;Bid:900;\r\n"
                                          << "Symbols=KRNX:1,;HBRL:2,;VTRA:3,;\r\nSort=2;TRUE;TRUE;1\r\n"
                                          << "Window=40;30;900;300;FALSE;FALSE\r\n";
    CKorvexWinAppEx app(WatchlistConstants());
    app.SetInstallFolder(twtest::BinDir());
    CMainFrame frame(&app);
    CKorvexFrameWnd window(frame);
    ASSERT_EQ(window.Create(), 0);
    window.show();
    app.CommandLine().ParseCommandLine({file});
    frame.ApplyCommandLinePlacement(app.CommandLine());
    CWatchlistView* view = dynamic_cast<CWatchlistUi&>(*frame.Ui()).View();
    ASSERT_NE(view, nullptr);
    watchlist::CWatchlistDoc& doc = frame.Document();
    ASSERT_TRUE(doc.autoSort);
    // Every symbol watched and its first quote in, so trades reach the window.
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (const char* symbol : {"KRNX", "HBRL", "VTRA"}) {
                const watchlist::CL1SymbolRec* record = frame.Store().FindSymbol(symbol);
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
    EXPECT_TRUE(window.SaveImage(twtest::ScreenshotPath("watchlist_auto_sort_live.png")));

    // Last hidden: the next tick turns auto sort off and stops the timer.
    doc.GetColumnMap().HideColumnAt(2);
    view->RebuildGrid();
    ASSERT_TRUE(PumpUntil([&] { return !doc.autoSort; }, 20s));
    EXPECT_FALSE(view->IsTimerRunning(CWatchlistView::kAutoSortTimer));
    EXPECT_EQ(doc.autoSortIntervalMs, 5000);
}

} // namespace
