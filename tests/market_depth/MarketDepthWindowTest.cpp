// The market depth window against the real programs: twvendorsim behind the
// real twconnect on free loopback ports, the program's frame, window and
// panes in this process on the offscreen platform, its Admin, Level1 and
// Level2 connections through relays that keep what it sent. Symbols are
// typed into the symbol box and rows clicked as a user does; the layouts
// are photographed.
#include "tests/market_depth/MarketDepthWindowRig.h"
#include "platform/ui/UiColor.h"
#include "tests/support/FreshPaint.h"
#include "tests/support/PaintCount.h"
#include "tests/support/RegReadInto.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <utility>

namespace {

using namespace twtest::depth;
using tw::CCommonDialog;
using tw::sCommonDialogAnswer;

// What both books' bar strips are drawn against: the feed changes them now
// and then.
std::vector<long long> BarTotals(const CBookPane& bids, const CBookPane& asks)
{
    return {bids.Walk().totalSize, bids.Walk().totalCount, asks.Walk().totalSize, asks.Walk().totalCount};
}

TEST_F(MarketDepthWindow, MarketMakerOrderAndLevelBooksOverTheRealPorts)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // twconnect is started for the product and hands it to the running one.
    EXPECT_TRUE(PumpUntil([&] {
        return Log().find("Received product version from 3rd party application: (1.9.2.0)") != std::string::npos;
    }, 30s)) << Log();
    EXPECT_NE(Log().find("Received product ID from 3rd party application: (20 characters)"), std::string::npos);
    // The twconnect started for the product reaches the running one through
    // the same relay, and may do so before the window's own first line.
    std::string adminSent = admin->Sent();
    for (size_t at; (at = adminSent.find("S,REGISTER CLIENT APP,")) != std::string::npos;) {
        adminSent.erase(at, adminSent.find('\n', at) + 1 - at);
    }
    EXPECT_TRUE(adminSent.starts_with("S,SET PROTOCOL,6.0\nS,SET CLIENT NAME,TWMarketDepth\n")) << admin->Sent();
    // Each connection's opening lines, once the window has sent them all
    // (the Level1 and Level2 connections are made after the Admin one).
    const std::string fields = std::string(tw::marketdata::kWatchlistUpdateFields) + ",Decimal Precision";
    const std::string level1Opening = "S,SET PROTOCOL,6.2\nS,SET CLIENT NAME,TWMarketDepth\n"
                                      "S,SELECT UPDATE FIELDS," + fields + "\n\nS,TIMESTAMPSOFF\n";
    const std::string level2Opening = "S,SET PROTOCOL,6.2\nS,SET CLIENT NAME,TWMarketDepth\n";
    EXPECT_TRUE(PumpUntil([&] {
        return level1->Sent().size() >= level1Opening.size() && level2->Sent().size() >= level2Opening.size();
    }, 30s));
    EXPECT_TRUE(level1->Sent().starts_with(level1Opening)) << level1->Sent();
    EXPECT_TRUE(level2->Sent().starts_with(level2Opening)) << level2->Sent();

    // KRNX: market maker quotes, each new id's description asked. (The
    // security type the feed gives KRNX decides the book: market maker rows
    // for type 1, else levels summed from the quotes, each keyed by its id.)
    Type("krnx");
    ASSERT_TRUE(BookShown("KRNX", 3)) << level2->Sent();
    EXPECT_EQ(Count(level1->Sent(), "wKRNX\n"), 1u);
    EXPECT_EQ(Count(level2->Sent(), "WOR,KRNX\r\n"), 1u);
    const CDepthBook* krnx = frame->CurrentBook();
    ASSERT_NE(krnx, nullptr);
    std::vector<std::string> makers;
    for (const CDepthRecord& row : Ui().BidPane()->Rows()) {
        if (krnx->IsMarketMakerBook()) {
            makers.emplace_back(row.MarketMaker);
        }
        for (const auto& [key, order] : row.Orders) {
            makers.emplace_back(order->MarketMaker);
        }
    }
    ASSERT_FALSE(makers.empty());
    for (const std::string& id : makers) {
        ASSERT_EQ(id.size(), 4u) << id;
        EXPECT_GE(Count(level2->Sent(), "L2M," + id + "\n"), 1u) << id;
    }
    ASSERT_TRUE(PumpUntil([&] { return frame->Level2Store().GetDescriptions().count(makers.front()) != 0; }));
    EXPECT_FALSE(frame->Level2Store().GetDescriptions().at(makers.front()).ends_with(","));
    EXPECT_TRUE(PumpUntil([&] {
        const auto& cells = Ui().Level1Pane()->Cells();
        return !cells.empty() && cells.front().text == "KRNX";
    }));
    ASSERT_NO_FATAL_FAILURE(Shoot("market_depth_default.png"));

    // "Ask Time" then "Size" in the ask pane's header: the sort of both panes.
    const auto clickHeader = [](CBookPane* pane, int column) {
        QHeaderView* header = pane->List()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    clickHeader(Ui().AskPane(), 6);
    EXPECT_EQ(Ui().AskPane()->SortOrder(), kSortPriceTimeUp);
    EXPECT_EQ(Ui().BidPane()->SortOrder(), kSortPriceTimeUp);
    clickHeader(Ui().AskPane(), 2);
    EXPECT_EQ(Ui().BidPane()->SortOrder(), kSortPriceSizeDown);
    clickHeader(Ui().BidPane(), 2);
    EXPECT_EQ(Ui().AskPane()->SortOrder(), kSortPriceSizeUp);
    // Two market makers highlighted in the bid pane: kept as "A,B".
    QTableView* bidList = Ui().BidPane()->List();
    std::set<std::string> marked;
    for (int row : {0, 1}) {
        marked.insert(MarketMakerText(Ui().BidPane()->Rows().at(static_cast<size_t>(row)), row + 1));
        QTest::mouseClick(bidList->viewport(), Qt::LeftButton, {}, bidList->visualRect(bidList->model()->index(row, 0)).center());
    }
    EXPECT_EQ(std::set<std::string>(Ui().BidPane()->Highlighted().begin(), Ui().BidPane()->Highlighted().end()), marked);

    // HBRL: levels summed from orders; clicking a level lists its orders.
    Type("HBRL");
    // The old watches end (each connection's lines arrive in their own time).
    EXPECT_TRUE(PumpUntil([&] { return Count(level2->Sent(), "ROR,KRNX\r\n") == 1; })) << level2->Sent();
    EXPECT_TRUE(PumpUntil([&] { return Count(level1->Sent(), "rKRNX\n") == 1; })) << level1->Sent();
    ASSERT_TRUE(BookShown("HBRL", 2));
    const CDepthBook* hbrl = frame->CurrentBook();
    ASSERT_NE(hbrl, nullptr);
    EXPECT_FALSE(hbrl->IsMarketMakerBook());
    const CDepthRecord* best = hbrl->GetRow('B', kSortPriceSizeUp, 0);
    ASSERT_NE(best, nullptr);
    int sum = 0;
    for (const auto& [key, order] : best->Orders) {
        sum += order->Size;
    }
    EXPECT_EQ(best->Size, sum);
    EXPECT_EQ(best->OrderCount, static_cast<int>(best->Orders.size()));
    window->OnCommand(cmd::kOrders);
    ASSERT_NE(Ui().OrdersPane(), nullptr);
    ASSERT_TRUE(BookShown("HBRL", 1));
    QTableView* bids = Ui().BidPane()->List();
    const CDepthRecord clicked = Ui().BidPane()->Rows().at(0); // what the click hits: no pump in between
    QTest::mouseClick(bids->viewport(), Qt::LeftButton, {}, bids->visualRect(bids->model()->index(0, 1)).center());
    ASSERT_TRUE(PumpUntil([&] { return !Ui().OrdersPane()->Shown().empty(); }));
    // The level's orders (or, had it gone meanwhile, the line saying so).
    const std::string price = fmt::format("{:.{}f}", clicked.Price, clicked.Precision);
    for (const auto& row : Ui().OrdersPane()->Shown()) {
        if (row.size() == 1) {
            EXPECT_EQ(row[0], "No orders at Bid " + price);
        } else {
            EXPECT_EQ(row.at(2), price);
            EXPECT_EQ(row.at(1), "B");
        }
    }
    ASSERT_NO_FATAL_FAILURE(Shoot("market_depth_orders_at_level.png"));

    // GLDM: the order watch is answered 'q', price levels follow.
    Type("GLDM");
    ASSERT_TRUE(PumpUntil([&] { return Count(level2->Sent(), "WPL,GLDM,40\r\n") == 1; })) << level2->Sent();
    EXPECT_EQ(Count(level2->Sent(), "ROR,HBRL\r\n"), 1u);
    ASSERT_TRUE(BookShown("GLDM", 5));
    // Leaving: the last window ends the watches.
    window.reset();
    frame.reset();
    EXPECT_TRUE(twtest::WaitUntil([&] { return Count(level2->Sent(), "RPL,GLDM\r\n") == 1; }, 10s)) << level2->Sent();
    EXPECT_TRUE(twtest::WaitUntil([&] { return Count(level1->Sent(), "rGLDM\n") == 1; }, 10s)) << level1->Sent();
    EXPECT_EQ(Count(level2->Sent(), "\nm"), 0u);
    tw::CRegKey key;
    std::string followed;
    ASSERT_EQ(key.Open(tw::HKEY_CURRENT_USER, "Software\\Korvex\\Tidewell\\DisplayApps\\MarketDepth\\ApplicationSettings",
                       tw::KEY_READ), tw::RegFault::None);
    ASSERT_EQ(tw::test::ReadInto(key.ReadString("FollowBidMMID"), followed), tw::RegFault::None);
    EXPECT_EQ(followed, *marked.begin() + "," + *marked.rbegin());
}

TEST_F(MarketDepthWindow, AllPaneSettingsOffShowFourMarketMakerPanes)
{
    ASSERT_NO_FATAL_FAILURE(OpenOnKrnx(3));
    // The user turns off the three pane buttons that are on.
    for (const uint32_t id : {cmd::kLevel1, cmd::kLevel2, cmd::kTimeAndSales}) {
        ASSERT_NO_FATAL_FAILURE(ClickRibbon(id));
    }
    EXPECT_FALSE(tw::SettingsStore::Instance().GetBool("ShowOrdersAtLevel"));
    ASSERT_EQ(Ui().BidPane(), nullptr);
    ASSERT_EQ(Ui().Level1Pane(), nullptr);
    const std::vector<CMMIDPane*> panes = Ui().MarketMakerPanes();
    ASSERT_EQ(panes.size(), 4u);
    ui.PumpFor(loop, 50ms);

    // Two rows of two, sharing the window: same tops in a row, same lefts in
    // a column, none squeezed away.
    auto at = [](const QWidget* pane) { return pane->mapTo(pane->window(), QPoint(0, 0)); };
    for (const CMMIDPane* pane : panes) {
        EXPECT_TRUE(pane->isVisible());
        EXPECT_GT(pane->width(), 200);
        EXPECT_GT(pane->height(), 100);
    }
    EXPECT_EQ(at(panes[0]).y(), at(panes[1]).y());
    EXPECT_EQ(at(panes[2]).y(), at(panes[3]).y());
    EXPECT_LT(at(panes[0]).y(), at(panes[2]).y());
    EXPECT_EQ(at(panes[0]).x(), at(panes[2]).x());
    EXPECT_EQ(at(panes[1]).x(), at(panes[3]).x());
    EXPECT_LT(at(panes[0]).x(), at(panes[1]).x());

    // Each pane shows the whole book.
    const CDepthBook* book = frame->CurrentBook();
    ASSERT_NE(book, nullptr);
    const CDepthRecord* best = book->GetRow('B', book->IsMarketMakerBook() ? kSortMarketMaker : kSortPriceSizeUp, 0);
    ASSERT_NE(best, nullptr);
    ASSERT_TRUE(PumpUntil([&] {
        for (const CMMIDPane* pane : panes) {
            if (pane->Model().Rows() < 3) {
                return false;
            }
        }
        return true;
    }));
    for (const CMMIDPane* pane : panes) {
        EXPECT_EQ(pane->Model().Text(0, 0), MarketMakerText(*best, 1));
    }

    // The columns are shared: dragging the top row's divider moves the
    // bottom row's with it.
    auto* topRow = qobject_cast<QSplitter*>(panes[0]->parentWidget());
    auto* bottomRow = qobject_cast<QSplitter*>(panes[2]->parentWidget());
    ASSERT_NE(topRow, nullptr);
    ASSERT_NE(bottomRow, nullptr);
    ASSERT_NE(topRow, bottomRow);
    const int before = panes[0]->width();
    DragHandle(*topRow->handle(1), -150);
    ui.PumpFor(loop, 50ms);
    EXPECT_LT(panes[0]->width(), before - 100);
    EXPECT_EQ(panes[2]->width(), panes[0]->width());
    EXPECT_EQ(at(panes[1]).x(), at(panes[3]).x());
    ASSERT_NO_FATAL_FAILURE(Shoot("market_depth_market_makers.png"));

    // Level 1 back on: one market maker pane under it.
    ASSERT_NO_FATAL_FAILURE(ClickRibbon(cmd::kLevel1));
    EXPECT_NE(Ui().Level1Pane(), nullptr);
    EXPECT_EQ(Ui().MarketMakerPanes().size(), 1u);
}

TEST_F(MarketDepthWindow, SettingsSheetKeepsWhatEachActionPromises)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    tw::SettingsStore& store = tw::SettingsStore::Instance();
    CL2Settings& settings = frame->Settings();
    const std::uint32_t tier1 = settings.Background(0);
    EXPECT_EQ(CL2GenericPage::FontText(store), "Courier New, 10pt  ");

    // OK without opening "Colors": the check box written, no colour key; a
    // colour changed only in memory is dropped by the rebuild.
    settings.SetBackground(0, Rgb(1, 1, 1));
    const CPane* before = Ui().BidPane();
    EXPECT_TRUE(WhileModal<tw::CPropertySheet>(cmd::kSettings, [&](tw::CPropertySheet& sheet) {
        QTabBar* bar = sheet.findChild<QTabWidget*>()->tabBar();
        EXPECT_EQ(bar->count(), 2);
        EXPECT_EQ(bar->tabText(0), "Generic");
        EXPECT_EQ(bar->tabText(1), "Colors");
        EXPECT_EQ(ButtonNamed(sheet, "Apply"), nullptr);
        EXPECT_EQ(sheet.windowTitle(), "Market Depth Settings");
        auto* page = dynamic_cast<CL2GenericPage*>(sheet.GetPage(0));
        EXPECT_EQ(page->ControlAs<QLabel>(CL2GenericPage::kFontLabel)->text(), "Courier New, 10pt  ");
        auto* grid = page->ControlAs<QCheckBox>(CL2GenericPage::kLevel2Grid);
        EXPECT_EQ(grid->text(), "Level 2 Windows");
        Click(grid);
        EXPECT_TRUE(grid->isChecked());
        EXPECT_FALSE(store.GetBool("ShowLevel2Grid")); // not before OK
        EXPECT_TRUE(sheet.grab().save(QString::fromStdString(twtest::ScreenshotPath("market_depth_settings_generic.png"))));
        Click(ButtonNamed(sheet, "OK"));
    }));
    EXPECT_TRUE(store.GetBool("ShowLevel2Grid"));
    EXPECT_EQ(Stored("ShowLevel2Grid"), "true");
    EXPECT_EQ(Stored("Tier 0 BGColor"), std::to_string(tier1));
    EXPECT_EQ(settings.Background(0), tier1);
    EXPECT_NE(Ui().BidPane(), before); // rebuilt
    EXPECT_TRUE(Ui().BidPane()->List()->showGrid());

    // A font of 10.5 points at weight 600, underlined: written at once as
    // 10 and not bold; underline shown, not stored. The colour page: a
    // swatch without a row stores nothing; a row's colour lives in memory
    // until OK; the defaults come back at once; Cancel drops the rest.
    sCommonDialogAnswer font;
    font.font.SetFaceName("DejaVu Sans");
    font.font.lfHeight = -10;
    font.font.lfPointTenths = 105;
    font.font.lfWeight = 600;
    font.font.lfUnderline = true;
    before = Ui().BidPane();
    EXPECT_TRUE(WhileModal<tw::CPropertySheet>(cmd::kSettings, [&](tw::CPropertySheet& sheet) {
        auto* generic = dynamic_cast<CL2GenericPage*>(sheet.GetPage(0));
        tw::QueueCommonDialogAnswer(font);
        Click(generic->Control(CL2GenericPage::kSelectFont));
        EXPECT_EQ(generic->ControlAs<QLabel>(CL2GenericPage::kFontLabel)->text(), "DejaVu Sans, 10pt  ");
        EXPECT_EQ(Stored("FontSize"), "10");
        EXPECT_EQ(Stored("FontBold"), "false");
        EXPECT_EQ(settings.Font.height, 105);
        EXPECT_EQ(settings.Font.weight, 600);

        ShowTab(sheet, "Colors");
        auto* colors = dynamic_cast<CL2ColorPage*>(sheet.GetPage(1));
        ASSERT_NE(colors, nullptr);
        tw::CListCtrl& list = *colors->List();
        std::vector<std::string> rows;
        for (int r = 0; r < list.GetItemCount(); ++r) {
            rows.push_back(list.GetItemText(r, 0));
        }
        std::vector<std::string> expected = {"Default",     "Major Banding", "Minor Banding", "Up Tick",
                                             "Down Tick",   "Stale Order",   "Marked"};
        for (int t = 1; t <= 20; ++t) {
            expected.push_back("Tier " + std::to_string(t));
        }
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(list.GetItemData(7), 0);
        EXPECT_TRUE(list.isHeaderHidden());

        sCommonDialogAnswer red;
        red.colour = Rgb(200, 0, 0);
        tw::QueueCommonDialogAnswer(red);
        Click(colors->BackgroundSwatch());
        EXPECT_EQ(colors->BackgroundSwatch()->GetColor(), Rgb(200, 0, 0));
        for (int code = 0; code < kTierCodeCount; ++code) {
            EXPECT_NE(settings.Background(code), Rgb(200, 0, 0)) << code;
        }

        ClickRow(list, 7); // "Tier 1"
        EXPECT_EQ(colors->SelectionBox()->title(), "Tier 1");
        EXPECT_EQ(colors->BackgroundSwatch()->GetColor(), tier1);
        sCommonDialogAnswer blue;
        blue.colour = Rgb(0, 0, 200);
        tw::QueueCommonDialogAnswer(blue);
        Click(colors->BackgroundSwatch());
        EXPECT_EQ(settings.Background(0), Rgb(0, 0, 200));
        EXPECT_EQ(Stored("Tier 0 BGColor"), std::to_string(tier1));
        EXPECT_TRUE(sheet.grab().save(QString::fromStdString(twtest::ScreenshotPath("market_depth_settings_colors.png"))));

        Click(ButtonNamed(sheet, "Restore Default Colors"));
        EXPECT_EQ(settings.Background(0), tier1);
        EXPECT_EQ(colors->BackgroundSwatch()->GetColor(), tier1);
        ClickRow(list, 8); // "Tier 2", changed and then cancelled
        tw::QueueCommonDialogAnswer(blue);
        Click(colors->ForegroundSwatch());
        EXPECT_EQ(settings.Foreground(1), Rgb(0, 0, 200));
        Click(ButtonNamed(sheet, "Cancel"));
    }));
    EXPECT_NE(Ui().BidPane(), before);
    EXPECT_NE(settings.Foreground(1), Rgb(0, 0, 200));
    EXPECT_EQ(Stored("Tier 1 FGColor"), std::to_string(settings.Foreground(1)));
    EXPECT_EQ(Stored("FontSize"), "10");
    const QFont shown = Ui().BidPane()->List()->font();
    EXPECT_TRUE(shown.underline());
    EXPECT_DOUBLE_EQ(shown.pointSizeF(), 10.5);
    EXPECT_EQ(shown.weight(), QFont::DemiBold);

    store.SetBool("FontBold", true);
    store.SetBool("FontItalic", true);
    EXPECT_EQ(CL2GenericPage::FontText(store), "DejaVu Sans, 10pt Bold Italic");
}

TEST_F(MarketDepthWindow, PrintAndSaveTheSymbolOnDisplay)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::vector<std::string> dialogsBefore = tw::CommonDialogLog();
    // No symbol: neither command asks anything nor makes a file.
    ClickRibbon(cmd::kPrint);
    ClickRibbon(cmd::kSave);
    EXPECT_EQ(tw::CommonDialogLog(), dialogsBefore);
    EXPECT_FALSE(std::filesystem::exists(CL2ReportPrinter::ReportFolder()));

    ASSERT_NO_FATAL_FAILURE(ShowKrnxForReport(3));

    // Print: the report through the print dialog into the PDF it names.
    const std::string pdf = Home() + "/krnx-report.pdf";
    PrintToPdf(pdf);
    EXPECT_EQ(tw::CommonDialogLog().back(), "Print");
    const std::string printed = twtest::ReadFile(pdf);
    ASSERT_TRUE(printed.starts_with("%PDF"));
    EXPECT_GE(twtest::CountPdfPages(printed), 3); // level 1, depth, trades
    EXPECT_TRUE(std::filesystem::is_empty(CL2ReportPrinter::ReportFolder()));
    // The same report as pictures, to look at.
    CL2ReportPrinter report(&frame->Settings(), frame->Sources());
    const std::string html = report.BuildReport("KRNX");
    EXPECT_NE(html.find("<B>KRNX</B> - "), std::string::npos);
    tw::CHtmlPrintable pages(html);
    const std::vector<QImage> images = tw::CPrintJob::PreviewPages(pages, "KRNX");
    ASSERT_GE(images.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        images[i].save(QString::fromStdString(twtest::ScreenshotPath(fmt::format("market_depth_report_page{}.png", i + 1))));
    }

    // Save: the options dialog driven with the mouse; its OK asks for the
    // file (recorded: the proposed name) and, answered, writes it.
    const auto options = [&](bool tab, bool names, bool append) {
        return [=](CFileSaveDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "CSV Options");
            if (tab) {
                Click(dialog.Control(CFileSaveDialog::kTab));
            }
            if (names) {
                Click(dialog.Control(CFileSaveDialog::kIncludeNames));
            }
            if (append) {
                Click(dialog.Control(CFileSaveDialog::kAppend));
            }
            Click(ButtonNamed(dialog, "OK"));
        };
    };
    EXPECT_TRUE(WhileModal<CFileSaveDialog>(cmd::kSave, options(false, false, false)));
    EXPECT_EQ(tw::CommonDialogLog().back(), "Where do you want comma delimited file saved ?");
    const auto boxes = tw::ReadMessageBoxRecord(records);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().second, "KRNXTS.csv");

    const std::string path = Home() + "/KRNXTS.csv";
    sCommonDialogAnswer file;
    file.path = path;
    tw::QueueCommonDialogAnswer(file);
    EXPECT_TRUE(WhileModal<CFileSaveDialog>(cmd::kSave, options(false, true, false)));
    const std::string written = twtest::ReadFile(path);
    EXPECT_TRUE(written.starts_with("\"MMID\",\"Bid\",\"B Size\",\"Bid Change\",\"Time\",\"Date\",\"Description\"\r\n"))
        << written.substr(0, 200);
    EXPECT_NE(written.find("\r\n\"Time\",\"Price\",\"Size\",\"Bid\",\"Ask\"\r\n"), std::string::npos);
    // Appending in tab format to that file; to a missing file it is refused.
    tw::QueueCommonDialogAnswer(file);
    EXPECT_TRUE(WhileModal<CFileSaveDialog>(cmd::kSave, options(true, true, true)));
    EXPECT_EQ(tw::CommonDialogLog().back(), "Where do you want tab delimited file saved ?");
    const std::string appended = twtest::ReadFile(path);
    EXPECT_TRUE(appended.starts_with(written));
    EXPECT_NE(appended.find("\r\nMMID\tBid\tB Size\tBid Change\tTime\tDate\tDescription\r\n", written.size() - 2),
              std::string::npos);
    sCommonDialogAnswer missing;
    missing.path = Home() + "/missing.txt";
    tw::QueueCommonDialogAnswer(missing);
    EXPECT_TRUE(WhileModal<CFileSaveDialog>(cmd::kSave, options(true, false, true)));
    EXPECT_FALSE(std::filesystem::exists(missing.path));
    // A path that cannot be written: the box says so.
    sCommonDialogAnswer unwritable;
    unwritable.path = Home() + "/no/such/folder/KRNXTS.csv";
    tw::QueueCommonDialogAnswer(unwritable);
    EXPECT_TRUE(WhileModal<CFileSaveDialog>(cmd::kSave, options(false, false, false)));
    EXPECT_EQ(tw::ReadMessageBoxRecord(records).back().second, "Could not create Comma Delimited file.");
}

TEST_F(MarketDepthWindow, TheTradesPaneIsEmptiedOnANewSymbol)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Type("KRNX");
    ASSERT_TRUE(PumpUntil([&] { return Ui().TradesPane() != nullptr && !Ui().TradesPane()->Trades().empty(); }, 30s));
    Type("ZZZZ"); // a symbol without trades
    EXPECT_TRUE(PumpUntil([&] { return Ui().TradesPane()->Trades().empty(); }, 10s));
}

// The panes ask the window's one refresh tick for their refreshes, again
// and again as lines come in: the trades pane takes in trade after trade
// with nothing but the event loop running, and the window holds one tick.
TEST_F(MarketDepthWindow, ThePanesRefreshOnTheWindowsOneTick)
{
    ASSERT_NO_FATAL_FAILURE(OpenOnKrnx(2));
    ASSERT_TRUE(PumpUntil([&] { return Ui().TradesPane() != nullptr && !Ui().TradesPane()->Trades().empty(); }, 30s));
    const CTimeAndSalesPane& trades = *Ui().TradesPane();
    for (int trade = 0; trade < 2; ++trade) {
        const size_t before = trades.Trades().size();
        ASSERT_TRUE(PumpUntil([&] { return trades.Trades().size() > before; }, 40s)) << "trade " << trade + 1;
    }
    EXPECT_EQ(window->findChildren<QTimer*>("depthRefreshTick").size(), 1u);
    EXPECT_EQ(window->findChildren<QTimer*>("depthRefreshTick", Qt::FindDirectChildrenOnly).size(), 1u);
}

// A pane moved into another window while a refresh of it waits on its
// first window's tick, that window closing before the tick ran, refreshes
// again in the window it stands in: an update there runs on that window's
// tick, not left waiting on a tick that is gone.
TEST_F(MarketDepthWindow, APaneMovedOutOfAClosedWindowRefreshesInItsNewOne)
{
    ASSERT_NO_FATAL_FAILURE(OpenOnKrnx(2));
    CPane* pane = Ui().BidPane();
    ASSERT_NE(pane, nullptr);
    QWidget other;
    other.resize(400, 300);
    other.show();
    pane->OnUpdate(kHintData); // waits on the first window's tick
    pane->setParent(&other);
    pane->show();
    window.reset();
    pane->OnUpdate(kHintData);
    // A few ticks' time for the event loop alone to run it.
    PumpUntil([] { return false; }, 500ms);
    EXPECT_FALSE(pane->RunPendingRefresh()) << "the refresh still waits, with no tick to run it";
    delete pane;
}

// New trades come in at the top of the trades pane and move the rows below
// them down; levels come and go at the end of the books. What each list
// shows on screen after that is what it would paint afresh: no row is left
// where it was, no stale row stays below the last.
TEST_F(MarketDepthWindow, RowsMovedByNewTradesShowWhatTheListsHold)
{
    ASSERT_NO_FATAL_FAILURE(OpenOnKrnx(2));
    ASSERT_TRUE(PumpUntil([&] { return Ui().TradesPane() != nullptr && !Ui().TradesPane()->Trades().empty(); }, 30s));
    CTimeAndSalesPane& trades = *Ui().TradesPane();
    const std::vector<std::pair<std::string, QTableView*>> lists = {
        {"trades", trades.List()}, {"bids", Ui().BidPane()->List()}, {"asks", Ui().AskPane()->List()}};
    // Three more trades, each refresh moving the rows shown before it; after
    // each, the panes' refreshes run and the window paints what they asked for.
    for (int trade = 0; trade < 3; ++trade) {
        const size_t before = Ui().TradesPane()->Trades().size();
        ASSERT_TRUE(PumpUntil([&] { return trades.Trades().size() > before; }, 40s)) << before;
        for (CPane* pane : {static_cast<CPane*>(&trades), static_cast<CPane*>(Ui().BidPane()),
                            static_cast<CPane*>(Ui().AskPane())}) {
            pane->RunPendingRefresh();
        }
        QCoreApplication::sendPostedEvents();
        for (const auto& [name, list] : lists) {
            EXPECT_TRUE(twtest::ScreenShowsAFreshPaint(*list->viewport())) << name << " after trade " << trade + 1;
        }
    }
    ASSERT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath("market_depth_moved_trades.png"))));
}

// The level 1 row scrolled sideways, columns out of view on both sides and
// one cut at the right edge: after each quote its cells in view show what
// the row paints afresh, and scrolled back, the cells that were out of
// view show the texts they hold now.
TEST_F(MarketDepthWindow, ALevel1RowScrolledSidewaysShowsItsCellsAsTheyAre)
{
    ASSERT_NO_FATAL_FAILURE(OpenOnKrnx(2));
    CLevel1Pane& level1 = *Ui().Level1Pane();
    ASSERT_TRUE(PumpUntil([&] { return !level1.Cells().empty(); }, 30s));
    QTableView& list = *level1.List();
    const auto texts = [&] {
        std::vector<std::string> shown;
        for (const tw::market_depth::sLevel1Cell& cell : level1.Cells()) {
            shown.push_back(cell.text);
        }
        return shown;
    };
    for (const int first : {2, 5}) {
        list.horizontalScrollBar()->setValue(first);
        QCoreApplication::sendPostedEvents();
        ASSERT_LT(list.columnViewportPosition(1), 0);
        ASSERT_GT(list.columnViewportPosition(tw::market_depth::kLevel1Columns - 1), list.viewport()->width());
        for (int quote = 0; quote < 2; ++quote) {
            const std::vector<std::string> before = texts();
            ASSERT_TRUE(PumpUntil([&] { level1.RunPendingRefresh(); return texts() != before; }, 40s));
            QCoreApplication::sendPostedEvents();
            EXPECT_TRUE(twtest::ScreenShowsAFreshPaint(*list.viewport())) << "from column " << first;
        }
    }
    list.horizontalScrollBar()->setValue(0);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(twtest::ScreenShowsAFreshPaint(*list.viewport()));
}

// Whether what the window last put on screen for a book's list is what a
// fresh drawing of the pane's rows shows: the fresh drawing makes every
// text from the rows, not from the texts the pane last compared.
bool ShowsAFreshDrawingOfItsRows(CBookPane& pane)
{
    QWidget& viewport = *pane.List()->viewport();
    QWidget* top = viewport.window();
    const QPoint at = viewport.mapTo(top, QPoint(0, 0));
    const QImage screen = QGuiApplication::primaryScreen()
                              ->grabWindow(top->winId(), at.x(), at.y(), viewport.width(), viewport.height())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    auto kept = std::exchange(pane.Model().ShownText, nullptr);
    const QImage fresh = viewport.grab().toImage().convertToFormat(QImage::Format_RGB32);
    pane.Model().ShownText = std::move(kept);
    return !screen.isNull() && screen == fresh;
}

// The books change under the feed: levels come, go and move, sizes and
// counts change, every row's age ticks each second. After each change the
// panes repaint what they found changed, and what each book's list then
// shows on screen is what a fresh drawing of the same rows shows.
TEST_F(MarketDepthWindow, BookChangesShowWhatAFreshDrawingOfTheBookShows)
{
    ASSERT_NO_FATAL_FAILURE(OpenOnKrnx(3));
    CBookPane& bids = *Ui().BidPane();
    CBookPane& asks = *Ui().AskPane();
    // The books' rows as the panes took them, and the second the ages count to.
    auto book = [&] {
        std::vector<std::string> rows;
        for (const CBookPane* pane : {&bids, &asks}) {
            for (const CDepthRecord& row : pane->Rows()) {
                rows.push_back(fmt::format("{} {} {} {} {}", row.MarketMaker, row.Price, row.Size, row.OrderCount,
                                           row.Time));
            }
            rows.emplace_back("|");
        }
        return rows;
    };
    auto second = [&] { return frame->Level2Store().GetLastTimeOfDay() / 1000000; };
    int bookChanges = 0;
    int ageTicks = 0;
    for (int round = 0; round < 16 && (bookChanges < 4 || ageTicks < 2); ++round) {
        const std::vector<std::string> before = book();
        const std::int64_t wasSecond = second();
        // The next change, taken into the rows as the refresh tick does.
        ASSERT_TRUE(PumpUntil([&] {
            bids.Refresh();
            asks.Refresh();
            return book() != before || second() != wasSecond;
        }, 40s)) << "round " << round;
        bookChanges += book() != before ? 1 : 0;
        ageTicks += second() != wasSecond ? 1 : 0;
        QCoreApplication::sendPostedEvents(); // the window paints what the refreshes asked for
        EXPECT_TRUE(ShowsAFreshDrawingOfItsRows(bids)) << "bids after round " << round;
        EXPECT_TRUE(ShowsAFreshDrawingOfItsRows(asks)) << "asks after round " << round;
    }
    EXPECT_GE(bookChanges, 4);
    EXPECT_GE(ageTicks, 2);
    ASSERT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath("market_depth_book_changes.png"))));
}

// A book's bar strips fill every pixel they cover: a strip that changes is
// painted alone, neither its pane nor the splitter under it painted first,
// and what it shows on screen is what it paints afresh, also after the
// book's sizes and counts changed under the feed (a strip is repainted
// only where its segments would look otherwise).
TEST_F(MarketDepthWindow, ABarStripIsPaintedAloneWhenItChanges)
{
    ASSERT_NO_FATAL_FAILURE(OpenOnKrnx(2));
    CBookPane& bids = *Ui().BidPane();
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    ASSERT_NE(bids.parentWidget(), nullptr);
    for (const char* name : {"priceBars", "sizeBars"}) {
        SCOPED_TRACE(name);
        auto* strip = bids.findChild<QWidget*>(name);
        ASSERT_NE(strip, nullptr);
        twtest::PaintCount stripPaints(*strip);
        twtest::PaintCount panePaints(bids);
        twtest::PaintCount below(*bids.parentWidget());
        strip->update();
        QApplication::processEvents();
        EXPECT_GT(stripPaints.count, 0);
        EXPECT_EQ(panePaints.count, 0);
        EXPECT_EQ(below.count, 0);
        EXPECT_TRUE(twtest::ScreenShowsAFreshPaint(*strip));
        strip->removeEventFilter(&stripPaints);
        bids.removeEventFilter(&panePaints);
        bids.parentWidget()->removeEventFilter(&below);
    }
    CBookPane& asks = *Ui().AskPane();
    auto totals = [&] { return BarTotals(bids, asks); };
    for (int change = 0; change < 3; ++change) {
        const std::vector<long long> before = totals();
        ASSERT_TRUE(PumpUntil([&] {
            bids.Refresh();
            asks.Refresh();
            return totals() != before;
        }, 40s)) << "change " << change;
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        for (CBookPane* pane : {&bids, &asks}) {
            for (const char* name : {"priceBars", "sizeBars"}) {
                EXPECT_TRUE(twtest::ScreenShowsAFreshPaint(*pane->findChild<QWidget*>(name)))
                    << pane->ViewName() << " " << name << " after change " << change;
            }
        }
    }
}

// A bar strip shows the segments of the book's levels at its width as they
// stand: after the window is made narrower or wider, and after the book's
// sizes and counts changed, the strip's pixels off its background are the
// sum of the segments worked out afresh.
TEST_F(MarketDepthWindow, ABarStripShowsTheSegmentsOfItsBookAtItsWidth)
{
    ASSERT_NO_FATAL_FAILURE(OpenOnKrnx(2));
    CBookPane& bids = *Ui().BidPane();
    CBookPane& asks = *Ui().AskPane();
    const QColor background = tw::ToQColor(frame->Settings().Background(kTierDefault));
    auto checkStrips = [&](const std::string& when) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        for (CBookPane* pane : {&bids, &asks}) {
            for (const bool sizes : {false, true}) {
                QWidget* strip = pane->findChild<QWidget*>(sizes ? "sizeBars" : "priceBars");
                ASSERT_NE(strip, nullptr);
                const sTierWalk& walk = pane->Walk();
                const std::array<int, kTierLevels> widths =
                    BarSegments(sizes ? walk.sizes : walk.counts, sizes ? walk.totalSize : walk.totalCount,
                                strip->width());
                int expected = 0;
                for (const int width : widths) {
                    expected += width;
                }
                const QImage image = strip->grab().toImage();
                int filled = 0;
                for (int x = 0; x < image.width(); ++x) {
                    filled += image.pixelColor(x, image.height() / 2).rgb() != background.rgb() ? 1 : 0;
                }
                EXPECT_EQ(filled, expected) << pane->ViewName() << (sizes ? " sizes " : " prices ") << when;
            }
        }
    };
    auto totals = [&] { return BarTotals(bids, asks); };
    checkStrips("at first");
    const QSize size = window->size();
    for (const int change : {-173, 91}) {
        window->resize(size.width() + change, size.height());
        checkStrips("resized by " + std::to_string(change));
    }
    for (int change = 0; change < 3; ++change) {
        const std::vector<long long> before = totals();
        ASSERT_TRUE(PumpUntil([&] {
            bids.Refresh();
            asks.Refresh();
            return totals() != before;
        }, 40s)) << "change " << change;
        checkStrips("after change " + std::to_string(change));
    }
}

TEST_F(MarketDepthWindow, ColumnOrderAndWidthsOutliveThePanes)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // First run: creation order, each column its caption and "..." wide.
    QHeaderView* header = Ui().BidPane()->List()->horizontalHeader();
    for (int i = 0; i < header->count(); ++i) {
        EXPECT_EQ(header->logicalIndex(i), i);
    }
    const int captionWidth = header->sectionSize(1);
    EXPECT_GT(captionWidth, QFontMetrics(header->font()).horizontalAdvance("Bid"));
    // Moved and widened as the header's drag and edge do; the sheet's
    // Cancel rebuilds the panes, which read the layout back.
    header->moveSection(1, 3);
    header->resizeSection(2, 123);
    const std::vector<int> moved = [&] {
        std::vector<int> order;
        for (int i = 0; i < header->count(); ++i) {
            order.push_back(header->logicalIndex(i));
        }
        return order;
    }();
    EXPECT_TRUE(WhileModal<tw::CPropertySheet>(cmd::kSettings, [&](tw::CPropertySheet& sheet) {
        Click(ButtonNamed(sheet, "Cancel"));
    }));
    QHeaderView* rebuilt = Ui().BidPane()->List()->horizontalHeader();
    ASSERT_NE(rebuilt, header);
    for (int i = 0; i < rebuilt->count(); ++i) {
        EXPECT_EQ(rebuilt->logicalIndex(i), moved[static_cast<size_t>(i)]) << i;
    }
    EXPECT_EQ(rebuilt->sectionSize(2), 123);

    // The market maker pane, not shown yet: a width stored as text counts
    // for nothing, the order around it holds.
    {
        tw::CRegKey key;
        ASSERT_EQ(key.Create(tw::HKEY_CURRENT_USER,
                             "Software\\Korvex\\Tidewell\\DisplayApps\\MarketDepth\\ApplicationSettings\\MMIDView"),
                  tw::RegFault::None);
        key.SetDWORDValue("Column000", 1);
        key.SetDWORDValue("Column001", 0);
        key.SetStringValue("Column000_Width", "77");
    }
    Click(window->Ribbon().FindByID(cmd::kLevel2)->Widget());
    ASSERT_NE(Ui().MarketMakerPane(), nullptr);
    QHeaderView* makers = Ui().MarketMakerPane()->List()->horizontalHeader();
    EXPECT_EQ(makers->logicalIndex(0), 1);
    EXPECT_EQ(makers->logicalIndex(1), 0);
    EXPECT_GT(makers->sectionSize(1), 0);
    EXPECT_NE(makers->sectionSize(1), 77);
}

} // namespace
