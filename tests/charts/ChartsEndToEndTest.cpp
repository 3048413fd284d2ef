// TWCharts' frame and view in this process (drawn offscreen) against the
// real twconnect and twvendorsim on free loopback ports: the command line
// loads a 5-minute candle chart, live trades move its last bar, and the
// ribbon's commands zoom, scroll, toggle the grid and the price bar,
// minimise, maximise and restore panes and print to PDF. Each step leaves a
// screenshot.
#include "charts/app/ui/ButtonForColor.h"
#include "charts/app/ui/SettingSheet.h"
#include "client_framework/SettingsStore.h"
#include "common/RegValue.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/ComboTexts.h"
#include "tests/charts/ChartProgramHarness.h"
#include "tests/support/HistoryProgramSettings.h"
#include "tests/support/RecordingRelay.h"
#include "tests/support/SymbolBoxKeys.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

using namespace tw;
using namespace tw::charts;
using namespace std::chrono_literals;

// The frame window, keeping every text of the information pane.
class CRecordingFrameWnd : public CKorvexFrameWnd {
public:
    using CKorvexFrameWnd::CKorvexFrameWnd;
    std::vector<std::string> texts;
    void SetPaneText(uint32_t id, const std::string& text) override
    {
        if (id == ID_STATUS_INFO) {
            texts.push_back(text);
        }
        CKorvexFrameWnd::SetPaneText(id, text);
    }
};

class ChartsEndToEnd : public twtest::ChartProgramHarness {
protected:
    ChartsEndToEnd() : ChartProgramHarness("charts_") {}

    // Runs the settings command; once its sheet is open, drive plays the
    // user's part and must end it with OK or Cancel. False when no sheet
    // showed.
    bool RunSettings(CKorvexFrameWnd& window, const std::function<void(CSettingSheet&)>& drive)
    {
        bool driven = false;
        QTimer::singleShot(0, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* sheet = dynamic_cast<CSettingSheet*>(widget);
                if (sheet != nullptr && sheet->isVisible()) {
                    driven = true;
                    drive(*sheet);
                    if (!sheet->IsEnded()) {
                        ADD_FAILURE() << "the sheet stayed open";
                        sheet->PressButton(CDialog::kIdCancel);
                    }
                }
            }
        });
        window.OnCommand(ID_BUTTON_RIBBON_SETTINGS);
        return driven;
    }

    // The chart program started with the command line on a market day in
    // full swing with brisk trading.
    void OpenChart(const std::vector<std::string>& commandLine)
    {
        ChartProgramHarness::OpenChart<CRecordingFrameWnd>(commandLine, 1600, 760, {"--rate", "20"});
    }
};

TEST_F(ChartsEndToEnd, AFiveMinuteCandleChartFromTheCommandLineLiveAndItsCommands)
{
    ASSERT_NO_FATAL_FAILURE(OpenChart({"-symbol", "KRNX", "-type", "Minute", "-interval", "5-Minute"}));
    CChartsMainFrame& frame = Frame();
    CRecordingFrameWnd& window = FrameWindow<CRecordingFrameWnd>();
    CChartFormWnd* form = frame.FormWindow();
    CChartFormView& view = form->View();
    CChartHistRequest& store = frame.Store();

    // The greeting applies the command line: a 5-minute request, then the chart.
    ASSERT_TRUE(PumpUntil([&] { return Loaded(); })) << twtest::ReadFile(boxes);
    sChartRequestSettings settings{{"false", "false", "false", "false", "false"}, true};
    EXPECT_EQ(CChartHistoryEngine::BuildHistoryRequest(store, settings).value_or(""),
              "HIX,KRNX,300,10000,1,Lookup3,,s,1\n");
    EXPECT_EQ(SettingsStore::Instance().GetInt("RequestDataType"), 1);
    EXPECT_EQ(SettingsStore::Instance().GetInt("RequestType"), 3); // from "RequestRecentType"
    EXPECT_EQ(SettingsStore::Instance().GetInt("RequestIntervalIndex"), 4);
    EXPECT_EQ(window.GetPaneText(ID_STATUS_CHART_TYPE), "5 - Minute");
    EXPECT_EQ(window.GetPaneText(ID_STATUS_SYMBOL), "KRNX");
    EXPECT_EQ(window.GetTitle(), "Tidewell Charts - KRNX");
    EXPECT_NE(std::find(window.texts.begin(), window.texts.end(), "Loading Data..."), window.texts.end());
    const int count = store.GetRecordCount();
    EXPECT_EQ(window.GetPaneText(ID_STATUS_INFO),
              std::to_string(count) + " datapoints available.  Displaying 120.");
    CChartControl& price = form->Pane(0);
    EXPECT_EQ(price.ChartGroups().Item(1).ChartType(), chart::kTypeCandle);
    EXPECT_EQ(view.Viewport().ShownCount(), std::min(count, 120));
    EXPECT_GT(price.ChartArea().Axes().Item("x").ValueLabels().Count(), 1);
    EXPECT_GT(price.ChartArea().Axes().Item("y").ValueLabels().Count(), 1);
    EXPECT_TRUE(form->ScrollBar()->isVisible());
    // The chart style combo shows both styles whole.
    EXPECT_EQ(twtest::FirstCutComboItem(*static_cast<QComboBox*>(window.Ribbon().FindByID(ID_RIBBON_CHART_STYLE)->Widget())),
              "");
    Shot(window, "minute_candles");

    // Live trades move the last bar (or open the next one).
    const tw::CChartData& data = price.ChartGroups().Item(1).Data();
    const int lastPoint = data.NumPoints(1);
    const std::vector<double> before = {data.Y(1, lastPoint), data.Y(2, lastPoint), data.Y(4, lastPoint)};
    // The chart catches up with the store on the view's timer.
    ASSERT_TRUE(PumpUntil([&] {
        const int n = data.NumPoints(1);
        const bool moved = store.GetRecordCount() > count ||
                           std::vector<double>{data.Y(1, n), data.Y(2, n), data.Y(4, n)} != before;
        return moved && data.Y(4, n) == store.GetRecordClose(store.GetLastTickIndex());
    }));
    Shot(window, "live_bar");

    // Zoom in and out through the ribbon's commands.
    window.OnCommand(ID_ZOOM_IN);
    EXPECT_EQ(view.Viewport().PointsIndex(), 2);
    EXPECT_EQ(data.NumPoints(1), std::min(store.GetRecordCount(), 90));
    Shot(window, "zoomed_in");
    window.OnCommand(ID_ZOOM_OUT);
    window.OnCommand(ID_ZOOM_OUT);
    EXPECT_EQ(view.Viewport().PointsIndex(), 4);
    Shot(window, "zoomed_out");
    window.OnCommand(ID_ZOOM_IN);
    window.OnCommand(ID_ZOOM_IN);

    // Scroll a page to the left: older bars.
    const int newestShown = view.Viewport().LastShownRecord();
    view.OnHScroll(2, 0);
    EXPECT_LT(view.Viewport().LastShownRecord(), newestShown);
    Shot(window, "scrolled_left");
    view.OnHScroll(7, 0);
    EXPECT_EQ(view.Viewport().LastShownRecord(), store.GetRecordCount() - 1);

    // The grid and price bar toggles, with their check marks.
    window.OnCommand(ID_RIBBON_CHART_GRID);
    EXPECT_EQ(price.ChartArea().Axes().Item("y").MajorGrid().Spacing().Value(), 0);
    EXPECT_FALSE(window.QueryCommandUI(ID_RIBBON_CHART_GRID).m_checked);
    Shot(window, "no_grid");
    window.OnCommand(ID_RIBBON_CHART_GRID);
    EXPECT_TRUE(window.QueryCommandUI(ID_RIBBON_CHART_GRID).m_checked);
    window.OnCommand(ID_RIBBON_PRICE_BAR);
    EXPECT_FALSE(price.ChartLabels().Item(2).IsShowing());
    EXPECT_FALSE(window.QueryCommandUI(ID_RIBBON_PRICE_BAR).m_checked);
    Shot(window, "no_price_bar");
    window.OnCommand(ID_RIBBON_PRICE_BAR);
    EXPECT_TRUE(price.ChartLabels().Item(2).IsShowing());
    EXPECT_TRUE(window.QueryCommandUI(ID_BUTTON_RIBBON_SETTINGS).m_enabled);

    // Panes: minimise the price pane, maximise the study pane, restore.
    view.Resizer().m_nMenuPane = 0;
    view.OnMinimizeChart();
    EXPECT_EQ(form->PaneRect(0).height, CChartsResizer::kMinimizedHeight);
    EXPECT_EQ(view.Resizer().m_nMaximized, 1);
    Shot(window, "price_minimized");
    view.OnRestoreChart();
    EXPECT_GT(form->PaneRect(0).height, form->PaneRect(1).height);
    view.Resizer().m_nMenuPane = 1;
    view.OnMaximizeChart();
    EXPECT_EQ(form->PaneRect(0).height, CChartsResizer::kMinimizedHeight);
    Shot(window, "study_maximized");
    view.OnRestoreChart();
    EXPECT_EQ(view.Resizer().m_nMaximized, kNoMaximizedPane);
    EXPECT_GT(form->PaneRect(0).height, CChartsResizer::kMinimizedHeight);
    Shot(window, "restored");

    // Print to a PDF file, and the page as a picture with its header line.
    const std::string pdf = Home() + "/chart.pdf";
    sCommonDialogAnswer answer;
    answer.print.pdfPath = pdf;
    QueueCommonDialogAnswer(answer);
    window.OnCommand(ID_BUTTON_RIBBON_PRINT);
    EXPECT_EQ(window.texts.back(), "Print...");
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(twtest::ReadFile(pdf).rfind("%PDF", 0), 0u);
    std::vector<std::unique_ptr<CChartControl>> copies;
    copies.push_back(view.CreatePrintCopy(0));
    copies.push_back(view.CreatePrintCopy(1));
    QImage page(850, 1100, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        form->PrintPage(painter, page.rect(), 100, copies);
    }
    EXPECT_TRUE(page.save(QString::fromStdString(twtest::ScreenshotPath("charts_print_page.png"))));
    EXPECT_EQ(view.PrintHeaderText(0).rfind("KRNX 5-Minute Chart\t\t", 0), 0u);

    // Another interval: the progress text while the reply is open (the
    // window closes with the reply still coming).
    frame.OnInterval(6);
    ASSERT_FALSE(store.ReplyComplete);
    view.OnTimer(kRequestTimer);
    EXPECT_EQ(window.texts.back(), "Retrieving Minute Data (0 Minutes Received)");
    EXPECT_EQ(window.GetPaneText(ID_STATUS_CHART_TYPE), "15 - Minute");
    EXPECT_TRUE(ReadMessageBoxRecord(boxes).empty());
}

TEST_F(ChartsEndToEnd, TheSettingsSheetAppliesToALoadedChartAndCancelKeepsTheSettings)
{
    ASSERT_NO_FATAL_FAILURE(OpenChart({"-symbol", "KRNX", "-type", "Minute", "-interval", "5-Minute"}));
    // A year of days is enough here (the request goes out at the greeting).
    SettingsStore::Instance().SetString("RequestDatapoints", "250,250,250,250,250");
    CChartsMainFrame& frame = Frame();
    CRecordingFrameWnd& window = FrameWindow<CRecordingFrameWnd>();
    CChartFormWnd* form = frame.FormWindow();
    CChartFormView& view = form->View();
    SettingsStore& settings = SettingsStore::Instance();
    ASSERT_TRUE(PumpUntil([&] { return Loaded(); }));
    CChartControl& price = form->Pane(0);
    ASSERT_EQ(price.ChartGroups().Item(1).ChartType(), chart::kTypeCandle);
    ASSERT_EQ(view.Resizer().m_nStudyCount, 1);
    Shot(window, "settings_before");

    // Cancel, with the grid box, the chart type and a colour changed on the
    // way: only "Show Grid" is stored.
    sChartSettingValues before;
    view.FillSettingValues(before);
    sCommonDialogAnswer colour;
    colour.colour = 0x336699;
    QueueCommonDialogAnswer(colour);
    ASSERT_TRUE(RunSettings(window, [](CSettingSheet& sheet) {
        sheet.General().ClickItem(CSettingPage::kShowGrid);
        sheet.General().ControlAs<CComboBox>(CSettingPage::kChartTypeCombo)->SetCurSel(0);
        sheet.SetActivePage(3);
        sheet.Colors().ClickItem(CColorPage::kBackground);
        EXPECT_EQ(sheet.Colors().Button(CColorPage::kBackground)->Color(), 0x336699u);
        sheet.PressButton(CDialog::kIdCancel);
    }));
    sChartSettingValues after;
    view.FillSettingValues(after);
    EXPECT_EQ(after.general.m_nShowGrid, 1 - before.general.m_nShowGrid);
    after.general.m_nShowGrid = before.general.m_nShowGrid;
    EXPECT_TRUE(after == before);
    EXPECT_EQ(settings.GetInt("Show Grid"), 0);
    EXPECT_EQ(price.ChartArea().Axes().Item("y").MajorGrid().Spacing().Value(), 0);
    EXPECT_EQ(price.ChartGroups().Item(1).ChartType(), chart::kTypeCandle);
    EXPECT_FALSE(view.IsLoading()) << "Cancel requests nothing";

    // OK after a new chart type, the grid back and a study added: stored,
    // laid out, and the symbol requested again.
    const size_t textsBefore = window.texts.size();
    ASSERT_TRUE(RunSettings(window, [](CSettingSheet& sheet) {
        sheet.General().ClickItem(CSettingPage::kShowGrid);
        sheet.General().ControlAs<CComboBox>(CSettingPage::kChartTypeCombo)->SetCurSel(0);
        sheet.SetActivePage(2);
        CLowerStudiesSettingPage& lower = sheet.LowerStudies();
        lower.AvailableList()->SetCurSel(0); // RSI
        lower.PressButton(CLowerStudiesSettingPage::kAdd);
        sheet.PressButton(CDialog::kIdOk);
    }));
    EXPECT_EQ(settings.GetInt("Candle Price Chart Style"), 0);
    EXPECT_EQ(settings.GetInt("Show Grid"), 1);
    EXPECT_EQ(settings.GetInt("Number of displayed study charts"), 2);
    EXPECT_EQ(settings.GetInt("Type of study chart 0"), 6);
    EXPECT_EQ(settings.GetInt("Type of study chart 1"), 0);
    EXPECT_EQ(view.Resizer().m_nStudyCount, 2);
    EXPECT_GT(form->PaneRect(2).height, CChartsResizer::kMinimizedHeight);
    EXPECT_NE(std::find(window.texts.begin() + static_cast<std::ptrdiff_t>(textsBefore), window.texts.end(),
                        "Loading Data..."),
              window.texts.end());
    ASSERT_TRUE(PumpUntil([&] { return Loaded(); }));
    EXPECT_EQ(price.ChartGroups().Item(1).ChartType(), chart::kTypeHiLoOpenClose);
    // The ribbon's chart style shows the new style.
    const auto combos = window.findChildren<QComboBox*>();
    const auto style = std::find_if(combos.begin(), combos.end(),
                                    [](QComboBox* combo) { return combo->itemText(0) == "OHLC"; });
    ASSERT_NE(style, combos.end());
    EXPECT_EQ((*style)->currentText(), "OHLC");
    EXPECT_GT(price.ChartArea().Axes().Item("y").MajorGrid().Spacing().Value(), 0);
    Shot(window, "settings_after");
    EXPECT_TRUE(ReadMessageBoxRecord(boxes).empty());
}

// Stored values outside their tables keep their own meaning when the
// program starts on them: a data-points index of 12 and a grid style of 7
// are no choice on the settings page, whose OK asks for one until it is
// made; a chart style of 5 draws bars (only 1 draws candles) and chooses no
// style on the ribbon. The view itself shows the table's largest page.
TEST_F(ChartsEndToEnd, StoredChoicesOutsideTheirTablesKeepTheirMeaning)
{
    const std::string key = "Software\\Korvex\\Tidewell\\DisplayApps\\Charts\\ApplicationSettings\\";
    ASSERT_EQ(WriteRegistryString(key + "PTS INDEX", "12"), RegFault::None);
    ASSERT_EQ(WriteRegistryString(key + "Grid Style", "7"), RegFault::None);
    ASSERT_EQ(WriteRegistryString(key + "Candle Price Chart Style", "5"), RegFault::None);
    ASSERT_NO_FATAL_FAILURE(OpenChart({"-symbol", "KRNX", "-type", "Minute", "-interval", "5-Minute"}));
    SettingsStore::Instance().SetString("RequestDatapoints", "250,250,250,250,250");
    CRecordingFrameWnd& window = FrameWindow<CRecordingFrameWnd>();
    ASSERT_TRUE(PumpUntil([&] { return Loaded(); })) << twtest::ReadFile(boxes);
    EXPECT_EQ(View().Viewport().PointsIndex(), static_cast<int>(VisiblePointsTable.size()) - 1);
    EXPECT_EQ(Form().Pane(0).ChartGroups().Item(1).ChartType(), chart::kTypeHiLoOpenClose);
    const auto combos = window.findChildren<QComboBox*>();
    const auto style = std::find_if(combos.begin(), combos.end(),
                                    [](QComboBox* combo) { return combo->itemText(0) == "OHLC"; });
    ASSERT_NE(style, combos.end());
    EXPECT_EQ((*style)->currentIndex(), -1);
    Shot(window, "stored_outside_tables");
    window.showMaximized();
    Shot(window, "stored_outside_tables_maximised");
    window.showNormal();

    std::vector<std::string> refusals;
    ASSERT_TRUE(RunSettings(window, [&](CSettingSheet& sheet) {
        CSettingPage& page = sheet.General();
        auto* points = page.ControlAs<CComboBox>(CSettingPage::kDataPointsCombo);
        auto* grid = page.ControlAs<CComboBox>(CSettingPage::kGridStyleCombo);
        EXPECT_EQ(points->currentIndex(), -1);
        EXPECT_EQ(grid->currentIndex(), -1);
        EXPECT_EQ(page.ControlAs<CComboBox>(CSettingPage::kChartTypeCombo)->currentIndex(), -1);
        sheet.grab().save(QString::fromStdString(ShotPath("stored_points_outside")));
        sheet.SetActivePage(1);
        sheet.grab().save(QString::fromStdString(ShotPath("upper_studies_note")));
        sheet.SetActivePage(0);
        sheet.PressButton(CDialog::kIdOk);
        EXPECT_FALSE(sheet.IsEnded());
        points->SetCurSel(4); // "240", as a user picks it
        sheet.PressButton(CDialog::kIdOk);
        EXPECT_FALSE(sheet.IsEnded());
        grid->SetCurSel(1);
        sheet.PressButton(CDialog::kIdOk);
    }));
    for (const auto& box : ReadMessageBoxRecord(boxes)) {
        refusals.push_back(box.second);
    }
    EXPECT_EQ(refusals, (std::vector<std::string>{"You must select a valid No. of Display Pts.",
                                                  "You must select a valid No. of Grid Style."}));
    EXPECT_EQ(SettingsStore::Instance().GetInt("PTS INDEX"), 4);
    EXPECT_EQ(SettingsStore::Instance().GetInt("Grid Style"), 1);
    EXPECT_EQ(View().Viewport().PointsIndex(), 4);
}

} // namespace

// A stored data type is read as it is: one outside Tick to Monthly keeps
// that meaning (no per-type entries, so no time filter and no extended
// trades; no ribbon choice; no chart type name) while the stored request
// kind still makes the request, and the stored number is not written back.
// Each row starts the program anew on what the profile holds; the request
// goes through a relay on the Lookup port.
TEST_F(ChartsEndToEnd, AStoredDataTypeIsReadAsStoredAndKeptUntilTheUserChangesIt)
{
    // Just after the open, so a day of ticks is short.
    ASSERT_NO_FATAL_FAILURE(ChartProgramHarness::OpenChart({}, 1000, 700, {"--time", "09:31:00"}));
    CloseProgram();
    twtest::RecordingRelay lookup(lookupPort);
    SetStartup("LookupPort", std::to_string(lookup.Port()));
    struct Case {
        const char* stored;
        const char* kept;      // the stored text once the program closed
        const char* kind;      // the stored request kind
        const char* request;   // the history line sent
        int comboIndex;        // of the ribbon's data type combo
        const char* chartType; // the chart type pane
        bool filtered;         // the store's time filter
        bool extendedTrades;
    };
    // The filter list says "on" for Tick only. With no entry for its data
    // type a tick request goes without filter times (never "-00001"). A
    // text that is no number is the settings' own case: it is replaced by
    // the default (Tick) as the program starts.
    const Case cases[] = {
        {"0", "0", "1", "HTD,KRNX,1,5000000,093000,160000,1,Lookup1\n", 0, "Tick", true, true},
        {"2", "2", "6", "HDX,KRNX,50,1,Lookup6\n", 2, "Daily", false, false},
        {"7", "7", "1", "HTD,KRNX,1,5000000,,,1,Lookup1\n", -1, "", false, false},
        {"-1", "-1", "1", "HTD,KRNX,1,5000000,,,1,Lookup1\n", -1, "", false, false},
        {"99999999999", "99999999999", "1", "HTD,KRNX,1,5000000,,,1,Lookup1\n", -1, "", false, false},
        {"abc", "0", "1", "HTD,KRNX,1,5000000,093000,160000,1,Lookup1\n", 0, "Tick", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(twtest::WriteStoredSettings(
            "Charts", {{"RequestDataType", c.stored},
                       {"RequestType", c.kind},
                       {"RequestRecentType", "1,3,6,8,9"},
                       {"RequestDays", "1,1,1,1,1"},
                       {"RequestDatapoints", "50,50,50,50,50"},
                       {"RequestFilterOn", "true,false,false,false,false"},
                       {"RequestBeginFilterTime", "093000,093000,093000,093000,093000"},
                       {"RequestEndFilterTime", "160000,160000,160000,160000,160000"},
                       {"EnableExtendedTrades", "true"}}));
        const size_t sent = lookup.Sent().size();
        ASSERT_NO_FATAL_FAILURE(StartProgram({"-symbol", "KRNX"}, 1000, 700));
        CKorvexFrameWnd& window = FrameWindow();
        ASSERT_TRUE(PumpUntil([&] { return Store().ReplyComplete && !View().IsLoading(); }))
            << twtest::ReadFile(boxes);
        const std::string lines = lookup.Sent().substr(sent);
        EXPECT_NE(lines.find(c.request), std::string::npos) << lines;
        {
            std::lock_guard lock(Store().Lock());
            EXPECT_EQ(Store().beginFilterTime >= 0, c.filtered);
            EXPECT_EQ(Store().ExtendedTrades, c.extendedTrades);
        }
        EXPECT_EQ(window.GetPaneText(ID_STATUS_CHART_TYPE), c.chartType);
        QComboBox* types = twtest::DataTypeCombo(window);
        ASSERT_NE(types, nullptr);
        EXPECT_EQ(types->currentIndex(), c.comboIndex);
        Shot(window, std::string("stored_data_type_") + c.stored);
        CloseProgram();
        EXPECT_EQ(twtest::ReadStoredSetting("Charts", "RequestDataType"), c.kept);
    }
}

namespace {

// Lines read on the Admin connection so far: one "S,STATS" line comes each second.
int64_t AdminLines(CChartsMainFrame& frame)
{
    CTidewellClientAppSocket* admin = frame.Links().GetSocket(kAdminConnection);
    return admin != nullptr && admin->GetStats() != nullptr ? admin->GetStats()->MessagesReceived.Value : 0;
}

} // namespace

// A symbol typed into the symbol box and entered as a user does (the keys go
// to the focused widget) loads: the title, the request on the Lookup port and
// the chart change. Return and keypad Enter both.
TEST_F(ChartsEndToEnd, ATypedSymbolAndEnterInTheSymbolBoxLoadIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenChart({"-symbol", "KRNX", "-type", "Minute", "-interval", "5-Minute"}));
    twtest::RecordingRelay lookup(lookupPort);
    SetStartup("LookupPort", std::to_string(lookup.Port()));
    CRecordingFrameWnd& window = FrameWindow<CRecordingFrameWnd>();
    ASSERT_TRUE(PumpUntil([&] { return Loaded() && Store().symbol == "KRNX"; })) << twtest::ReadFile(boxes);
    auto* box = static_cast<QComboBox*>(window.Ribbon().FindByID(ID_RIBBON_SYMBOL_COMBO)->Widget());
    for (const auto& entry : twtest::SymbolBoxEntries()) {
        const auto& symbol = entry.first;
        const auto& key = entry.second;
        SCOPED_TRACE(symbol);
        ASSERT_NO_FATAL_FAILURE(twtest::EnterInSymbolBox(window, *box, symbol, key));
        ASSERT_TRUE(PumpUntil([&] { return Loaded() && Store().symbol == symbol; }));
        EXPECT_EQ(window.GetTitle(), std::string("Tidewell Charts - ") + symbol);
        EXPECT_NE(lookup.Sent().find("," + std::string(symbol) + ","), std::string::npos) << lookup.Sent();
    }
    Shot(window, "symbol_box_entered");
}

// A request the settings cannot make (the filter flag list lacks the entry
// of the minute data type) is refused: nothing goes out on either port, the
// refusal stays readable, the chart is not left loading and no live lines
// wait for a reply that will never come.
TEST_F(ChartsEndToEnd, ARequestRefusedForIncompleteSettingsChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(OpenChart({}));
    twtest::RecordingRelay lookup(lookupPort);
    twtest::RecordingRelay level1(level1Port);
    SetStartup("LookupPort", std::to_string(lookup.Port()));
    SetStartup("Level1Port", std::to_string(level1.Port()));
    SettingsStore& settings = SettingsStore::Instance();
    settings.SetInt("RequestDataType", 1);
    settings.SetInt("RequestType", 4);
    settings.SetInt("RequestIntervalIndex", 2);
    settings.SetString("RequestFilterOn", "true");
    Frame().App()->CommandLine().ParseCommandLine({"-symbol", "KRNX"});
    CRecordingFrameWnd& window = FrameWindow<CRecordingFrameWnd>();
    const std::string refusal = "Unable to request data: the request settings are incomplete.";
    ASSERT_TRUE(PumpUntil([&] { return std::find(window.texts.begin(), window.texts.end(), refusal) != window.texts.end(); }))
        << twtest::ReadFile(boxes);
    // Three more seconds of the feed (a dozen ticks of the view's timer).
    const int64_t seen = AdminLines(Frame());
    ASSERT_TRUE(PumpUntil([&] { return AdminLines(Frame()) >= seen + 3; }));
    EXPECT_EQ(window.GetPaneText(ID_STATUS_INFO), refusal);
    EXPECT_EQ(window.texts.back(), refusal);
    EXPECT_EQ(Frame().Engine().PendingLineCount(), 0u);
    EXPECT_EQ(Frame().Engine().OutstandingReplies(), 0);
    EXPECT_EQ(lookup.Sent().find("KRNX"), std::string::npos) << lookup.Sent();
    EXPECT_EQ(level1.Sent().find("KRNX"), std::string::npos) << level1.Sent();
    // Nothing loaded: the price pane shows no scale (no 0 to 1 numbers).
    for (const char* name : {"x", "y", "y2"}) {
        const tw::CChartAxis& axis = View().Chart(0).ChartArea().Axes().Item(name);
        EXPECT_EQ(axis.AnnotationMethod(), tw::chart::kAnnotateValueLabels) << name;
        EXPECT_EQ(axis.ValueLabels().Count(), 0) << name;
    }
    Shot(window, "refused_request");
}

// The vendor goes away: the status pane says the feed is down (and the
// view's ticks leave it so) until the vendor is back.
TEST_F(ChartsEndToEnd, AStoppedFeedShowsInTheStatusPaneUntilItIsBack)
{
    ASSERT_NO_FATAL_FAILURE(OpenChart({"-symbol", "KRNX", "-type", "Minute", "-interval", "5-Minute"}));
    CRecordingFrameWnd& window = FrameWindow<CRecordingFrameWnd>();
    ASSERT_TRUE(PumpUntil([&] { return Loaded(); })) << twtest::ReadFile(boxes);
    const auto pane = [&] { return window.GetPaneText(ID_STATUS_INFO); };
    sim.Stop();
    ASSERT_TRUE(PumpUntil([&] { return pane() == kFeedDownText; })) << pane();
    const int64_t seen = AdminLines(Frame());
    ASSERT_TRUE(PumpUntil([&] { return AdminLines(Frame()) >= seen + 2; }));
    EXPECT_EQ(pane(), kFeedDownText) << fmt::format("{}", fmt::join(window.texts, " | "));
    EXPECT_TRUE(Frame().Links().IsFeedDown());
    Shot(window, "feed_down");
    ASSERT_NO_FATAL_FAILURE(StartSim());
    ASSERT_TRUE(PumpUntil([&] { return !Frame().Links().IsFeedDown(); }, 50s)) << Log();
    ASSERT_TRUE(PumpUntil([&] { return pane().find("datapoints available") != std::string::npos; }));
}

namespace {

// The window measures a text in the font its panes draw it in, however
// often and in whatever order fonts that differ in one part each come, a
// font whose name ends where another's text begins among them.
TEST_F(ChartsEndToEnd, TheWindowMeasuresATextInTheFontAskedForEveryTime)
{
    ASSERT_NO_FATAL_FAILURE(OpenChart({}));
    struct sFont {
        const char* name;
        double size;
        bool bold;
        bool italic;
    };
    const sFont fonts[] = {{"Arial", 8, false, false},   {"Arial", 8, true, false},  {"Arial", 8, false, true},
                           {"Arial", 11.5, false, false}, {"Arial", 14, false, false}, {"Courier New", 8, false, false},
                           {"DejaVu", 8, false, false},   {"DejaVu Sans", 8, false, false}};
    const std::string texts[] = {"149.20", "148.80", "1768", "Tick Price: 101.25", "", " Sans149.20"};
    CChartFormWnd& form = Form();
    for (int round = 0; round < 2; ++round) {
        for (const std::string& text : texts) {
            for (const sFont& f : fonts) {
                CChartFont font;
                font.SetName(f.name);
                font.SetSize(f.size);
                font.SetBold(f.bold);
                font.SetItalic(f.italic);
                QFont expected(QString::fromUtf8(f.name));
                expected.setPointSizeF(f.size > 0 ? f.size : 8);
                expected.setBold(f.bold);
                expected.setItalic(f.italic);
                EXPECT_EQ(form.MeasureText(font, text),
                          QFontMetrics(expected).horizontalAdvance(QString::fromStdString(text)))
                    << f.name << " " << f.size << " " << f.bold << f.italic << " '" << text << "' round " << round;
            }
        }
    }
}

} // namespace
