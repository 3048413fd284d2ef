// The watchlist's window against the real programs: twvendorsim behind the
// real twconnect on free loopback ports, the watchlist's frame, window, view
// and grid in this process on the offscreen platform. Between the watchlist
// and twconnect's Level1 and Lookup ports sit relays that pass every byte on
// and keep what the watchlist sent, so the test reads the lines themselves.
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/ContextMenus.h"
#include "tests/support/PdfPages.h"
#include "tests/support/PrintedCells.h"
#include "tests/support/Screenshots.h"
#include "tests/support/RecordingRelay.h"
#include "tests/watchlist/WindowHarness.h"
#include "watchlist/engine/MainFrame.h"
#include "watchlist/ui/WatchlistGrid.h"
#include "watchlist/ui/WatchlistUi.h"
#include "watchlist/ui/WatchlistView.h"
#include "watchlist/engine/WatchlistSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using namespace std::chrono_literals;
using namespace tw;
using twtest::Count;
using twtest::RecordingRelay;

class WatchlistWindowEndToEnd : public twtest::WatchlistWindowHarness {
protected:
    // Clicks the ribbon button of the command as a user does; drive plays
    // the user's part in the file dialog that opens (its filters, its
    // folder) and ends it. False when no file dialog showed.
    bool ClickForFileDialog(uint32_t command, const std::function<void(QFileDialog&)>& drive)
    {
        bool driven = false;
        // The switch would answer the dialog itself: the real one shows.
        SetMessageBoxRecordFile({});
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(widget);
                if (dialog != nullptr && dialog->isVisible() && !driven) {
                    driven = true;
                    EXPECT_TRUE(dialog->grab().save(QString::fromStdString(
                        twtest::ScreenshotPath("watchlist_file_dialog_" + std::to_string(command) + ".png"))));
                    drive(*dialog);
                    if (dialog->isVisible()) {
                        dialog->reject();
                    }
                }
            }
        });
        poll.start(20);
        QWidget* button = window->Ribbon().FindByID(command)->Widget();
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        poll.stop();
        SetMessageBoxRecordFile(records);
        return driven;
    }

    void SetUp() override
    {
        ProgramHarness::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartPrograms({"--rate", "20", "--news-interval", "0"}));
    }
};

TEST_F(WatchlistWindowEndToEnd, SavedWatchlistComesLiveWithCountsHeadlinesAndTrendColours)
{
    // The relays take the ports the watchlist reads; twconnect keeps its own.
    RecordingRelay level1(level1Port);
    RecordingRelay lookup(lookupPort);
    SetStartup("Level1Port", std::to_string(level1.Port()));
    SetStartup("LookupPort", std::to_string(lookup.Port()));

    std::string columns = "Columns=";
    std::string names = watchlist::kDefaultColumnNames;
    for (size_t start = 0, end; (end = names.find(';', start)) != std::string::npos; start = end + 1) {
        const std::string name = names.substr(start, end - start);
        columns += name + (name == "Latest Headline" ? ":3000;" : name == "Zuvu" ? ":500;" : ":850;");
    }
    const std::string file = Home() + "/Tech.Stocks.wat";
    std::ofstream(file, std::ios::binary) << columns << "\r\nSymbols=KRNX:1,;HBRL:2,;VTRA:3,;\r\n"
                                          << "Window=40;30;1700;420;FALSE;FALSE\r\n";

    ASSERT_NO_FATAL_FAILURE(OpenWindow(file));
    CWatchlistGrid& grid = view->Grid();
    watchlist::CWatchlistDoc& doc = frame->Document();
    EXPECT_EQ(window->GetTitle(), "Tidewell Watchlist - Tech.Stocks");
    EXPECT_EQ(grid.GetRowCount(), 6); // header, three symbols, one trailing row, the hidden row
    EXPECT_EQ(grid.GetRowHeight(5), 0);
    EXPECT_EQ(grid.GetItemText(2, 1), "HBRL");
    EXPECT_TRUE(view->IsTimerRunning(CWatchlistView::kRepaintTimer));

    // The rows fill at a tick after the greeting.
    const watchlist::CColumnMap& map = doc.GetColumnMap();
    const int last = map.ByCatalogue(map.FindColumnByName("Last"))->displayPosition;
    const int trend = map.ByCatalogue(map.FindColumnByName("Tick Trend"))->displayPosition;
    ASSERT_TRUE(PumpUntil(
        [&] {
            return !grid.GetItemText(1, last).empty() && !grid.GetItemText(2, last).empty()
                   && !grid.GetItemText(3, last).empty();
        },
        30s))
        << "rows never filled";
    EXPECT_EQ(grid.GetItemText(1, last), doc.Live().GetCellText(1, last));
    // A live cell keeps no copy of its text: the grid reads the document's.
    EXPECT_TRUE(grid.GetCell(1, last)->ShowsSourceText());
    EXPECT_TRUE(grid.GetCell(1, last)->GetText().empty());

    // What the watchlist sent: the greeting's lines, each symbol watched once,
    // one story-count request for the three.
    const std::string sent = level1.Sent();
    EXPECT_EQ(Count(sent, "S,NEWSON\r\n"), 1u) << sent;
    for (const char* symbol : {"KRNX", "HBRL", "VTRA"}) {
        EXPECT_EQ(Count(sent, std::string("\nw") + symbol + "\n"), 1u) << sent;
    }
    ASSERT_TRUE(PumpUntil([&] { return Count(lookup.Sent(), "NSC,") == 1; }, 10s));
    std::string request = lookup.Sent().substr(lookup.Sent().find("NSC,"));
    request = request.substr(0, request.find("\r\n") + 2);
    for (const char* symbol : {"KRNX", "HBRL", "VTRA"}) {
        EXPECT_NE(request.find(symbol), std::string::npos) << request;
    }
    EXPECT_EQ(request.size(), std::string("NSC,AAAA:BBBB:CCCC,x,,yyyymmdd,LZuvuCounts\r\n").size()) << request;
    EXPECT_TRUE(request.ends_with(",LZuvuCounts\r\n")) << request;
    EXPECT_EQ(window->GetPaneText(ID_STATUS_PANE), "Symbols:  3");
    EXPECT_EQ(window->GetPaneText(CMainFrame::kStatusPaneId), "Ready");

    // A headline for a watched symbol: its count rises and the headline shows
    // in the downward colours.
    const int headline = map.ByCatalogue(map.FindColumnByName("Latest Headline"))->displayPosition;
    const int zuvu = map.ByCatalogue(map.FindColumnByName("Zuvu"))->displayPosition;
    ASSERT_EQ(sim.Control("NEWS LEVEL1")[0], "OK sent=1");
    int row = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (int r = 1; r <= 3; ++r) {
                if (!grid.GetItemText(r, headline).empty()) {
                    row = r;
                }
            }
            return row != 0;
        },
        20s));
    EXPECT_GE(std::stoi(grid.GetItemText(row, zuvu)), 1);
    const auto down = doc.GetFormatting().GetColours(row, headline, watchlist::kLower);
    EXPECT_EQ(grid.GetItemFgColour(row, headline), down.second);
    EXPECT_EQ(grid.GetItemFgColour(row, zuvu), down.second);

    // Trend arrows arrive with more ticks; then the picture.
    PumpUntil([&] { return grid.GetItemText(1, trend).size() >= 6; }, 10s);
    ui.PumpFor(loop, 300ms);
    EXPECT_TRUE(window->SaveImage(twtest::ScreenshotPath("watchlist_live.png")));

    // Printed from the grid's context menu (a right click): every cell shows
    // its text whole on the first page (the texts read at once, before a
    // quote changes one).
    sCommonDialogAnswer printer;
    printer.print.pdfPath = Home() + "/watchlist.pdf";
    QueueCommonDialogAnswer(printer);
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, QPoint(40, grid.GetRowHeight(0) + 5));
    ASSERT_NO_FATAL_FAILURE(twtest::ClickOpenMenuCommand("&Print..."));
    ASSERT_TRUE(std::filesystem::exists(printer.print.pdfPath));
    const auto printed = twtest::PrintedGridTexts(grid);
    twtest::RenderPdfPage(printer.print.pdfPath, 1, twtest::ScreenshotPath("watchlist_printed_page1"));
    twtest::RenderPdfPage(printer.print.pdfPath, 2, twtest::ScreenshotPath("watchlist_printed_page2"));
    EXPECT_TRUE(twtest::PrintedCellsWhole(printer.print.pdfPath, 1, printed));
    EXPECT_TRUE(ReadMessageBoxRecord(records).empty());
}

// Symbols the feed does not know: their rows turn into invalid-symbol rows, a
// typed comma shows its own message, and the saved file carries the invalid
// symbols in "Symbols", not in "Annotations".
TEST_F(WatchlistWindowEndToEnd, UnknownSymbolsBecomeInvalidRowsAndTravelInSymbols)
{
    const std::string file = Home() + "/Mixed.wat";
    std::ofstream(file, std::ios::binary)
        << "Columns=Symbol:900;Last:800;Bid:800;Ask:800;\r\n"
        << "Symbols=KRNX:1,;NOSUCHSYM:3,7,;\r\n"
        << "Annotations=5:\"XYZQQ\" is an Invalid Symbol.;9:#kept;\r\n"
        << "Window=40;30;900;420;FALSE;FALSE\r\n";

    ASSERT_NO_FATAL_FAILURE(OpenWindow(file));
    CWatchlistGrid& grid = view->Grid();
    watchlist::CWatchlistDoc& doc = frame->Document();
    // The older file's invalid row is a symbol again, to be asked about.
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolAt(5), "XYZQQ");

    const std::string message = "#\"NOSUCHSYM\" is an Invalid or Unauthorized Symbol.";
    ASSERT_TRUE(PumpUntil(
        [&] {
            return grid.GetItemText(3, 1) == message && grid.GetItemText(7, 1) == message
                   && grid.GetItemText(5, 1) == "#\"XYZQQ\" is an Invalid or Unauthorized Symbol.";
        },
        30s))
        << grid.GetItemText(3, 1) << " | " << grid.GetItemText(5, 1);
    EXPECT_FALSE(doc.GetSymbolMap().HasSymbol("NOSUCHSYM"));

    // A symbol typed with a comma shows the comma message once the feed answers.
    grid.OnEndEditCell(6, 1, "AB,CD");
    ASSERT_TRUE(PumpUntil([&] { return grid.GetItemText(6, 1) == "Symbols cannot contain commas."; }, 20s));
    ASSERT_TRUE(PumpUntil([&] { return !grid.GetItemText(1, 2).empty(); }, 20s)); // KRNX fills
    EXPECT_TRUE(window->SaveImage(twtest::ScreenshotPath("watchlist_invalid_symbols.png")));

    std::string error;
    const std::string saved = Home() + "/Saved.wat";
    ASSERT_TRUE(frame->SaveWatchlist(saved, error)) << error;
    std::ifstream in(saved, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t symbols = text.find("\r\nSymbols=") + 10;
    const std::string symbolsValue = text.substr(symbols, text.find("\r\n", symbols) - symbols);
    EXPECT_NE(symbolsValue.find("KRNX:1,;"), std::string::npos) << symbolsValue;
    EXPECT_NE(symbolsValue.find("NOSUCHSYM:3,7,;"), std::string::npos) << symbolsValue;
    EXPECT_NE(symbolsValue.find("XYZQQ:5,;"), std::string::npos) << symbolsValue;
    EXPECT_EQ(symbolsValue.find("ERR_COMMA"), std::string::npos) << symbolsValue;
    EXPECT_NE(text.find("\r\nAnnotations=6:Symbols cannot contain commas.;9:#kept;\r\n"), std::string::npos) << text;
}

// File, Open in a running, maximised window with an empty watchlist: the
// dialog offers watchlist files from the saved watchlists' folder, the
// opened file's rows fill, the security type names come from one
// "SST" request, and the window stays maximised. Save As then starts in the
// folder last used.
TEST_F(WatchlistWindowEndToEnd, FileOpenInARunningMaximisedWindowFillsTheRows)
{
    RecordingRelay lookup(lookupPort);
    SetStartup("LookupPort", std::to_string(lookup.Port()));
    const std::string myWatchlists = Home() + "/My Watchlists";
    ASSERT_NO_FATAL_FAILURE(OpenWindow(""));
    SettingsStore::Instance().SetString("My Watchlists", myWatchlists);
    window->showMaximized();
    CWatchlistGrid& grid = view->Grid();
    watchlist::CWatchlistDoc& doc = frame->Document();
    ASSERT_TRUE(PumpUntil([&] { return doc.Live().IsConnected() && window->isMaximized(); }, 30s));

    const std::filesystem::path folder = Home() + "/elsewhere";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "Three.wat").string();
    std::ofstream(file, std::ios::binary) << "Columns=Symbol:900;Last:800;Security Type Name:1500;\r\n"
                                          << "Symbols=KRNX:1,;HBRL:2,;VTRA:3,;\r\n"
                                          << "Window=40;30;900;600;FALSE;FALSE\r\n";
    ASSERT_TRUE(ClickForFileDialog(wlcmd::kFileOpen, [&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.nameFilters(), QStringList{"Watchlist Files (*.wat)"});
        EXPECT_EQ(std::filesystem::path(dialog.directory().absolutePath().toStdString()),
                  std::filesystem::path(myWatchlists));
        dialog.selectFile(QString::fromStdString(file));
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QPushButton* open = buttons->button(QDialogButtonBox::Open);
        ASSERT_NE(open, nullptr);
        // The dialog checks the chosen name against its folder model first.
        EXPECT_TRUE(twtest::WaitUntil(
            [&] {
                QApplication::processEvents();
                return open->isEnabled();
            },
            10s));
        QTest::mouseClick(open, Qt::LeftButton, Qt::NoModifier, open->rect().center());
    }));
    EXPECT_EQ(window->GetTitle(), "Tidewell Watchlist - Three");

    // Every row shows its Last price. (A row the view missed stays blank for
    // good: its symbol is marked changed once and not again.)
    const watchlist::CColumnMap& map = doc.GetColumnMap();
    const int last = map.ByCatalogue(map.FindColumnByName("Last"))->displayPosition;
    const int type = map.ByCatalogue(map.FindColumnByName("Security Type Name"))->displayPosition;
    EXPECT_TRUE(PumpUntil(
        [&] {
            return !grid.GetItemText(1, last).empty() && !grid.GetItemText(2, last).empty()
                   && !grid.GetItemText(3, last).empty();
        },
        30s))
        << "rows never filled";
    // The name comes only from the table: without it the cell stays empty.
    EXPECT_TRUE(PumpUntil([&] { return !grid.GetItemText(1, type).empty(); }, 10s));
    // KRNX is an equity: its security type, not its listed market, names the cell.
    EXPECT_EQ(grid.GetItemText(1, type), "Equity");
    EXPECT_EQ(Count(lookup.Sent(), "SST\r\n"), 1u) << lookup.Sent();

    // Still maximised, the contents laid out over the whole window.
    EXPECT_TRUE(window->isMaximized());
    EXPECT_EQ(window->centralWidget()->width(), window->width());
    ui.PumpFor(loop, 100ms);
    EXPECT_TRUE(window->SaveImage(twtest::ScreenshotPath("watchlist_opened_maximised.png")));

    // Save As starts where the last file came from.
    EXPECT_TRUE(ClickForFileDialog(wlcmd::kFileSaveAs, [&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.nameFilters(), QStringList{"Watchlist Files (*.wat)"});
        EXPECT_EQ(std::filesystem::path(dialog.directory().absolutePath().toStdString()), folder);
    }));
    EXPECT_EQ(Count(lookup.Sent(), "SST\r\n"), 1u);
}

// The vendor goes away: the "Status" pane says the feed is down until the
// vendor is back.
TEST_F(WatchlistWindowEndToEnd, AStoppedFeedShowsInTheStatusPaneUntilItIsBack)
{
    const std::string file = Home() + "/One.wat";
    std::ofstream(file, std::ios::binary) << "Columns=Symbol:900;Last:800;\r\nSymbols=KRNX:1,;\r\n";
    ASSERT_NO_FATAL_FAILURE(OpenWindow(file));
    const auto pane = [&] { return window->GetPaneText(CMainFrame::kStatusPaneId); };
    ASSERT_TRUE(PumpUntil([&] { return !view->Grid().GetItemText(1, 2).empty(); }, 30s));
    EXPECT_EQ(pane(), "Ready");
    sim.Stop();
    ASSERT_TRUE(PumpUntil([&] { return pane() == kFeedDownText; })) << pane();
    EXPECT_TRUE(frame->Links().IsFeedDown());
    EXPECT_TRUE(window->SaveImage(twtest::ScreenshotPath("watchlist_feed_down.png")));
    ASSERT_NO_FATAL_FAILURE(StartSim());
    ASSERT_TRUE(PumpUntil([&] { return pane() == "Ready"; }, 50s)) << Log();
    EXPECT_FALSE(frame->Links().IsFeedDown());
}

} // namespace
