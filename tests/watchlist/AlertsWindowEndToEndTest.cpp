// The watchlist window's alerts and regional rows against the real programs:
// twvendorsim (its clock standing still, so only the trades the test asks
// for move prices) behind the real twconnect on free loopback ports, the
// watchlist's frame, window, view and grid in this process on the offscreen
// platform. Notices and dialogs are answered in place and photographed;
// message boxes go through the record switch.
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/SoundPlayer.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/Screenshots.h"
#include "tests/support/RecordingRelay.h"
#include "tests/watchlist/WindowHarness.h"
#include "watchlist/ui/AlertsAndRegionals.h"
#include "watchlist/engine/MainFrame.h"
#include "watchlist/ui/WatchlistGrid.h"
#include "watchlist/ui/WatchlistUi.h"
#include "watchlist/ui/WatchlistView.h"
#include "watchlist/ui/alerts/AlertsDlg.h"
#include "watchlist/ui/alerts/AlertsNotice.h"
#include "watchlist/ui/alerts/AlertsUi.h"
#include "watchlist/ui/alerts/NewAlertDlg.h"
#include "watchlist/ui/alerts/ResetAlert.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <fmt/format.h>

#include <fstream>
#include <tuple>

namespace {

using namespace std::chrono_literals;
using namespace tw;
using twtest::Count;
using twtest::RecordingRelay;
using watchlist::CAlertsMap;

class AlertsWindowEndToEnd : public twtest::WatchlistWindowHarness {
protected:
    void SetUp() override
    {
        ProgramHarness::SetUp();
        SetSoundRecording(true);
        ASSERT_NO_FATAL_FAILURE(StartPrograms(
            {"--speed", "0", "--date", "20240415", "--time", "10:00:00", "--news-interval", "3600"}));
    }
    void TearDown() override
    {
        SetSoundRecording(false);
        WatchlistWindowHarness::TearDown();
    }

    // The frame and its window on the watchlist file text.
    void Open(const std::string& text)
    {
        const std::string file = Home() + "/Alerts.wat";
        std::ofstream(file, std::ios::binary) << text << "Window=40;30;1100;330;FALSE;FALSE\r\n";
        OpenWindow(file);
    }

    CWatchlistGrid& Grid() { return view->Grid(); }
    watchlist::CWatchlistDoc& Doc() { return frame->Document(); }
    int Column(const char* name)
    {
        const watchlist::CColumnMap& map = Doc().GetColumnMap();
        return map.ByCatalogue(map.FindColumnByName(name))->displayPosition;
    }
    const marketdata::CL1SymbolRec* Record(const std::string& symbol) { return frame->Store().FindSymbol(symbol); }

    // A simulator trade reached the store and was repainted, and whatever
    // the repaint queued (a notice) has run.
    bool Trade(const std::string& symbol, double price)
    {
        const auto reply = sim.Control("TRADE LEVEL1 " + symbol + " " + fmt::format("{}", price));
        if (reply.empty() || reply[0] != "OK sent=1") {
            ADD_FAILURE() << (reply.empty() ? std::string("no reply") : reply[0]);
            return false;
        }
        const bool drawn = PumpUntil([&] {
            const marketdata::CL1SymbolRec* record = Record(symbol);
            return record != nullptr && record->GetQuote().Last.value == price
                   && Doc().Live().GetUpdateMap().GetCount() == 0 && !view->IsRepaintPending();
        });
        bool marker = false;
        QTimer::singleShot(0, [&] { marker = true; });
        return drawn && PumpUntil([&] { return marker; });
    }
};

TEST_F(AlertsWindowEndToEnd, SimulatorTradeFiresTheNoticeOnceAndItsResetRearmsTheAlert)
{
    // The file brings a news alert; the value alert is added in the window.
    ASSERT_NO_FATAL_FAILURE(Open("Columns=Symbol:900;Alerts:700;Last:900;Bid:900;Ask:900;\r\n"
                                 "Symbols=HBRL:1,;KRNX:2,;\r\n"
                                 "Alerts=HBRL:Zuvu,=,1,TRUE,FALSE,0,FALSE,;\r\n"));
    CWatchlistGrid& grid = Grid();
    const int alertsColumn = Column("Alerts");
    ASSERT_TRUE(PumpUntil([&] { return Record("HBRL") != nullptr && Record("HBRL")->QuoteReceived(); }));
    // The time lines reach the level 2 store (the simulator's clock stands at 10:00:00).
    EXPECT_TRUE(PumpUntil([&] { return frame->Level2Store().GetLastTimeOfDay() == 100000000000; }));
    const auto armedColours = Doc().GetFormatting().GetColours(1, alertsColumn, watchlist::kLower);
    const auto plainColours = Doc().GetFormatting().GetColours(1, alertsColumn, watchlist::kSame);
    EXPECT_EQ(grid.GetItemText(1, alertsColumn), "!");
    EXPECT_EQ(grid.GetItemText(2, alertsColumn), "");
    EXPECT_EQ(grid.GetItemFgColour(1, alertsColumn), armedColours.second);
    ASSERT_TRUE(Trade("HBRL", 0));

    // "Set Alerts": the dialog over a working copy; the editor adds
    // "HBRL Last greater than 10" (its defaults: enabled, no zero values,
    // the program's sound) and "KRNX Last less than 1"; after OK both rows
    // show "!" and the document is modified.
    watchlist::CAlertsUi& alertsUi = parts->AlertsAndRegionals().AlertsUi();
    int dialogs = 0;
    alertsUi.runAlertsDialog = [&](watchlist::CAlertsDlg& dialog) {
        ++dialogs;
        dialog.InitDialog();
        for (const auto& alert : std::vector<std::tuple<std::string, std::string, std::string>>{
                 {"HBRL", "greater than", "10"}, {"KRNX", "less than", "1"}}) {
            // Named references, not a structured binding: the editor's lambda
            // captures them, which not every compiler allows of a binding.
            const std::string& symbol = std::get<0>(alert);
            const std::string& operation = std::get<1>(alert);
            const std::string& value = std::get<2>(alert);
            dialog.runEditor = [&](watchlist::CNewAlertDlg& editor) {
                editor.InitDialog();
                for (const auto& [id, text] : std::vector<std::pair<int, std::string>>{
                         {watchlist::CNewAlertDlg::kIdSymbol, symbol},
                         {watchlist::CNewAlertDlg::kIdField, "Last"},
                         {watchlist::CNewAlertDlg::kIdOperation, operation}}) {
                    auto* combo = editor.ControlAs<CComboBox>(id);
                    combo->SetCurSel(combo->FindStringExact(-1, text));
                }
                editor.SetItemText(watchlist::CNewAlertDlg::kIdValue, value);
                editor.PressButton(CDialog::kIdOk);
                return editor.Result();
            };
            dialog.PressButton(watchlist::CAlertsDlg::kIdAdd);
        }
        EXPECT_EQ(dialog.GetList().GetCount(), 3);
        EXPECT_TRUE(dialog.SaveImage(twtest::ScreenshotPath("watchlist_window_alerts_dialog.png")));
        dialog.PressButton(CDialog::kIdOk);
        return dialog.Result();
    };
    ASSERT_FALSE(Doc().IsModified());
    window->OnCommand(wlcmd::kWlAlerts);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(Doc().IsModified());
    std::string saved = Doc().FormatWatchlist(frame->CurrentPlacement());
    EXPECT_NE(saved.find("\r\nAlerts=HBRL:Latest Headline,=,1.000000,TRUE,FALSE,0,FALSE,;HBRL:Last,>,10.000000,TRUE,TRUE,1,FALSE,;"
                         "KRNX:Last,<,1.000000,TRUE,TRUE,1,FALSE,;\r\n"),
              std::string::npos)
        << saved;
    EXPECT_EQ(grid.GetItemText(2, alertsColumn), "!");
    EXPECT_EQ(grid.GetItemFgColour(2, alertsColumn), armedColours.second);

    // The notice: photographed with the window behind it, then answered
    // with "Reset Alert" to 12 the first time and Cancel after that.
    std::vector<std::string> notices;
    alertsUi.runNotice = [&](watchlist::CAlertsNotice& notice) {
        notice.InitDialog();
        notices.push_back(notice.GetMessage());
        if (notices.size() == 1) {
            EXPECT_TRUE(notice.SaveImage(twtest::ScreenshotPath("watchlist_window_alert_notice.png")));
            EXPECT_TRUE(window->SaveImage(twtest::ScreenshotPath("watchlist_window_alert_fired.png")));
            notice.runResetDialog = [](watchlist::CResetAlert& reset) {
                reset.InitDialog();
                reset.SetItemText(watchlist::CResetAlert::kIdValue, "12");
                reset.PressButton(CDialog::kIdOk);
                return reset.Result();
            };
            notice.PressButton(watchlist::CAlertsNotice::kIdResetAlert);
        } else {
            notice.PressButton(CDialog::kIdCancel);
        }
        return notice.Result();
    };

    // 10 does not pass "> 10"; 10.01 does, once.
    ASSERT_TRUE(Trade("HBRL", 10));
    EXPECT_TRUE(notices.empty());
    ASSERT_TRUE(Trade("HBRL", 10.01));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("The symbol \"HBRL\" received a value of \"10.010000\" for field \"Last\" which is "
                              "greater than your alert of \"10.000000.\""),
              std::string::npos)
        << notices[0];
    EXPECT_EQ(RecordedSounds(), std::vector<std::string>{"play resource 151"});

    // The reset reached the frame: armed again at 12 (and checked at once:
    // 10.01 is not above 12), the document modified.
    ASSERT_TRUE(PumpUntil([&] { return Doc().GetAlerts().GetAlert("HBRL", 1, CAlertsMap::kLive)->Enabled == 1; }));
    EXPECT_EQ(Doc().GetAlerts().GetAlert("HBRL", 1, CAlertsMap::kLive)->Threshold, 12.0);
    ASSERT_TRUE(Trade("HBRL", 11));
    EXPECT_EQ(notices.size(), 1u);
    ASSERT_TRUE(Trade("HBRL", 12.5));
    ASSERT_EQ(notices.size(), 2u);
    ASSERT_TRUE(Trade("HBRL", 13)); // fired: stays quiet until reset
    EXPECT_EQ(notices.size(), 2u);
    saved = Doc().FormatWatchlist(frame->CurrentPlacement());
    EXPECT_NE(saved.find(";HBRL:Last,>,12.000000,FALSE,TRUE,1,FALSE,;"), std::string::npos) << saved;

    // A headline naming the symbol fires its news alert: the notice at once.
    // Its Alerts cell turns plain once none of its alerts is armed.
    EXPECT_EQ(grid.GetItemFgColour(1, alertsColumn), armedColours.second);
    ASSERT_EQ(sim.Control("NEWS LEVEL1 HBRL")[0], "OK sent=1");
    ASSERT_TRUE(PumpUntil([&] { return notices.size() == 3; }));
    EXPECT_EQ(notices[2].substr(0, notices[2].find("Fired on")), "The symbol \"HBRL\" received a news story.\r\n\r\n");
    EXPECT_EQ(Doc().GetAlerts().GetAlert("HBRL", 0, CAlertsMap::kLive)->Enabled, 0);
    ASSERT_TRUE(PumpUntil([&] { return grid.GetItemFgColour(1, alertsColumn) == plainColours.second; }));

    // A double click on a symbol row's Alerts cell opens the same dialog
    // (Cancel there changes nothing); on an empty row or another column, nothing.
    alertsUi.runAlertsDialog = [&](watchlist::CAlertsDlg& dialog) {
        ++dialogs;
        dialog.InitDialog();
        dialog.PressButton(watchlist::CAlertsDlg::kIdEnableAll);
        dialog.PressButton(CDialog::kIdCancel);
        return dialog.Result();
    };
    Doc().SetModified(false);
    view->OnCellDoubleClick(1, alertsColumn, false);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(Doc().GetAlerts().GetAlert("HBRL", 1, CAlertsMap::kLive)->Enabled, 0);
    EXPECT_FALSE(Doc().IsModified());
    view->OnCellDoubleClick(3, alertsColumn, false);
    view->OnCellDoubleClick(1, Column("Last"), false);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(notices.size(), 3u);
    EXPECT_TRUE(ReadMessageBoxRecord(records).empty());
}

TEST_F(AlertsWindowEndToEnd, RegionalRowsAndInsertRegionals)
{
    RecordingRelay level1(level1Port);
    SetStartup("Level1Port", std::to_string(level1.Port()));
    // Quoted on 5, 3, 3 and 5 markets; PNCR, ORBT and HBRL list at HBX.
    const std::vector<std::string> symbols = {"KRNX", "PNCR", "ORBT", "HBRL"};
    ASSERT_NO_FATAL_FAILURE(Open("Columns=Symbol:900;Last:900;Bid:900;Ask:900;B Size:700;A Size:700;\r\n"
                                 "Symbols=KRNX:1,;PNCR:2,;ORBT:3,;HBRL:4,;\r\n"));
    CWatchlistGrid& grid = Grid();
    const int bid = Column("Bid");
    const int last = Column("Last");
    ASSERT_TRUE(PumpUntil([&] {
        for (int row = 1; row <= static_cast<int>(symbols.size()); ++row) {
            if (grid.GetItemText(row, last).empty()) {
                return false;
            }
        }
        return true;
    }));
    const auto regions = [&](const std::string& symbol) {
        std::vector<std::string> rows;
        frame->Store().GetRegionalRows(symbol, rows);
        return rows;
    };
    // Nothing to insert before a symbol's regional quotes are on.
    grid.SetFocusCell(2, 1);
    grid.SetSelectedRange(2, 1, 2, 1);
    window->OnCommand(wlcmd::kInsertRegionals);
    EXPECT_EQ(grid.GetItemText(3, 1), "ORBT");

    // A regional row typed in asks for the symbol's regional quotes once and
    // shows only that market's bid, ask and sizes.
    for (const auto& [row, text] : std::vector<std::pair<int, std::string>>{
             {6, "pncr--hbx"}, {7, "orbt--hbx"}, {8, "hbrl--hbx"}}) {
        Grid().OnEndEditCell(row, 1, text);
    }
    ASSERT_TRUE(PumpUntil([&] {
        return regions("PNCR").size() == 3 && regions("ORBT").size() == 3 && regions("HBRL").size() == 5
               && !grid.GetItemText(6, bid).empty();
    })) << level1.Sent();
    for (const char* symbol : {"PNCR", "ORBT", "HBRL"}) {
        EXPECT_EQ(Count(level1.Sent(), std::string("S,REGON,") + symbol + "\n"), 1u) << symbol;
    }
    EXPECT_EQ(grid.GetItemText(6, 1), "PNCR--HBX");
    EXPECT_FALSE(grid.GetItemText(6, Column("A Size")).empty());
    EXPECT_EQ(grid.GetItemText(6, last), "");

    // Under one symbol: its three markets right below it, each new row
    // symbol watched once (the typed one already was).
    const int rowsBefore = grid.GetRowCount();
    const std::vector<std::string> pncr = regions("PNCR");
    grid.SetFocusCell(2, 1);
    grid.SetSelectedRange(2, 1, 2, 1);
    EXPECT_TRUE(window->QueryCommandUI(wlcmd::kInsertRegionals).m_enabled);
    window->OnCommand(wlcmd::kInsertRegionals);
    std::vector<std::string> expected = {"KRNX", "PNCR"};
    expected.insert(expected.end(), pncr.begin(), pncr.end());
    expected.insert(expected.end(), {"ORBT", "HBRL", "", "PNCR--HBX"});
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(grid.GetItemText(static_cast<int>(i) + 1, 1), expected[i]) << i + 1;
    }
    EXPECT_EQ(grid.GetRowCount(), rowsBefore + 3);
    EXPECT_EQ(grid.GetFocusCell().row, 2);
    EXPECT_TRUE(Doc().IsModified());
    ASSERT_TRUE(PumpUntil([&] { return Count(level1.Sent(), "S,REGON,PNCR\n") == 3; }));
    ASSERT_TRUE(PumpUntil([&] {
        return !grid.GetItemText(3, bid).empty() && !grid.GetItemText(4, bid).empty()
               && !grid.GetItemText(5, bid).empty();
    }));

    // Over two selected symbol rows each set lands under its own symbol.
    const std::vector<std::string> orbt = regions("ORBT");
    const std::vector<std::string> hbrl = regions("HBRL");
    grid.SetFocusCell(6, 1);
    grid.SetSelectedRange(6, 1, 7, 1);
    window->OnCommand(wlcmd::kInsertRegionals);
    expected = {"ORBT"};
    expected.insert(expected.end(), orbt.begin(), orbt.end());
    expected.push_back("HBRL");
    expected.insert(expected.end(), hbrl.begin(), hbrl.end());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(grid.GetItemText(static_cast<int>(i) + 6, 1), expected[i]) << i + 6;
    }

    // A row without a symbol offers nothing to insert.
    const int empty = grid.GetRowCount() - 2;
    grid.SetFocusCell(empty, 1);
    grid.SetSelectedRange(empty, 1, empty, 1);
    EXPECT_FALSE(window->QueryCommandUI(wlcmd::kInsertRegionals).m_enabled);
    PumpUntil([&] { return !grid.GetItemText(7, bid).empty() && !grid.GetItemText(11, bid).empty(); }, 5s);
    EXPECT_TRUE(window->SaveImage(twtest::ScreenshotPath("watchlist_window_regionals.png")));
    EXPECT_TRUE(ReadMessageBoxRecord(records).empty());
}

} // namespace
