// The option chains frame in this process, against loopback peers that play
// twconnect's Admin, Lookup and Level1 ports: twconnect's start, the lines
// each connection gets, a chain request from the command line, the reply
// into rows and watches, rows filled from recorded level 1 lines, another
// symbol's unwatch, and the grids' mouse and keyboard handling.
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "option_chains/ui/OptionChainsFormView.h"
#include "option_chains/ui/OptionChainsMainFrame.h"
#include "option_chains/ui/SettingsPropSheet.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/option_chains/ChainTestSupport.h"
#include "tests/option_chains/CutTexts.h"
#include "tests/support/LoopbackPeer.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/Screenshots.h"
#include "tests/support/Startup.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace tw;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using twtest::FLine;
using twtest::QLine;

std::string StatsLine(int watched)
{
    return fmt::format("S,STATS,127.0.0.1,5009,500,{},1,0,0,0,Dec 14 9:30AM,Dec 14 10:05AM,Connected,6.2.4.2,demo,"
                       "0,0,0,0,0,0,\r\n",
                       watched);
}

size_t CountOccurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ChainFrameLines : public ::testing::Test {
protected:
    ChainFrameLines() : ui(CUiApplication::Mode::Offscreen), app(*FindProgramConstants("TWOptionChains.exe"))
    {
        SettingsStore::Instance().Reset();
        const fs::path install = fs::path(twtest::Home()) / "install";
        fs::create_directories(install);
        // A twconnect that only writes down how it was started.
        const fs::path fake = install / "twconnect";
        std::ofstream(fake) << "#!/bin/sh\necho \"$@\" > \"" << twtest::Home() << "/twconnect-args.txt\"\n";
        fs::permissions(fake, fs::perms::owner_all);
        app.SetInstallFolder(install.string());
        SetMessageBoxRecordFile(twtest::Home() + "/boxes.txt");
        twtest::SetStartup("AdminPort", std::to_string(admin.Port()));
        twtest::SetStartup("LookupPort", std::to_string(lookup.Port()));
        twtest::SetStartup("Level1Port", std::to_string(level1.Port()));
    }
    ~ChainFrameLines() override
    {
        window.reset();
        frame.reset();
        SetMessageBoxRecordFile({});
        SettingsStore::Instance().Reset();
    }

    template <typename Pred>
    bool PumpUntil(Pred pred, std::chrono::milliseconds limit = 10s)
    {
        return twtest::RunUntil([&] { ui.PumpFor(loop, 10ms); }, pred, limit);
    }
    void ReadUntil(twtest::LoopbackPeer& peer, std::string& got, const std::string& text)
    {
        PumpUntil([&] {
            got += peer.ReadAvailable();
            return got.find(text) != std::string::npos;
        });
    }
    bool Accept(twtest::LoopbackPeer& peer)
    {
        bool accepted = false;
        PumpUntil([&] { return accepted = peer.Accept(0ms); });
        return accepted;
    }
    // The frame up, its three connections taken and greeted.
    void Start(std::vector<std::string> commandLine = {})
    {
        frame = std::make_unique<COptionChainsMainFrame>(&app);
        window = std::make_unique<CKorvexFrameWnd>(*frame);
        window->resize(1200, 700);
        ASSERT_EQ(window->Create(), 0);
        window->show();
        EXPECT_EQ(window->GetTitle(), "Tidewell Option Chains"); // before the chain loads
        app.CommandLine().ParseCommandLine(commandLine);
        ASSERT_TRUE(Accept(admin));
        admin.Write(StatsLine(0));
        ASSERT_TRUE(Accept(lookup));
        ASSERT_TRUE(Accept(level1));
        ReadUntil(level1, onLevel1, "Message Contents\n");
        ReadUntil(lookup, onLookup, "TWOptionChains\n");
    }
    COptionChainsFormView& View() { return *frame->FormView(); }
    std::string Cell(CKorvexGridCtrl& grid, int row, ChainColumn column)
    {
        return grid.GetItemText(row, View().Engine().Columns()[column]);
    }

    CUiApplication ui;
    CEventLoop loop;
    CKorvexWinAppEx app;
    twtest::LoopbackPeer admin;
    twtest::LoopbackPeer lookup;
    twtest::LoopbackPeer level1;
    std::unique_ptr<COptionChainsMainFrame> frame;
    std::unique_ptr<CKorvexFrameWnd> window;
    std::string onLevel1, onLookup;
};

TEST_F(ChainFrameLines, CommandLineChainThenRowsFromLevel1AndAnotherSymbol)
{
    Start({"-symbol", "KRNX"});
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(twtest::Home() + "/twconnect-args.txt"); }));
    EXPECT_EQ(ReadFile(twtest::Home() + "/twconnect-args.txt"), "-product TIDEWELL_CHAINS -version 1.9.5.0\n");
    const std::string hello = "S,SET PROTOCOL,6.2\nS,SET CLIENT NAME,TWOptionChains\n";
    EXPECT_EQ(onLevel1, hello +
                            "S,SELECT UPDATE FIELDS,Symbol,Exchange ID,Last,Change,Total Volume,Last Size,High,Low,"
                            "Bid,Ask,Bid Size,Ask Size,Last Time,Open Interest,Open,Close,Settle,Last Date,"
                            "Fraction Display Code,Decimal Precision,Days to Expiration,Previous Day Volume,Tick,"
                            "Message Contents\n");
    EXPECT_EQ(onLookup, hello);
    EXPECT_EQ(window->GetPaneText(ID_STATUS_PANE), "Tidewell Status: Connected");

    // The greeting loads the command line's symbol once.
    level1.Write("S,IP,127.0.0.1\r\n");
    ReadUntil(lookup, onLookup, "LookupChains");
    EXPECT_EQ(onLookup, hello + "CEO,KRNX,pc,,2,2,5.000000,5.000000,LookupChains,0\r\n");
    admin.Write(StatsLine(0));
    lookup.Write("LookupChains,LC,KRNX1C100,KRNX1C105,:,KRNX1P100,KRNX1P105,\r\nLookupChains,!ENDMSG!,\r\n");
    ASSERT_TRUE(PumpUntil([&] { return View().PutsGrid().GetRowCount() == 3; }));
    EXPECT_EQ(window->GetPaneText(ID_STATUS_PANE), "2 Calls | 2 Puts ");
    EXPECT_EQ(window->GetPaneText(ID_GREEKS_PARAMETERS_PANE),
              "Greek Calculation Parameters:  Volatility: 0.0000 Interest Rate: 5.0000 Amer. Style");
    EXPECT_EQ(window->GetTitle(), "Tidewell Option Chains - KRNX");
    ReadUntil(level1, onLevel1, "wKRNX1P105\n");
    for (const char* watch : {"wKRNX\n", "wKRNX1C100\n", "wKRNX1C105\n", "wKRNX1P100\n", "wKRNX1P105\n"}) {
        EXPECT_NE(onLevel1.find(watch), std::string::npos) << watch;
    }
    level1.Write("S,IP,127.0.0.1\r\n"); // a reconnection's greeting loads nothing again
    admin.Write(StatsLine(5));

    // Fundamentals, then updates fill the rows; the sort timer orders them.
    level1.Write(FLine("KRNX1C105", {{43, "12/20/2024"}, {44, "105.00"}, {47, "100"}, {48, "0"}}) + "\r\n");
    level1.Write(FLine("KRNX1C100", {{43, "12/20/2024"}, {44, "100.00"}, {47, "100"}, {48, "0"}}) + "\r\n");
    level1.Write(QLine("KRNX1C105", {{3, "1.25"}, {5, "40"}, {9, "1.2"}, {10, "1.3"}}) + "\r\n");
    CCallsGrid& calls = View().CallsGrid();
    ASSERT_TRUE(PumpUntil([&] {
        return Cell(calls, 2, ChainColumn::Last) == "1.25" &&
               View().Engine().Sorting().State() == CChainSorting::kSortIdle;
    }));
    EXPECT_EQ(Cell(calls, 1, ChainColumn::Symbol), "KRNX1C100");
    EXPECT_EQ(Cell(calls, 2, ChainColumn::Last), "1.25");
    EXPECT_EQ(Cell(calls, 2, ChainColumn::Strike), "105.00");
    EXPECT_FALSE(View().SortTimerActive());

    // Another symbol unwatches everything once.
    SettingsStore::Instance().SetString("CurrentSymbol", "VTRA");
    frame->LoadCurrentSymbol();
    ReadUntil(lookup, onLookup, "CEO,VTRA");
    // The unwatch makes the counts old: the new watches wait for the next
    // statistics and go out on a time line.
    admin.Write(StatsLine(0));
    level1.Write("T,20241213 10:05:00\r\n");
    ReadUntil(level1, onLevel1, "wVTRA\n");
    EXPECT_NE(onLevel1.find("wVTRA\n"), std::string::npos);
    EXPECT_EQ(CountOccurrences(onLevel1, "S,UNWATCH ALL\n"), 1u);
    EXPECT_EQ(calls.GetRowCount(), 1);
    EXPECT_EQ(frame->GetLaunchArguments("TWCharts.exe"), "-symbol VTRA");
    EXPECT_EQ(frame->GetLaunchArguments("TWOptionChains.exe"), "");
    EXPECT_EQ(frame->GetWorkspaceCommandLine(), "-symbol VTRA");

    // Futures: one grid without headings or level 1 pane, the cycling off.
    window->OnCommand(ID_FUTURES);
    ReadUntil(lookup, onLookup, "CFU,VTRA");
    EXPECT_TRUE(onLookup.ends_with("CFU,VTRA,,0,2,LookupChains\r\n")) << onLookup;
    EXPECT_TRUE(PumpUntil([&] { return !View().LevelOnePane().isVisible() && View().PutsGrid().width() == 0; }));
    EXPECT_FALSE(View().LevelOnePane().isVisible());
    EXPECT_FALSE(View().CallsLabel().isVisible());
    EXPECT_EQ(View().PutsGrid().width(), 0);
    EXPECT_EQ(View().CallsGrid().width(), View().width());
    EXPECT_FALSE(frame->Available(CMainFrame::kCycling));
    EXPECT_TRUE(frame->IsSecurityType(CMainFrame::kFutures));
    lookup.Write("LookupChains,LC,VTRAH7,VTRAM7,VTRAU7,\r\n");
    ASSERT_TRUE(PumpUntil([&] { return View().CallsGrid().GetRowCount() == 4; }));
    EXPECT_EQ(Cell(View().CallsGrid(), 3, ChainColumn::Symbol), "VTRAU7");
}

TEST_F(ChainFrameLines, ChainLinesOnlyFromTheLookupConnection)
{
    Start({"-symbol", "KRNX"});
    level1.Write("S,IP,127.0.0.1\r\n");
    ReadUntil(lookup, onLookup, "LookupChains");
    // A chain reply on the Admin connection is not the Lookup connection's
    // answer; the next statistics line proves it was read.
    admin.Write("LookupChains,LC,EVIL1C100,:,EVIL1P100,\r\nLookupChains,!ENDMSG!,\r\n" + StatsLine(7));
    ASSERT_TRUE(PumpUntil([&] { return frame->Links().GetFeedStats().symbolsWatched == 7; }));
    EXPECT_EQ(View().CallsGrid().GetRowCount(), 1);
    EXPECT_EQ(onLevel1.find("wEVIL"), std::string::npos);
    lookup.Write("LookupChains,LC,KRNX1C100,:,KRNX1P100,\r\nLookupChains,!ENDMSG!,\r\n");
    ASSERT_TRUE(PumpUntil([&] { return View().PutsGrid().GetRowCount() == 2; }));
    EXPECT_EQ(Cell(View().CallsGrid(), 1, ChainColumn::Symbol), "KRNX1C100");
}

} // namespace

namespace {

// The feed drops and comes back: the drop's text is replaced once the
// feed is back.
TEST_F(ChainFrameLines, TheFeedDropTextGoesWhenTheFeedIsBack)
{
    Start();
    std::string down = StatsLine(0);
    down.replace(down.find(",Connected,"), 11, ",Not Connected,");
    admin.Write(down);
    ASSERT_TRUE(PumpUntil([&] { return frame->Links().IsFeedDown(); }));
    EXPECT_EQ(window->GetPaneText(ID_STATUS_PANE), kFeedDownText);
    admin.Write(StatsLine(0));
    ASSERT_TRUE(PumpUntil([&] { return !frame->Links().IsFeedDown(); }));
    EXPECT_NE(window->GetPaneText(ID_STATUS_PANE), kFeedDownText);
}

} // namespace

// Columns nobody sized widen to their values as the values grow, in both
// grids at once; a column the user sized with the mouse keeps the user's
// width; the settings sheet's OK keeps every width in view while the chain
// is asked for again and after it came back.
TEST_F(ChainFrameLines, ColumnsWidenToGrowingValuesAndKeepTheUsersWidth)
{
    Start({"-symbol", "KRNX"});
    level1.Write("S,IP,127.0.0.1\r\n");
    ReadUntil(lookup, onLookup, "LookupChains,0\r\n");
    admin.Write(StatsLine(0));
    const std::string reply = "LookupChains,LC,KRNX1C100,KRNX1C105,:,KRNX1P100,KRNX1P105,\r\nLookupChains,!ENDMSG!,\r\n";
    lookup.Write(reply);
    CCallsGrid& calls = View().CallsGrid();
    CPutsGrid& puts = View().PutsGrid();
    ASSERT_TRUE(PumpUntil([&] { return puts.GetRowCount() == 3; }));
    ReadUntil(level1, onLevel1, "wKRNX1P105\n");
    const int last = View().Engine().Columns()[ChainColumn::Last];
    const int bid = View().Engine().Columns()[ChainColumn::Bid];
    const auto rowOf = [&](CKorvexGridCtrl& grid, const std::string& symbol) {
        for (int row = 1; row < grid.GetRowCount(); ++row) {
            if (Cell(grid, row, ChainColumn::Symbol) == symbol) {
                return row;
            }
        }
        return -1;
    };
    const auto shows = [&](CKorvexGridCtrl& grid, const std::string& symbol, ChainColumn column,
                           const std::string& text) {
        return PumpUntil([&] {
            const int row = rowOf(grid, symbol);
            return row > 0 && Cell(grid, row, column).starts_with(text);
        });
    };

    for (const char* symbol : {"KRNX1C100", "KRNX1C105", "KRNX1P100", "KRNX1P105"}) {
        const std::string strike = std::string(symbol).ends_with("100") ? "100.00" : "105.00";
        level1.Write(twtest::FLine(symbol, {{43, "12/20/2024"}, {44, strike}, {47, "100"}, {48, "0"}}) + "\r\n");
    }
    // Small prices, then prices ten thousand times as large.
    for (const char* price : {"1.25", "12345.75"}) {
        level1.Write(twtest::QLine("KRNX1P100", {{3, price}, {9, price}}) + "\r\n");
        level1.Write(twtest::QLine("KRNX1C105", {{3, price}}) + "\r\n");
        ASSERT_TRUE(shows(puts, "KRNX1P100", ChainColumn::Bid, price)) << price;
        ASSERT_TRUE(shows(calls, "KRNX1C105", ChainColumn::Last, price)) << price;
        const auto cut = twtest::CutTexts({&calls, &puts});
        EXPECT_TRUE(cut.empty()) << price << "\n" << fmt::format("{}", fmt::join(cut, "\n"));
        EXPECT_EQ(calls.GetColumnWidth(last), puts.GetColumnWidth(last));
        EXPECT_EQ(calls.GetColumnWidth(bid), puts.GetColumnWidth(bid));
    }
    EXPECT_TRUE(window->SaveImage(twtest::ScreenshotPath("option_chains_widened.png")));

    // The user narrows Last by its heading's right edge: a longer price
    // keeps the user's width, in both grids.
    QRect heading;
    ASSERT_TRUE(puts.GetCellRect(0, last, &heading));
    const QPoint edge(heading.left() + puts.GetColumnWidth(last), heading.center().y());
    QWidget* area = puts.viewport();
    const int before = puts.GetColumnWidth(last);
    // The pointer comes over the edge first (no button held), as a hand moves it.
    QMouseEvent hover(QEvent::MouseMove, edge, area->mapToGlobal(edge), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(area, &hover);
    QTest::mousePress(area, Qt::LeftButton, {}, edge);
    ASSERT_EQ(puts.GetMouseMode(), MOUSE_SIZING_COL);
    QTest::mouseMove(area, edge - QPoint(30, 0));
    QTest::mouseRelease(area, Qt::LeftButton, {}, edge - QPoint(30, 0));
    const int users = puts.GetColumnWidth(last);
    ASSERT_EQ(users, before - 30);
    EXPECT_EQ(calls.GetColumnWidth(last), users);
    level1.Write(twtest::QLine("KRNX1P100", {{3, "123456789.50"}}) + "\r\n");
    ASSERT_TRUE(shows(puts, "KRNX1P100", ChainColumn::Last, "123456789"));
    EXPECT_EQ(puts.GetColumnWidth(last), users);
    EXPECT_EQ(calls.GetColumnWidth(last), users);

    // Settings OK: the user's Last keeps the user's width, nothing else is
    // cut meanwhile, and the widths stay when the chain comes back.
    const int widened = calls.GetColumnWidth(bid);
    const auto cutButLast = [&] {
        std::vector<std::string> cut;
        for (const std::string& text : twtest::CutTexts({&calls, &puts})) {
            if (text.find(fmt::format("column {}:", last)) == std::string::npos) {
                cut.push_back(text);
            }
        }
        return cut;
    };
    const bool answered = twtest::WhileShown<CSettingsPropSheet>(
        [&] { window->OnCommand(ID_GENERAL_SETTINGS); },
        [&](CSettingsPropSheet& sheet) { QTest::mouseClick(sheet.Control(CDialog::kIdOk), Qt::LeftButton); });
    ASSERT_TRUE(answered);
    std::vector<std::string> cut = cutButLast();
    EXPECT_TRUE(cut.empty()) << fmt::format("{}", fmt::join(cut, "\n"));
    const int symbolColumn = View().Engine().Columns()[ChainColumn::Symbol];
    EXPECT_EQ(calls.GetColumnWidth(symbolColumn), puts.GetColumnWidth(symbolColumn));
    EXPECT_GE(calls.GetColumnWidth(bid), widened);
    EXPECT_EQ(puts.GetColumnWidth(last), users);
    ASSERT_TRUE(PumpUntil([&] {
        onLookup += lookup.ReadAvailable();
        return CountOccurrences(onLookup, "CEO,KRNX,") == 2;
    })) << onLookup;
    lookup.Write(reply);
    ASSERT_TRUE(shows(calls, "KRNX1C105", ChainColumn::Symbol, "KRNX1C105"));
    cut = cutButLast();
    EXPECT_TRUE(cut.empty()) << fmt::format("{}", fmt::join(cut, "\n"));
    EXPECT_GE(calls.GetColumnWidth(bid), widened);
    EXPECT_EQ(puts.GetColumnWidth(last), users);
    EXPECT_TRUE(window->SaveImage(twtest::ScreenshotPath("option_chains_widened_after_settings.png")));
}

// A peer that sends chain replies cut off midway, each with its line end,
// faster than the window places them, and then the chain asked for: the
// window shows that chain alone, keeps no row, entry or record of the cut
// replies, and fills the chain's rows from the lines that follow.
TEST_F(ChainFrameLines, CutOffRepliesLeaveOnlyTheChainThatCameWhole)
{
    Start({"-symbol", "KRNX"});
    level1.Write("S,IP,127.0.0.1\r\n");
    ReadUntil(lookup, onLookup, "LookupChains,0\r\n");
    admin.Write(StatsLine(0));
    // From a thread of its own: the window reads while it writes.
    std::thread peer([&] {
        for (int reply = 0; reply < 40; ++reply) {
            std::string line = "LookupChains,LC,";
            for (int i = 0; i < 3000; ++i) {
                line += fmt::format("KRNX{:02}C{:05},", reply, i);
            }
            lookup.Write(line.substr(0, line.size() * 2 / 3 + reply) + "\r\n");
        }
        lookup.Write("LookupChains,LC,KRNX1C100,KRNX1C105,:,KRNX1P100,\r\nLookupChains,!ENDMSG!,\r\n");
    });
    CCallsGrid& calls = View().CallsGrid();
    CPutsGrid& puts = View().PutsGrid();
    const bool shown = PumpUntil(
        [&] {
            return !View().Engine().ReplyPending() && calls.GetRowCount() == 3 && puts.GetRowCount() == 2 &&
                   Cell(calls, 1, ChainColumn::Symbol) == "KRNX1C100" && Cell(puts, 1, ChainColumn::Symbol) == "KRNX1P100";
        },
        30s);
    peer.join();
    ASSERT_TRUE(shown) << calls.GetRowCount() << " calls, " << puts.GetRowCount() << " puts";
    EXPECT_EQ(Cell(calls, 2, ChainColumn::Symbol), "KRNX1C105");
    EXPECT_EQ(View().Engine().CallsRows().size(), 2u);
    EXPECT_EQ(View().Engine().PutsRows().size(), 1u);
    EXPECT_EQ(View().Engine().CallsInfo().size(), 2u);
    EXPECT_EQ(frame->Level1Store().FindSymbol("KRNX00C00001"), nullptr);
    EXPECT_NE(frame->Level1Store().FindSymbol("KRNX1C105"), nullptr);
    level1.Write(twtest::QLine("KRNX00C00001", {{3, "9.99"}, {5, "1"}}) + "\r\n");
    level1.Write(twtest::QLine("KRNX1C105", {{3, "1.25"}, {5, "1"}}) + "\r\n");
    EXPECT_TRUE(PumpUntil([&] { return Cell(calls, 2, ChainColumn::Last) == "1.25"; }));
    EXPECT_EQ(Cell(calls, 1, ChainColumn::Last), "");
    EXPECT_EQ(window->GetTitle(), "Tidewell Option Chains - KRNX");
}
