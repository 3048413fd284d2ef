// The time and sales program offscreen, against the real twconnect logged in
// to the real twvendorsim on free loopback ports: a minute load from the
// command line, live trades on the newest bar, a tick load with condition
// and market center names, the row colours, the export read back, the
// settings sheet and the filter dialog. Screenshots go under the build
// folder.
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/CSVOptionsDlg.h"
#include "client_framework/ui/FilterSearchDlg.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "client_framework/ui/KorvexGridCtrl.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/ContextMenus.h"
#include "tests/support/FreshPaint.h"
#include "tests/support/GridMouse.h"
#include "tests/support/PaintCount.h"
#include "tests/support/HistoryProgramSettings.h"
#include "tests/support/PdfPages.h"
#include "tests/support/PrintedCells.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/RecordingRelay.h"
#include "tests/support/SymbolBoxKeys.h"
#include "tests/support/Screenshots.h"
#include "tests/support/Wait.h"
#include "time_and_sales/ui/SettingsPropSheet.h"
#include "time_and_sales/engine/TNSSettings.h"
#include "time_and_sales/engine/TNSConstants.h"
#include "time_and_sales/ui/TimeAndSalesFormView.h"
#include "time_and_sales/ui/TimeAndSalesMainFrame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QPixmap>

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

using namespace std::chrono_literals;
using namespace tw;
using namespace tw::tns;

// Reads delimited text back: quoted fields with doubled quotes, rows at "\r\n".
std::vector<std::vector<std::string>> ReadCsv(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row.push_back(field);
            field.clear();
            rows.push_back(row);
            row.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return rows;
}

class TNSProgram : public twtest::ProgramHarness {
protected:
    void SetUp() override
    {
        ProgramHarness::SetUp();
        // Just after the open: the last ticks reach back over the early
        // extended hours to the day before's session and its settle, and
        // live trades keep coming.
        StartSim({"--date", "20240315", "--time", "09:31:00", "--rate", "1"});
        StartTwconnect(adminPort);
        ASSERT_TRUE(WaitForLevel1Stream()) << Log();
        ui = std::make_unique<CUiApplication>(CUiApplication::Mode::Offscreen);
        records = Home() + "/boxes.txt";
        SetMessageBoxRecordFile(records);
        ASSERT_NO_FATAL_FAILURE(Open());
    }

    // Starts the program as a user does: its settings read anew from the profile.
    void Open()
    {
        SettingsStore::Instance().Reset();
        app = std::make_unique<CKorvexWinAppEx>(*FindProgramConstants("TWTimeAndSales.exe"));
        // twconnect runs already; the program's own start of it is not needed.
        std::filesystem::create_directories(Home() + "/install");
        app->SetInstallFolder(Home() + "/install");
        frame = std::make_unique<CTimeAndSalesMainFrame>(app.get());
        window = std::make_unique<CKorvexFrameWnd>(*frame);
        window->resize(1100, 600);
        ASSERT_EQ(window->Create(), 0);
        window->show();
        EXPECT_EQ(window->GetTitle(), "Tidewell Time & Sales"); // before the symbol loads
    }

    void Close()
    {
        window.reset();
        frame.reset();
        app.reset();
    }

    void TearDown() override
    {
        Close();
        SetMessageBoxRecordFile({});
        ClearCommonDialogAnswers();
        SettingsStore::Instance().Reset();
        ui.reset();
    }

    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s)
    {
        return twtest::RunUntil([&] { ui->PumpFor(loop, 20ms); }, done, limit);
    }

    // Picks the item in the ribbon combo that holds it, as a user does.
    void PickComboItem(const QString& item)
    {
        for (QComboBox* combo : window->findChildren<QComboBox*>()) {
            const int index = combo->findText(item);
            if (index >= 0) {
                combo->setCurrentIndex(index);
                emit combo->activated(index);
                return;
            }
        }
        ADD_FAILURE() << "no combo holds " << item.toStdString();
    }

    CTimeAndSalesFormView& View() { return *frame->FormView(); }
    CTNSHistRequest& Store() { return frame->Store(); }
    bool Displayed()
    {
        std::lock_guard lock(Store().Lock());
        return Store().replyComplete;
    }
    bool Loaded()
    {
        return Displayed() && !View().IsLoading() && View().Grid().GetRowCount() > 1 &&
               window->GetPaneText(ID_STATUS_MAIN).starts_with("Displaying ");
    }
    std::string Cell(int row, int col)
    {
        std::string text;
        uint32_t bg = 0xFFFFFF;
        uint32_t fg = 0;
        bool header = false;
        View().FillCell(row, col, text, bg, fg, header);
        return text;
    }
    void Shot(QWidget& widget, const std::string& name)
    {
        ui->PumpFor(loop, 50ms);
        EXPECT_TRUE(widget.grab().save(QString::fromStdString(twtest::ScreenshotPath(name)))) << name;
    }

    std::unique_ptr<CUiApplication> ui;
    tw::CEventLoop loop;
    std::unique_ptr<CKorvexWinAppEx> app;
    std::unique_ptr<CTimeAndSalesMainFrame> frame;
    std::unique_ptr<CKorvexFrameWnd> window;
    std::string records;
};

TEST_F(TNSProgram, MinuteBarsFromTheCommandLineThenTicksWithNamesColoursAndExport)
{
    SettingsStore& settings = SettingsStore::Instance();
    settings.SetBool("EnableExtendedTrades", true);
    app->CommandLine().ParseCommandLine({"-symbol", "KRNX", "-type", "Minute", "-interval", "5-Minute"});

    // After the Level1 greeting: minute bars of five minutes for KRNX.
    ASSERT_TRUE(PumpUntil([&] { return Loaded(); })) << window->GetPaneText(ID_STATUS_MAIN);
    EXPECT_EQ(settings.GetInt("DataType"), 1);
    EXPECT_EQ(settings.GetInt("RequestIntervalIndex"), 4);
    EXPECT_EQ(settings.GetInt("RequestType"), 3); // the minute entry of "RequestRecentType"
    EXPECT_EQ(Store().interval, 300);
    EXPECT_EQ(window->GetTitle(), "Tidewell Time & Sales - KRNX");
    const int bars = Store().GetRecordCount();
    ASSERT_GT(bars, 10);
    EXPECT_EQ(window->GetPaneText(ID_STATUS_MAIN), fmt::format("Displaying {} datapoints.", bars));
    EXPECT_EQ(window->GetPaneText(ID_STATUS_REQUEST_INFO),
              "Symbol: (KRNX)  Type(Minute)  Interval(5-Minute)  Range(Last 10000 Datapoints)");
    // Newest first: Date and Time of row 1 after row 2's; five minutes apart.
    EXPECT_EQ(Cell(0, 0), "Date");
    EXPECT_EQ(Cell(0, 1), "Time");
    EXPECT_GT(Cell(1, 0) + " " + Cell(1, 1), Cell(2, 0) + " " + Cell(2, 1));
    sTICK newest;
    Store().GetRecord(bars - 1, newest);
    EXPECT_EQ(newest.time.Format("%M").back() == '0' || newest.time.Format("%M").back() == '5', true);
    Shot(*window, "tns_minute_bars.png");

    // Live trades extend the newest bar (or open the next one).
    const uint64_t volume = newest.volume;
    ASSERT_TRUE(PumpUntil([&] {
        sTICK now;
        Store().GetRecord(Store().GetRecordCount() - 1, now);
        return now.volume > volume || Store().GetRecordCount() > bars;
    })) << "no live trade reached the bars";

    // Ticks: names of conditions and market centers, every row kind.
    settings.SetString("EnableQuoteUpdates", "true,false,false,false,false");
    PickComboItem("Tick");
    ASSERT_TRUE(PumpUntil([&] { return Loaded() && Store().GetRecordCount() >= 10000; }));
    EXPECT_EQ(Store().requestKind, 0);
    std::set<char> kinds;
    bool named = false;
    bool centers = false;
    int settle = -1;
    for (int i = 0; i < Store().GetRecordCount(); ++i) {
        sTICK r;
        Store().GetRecord(i, r);
        if (!r.basis.empty()) {
            kinds.insert(r.basis[0]);
        }
        named = named || (!r.tradeConditions.empty() && r.tradeConditions.find_first_not_of("/") != std::string::npos);
        centers = centers || !r.marketCenter.empty();
        if (r.basis == "S") {
            settle = i;
        }
    }
    EXPECT_TRUE(named);
    EXPECT_TRUE(centers);
    EXPECT_EQ(kinds.count('C'), 1u);
    EXPECT_EQ(kinds.count('E'), 1u);
    EXPECT_EQ(kinds.count('O'), 1u);
    ASSERT_GE(settle, 0);
    // Live quotes arrive as quote rows.
    const int loaded = Store().GetRecordCount();
    ASSERT_TRUE(PumpUntil([&] {
        for (int i = Store().GetRecordCount() - 1; i >= loaded; --i) {
            sTICK r;
            Store().GetRecord(i, r);
            if (r.basis.find_first_of("CEOS") == std::string::npos) {
                return true;
            }
        }
        return false;
    }));
    ASSERT_TRUE(PumpUntil([&] { return View().Grid().GetRowCount() == Store().GetRecordCount() + 1; }, 5s));
    Shot(*window, "tns_ticks_live.png");
    // The rows around yesterday's settle: trades, the settle, extended trades.
    View().Grid().EnsureVisible(Store().GetRecordCount() - settle, 0);
    Shot(*window, "tns_ticks_settle.png");
    View().Grid().EnsureVisible(1, 0);

    // A headline with commas on the newest record, then the export read back.
    settings.SetInt("NumVisibleTickCols", 14);
    View().BuildColumnMap();
    View().ApplyColumnLayout();
    // (on a history tick, so live ticks arriving meanwhile do not matter)
    sTICK earlier;
    Store().GetRecord(Store().GetRecordCount() - 500, earlier);
    frame->Engine().AddHeadline("LN,src,1,KRNX:,," + earlier.time.Format("%Y%m%d%H%M%S") +
                                ",Kernex \"beats\"; sales up, margins too");
    View().Grid().SetRowCount(Store().GetRecordCount() + 1);
    View().RunModal = [](CDialog& dialog) {
        auto* options = dynamic_cast<CCSVOptionsDlg*>(&dialog);
        if (options == nullptr) {
            return static_cast<int>(CDialog::kIdCancel);
        }
        options->Delimiter = 0;
        options->IncludeColumnNames = 1;
        options->WriteMode = 1;
        return static_cast<int>(CDialog::kIdOk);
    };
    const std::string path = Home() + "/TS.csv";
    sCommonDialogAnswer answer;
    answer.path = path;
    QueueCommonDialogAnswer(answer);
    const int rows = View().Grid().GetRowCount();
    const int columns = View().Grid().GetColumnCount();
    std::vector<std::vector<std::string>> expected;
    for (int r = 1; r < rows; ++r) {
        std::vector<std::string> cells;
        for (int c = 0; c < columns; ++c) {
            cells.push_back(Cell(r, c));
        }
        expected.push_back(cells);
    }
    View().ExportToFile();
    EXPECT_EQ(window->GetPaneText(ID_STATUS_MAIN), "Delimited file saved");
    const auto read = ReadCsv(twtest::ReadFile(path));
    ASSERT_EQ(read.size(), expected.size() + 1);
    EXPECT_EQ(read[0].size(), static_cast<size_t>(columns));
    EXPECT_EQ(read[0][0], "Time");
    for (size_t r = 0; r < expected.size(); ++r) {
        ASSERT_EQ(read[r + 1], expected[r]) << "row " << r + 1;
    }
    // The headline stays one field, its commas and quotes included (live
    // ticks may have come after the record that carries it).
    const std::string headline = "Kernex \"beats\"; sales up, margins too";
    EXPECT_TRUE(std::any_of(read.begin(), read.end(), [&](const auto& row) { return row.back() == headline; }));
    EXPECT_TRUE(ReadMessageBoxRecord(records).empty() ||
                ReadMessageBoxRecord(records).front().second.starts_with("Unable to launch twconnect.exe."));
}

// The bars printed from the grid's context menu: each date, time and price
// shows whole inside its cell on the first page.
TEST_F(TNSProgram, PrintFromTheContextMenuShowsEveryCellWhole)
{
    app->CommandLine().ParseCommandLine({"-symbol", "KRNX", "-type", "Minute", "-interval", "5-Minute"});
    ASSERT_TRUE(PumpUntil([&] { return Loaded(); })) << window->GetPaneText(ID_STATUS_MAIN);
    sCommonDialogAnswer printer;
    printer.print.pdfPath = Home() + "/tns.pdf";
    printer.print.fromPage = 1; // of hundreds
    printer.print.toPage = 1;
    QueueCommonDialogAnswer(printer);
    ASSERT_NO_FATAL_FAILURE(twtest::ClickContextMenuCommand(View(), QPoint(60, 60), "&Print..."));
    ASSERT_TRUE(std::filesystem::exists(printer.print.pdfPath));
    // The texts as they were printed, before a live trade changes a bar.
    const auto texts = twtest::PrintedGridTexts(View().Grid());
    twtest::RenderPdfPage(printer.print.pdfPath, 1, twtest::ScreenshotPath("tns_printed_page1"));
    EXPECT_TRUE(twtest::PrintedCellsWhole(printer.print.pdfPath, 1, texts));
}

// Live ticks come in at the top of the grid and move the rows below them
// down, their pixels with them, so that only the new rows are painted.
// After each of several, what the window shows is what the grid paints
// afresh from the store.
TEST_F(TNSProgram, LiveTicksMovingTheRowsDownShowWhatTheStoreHolds)
{
    app->CommandLine().ParseCommandLine({"-symbol", "KRNX"});
    ASSERT_TRUE(PumpUntil([&] { return Loaded(); })) << window->GetPaneText(ID_STATUS_MAIN);
    CKorvexGridCtrl& grid = View().Grid();
    // The regions the grid's rows are painted in, for the proof that the
    // moved rows were not painted again.
    struct sPaints : QObject {
        std::vector<QRegion> regions;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                regions.push_back(static_cast<QPaintEvent*>(event)->region());
            }
            return false;
        }
    } paints;
    grid.viewport()->installEventFilter(&paints);
    int partial = 0;
    for (int tick = 0; tick < 4; ++tick) {
        const int rows = grid.GetRowCount();
        ASSERT_TRUE(PumpUntil([&] { return grid.GetRowCount() > rows; }, 40s)) << rows;
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(twtest::ScreenShowsAFreshPaint(*grid.viewport())) << "after live tick " << tick + 1;
        partial += std::count_if(paints.regions.begin(), paints.regions.end(),
                                 [&](const QRegion& r) { return r != QRegion(grid.viewport()->rect()); });
        paints.regions.clear();
    }
    grid.viewport()->removeEventFilter(&paints);
    EXPECT_GT(partial, 0); // some new rows were painted alone
    ASSERT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath("tns_moved_ticks.png"))));
}

// In a window narrower than its columns the grid shows both scroll bars.
// A live tick then paints the new rows, and neither bar nor the grid's frame
// around them (with thousands of rows the vertical handle is at its
// smallest and stays at the top): the grid on screen, bars included, is
// what it paints afresh after each tick.
TEST_F(TNSProgram, LiveTicksInANarrowWindowPaintTheRowsAndNotTheScrollBars)
{
    window->resize(640, 480);
    app->CommandLine().ParseCommandLine({"-symbol", "KRNX"});
    ASSERT_TRUE(PumpUntil([&] { return Loaded(); })) << window->GetPaneText(ID_STATUS_MAIN);
    CKorvexGridCtrl& grid = View().Grid();
    ui->PumpFor(loop, 500ms); // the columns fit their texts once the load is shown
    ASSERT_TRUE(grid.verticalScrollBar()->isVisible());
    ASSERT_TRUE(grid.horizontalScrollBar()->isVisible());
    ASSERT_GT(grid.GetRowCount(), 1000);
    twtest::PaintCount rows(*grid.viewport());
    twtest::PaintCount vertical(*grid.verticalScrollBar());
    twtest::PaintCount horizontal(*grid.horizontalScrollBar());
    twtest::PaintCount frame(grid);
    int rowPaints = 0;
    for (int tick = 0; tick < 3; ++tick) {
        const int count = grid.GetRowCount();
        ASSERT_TRUE(PumpUntil([&] { return grid.GetRowCount() > count; }, 40s)) << count;
        ui->PumpFor(loop, 100ms);
        rowPaints += rows.count;
        EXPECT_EQ(vertical.count, 0) << "after live tick " << tick + 1;
        EXPECT_EQ(horizontal.count, 0) << "after live tick " << tick + 1;
        EXPECT_EQ(frame.count, 0) << "after live tick " << tick + 1;
        // The fresh paint paints everything once more, off screen.
        EXPECT_TRUE(twtest::ScreenShowsAFreshPaint(grid)) << "after live tick " << tick + 1;
        rows.count = vertical.count = horizontal.count = frame.count = 0;
    }
    EXPECT_GT(rowPaints, 0);
    grid.viewport()->removeEventFilter(&rows);
    grid.verticalScrollBar()->removeEventFilter(&vertical);
    grid.horizontalScrollBar()->removeEventFilter(&horizontal);
    grid.removeEventFilter(&frame);
    ASSERT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath("tns_narrow_live_ticks.png"))));
}

// Each live tick changes the count in the main status pane, which the
// program's frame measures and draws from the grid's kept glyphs. After
// each of several, the bar and the grid on screen are what they paint
// afresh, and the pane asks for the size a pane measured by its font's
// metrics asks for; at the end the bar shows what the label's own drawing
// shows.
TEST_F(TNSProgram, LiveTicksShowTheirCountInTheStatusPaneAsTheLabelDrawsIt)
{
    app->CommandLine().ParseCommandLine({"-symbol", "KRNX"});
    ASSERT_TRUE(PumpUntil([&] { return Loaded(); })) << window->GetPaneText(ID_STATUS_MAIN);
    ui->PumpFor(loop, 500ms);
    QStatusBar& bar = *window->statusBar();
    QLabel* pane = bar.findChild<QLabel*>(QStringLiteral("pane%1").arg(ID_STATUS_MAIN));
    ASSERT_NE(pane, nullptr);
    // The same pane in a frame that has no text painter.
    CFrameWndEx twin;
    twin.AddStatusPane(ID_STATUS_MAIN, window->GetPaneText(ID_STATUS_MAIN),
                       window->GetPaneSizingText(ID_STATUS_MAIN));
    QLabel* measured = twin.statusBar()->findChild<QLabel*>(QStringLiteral("pane%1").arg(ID_STATUS_MAIN));
    ASSERT_NE(measured, nullptr);
    measured->setFont(pane->font());
    for (int tick = 0; tick < 3; ++tick) {
        const std::string before = window->GetPaneText(ID_STATUS_MAIN);
        ASSERT_TRUE(PumpUntil([&] { return window->GetPaneText(ID_STATUS_MAIN) != before; }, 40s)) << before;
        ui->PumpFor(loop, 100ms);
        const std::string text = window->GetPaneText(ID_STATUS_MAIN);
        ASSERT_TRUE(text.starts_with("Displaying ")) << text;
        EXPECT_TRUE(twtest::ScreenShowsAFreshPaint(bar)) << "after live tick " << tick + 1 << ": " << text;
        EXPECT_TRUE(twtest::ScreenShowsAFreshPaint(View().Grid())) << "after live tick " << tick + 1;
        twin.SetPaneText(ID_STATUS_MAIN, text);
        EXPECT_EQ(pane->sizeHint(), measured->sizeHint()) << text;
        EXPECT_EQ(pane->minimumSizeHint(), measured->minimumSizeHint()) << text;
    }
    const QPoint at = bar.mapTo(window.get(), QPoint(0, 0));
    const QImage screen = QGuiApplication::primaryScreen()
                              ->grabWindow(window->winId(), at.x(), at.y(), bar.width(), bar.height())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    window->SetStatusTextPainter({});
    EXPECT_EQ(screen, bar.grab().toImage().convertToFormat(QImage::Format_RGB32));
}

TEST_F(TNSProgram, CommaSymbolsAreRefusedAndTheNextLoadWorks)
{
    SettingsStore& settings = SettingsStore::Instance();
    app->CommandLine().ParseCommandLine({"-symbol", "KR,NX"});
    ASSERT_TRUE(PumpUntil([&] { return window->GetPaneText(ID_STATUS_MAIN).find("commas") != std::string::npos; }));
    EXPECT_EQ(Store().GetRecordCount(), 0);
    EXPECT_FALSE(View().IsLoading());
    EXPECT_TRUE(frame->Store().symbol.empty());

    // Two loads in a row: the second replaces the first and only its rows show.
    settings.SetString("CurrentSymbol", "VTRA");
    frame->LoadCurrentSymbol();
    settings.SetString("CurrentSymbol", "KRNX");
    frame->LoadCurrentSymbol();
    ASSERT_TRUE(PumpUntil([&] { return Loaded(); }));
    EXPECT_EQ(window->GetTitle(), "Tidewell Time & Sales - KRNX");
    EXPECT_EQ(Store().symbol, "KRNX");
    // VTRA's reply was dropped as it came; KRNX's trades (regular ones and
    // settles, extended trades being off) are the rows.
    EXPECT_GT(frame->Engine().StaleLinesDropped(), 0u);
    EXPECT_FALSE(frame->Engine().RequestWaiting());
    const int count = Store().GetRecordCount();
    EXPECT_GT(count, 0);
    EXPECT_LT(count, 12000);
    for (int i = 0; i < count; ++i) {
        sTICK r;
        Store().GetRecord(i, r);
        ASSERT_TRUE(r.basis == "C" || r.basis == "S" || r.basis.find_first_of("CS") != std::string::npos) << r.basis;
    }
}

// A symbol typed into the symbol box and entered as a user does (the keys
// go to the focused widget) loads: the title, the request on the Lookup port
// and the rows change. Return and keypad Enter both.
TEST_F(TNSProgram, ATypedSymbolAndEnterInTheSymbolBoxLoadIt)
{
    twtest::RecordingRelay lookup(lookupPort);
    SetStartup("LookupPort", std::to_string(lookup.Port()));
    app->CommandLine().ParseCommandLine({"-symbol", "KRNX"});
    ASSERT_TRUE(PumpUntil([&] { return Loaded() && Store().symbol == "KRNX"; }));
    auto* box = static_cast<QComboBox*>(window->Ribbon().FindByID(ID_RIBBON_SYMBOL_COMBO)->Widget());
    for (const auto& entry : twtest::SymbolBoxEntries()) {
        const auto& symbol = entry.first;
        const auto& key = entry.second;
        SCOPED_TRACE(symbol);
        ASSERT_NO_FATAL_FAILURE(twtest::EnterInSymbolBox(*window, *box, symbol, key));
        ASSERT_TRUE(PumpUntil([&] { return Loaded() && Store().symbol == symbol; }));
        EXPECT_EQ(window->GetTitle(), std::string("Tidewell Time & Sales - ") + symbol);
        EXPECT_NE(lookup.Sent().find("," + std::string(symbol) + ","), std::string::npos) << lookup.Sent();
    }
    Shot(*window, "tns_symbol_box_entered.png");
}

// The vendor goes away: the status pane says the feed is down (and the
// view's progress ticks leave it so) until the vendor is back.
TEST_F(TNSProgram, AStoppedFeedShowsInTheStatusPaneUntilItIsBack)
{
    app->CommandLine().ParseCommandLine({"-symbol", "KRNX"});
    ASSERT_TRUE(PumpUntil([&] { return Loaded(); }));
    const auto pane = [&] { return window->GetPaneText(ID_STATUS_MAIN); };
    sim.Stop();
    ASSERT_TRUE(PumpUntil([&] { return pane() == kFeedDownText; })) << pane();
    EXPECT_TRUE(frame->Links().IsFeedDown());
    // Two more status lines of twconnect: the pane still says so.
    CTidewellClientAppSocket* admin = frame->Links().GetSocket(kAdminConnection);
    const int64_t seen = admin->GetStats()->MessagesReceived.Value;
    ASSERT_TRUE(PumpUntil([&] { return admin->GetStats()->MessagesReceived.Value >= seen + 2; }));
    EXPECT_EQ(pane(), kFeedDownText);
    Shot(*window, "tns_feed_down.png");
    ASSERT_NO_FATAL_FAILURE(StartSim());
    ASSERT_TRUE(PumpUntil([&] { return !frame->Links().IsFeedDown(); }, 50s)) << Log();
    ASSERT_TRUE(PumpUntil([&] { return pane().starts_with("Displaying "); }));
}

// A column edge dragged with the mouse goes into the data type's width
// list at once; the widths come back as they were left when the program is
// started again and after the feed's outage reloads the symbol: they are
// not auto-sized again.
TEST_F(TNSProgram, DraggedColumnWidthsAreKeptOverARestartAndAFeedOutage)
{
    app->CommandLine().ParseCommandLine({"-symbol", "KRNX"});
    ASSERT_TRUE(PumpUntil([&] { return Loaded(); }));
    const auto widths = [&] {
        std::vector<int> shown;
        for (int i = 0; i < View().Grid().GetColumnCount(); ++i) {
            shown.push_back(View().Grid().GetColumnWidth(i));
        }
        return shown;
    };
    const std::vector<int> autoSized = widths();
    ASSERT_GE(autoSized.size(), 3u);
    const std::string defaults = TNSSettings().tickColumnWidths.Default();
    EXPECT_EQ(TNSSettings().tickColumnWidths.Get(), defaults); // nothing stored before the drag

    // The edge right of the third column ("Price"), dragged 45 pixels.
    ASSERT_NO_FATAL_FAILURE(twtest::DragColumnEdge(View().Grid(), 2, 45));
    std::vector<int> left = autoSized;
    left[2] += 45;
    ASSERT_EQ(widths(), left);
    std::vector<int> stored = TNSSettings().tickColumnWidths.Widths();
    stored.resize(left.size());
    EXPECT_EQ(stored, left);
    Shot(*window, "tns_widths_dragged.png");

    Close();
    ASSERT_NO_FATAL_FAILURE(Open());
    app->CommandLine().ParseCommandLine({"-symbol", "KRNX"});
    ASSERT_TRUE(PumpUntil([&] { return Loaded(); }));
    ui->PumpFor(loop, 50ms); // the load's end has sized what it sizes
    EXPECT_EQ(widths(), left) << "after a restart";
    Shot(*window, "tns_widths_after_restart.png");

    const auto pane = [&] { return window->GetPaneText(ID_STATUS_MAIN); };
    sim.Stop();
    ASSERT_TRUE(PumpUntil([&] { return pane() == kFeedDownText; })) << pane();
    ASSERT_NO_FATAL_FAILURE(StartSim());
    ASSERT_TRUE(PumpUntil([&] { return !frame->Links().IsFeedDown() && Loaded(); }, 50s)) << Log();
    ui->PumpFor(loop, 50ms);
    EXPECT_EQ(widths(), left) << "after the feed's outage";

    // The user's own auto-size fits the texts again, and that is kept too.
    View().OnAutosizeColumns();
    const std::vector<int> fitted = widths();
    EXPECT_EQ(fitted[2], autoSized[2]);
    Close();
    ASSERT_NO_FATAL_FAILURE(Open());
    stored = TNSSettings().tickColumnWidths.Widths();
    stored.resize(fitted.size());
    EXPECT_EQ(stored, fitted);
}

TEST_F(TNSProgram, SettingsSheetPagesAndFilterDialog)
{
    CSettingsPropSheet sheet(window.get());
    sheet.General().LoadFromSettings(TNSSettings());
    const std::vector<std::string> ticks = SettingsStore::Instance().GetList("TickColumnList");
    sheet.TickColumns().DisplayedColumns.assign(ticks.begin(), ticks.begin() + 13);
    sheet.TickColumns().AvailableColumns.assign(ticks.begin() + 13, ticks.end());
    sheet.MinuteColumns().DisplayedColumns = SettingsStore::Instance().GetList("IntervalColumnList");
    sheet.HistoryColumns().DisplayedColumns = SettingsStore::Instance().GetList("HistoryColumnList");
    ASSERT_TRUE(sheet.InitDialog());
    sheet.show();
    EXPECT_EQ(sheet.GetPageCount(), 4);
    EXPECT_EQ(sheet.General().FontDescription, "Arial,Size: 8.");
    const char* names[] = {"tns_settings_general.png", "tns_settings_tick_columns.png",
                           "tns_settings_minute_columns.png", "tns_settings_daily_columns.png"};
    for (int page = 0; page < 4; ++page) {
        ASSERT_TRUE(sheet.SetActivePage(page));
        Shot(sheet, names[page]);
    }
    sheet.General().Bold = true;
    sheet.General().Italic = true;
    sheet.General().Size = 10;
    sheet.General().UpdateFontText();
    EXPECT_EQ(sheet.General().FontDescription, "Arial,BOLD,Italic,Size: 10.");
    sheet.General().Size = 9.5;
    sheet.General().UpdateFontText();
    EXPECT_EQ(sheet.General().FontDescription, "Arial,BOLD,Italic,Size: 9.5");

    CFilterSearchDlg filter;
    filter.FilterColumns = SettingsStore::Instance().GetList("TickColumnList");
    filter.ConditionColumns = {"Price", "Trade Conditions"};
    filter.ConditionOperators = {1, 0};
    filter.ConditionValues = {"187.5", "Odd"};
    ASSERT_TRUE(filter.InitDialog());
    filter.show();
    Shot(filter, "tns_filter_dialog.png");
}

// A stored data type is read as it is: one outside Tick to Monthly keeps
// that meaning (no column set, no per-type entries, no ribbon choice) while
// the stored request kind still makes the request, and the stored number is
// not written back until the user picks a data type. Each row starts the program anew on what the profile
// holds; the request goes through a relay on the Lookup port.
TEST_F(TNSProgram, AStoredDataTypeIsReadAsStoredAndKeptUntilTheUserChangesIt)
{
    Close();
    twtest::RecordingRelay lookup(lookupPort);
    SetStartup("LookupPort", std::to_string(lookup.Port()));
    struct Case {
        const char* stored;
        const char* kept;     // the stored text once the program closed
        const char* request;  // the history line sent
        int columns;          // of the grid
        int comboIndex;       // of the ribbon's data type combo
        bool filtered;        // the store's time filter
        bool liveRowSwitches; // quote rows and extended trades
    };
    // Every per-type list says "on" for Tick only; the recent kinds are
    // each data type's own; the stored kind is 1 (ticks of the last days).
    // A text that is no number is the settings' own case: it is replaced
    // by the default (Tick) as the program starts.
    const Case cases[] = {
        {"0", "0", "HTD,KRNX,1,5000000,093000,160000,1,Lookup1\n", 13, 0, true, true},
        {"2", "2", "HDX,KRNX,50,1,Lookup6\n", 7, 2, false, false},
        {"7", "7", "HTD,KRNX,1,5000000,,,1,Lookup1\n", 0, -1, false, false},
        {"-1", "-1", "HTD,KRNX,1,5000000,,,1,Lookup1\n", 0, -1, false, false},
        {"99999999999", "99999999999", "HTD,KRNX,1,5000000,,,1,Lookup1\n", 0, -1, false, false},
        {"abc", "0", "HTD,KRNX,1,5000000,093000,160000,1,Lookup1\n", 13, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(twtest::WriteStoredSettings(
            "TimeAndSales", {{"DataType", c.stored},
                             {"RequestType", "1"},
                             {"RequestRecentType", "1,3,6,8,9"},
                             {"RequestDays", "1,1,1,1,1"},
                             {"RequestDatapoints", "50,50,50,50,50"},
                             {"RequestFilterChecked", "true,false,false,false,false"},
                             {"RequestBeginFilterTime", "093000,093000,093000,093000,093000"},
                             {"RequestEndFilterTime", "160000,160000,160000,160000,160000"},
                             {"EnableQuoteUpdates", "true,false,false,false,false"},
                             {"EnableExtendedTrades", "true"}}));
        const size_t sent = lookup.Sent().size();
        ASSERT_NO_FATAL_FAILURE(Open());
        app->CommandLine().ParseCommandLine({"-symbol", "KRNX"});
        ASSERT_TRUE(PumpUntil([&] { return Displayed() && !View().IsLoading(); }))
            << window->GetPaneText(ID_STATUS_MAIN);
        const std::string lines = lookup.Sent().substr(sent);
        EXPECT_NE(lines.find(c.request), std::string::npos) << lines;
        EXPECT_EQ(View().Grid().GetColumnCount(), c.columns);
        {
            std::lock_guard lock(Store().Lock());
            EXPECT_EQ(Store().beginFilterTime >= 0, c.filtered);
            EXPECT_EQ(Store().quoteRows, c.liveRowSwitches);
            EXPECT_EQ(Store().extendedTrades, c.liveRowSwitches);
        }
        QComboBox* types = twtest::DataTypeCombo(*window);
        ASSERT_NE(types, nullptr);
        EXPECT_EQ(types->currentIndex(), c.comboIndex);
        Shot(*window, std::string("tns_stored_data_type_") + c.stored + ".png");
        Close();
        EXPECT_EQ(twtest::ReadStoredSetting("TimeAndSales", "DataType"), c.kept);
    }

    // The user picks a data type: that one is stored, and the next start has it.
    ASSERT_TRUE(twtest::WriteStoredSettings("TimeAndSales", {{"DataType", "7"}}));
    ASSERT_NO_FATAL_FAILURE(Open());
    app->CommandLine().ParseCommandLine({"-symbol", "KRNX"});
    ASSERT_TRUE(PumpUntil([&] { return Displayed() && !View().IsLoading(); }));
    PickComboItem("Daily");
    ASSERT_TRUE(PumpUntil([&] { return Loaded() && View().Grid().GetColumnCount() == 7; }));
    Close();
    EXPECT_EQ(twtest::ReadStoredSetting("TimeAndSales", "DataType"), "2");
}

} // namespace
