// The watchlist's frame and window in this process, against loopback peers
// that play twconnect's Admin, Lookup and Level1 ports: what each connection
// sends, when the data connections open, the box when Admin never answers,
// the command line's symbols, the grid's rows, the file's window placement,
// the workspace line, and the view's timers, menu, double click and typing.
// The window is drawn offscreen and photographed.
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/Ribbon.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/client_framework/marketdata/L1Fakes.h"
#include "tests/support/FakeLookupPort.h"
#include "tests/support/GridMouse.h"
#include "tests/support/LoopbackPeer.h"
#include "tests/support/Pump.h"
#include "tests/support/Screenshots.h"
#include "tests/support/Startup.h"
#include "tests/watchlist/OffscreenWindowTest.h"
#include "common/WorkspaceRegistry.h"
#include "watchlist/engine/MainFrame.h"
#include "watchlist/ui/WatchlistGrid.h"
#include "watchlist/ui/WatchlistUi.h"
#include "watchlist/ui/WatchlistView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>
#include <QToolButton>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string_view>
#include <thread>

namespace {

using namespace tw;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string StatsLine(const std::string& status)
{
    return fmt::format("S,STATS,127.0.0.1,5009,500,0,1,0,0,0,Dec 14 9:30AM,Dec 14 10:05AM,{},6.2.4.2,demo,"
                       "0,0,0,0,0,0,\r\n",
                       status);
}

class WatchlistFrameTest : public twtest::OffscreenWindowTest {
protected:
    WatchlistFrameTest()
    {
        twtest::SetStartup("AdminPort", std::to_string(admin.Port()));
        twtest::SetStartup("LookupPort", std::to_string(lookup.Port()));
        twtest::SetStartup("Level1Port", std::to_string(level1.Port()));
    }

    template <typename Pred>
    bool PumpUntil(Pred pred, std::chrono::milliseconds limit = 5s)
    {
        return twtest::RunUntil([&] { ui.PumpFor(loop, 10ms); }, pred, limit);
    }
    // What a peer received once it holds at least size bytes.
    std::string Read(twtest::LoopbackPeer& peer, size_t size)
    {
        std::string got;
        PumpUntil([&] {
            got += peer.ReadAvailable();
            return got.size() >= size;
        });
        return got;
    }
    // What a peer received once it holds every one of pieces (or the time
    // is up: the caller's checks then show what is missing).
    std::string ReadUntil(twtest::LoopbackPeer& peer, std::initializer_list<std::string_view> pieces)
    {
        std::string got;
        PumpUntil(
            [&] {
                got += peer.ReadAvailable();
                return std::all_of(pieces.begin(), pieces.end(),
                                   [&](std::string_view piece) { return got.find(piece) != std::string::npos; });
            },
            20s);
        return got;
    }
    bool Accept(twtest::LoopbackPeer& peer)
    {
        bool accepted = false;
        PumpUntil([&] { return accepted = peer.Accept(0ms); });
        return accepted;
    }

    // The feed comes up: Admin reports it connected, Lookup and Level1 are
    // taken, and Level1 greets.
    bool ConnectAndGreet()
    {
        if (!Accept(admin)) {
            return false;
        }
        admin.Write(StatsLine("Connected"));
        if (!Accept(lookup) || !Accept(level1)) {
            return false;
        }
        level1.Write("S,IP,127.0.0.1\r\n");
        return true;
    }
    // Everything a peer received until the pumping stops finding more.
    std::string Drain(twtest::LoopbackPeer& peer, std::chrono::milliseconds quiet = 200ms)
    {
        std::string got;
        auto last = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - last < quiet) {
            ui.PumpFor(loop, 10ms);
            const std::string more = peer.ReadAvailable();
            if (!more.empty()) {
                got += more;
                last = std::chrono::steady_clock::now();
            }
        }
        return got;
    }

    twtest::LoopbackPeer admin;
    twtest::LoopbackPeer lookup;
    twtest::LoopbackPeer level1;
};

TEST_F(WatchlistFrameTest, AdminFirstThenLookupAndLevel1OnceTheFeedIsConnected)
{
    CMainFrame frame(&app);
    CKorvexFrameWnd window(frame);
    ASSERT_EQ(window.Create(), 0);
    window.show();
    ASSERT_TRUE(Accept(admin));
    const std::string hello = "S,SET PROTOCOL,6.2\nS,SET CLIENT NAME,TWWatchlist\n";
    EXPECT_EQ(Read(admin, hello.size()), hello);

    // A status line that is not "Connected" opens nothing.
    admin.Write(StatsLine("Not Connected"));
    ASSERT_TRUE(PumpUntil([&] { return frame.Links().GetFeedStats().valid; }));
    EXPECT_EQ(frame.Links().GetSocket(kLookupConnection), nullptr);
    EXPECT_EQ(frame.Links().GetSocket(kLevel1Connection), nullptr);

    admin.Write(StatsLine("Connected"));
    ASSERT_TRUE(Accept(lookup));
    ASSERT_TRUE(Accept(level1));
    EXPECT_EQ(Read(lookup, hello.size()), hello);
    const std::string fields = hello + "S,SELECT UPDATE FIELDS," + CMainFrame::UpdateFieldList() + "\n";
    EXPECT_EQ(Read(level1, fields.size()), fields);
    EXPECT_NE(fields.find(",Symbol,Exchange ID,Change,"), std::string::npos);
    EXPECT_NE(fields.find(",Last Date,Most Recent Trade Aggressor\n"), std::string::npos);

    // Going back to "Connected" later opens nothing new.
    CTidewellClientAppSocket* lookupSocket = frame.Links().GetSocket(kLookupConnection);
    CTidewellClientAppSocket* level1Socket = frame.Links().GetSocket(kLevel1Connection);
    admin.Write(StatsLine("Not Connected") + StatsLine("Connected") + "S,END\r\n");
    ASSERT_TRUE(PumpUntil([&] { return frame.Links().GetSocket(kAdminConnection)->GetStats()->MessagesReceived.Value >= 5; }));
    EXPECT_EQ(frame.Links().GetSocket(kLookupConnection), lookupSocket);
    EXPECT_EQ(frame.Links().GetSocket(kLevel1Connection), level1Socket);
    EXPECT_EQ(lookupSocket->Attempts(), 1);

    // twconnect was not in the install folder: its box, and the start went on.
    const auto boxes = ReadMessageBoxRecord(records);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].second, "Unable to launch twconnect.exe.  Error Code: 100003 hInst: 0");

    // The settings the skeleton registers, in the watchlist's profile.
    EXPECT_EQ(SettingsStore::Instance().GetInt("Search Type"), 1);
    EXPECT_EQ(window.GetTitle(), "Tidewell Watchlist");
    EXPECT_EQ(window.GetPaneText(ID_STATUS_PANE), "Ready...");
    ASSERT_NE(window.Ribbon().FindCategory("Home"), nullptr);
    EXPECT_NE(window.Ribbon().FindCategory("Home")->FindPanel("Application Links"), nullptr);
    window.resize(960, 400);
    ui.PumpFor(loop, 50ms);
    EXPECT_TRUE(window.SaveImage(twtest::ScreenshotPath("watchlist_skeleton.png")));
}

// Every command of the ribbon can be reached in a 900 pixel wide window:
// each element is on show inside its page, or its panel has collapsed to a
// button on show there whose popup, opened with a click, shows it. A click
// on an enabled button or check box sends its command (and closes the
// popup). Screenshots at 900 x 600 and at a maximised 1920 px.
TEST_F(WatchlistFrameTest, EveryRibbonCommandIsReachableInANineHundredPixelWindow)
{
    CMainFrame frame(&app);
    CKorvexFrameWnd window(frame);
    ASSERT_EQ(window.Create(), 0);
    window.resize(1920, 1040);
    window.show();
    ui.PumpFor(loop, 50ms);
    EXPECT_TRUE(window.SaveImage(twtest::ScreenshotPath("watchlist_ribbon_1920.png")));
    window.resize(900, 600);
    ui.PumpFor(loop, 50ms);
    EXPECT_TRUE(window.SaveImage(twtest::ScreenshotPath("watchlist_ribbon_900x600.png")));

    CRibbonBar& ribbon = window.Ribbon();
    std::vector<uint32_t> sent;
    ribbon.SetCommandSink([&](uint32_t id) { sent.push_back(id); });
    const auto inside = [](QWidget* widget, QWidget* page) {
        const QRect shown(widget->mapTo(page, QPoint(0, 0)), widget->size());
        return widget->isVisible() && page->rect().contains(shown);
    };
    size_t checked = 0;
    bool photographed = false;
    for (size_t c = 0; c < ribbon.GetCategoryCount(); ++c) {
        CRibbonCategory* category = ribbon.GetCategory(c);
        ASSERT_TRUE(ribbon.SetActiveCategory(category));
        ui.PumpFor(loop, 20ms);
        QWidget* page = category->Page();
        for (size_t p = 0; p < category->GetPanelCount(); ++p) {
            CRibbonPanel* panel = category->GetPanel(p);
            for (size_t e = 0; e < panel->GetCount(); ++e) {
                CRibbonElement* element = panel->GetElement(e);
                SCOPED_TRACE(panel->GetName() + " / " + std::to_string(element->GetID()));
                if (panel->IsCollapsed()) {
                    ASSERT_TRUE(inside(panel->CollapsedButton(), page));
                    QTest::mouseClick(panel->CollapsedButton(), Qt::LeftButton);
                    ASSERT_TRUE(PumpUntil([&] { return panel->Popup()->isVisible(); }, 2s));
                    EXPECT_TRUE(inside(element->Widget(), panel->Popup()));
                    if (!photographed) {
                        photographed = true;
                        EXPECT_TRUE(panel->Popup()->grab().save(
                            QString::fromStdString(twtest::ScreenshotPath("watchlist_ribbon_popup.png"))));
                    }
                } else {
                    EXPECT_TRUE(inside(element->Widget(), page));
                }
                const bool clickable = element->GetKind() == CRibbonElement::Kind::Button ||
                                       element->GetKind() == CRibbonElement::Kind::CheckBox;
                if (clickable && element->IsEnabled()) {
                    QTest::mouseClick(element->Widget(), Qt::LeftButton);
                    ASSERT_FALSE(sent.empty());
                    EXPECT_EQ(sent.back(), element->GetID());
                } else if (panel->Popup()->isVisible()) {
                    QTest::keyClick(panel->Popup(), Qt::Key_Escape);
                }
                EXPECT_TRUE(PumpUntil([&] { return !panel->Popup()->isVisible(); }, 2s));
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 20u);
}

TEST_F(WatchlistFrameTest, AdminPortClosedElevenAttemptsThenOneRecordedBox)
{
    // Below the range the system hands out, so no other process takes it meanwhile.
    const int closed = twtest::FreePort();
    twtest::SetStartup("AdminPort", std::to_string(closed));
    CMainFrame frame(&app);
    CKorvexFrameWnd window(frame);
    ASSERT_EQ(window.Create(), 0);
    ASSERT_TRUE(PumpUntil([&] { return ReadMessageBoxRecord(records).size() == 2; }, 10s));
    EXPECT_EQ(frame.Links().GetSocket(kAdminConnection)->Attempts(), 11);
    const auto boxes = ReadMessageBoxRecord(records);
    EXPECT_EQ(boxes[1].first, "TWWatchlist");
    EXPECT_EQ(boxes[1].second, "TWWatchlist is unable to connect to Tidewell.\nPlease restart the application.\nIf the "
                               "error persists, please contact customer service.\nError Code: 10061");
    EXPECT_EQ(frame.Links().GetSocket(kLookupConnection), nullptr);
}

// The frame and window with the watchlist's parts, the command line applied.
struct Program {
    Program(CKorvexWinAppEx& app, const std::vector<std::string>& args) : frame(&app), window(frame)
    {
        EXPECT_EQ(window.Create(), 0);
        window.show();
        app.CommandLine() = CKorvexCommandLineInfo();
        app.CommandLine().ParseCommandLine(args);
        frame.ApplyCommandLinePlacement(app.CommandLine());
        view = dynamic_cast<CWatchlistUi&>(*frame.Ui()).View();
    }
    CWatchlistGrid& Grid() { return view->Grid(); }
    watchlist::CWatchlistDoc& Doc() { return frame.Document(); }
    int Column(const char* name)
    {
        const watchlist::CColumnMap& map = Doc().GetColumnMap();
        return map.ByCatalogue(map.FindColumnByName(name))->displayPosition;
    }

    CMainFrame frame;
    CKorvexFrameWnd window;
    CWatchlistView* view = nullptr;
};

TEST_F(WatchlistFrameTest, ALevel1LineReachesTheSharedStoreOnceThroughTheFramesTable)
{
    // The watchlist overrides no quote hook: the frame's first-byte table
    // feeds the registered store, and that is the line's only decode.
    using namespace tw::marketdata::test;
    CMainFrame frame(nullptr);
    ASSERT_EQ(frame.Links().CreateSocket(kLevel1Connection, 0), 1);
    CTidewellClientAppSocket* socket = frame.Links().GetSocket(kLevel1Connection);
    socket->SetOwner(&frame.Links());
    ASSERT_TRUE(frame.Store().Watch("IBM", 1));
    socket->OnLine(QuoteLine('Q', {{kSymbol, "IBM"}, {kBid, "10.5"}}) + "\r\n");
    EXPECT_EQ(frame.Store().GetDecodedLineCount(), 1u);
    EXPECT_DOUBLE_EQ(frame.Store().FindSymbol("IBM")->GetQuote().Bid.value, 10.5);
    socket->OnLine("F,IBM,5A,\r\n");
    EXPECT_EQ(frame.Store().GetDecodedLineCount(), 2u);
    EXPECT_TRUE(frame.Store().FindSymbol("IBM")->FundamentalsReceived());
}

TEST_F(WatchlistFrameTest, CommandLineSymbolsGoOnTheirRowsOnceAtTheFirstGreeting)
{
    Program program(app, {"-symbol", " a,b ,, d"});
    EXPECT_EQ(program.Grid().GetRowCount(), 3); // header, one empty row, the hidden row
    EXPECT_EQ(program.window.GetTitle(), "Tidewell Watchlist");
    ASSERT_TRUE(ConnectAndGreet());
    ASSERT_TRUE(PumpUntil([&] { return program.Doc().GetSymbolMap().GetSymbolCount() == 3; }));
    const watchlist::CSymbolMap& symbols = program.Doc().GetSymbolMap();
    EXPECT_EQ(symbols.GetSymbolAt(1), "A");
    EXPECT_EQ(symbols.GetSymbolAt(2), "B");
    EXPECT_EQ(symbols.GetSymbolAt(3), "");
    EXPECT_EQ(symbols.GetSymbolAt(4), "D");
    EXPECT_EQ(program.Grid().GetItemText(4, program.Column("Symbol")), "D");
    EXPECT_GE(program.Grid().GetRowCount(), 7);
    const std::string sent = ReadUntil(level1, {"S,NEWSON\r\n", "\nwA\n", "\nwB\n", "\nwD\n"});
    EXPECT_NE(sent.find("S,NEWSON\r\n"), std::string::npos) << sent;
    for (const char* watch : {"\nwA\n", "\nwB\n", "\nwD\n"}) {
        EXPECT_NE(sent.find(watch), std::string::npos) << sent;
    }
    EXPECT_EQ(program.window.GetPaneText(ID_STATUS_PANE), "Symbols:  3");
    EXPECT_TRUE(app.CommandLine().m_symbol.empty());

    // A later greeting places nothing again and watches nothing twice.
    level1.Write("S,IP,127.0.0.1\r\n");
    const std::string again = Drain(level1);
    EXPECT_EQ(again.find("\nw"), std::string::npos) << again;
    EXPECT_EQ(again.rfind("w", 0), std::string::npos) << again;
    EXPECT_EQ(program.Doc().GetSymbolMap().GetSymbolCount(), 3);
    EXPECT_EQ(program.Doc().GetSymbolMap().GetHighestRow(), 4);

    // After a vendor outage the same greeting is handled in full: news on
    // again (its counts are asked for anew); a repeat of it is not.
    level1.Write("S,SERVER DISCONNECTED\r\nS,SERVER CONNECTED\r\nS,IP,127.0.0.1\r\n");
    const std::string back = Read(level1, std::string("S,NEWSON\r\n").size());
    EXPECT_NE(back.find("S,NEWSON\r\n"), std::string::npos) << back;
    level1.Write("S,IP,127.0.0.1\r\nS,IP,127.0.0.1\r\n");
    const std::string repeated = Drain(level1);
    EXPECT_EQ(repeated.find("S,NEWSON"), std::string::npos) << repeated;
}

// twconnect repeating one greeting tens of thousands of times in sends of a
// few bytes each: the repeats are ignored, and a changed greeting after
// them is handled in full (news on again).
TEST_F(WatchlistFrameTest, AChangedGreetingAfterAFloodOfRepeatsIsHandled)
{
    Program program(app, {"-symbol", "KRNX"});
    ASSERT_TRUE(ConnectAndGreet());
    std::string first;
    ASSERT_TRUE(PumpUntil([&] {
        first += level1.ReadAvailable();
        return first.find("S,NEWSON\r\n") != std::string::npos;
    })) << first;
    ASSERT_TRUE(PumpUntil([&] { return program.Doc().GetSymbolMap().GetSymbolCount() == 1; }));

    const std::string bytes = "S,IP,127.0.0.1\r\n"; // the greeting ConnectAndGreet sent
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 40000; ++i) {
            bool failed = false;
            for (size_t at = 0; at < bytes.size() && !failed; at += 5) {
                const size_t n = std::min<size_t>(5, bytes.size() - at);
                failed = ::send(level1.Fd(), bytes.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n);
            }
            if (failed) {
                break;
            }
        }
        done = true;
    });
    std::string during;
    const bool finished = PumpUntil(
        [&] {
            during += level1.ReadAvailable();
            return done.load();
        },
        50s);
    writer.join();
    ASSERT_TRUE(finished);
    level1.Write("S,IP,127.0.0.2 5009,127.0.0.2 9100,127.0.0.2 9200\r\n");
    std::string after;
    ASSERT_TRUE(PumpUntil(
        [&] {
            after += level1.ReadAvailable();
            return after.find("S,NEWSON\r\n") != std::string::npos;
        },
        10s))
        << after;
    EXPECT_EQ(during.find("S,NEWSON"), std::string::npos) << "a repeated greeting turns news on again";
}

TEST_F(WatchlistFrameTest, AHundredAndFiftyCommandLineSymbolsFillRowsOneToAHundred)
{
    std::string list;
    for (int i = 0; i < 150; ++i) {
        list += (i == 0 ? "" : ",") + fmt::format("S{:03}", i);
    }
    Program program(app, {"-symbol", list});
    ASSERT_TRUE(ConnectAndGreet());
    ASSERT_TRUE(PumpUntil([&] { return program.Doc().GetSymbolMap().GetSymbolCount() == 100; }));
    EXPECT_EQ(program.Doc().GetSymbolMap().GetHighestRow(), 100);
    EXPECT_EQ(program.Doc().GetSymbolMap().GetSymbolAt(100), "S099");
    EXPECT_GE(program.Grid().GetRowCount(), 103);
}

TEST_F(WatchlistFrameTest, GridRowsFileTitlePlacementAndTheWorkspaceLine)
{
    const std::string path = WriteFile("Tech.Stocks.wat", "Columns=Symbol:1000;Last:800;\r\n"
                                                          "Symbols=AA:1,;BB:2,;CC:3,;DD:4,;EE:5,;\r\n"
                                                          "Window=60;40;640;320;FALSE;FALSE\r\n");
    {
        Program program(app, {path});
        EXPECT_EQ(program.window.GetTitle(), "Tidewell Watchlist - Tech.Stocks");
        EXPECT_EQ(program.Grid().GetRowCount(), 8);
        EXPECT_EQ(program.Grid().GetRowHeight(7), 0);
        EXPECT_GT(program.Grid().GetRowHeight(6), 0);
        EXPECT_EQ(program.Grid().GetItemText(0, 2), "Last");
        EXPECT_EQ(program.Grid().GetItemText(5, 0), "5");
        EXPECT_EQ(program.window.GetPaneText(CMainFrame::kStatusPaneId), "Ready");
        const sFramePlacement placed = program.window.GetPlacement();
        EXPECT_EQ(placed.left, 60);
        EXPECT_EQ(placed.top, 40);
        EXPECT_EQ(placed.right - placed.left, 640);
        // "Always On Top" from the window menu, kept in the file's window line.
        program.window.WindowProc(WM_SYSCOMMAND, CMainFrame::kAlwaysOnTopId, 0);
        EXPECT_TRUE(program.window.IsTopmost());
        EXPECT_TRUE(program.window.GetSystemMenu().FindCommand(CMainFrame::kAlwaysOnTopId)->checked);
        EXPECT_TRUE(program.Doc().FormatWatchlist(program.frame.CurrentPlacement()).find(";FALSE;TRUE\r\n")
                    != std::string::npos);
        program.window.WindowProc(WM_SYSCOMMAND, CMainFrame::kAlwaysOnTopId, 0);
        EXPECT_FALSE(program.window.IsTopmost());
        // The workspace keeps the file and where the window is.
        const std::string line = program.frame.BuildWorkspaceCommandLine();
        EXPECT_EQ(line, fmt::format("\"{}\" -top {} -bottom {} -left {} -right {}", path, placed.top, placed.bottom,
                                    placed.left, placed.right));
    }
    // Reopened from that line elsewhere, it comes back with the file, in place.
    {
        Program program(app, CWorkspaceRegistry::SplitCommandLine(fmt::format(
                                 "\"{}\" -top 90 -bottom 400 -left 70 -right 700", path)));
        EXPECT_EQ(program.frame.GetPathName(), path);
        EXPECT_EQ(program.Doc().GetSymbolMap().GetSymbolCount(), 5);
        const sFramePlacement placed = program.window.GetPlacement();
        EXPECT_EQ(placed.left, 70);
        EXPECT_EQ(placed.top, 90);
        EXPECT_EQ(placed.right, 700);
        EXPECT_EQ(placed.bottom, 400);
    }
    // A rectangle off every screen, or none, leaves the window where it is.
    for (const char* window : {"Window=-9000;-9000;640;320;FALSE;FALSE\r\n", ""}) {
        const std::string lost = WriteFile("Lost.wat", std::string("Symbols=AA:1,;\r\n") + window);
        CMainFrame frame(&app);
        CKorvexFrameWnd shown(frame);
        ASSERT_EQ(shown.Create(), 0);
        shown.show();
        const sFramePlacement before = shown.GetPlacement();
        app.CommandLine() = CKorvexCommandLineInfo();
        app.CommandLine().ParseCommandLine({lost});
        frame.ApplyCommandLinePlacement(app.CommandLine());
        EXPECT_EQ(frame.GetPathName(), lost);
        const sFramePlacement after = shown.GetPlacement();
        EXPECT_EQ(after.left, before.left) << window;
        EXPECT_EQ(after.right - after.left, before.right - before.left) << window;
    }
    EXPECT_TRUE(OtherBoxes().empty());
}

// A column edge dragged with the mouse: the width holds through a rebuild,
// goes into the saved watchlist and comes back when it is opened again.
TEST_F(WatchlistFrameTest, ADraggedColumnWidthIsSavedAndComesBackWithTheFile)
{
    const std::string path = WriteFile("Widths.wat", "Columns=Symbol:1000;Last:800;\r\nSymbols=AA:1,;BB:2,;\r\n");
    int dragged = 0;
    {
        Program program(app, {path});
        CWatchlistGrid& grid = program.Grid();
        const int last = program.Column("Last");
        ASSERT_EQ(grid.GetColumnWidth(last), 80);
        ASSERT_NO_FATAL_FAILURE(twtest::DragColumnEdge(grid, last, 45));
        dragged = grid.GetColumnWidth(last);
        ASSERT_EQ(dragged, 125);
        program.view->RebuildGrid();
        EXPECT_EQ(grid.GetColumnWidth(last), dragged);
        EXPECT_TRUE(program.Doc().IsModified());
        // A save that fails and one that succeeds: neither leaves its
        // progress text in the symbols pane.
        std::string error;
        EXPECT_FALSE(program.frame.SaveWatchlist(twtest::Home() + "/no such folder/Widths.wat", error));
        EXPECT_EQ(program.window.GetPaneText(ID_STATUS_PANE), "Symbols:  2");
        ASSERT_TRUE(program.frame.SaveWatchlist(path, error)) << error;
        EXPECT_EQ(program.window.GetPaneText(ID_STATUS_PANE), "Symbols:  2");
        ui.PumpFor(loop, 50ms);
        const QString shot = QString::fromStdString(twtest::ScreenshotPath("watchlist_dragged_width.png"));
        EXPECT_TRUE(program.window.grab().save(shot));
    }
    Program again(app, {path});
    EXPECT_EQ(again.Grid().GetColumnWidth(again.Column("Last")), dragged);
    EXPECT_TRUE(OtherBoxes().empty());
}

TEST_F(WatchlistFrameTest, ViewTimersMenuDoubleClickAndTyping)
{
    // Auto sort on a hidden column: the tick turns it off.
    const std::string path =
        WriteFile("Sorted.wat", "Columns=Symbol:1000;Last:800;Bid:0;\r\nSymbols=AA:1,;\r\nSort=2;TRUE;TRUE;1\r\n");
    Program program(app, {path});
    CWatchlistView& view = *program.view;
    EXPECT_TRUE(view.IsTimerRunning(CWatchlistView::kRepaintTimer));
    ASSERT_TRUE(program.Doc().autoSort);
    EXPECT_TRUE(view.IsTimerRunning(CWatchlistView::kAutoSortTimer));

    // A double click on a whole column while auto sort is on is refused by name.
    program.Grid().SetSelectedRange(1, 1, program.Grid().GetRowCount() - 2, 1);
    view.OnCellDoubleClick(0, 1, true);
    const auto boxes = OtherBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].second, "The \"Symbol\" column may not be sorted because an Auto Sort has been set for the "
                               "\"Last\" column.");

    program.Doc().sortColumn = 3; // Bid, hidden
    view.OnTimer(CWatchlistView::kAutoSortTimer);
    EXPECT_FALSE(program.Doc().autoSort);
    EXPECT_EQ(program.Doc().autoSortIntervalMs, 5000);
    EXPECT_FALSE(view.IsTimerRunning(CWatchlistView::kAutoSortTimer));

    // The context menu: every command on ("Insert Regionals": the selected rows hold symbols).
    const CMenu menu = view.BuildContextMenu();
    for (const uint32_t id : {wlcmd::kFileOpen, wlcmd::kFileSave, wlcmd::kPrint, wlcmd::kHelp, wlcmd::kExport,
                              wlcmd::kSettingsMenu, wlcmd::kAutoSortMenu, wlcmd::kSortSelection, wlcmd::kEditCopy,
                              wlcmd::kEditPaste, wlcmd::kInsert, wlcmd::kDelete, wlcmd::kCopyQuote,
                              wlcmd::kAlertsMenu, wlcmd::kInsertRegionals}) {
        EXPECT_TRUE(menu.FindCommand(id)->enabled) << id;
    }

    // A symbol typed into row 2's Symbol cell goes on that row, watched,
    // and the grid grows to keep an empty row below it.
    ASSERT_TRUE(ConnectAndGreet());
    // The reference tables the quote's exchange is named from load on
    // connections of their own: answered (empty), so none waits out its
    // reply timeout on the window's thread.
    twtest::FakeLookupPort tables({"!ENDMSG!\r\n"});
    ASSERT_TRUE(PumpUntil([&] { return program.Doc().Live().IsConnected(); }));
    program.Grid().OnEndEditCell(2, 1, " ibm ");
    EXPECT_EQ(program.Doc().GetSymbolMap().GetSymbolAt(2), "IBM");
    EXPECT_EQ(program.Grid().GetItemText(2, 1), "IBM");
    EXPECT_EQ(program.Grid().GetRowCount(), 5);
    EXPECT_NE(ReadUntil(level1, {"wIBM\n"}).find("wIBM\n"), std::string::npos);
    EXPECT_EQ(program.window.GetPaneText(ID_STATUS_PANE), "Symbols:  2");

    // The grid prints (here to a PDF file).
    sPrintChoice choice;
    choice.pdfPath = twtest::Home() + "/watchlist.pdf";
    ASSERT_TRUE(view.Print(choice));
    EXPECT_GT(fs::file_size(choice.pdfPath), 0u);

    // Quotes only mark the symbol; the tick paints it once. Waited for from
    // the quote's arrival on: the typed symbol was marked too, and its own
    // tick may have run before the quote came in.
    const uint64_t ticksBefore = view.GetRepaintStats().ticks;
    level1.Write("Q,IBM,7,1.25,0.5,1000,,,,101.25,,,,\r\n");
    const auto painted = [&] {
        const marketdata::CL1SymbolRec* record = program.frame.Store().FindSymbol("IBM");
        return record != nullptr && record->QuoteReceived() && program.Doc().Live().GetUpdateMap().GetCount() == 0;
    };
    ASSERT_TRUE(PumpUntil(painted, 3s));
    EXPECT_GT(view.GetRepaintStats().ticks, ticksBefore);
}

} // namespace

namespace {

// Records the regions the grid's viewport is painted in.
class CPaintRecorder : public QObject {
public:
    explicit CPaintRecorder(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    ~CPaintRecorder() override { m_widget->removeEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }

private:
    QWidget* m_widget;
};

} // namespace

// The live cells pull what they show from the document when they are
// painted: a line repaints only the cells of its symbol's row whose text or
// colours changed, and a column, a sort and an alert show at once.
TEST_F(WatchlistFrameTest, LiveCellsShowTheDocumentsAnswerAndALineRepaintsOnlyItsChangedCells)
{
    using namespace tw::marketdata::test;
    const std::string path = WriteFile("Pull.wat", "Columns=Symbol:1000;Alerts:500;Last:800;Bid:800;\r\n"
                                                   "Symbols=AAA:1,;BBB:2,;CCC:3,;\r\n"
                                                   "Alerts=BBB:Last,>,100,TRUE,FALSE;\r\n");
    Program program(app, {path});
    CWatchlistGrid& grid = program.Grid();
    watchlist::CWatchlistDoc& doc = program.Doc();
    doc.GetAlerts().SetWindow(nullptr); // a fired alert changes its cells only, no notice
    const int alerts = program.Column("Alerts");
    const int last = program.Column("Last");
    const int bid = program.Column("Bid");
    ASSERT_TRUE(ConnectAndGreet());
    ReadUntil(level1, {"\nwAAA\n", "\nwBBB\n", "\nwCCC\n"});
    const auto quote = [&](const char* symbol, const char* lastText, const char* bidText) {
        level1.Write(QuoteLine('Q', {{kSymbol, symbol}, {kLast, lastText}, {kBid, bidText}, {kAsk, "60"}}) +
                     "\r\n");
    };
    quote("AAA", "30", "29");
    quote("BBB", "20", "19");
    quote("CCC", "10", "9");
    ASSERT_TRUE(PumpUntil([&] {
        return grid.GetItemText(1, last).rfind("30", 0) == 0 && grid.GetItemText(3, last).rfind("10", 0) == 0;
    }));
    // Every cell in view drawn once, the marks of the lines taken.
    ASSERT_TRUE(PumpUntil([&] { return !program.view->IsRepaintPending(); }));
    grid.viewport()->repaint();
    // The armed alert: "!" in the downward colours.
    EXPECT_EQ(grid.GetItemText(2, alerts), "!");
    EXPECT_EQ(grid.GetItemFgColour(2, alerts), doc.GetFormatting().GetColours(2, alerts, watchlist::kLower).second);
    EXPECT_EQ(grid.GetItemText(1, alerts), "");

    // BBB trades at 150 (Bid and Ask as before): Last and the fired alert's
    // cell are painted again, nothing else.
    QRect lastCell;
    QRect alertsCell;
    ASSERT_TRUE(grid.GetCellRect(2, last, &lastCell));
    ASSERT_TRUE(grid.GetCellRect(2, alerts, &alertsCell));
    {
        CPaintRecorder recorder(grid.viewport());
        quote("BBB", "150", "19");
        ASSERT_TRUE(PumpUntil([&] { return !recorder.painted.isEmpty() && !program.view->IsRepaintPending(); }));
        ui.PumpFor(loop, 50ms);
        EXPECT_EQ(doc.GetAlerts().GetAlert("BBB", 0, watchlist::CAlertsMap::kLive)->Enabled, 0);
        const QRegion expected = QRegion(lastCell.adjusted(0, 0, 1, 1)) + QRegion(alertsCell.adjusted(0, 0, 1, 1));
        EXPECT_TRUE(recorder.painted.subtracted(expected).isEmpty()) << recorder.painted.boundingRect().y();
        EXPECT_TRUE(recorder.painted.intersects(lastCell));
        EXPECT_TRUE(recorder.painted.intersects(alertsCell));
    }
    EXPECT_EQ(grid.GetItemText(2, last).substr(0, 3), "150");
    EXPECT_EQ(grid.GetItemFgColour(2, last), doc.GetFormatting().GetColours(2, last, watchlist::kHigher).second);
    EXPECT_EQ(grid.GetItemFgColour(2, alerts), doc.GetFormatting().GetColours(2, alerts, watchlist::kSame).second);
    EXPECT_EQ(grid.GetItemText(2, bid).substr(0, 2), "19");

    // A sort of the whole Last column: each row shows its own symbol's
    // values at once.
    grid.SetFocusCell(1, last);
    grid.SetSelectedRange(1, last, grid.GetRowCount() - 2, last);
    program.view->OnCellDoubleClick(0, last, true);
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolAt(1), "CCC");
    EXPECT_EQ(grid.GetItemText(1, last).substr(0, 2), "10");
    EXPECT_EQ(grid.GetItemText(1, bid).substr(0, 1), "9");
    EXPECT_EQ(grid.GetItemText(3, last).substr(0, 3), "150");
    EXPECT_EQ(grid.GetItemText(3, alerts), "!");
    EXPECT_EQ(grid.GetItemText(1, alerts), "");

    // A column inserted: its cells show the values the store holds, with
    // no new line.
    ASSERT_TRUE(doc.InsertColumn("Ask", bid));
    program.view->RebuildGrid();
    const int ask = program.Column("Ask");
    EXPECT_EQ(grid.GetItemText(2, ask).substr(0, 2), "60");
    EXPECT_TRUE(program.window.SaveImage(twtest::ScreenshotPath("watchlist_pulled_cells.png")));
}
