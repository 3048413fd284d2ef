// The market depth window against the real programs: twvendorsim behind the
// real twconnect on free loopback ports, the program's frame, window and
// panes in this process on the offscreen platform, its Admin, Level1 and
// Level2 connections through relays that keep what it sent. Symbols are
// typed into the symbol box and rows clicked as a user does; the layouts
// are photographed.
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "market_depth/ui/DepthPanes.h"
#include "market_depth/ui/MarketDepthUi.h"
#include "platform/EventLoop.h"
#include "platform/Registry.h"
#include "platform/ui/Ribbon.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/Pump.h"
#include "tests/support/Screenshots.h"
#include "tests/support/RecordingRelay.h"
#include "tests/support/StrayTwconnects.h"
#include "tests/support/SymbolBoxKeys.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <fmt/format.h>

#include <memory>
#include <set>

namespace {

using namespace std::chrono_literals;
using namespace tw::market_depth;
using twtest::Count;
using twtest::RecordingRelay;

class MarketDepthWindow : public twtest::ProgramHarness {
protected:
    void SetUp() override
    {
        ProgramHarness::SetUp();
        tw::SettingsStore::Instance().Reset();
        records = Home() + "/boxes.txt";
        tw::SetMessageBoxRecordFile(records);
        ASSERT_NO_FATAL_FAILURE(StartSim());
        ASSERT_NO_FATAL_FAILURE(StartTwconnect(adminPort));
        ASSERT_TRUE(twtest::WaitForPort(lookupPort, 20s)) << Log();
        ASSERT_TRUE(WaitForLevel1Stream()) << Log();
        admin = std::make_unique<RecordingRelay>(adminPort);
        level1 = std::make_unique<RecordingRelay>(level1Port);
        level2 = std::make_unique<RecordingRelay>(level2Port);
        SetStartup("AdminPort", std::to_string(admin->Port()));
        SetStartup("Level1Port", std::to_string(level1->Port()));
        SetStartup("Level2Port", std::to_string(level2->Port()));
    }
    void TearDown() override
    {
        window.reset();
        frame.reset();
        tw::SetMessageBoxRecordFile({});
        twtest::StopStrayTwconnects(twconnect.Pid());
    }

    // The program's frame and window, as the program starts them; twconnect
    // is the build's own.
    void Open()
    {
        app.SetInstallFolder(twtest::BinDir());
        frame = std::make_unique<CMarketDepthMainFrame>(&app);
        window = std::make_unique<tw::CKorvexFrameWnd>(*frame);
        ASSERT_EQ(window->Create(), 0);
        window->resize(1200, 560);
        window->show();
        // The Level1 greeting wires both stores.
        ASSERT_TRUE(PumpUntil([&] { return frame->Level2Store().GetConnection() != nullptr; }, 40s)) << Log();
    }
    template <typename Pred>
    bool PumpUntil(Pred pred, std::chrono::milliseconds limit = 20s)
    {
        return twtest::RunUntil([&] { ui.PumpFor(loop, 10ms); }, pred, limit);
    }
    // Types the symbol into the symbol box and presses Enter.
    void Type(const std::string& symbol)
    {
        auto* box = static_cast<QComboBox*>(window->Ribbon().FindByID(tw::ID_SYMBOL_BOX)->Widget());
        ASSERT_NO_FATAL_FAILURE(twtest::EnterInSymbolBox(*window, *box, symbol, Qt::Key_Return));
    }
    CMarketDepthUi& Ui() { return *frame->Ui(); }
    // The symbol's book shows at least rows rows on both sides.
    bool BookShown(const std::string& symbol, size_t rows)
    {
        return PumpUntil([&] {
            const CBookPane* bid = Ui().BidPane();
            const CBookPane* ask = Ui().AskPane();
            return bid != nullptr && ask != nullptr && bid->ShownSymbol() == symbol && ask->ShownSymbol() == symbol &&
                   bid->Rows().size() >= rows && ask->Rows().size() >= rows;
        });
    }
    // The columns sized to what they show ("Autosize"), then the picture.
    void Shoot(const std::string& name)
    {
        window->OnCommand(cmd::kAutosize);
        ui.PumpFor(loop, 300ms);
        ASSERT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath(name))));
    }

    tw::CUiApplication ui{tw::CUiApplication::Mode::Offscreen};
    tw::CEventLoop loop;
    std::string records;
    std::unique_ptr<RecordingRelay> admin;
    std::unique_ptr<RecordingRelay> level1;
    std::unique_ptr<RecordingRelay> level2;
    tw::CKorvexWinAppEx app{*tw::FindProgramConstants("TWMarketDepth.exe")};
    std::unique_ptr<CMarketDepthMainFrame> frame;
    std::unique_ptr<tw::CKorvexFrameWnd> window;
};

TEST_F(MarketDepthWindow, MarketMakerOrderAndLevelBooksOverTheRealPorts)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // twconnect is started for the product and hands it to the running one.
    EXPECT_TRUE(PumpUntil([&] {
        return Log().find("Received product version from 3rd party application: (1.9.2.0)") != std::string::npos;
    }, 30s)) << Log();
    EXPECT_NE(Log().find("Received product ID from 3rd party application: (20 characters)"), std::string::npos);
    EXPECT_TRUE(admin->Sent().starts_with("S,SET PROTOCOL,6.0\nS,SET CLIENT NAME,TWMarketDepth\n")) << admin->Sent();
    const std::string fields = std::string(tw::marketdata::kWatchlistUpdateFields) + ",Decimal Precision";
    EXPECT_TRUE(level1->Sent().starts_with("S,SET PROTOCOL,6.2\nS,SET CLIENT NAME,TWMarketDepth\n"
                                           "S,SELECT UPDATE FIELDS," + fields + "\n\nS,TIMESTAMPSOFF\n"))
        << level1->Sent();
    EXPECT_TRUE(level2->Sent().starts_with("S,SET PROTOCOL,6.2\nS,SET CLIENT NAME,TWMarketDepth\n")) << level2->Sent();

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
                       tw::KEY_READ), tw::ERROR_SUCCESS);
    ASSERT_EQ(key.QueryStringValue("FollowBidMMID", followed), tw::ERROR_SUCCESS);
    EXPECT_EQ(followed, *marked.begin() + "," + *marked.rbegin());
}

TEST_F(MarketDepthWindow, AllPaneSettingsOffShowOneMarketMakerBook)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Type("KRNX");
    ASSERT_TRUE(BookShown("KRNX", 3));
    for (const uint32_t id : {cmd::kLevel1, cmd::kLevel2, cmd::kTimeAndSales}) {
        window->OnCommand(id);
    }
    EXPECT_FALSE(tw::SettingsStore::Instance().GetBool("ShowOrdersAtLevel"));
    ASSERT_EQ(Ui().BidPane(), nullptr);
    ASSERT_NE(Ui().MarketMakerPane(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Ui().MarketMakerPane()->Model().Rows() >= 3; }));
    const CDepthBook* book = frame->CurrentBook();
    const CDepthRecord* best = book->GetRow('B', book->IsMarketMakerBook() ? kSortMarketMaker : kSortPriceSizeUp, 0);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(Ui().MarketMakerPane()->Model().Text(0, 0), MarketMakerText(*best, 1));
    ASSERT_NO_FATAL_FAILURE(Shoot("market_depth_market_makers.png"));
}

} // namespace
