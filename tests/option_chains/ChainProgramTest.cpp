// The option chains program offscreen against the real twconnect logged in
// to the real twvendorsim on free loopback ports: KRNX's chain from the
// command line, its rows filled live with twconnect's expiration dates,
// strikes, prices and the pricing engine's greeks, sorted once the
// fundamentals are in; the level 1 pane; non-standard options; the grids'
// copy, column widths and context menu. Screenshots go under the build
// folder.
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/PriceText.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "option_chains/ChainSort.h"
#include "option_chains/OptionChainsFormView.h"
#include "option_chains/OptionChainsMainFrame.h"
#include "option_chains/PricingEngine.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/Screenshots.h"
#include "tests/support/SymbolBoxKeys.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include <fmt/format.h>

#include <filesystem>
#include <ctime>
#include <regex>

namespace {

using namespace std::chrono_literals;
using namespace tw;

SettingsStore& Settings() { return SettingsStore::Instance(); }

class ChainProgram : public twtest::ProgramHarness {
protected:
    void SetUp() override
    {
        ProgramHarness::SetUp();
        // Today's session, so that the options expire after today; no live
        // trades: every row keeps the values its first lines bring.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        const std::string today = fmt::format("{:04}{:02}{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        StartSim({"--date", today, "--time", "10:00:00", "--rate", "0"});
        StartTwconnect(adminPort);
        ASSERT_TRUE(WaitForLevel1Stream()) << Log();
        ui = std::make_unique<CUiApplication>(CUiApplication::Mode::Offscreen);
        Settings().Reset();
        SetMessageBoxRecordFile(Home() + "/boxes.txt");
        app = std::make_unique<CKorvexWinAppEx>(*FindProgramConstants("TWOptionChains.exe"));
        // twconnect runs already; the program's own start of it is not needed.
        std::filesystem::create_directories(Home() + "/install");
        app->SetInstallFolder(Home() + "/install");
    }

    void TearDown() override
    {
        window.reset();
        frame.reset();
        app.reset();
        SetMessageBoxRecordFile({});
        Settings().Reset();
        ui.reset();
    }

    void Open(std::vector<std::string> commandLine)
    {
        frame = std::make_unique<COptionChainsMainFrame>(app.get());
        window = std::make_unique<CKorvexFrameWnd>(*frame);
        window->resize(1400, 700);
        ASSERT_EQ(window->Create(), 0);
        window->show();
        app->CommandLine().ParseCommandLine(commandLine);
    }

    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s)
    {
        return twtest::RunUntil([&] { ui->PumpFor(loop, 20ms); }, done, limit);
    }
    COptionChainsFormView& View() { return *frame->FormView(); }
    std::string Cell(CKorvexGridCtrl& grid, int row, ChainColumn column)
    {
        return grid.GetItemText(row, View().Engine().Columns()[column]);
    }
    // Every row of both grids has its fundamentals, a price and greeks, and
    // the sort after the fundamentals has run.
    bool ChainFilled()
    {
        for (CKorvexGridCtrl* grid : {static_cast<CKorvexGridCtrl*>(&View().CallsGrid()),
                                      static_cast<CKorvexGridCtrl*>(&View().PutsGrid())}) {
            if (grid->GetRowCount() < 2) {
                return false;
            }
            for (int row = 1; row < grid->GetRowCount(); ++row) {
                if (Cell(*grid, row, ChainColumn::Strike).empty() || Cell(*grid, row, ChainColumn::Delta).empty()) {
                    return false;
                }
            }
        }
        return View().Engine().SortTimerState() == COptionChainsEngine::kSortIdle && !View().SortTimerActive();
    }
    // The calls grid's first rows, for a failure's message.
    std::string Rows()
    {
        std::string text;
        CKorvexGridCtrl& grid = View().CallsGrid();
        for (int row = 0; row < std::min(grid.GetRowCount(), 4); ++row) {
            text += "\n";
            for (int col = 0; col < grid.GetColumnCount(); ++col) {
                text += grid.GetItemText(row, col) + "|";
            }
        }
        return text;
    }
    void Shot(QWidget& widget, const std::string& name)
    {
        ui->PumpFor(loop, 50ms);
        EXPECT_TRUE(widget.grab().save(QString::fromStdString(twtest::ScreenshotPath(name)))) << name;
    }
    void Key(QWidget& target, int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&target, &press);
    }
    void Mouse(QWidget& target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers mods = {})
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, target.mapToGlobal(at), button, held, mods);
        QApplication::sendEvent(&target, &event);
    }
    QPoint CellCentre(CKorvexGridCtrl& grid, int row, int col)
    {
        QRect rect;
        grid.GetCellRect(row, col, &rect);
        return rect.center();
    }

    std::unique_ptr<CUiApplication> ui;
    tw::CEventLoop loop;
    std::unique_ptr<CKorvexWinAppEx> app;
    std::unique_ptr<COptionChainsMainFrame> frame;
    std::unique_ptr<CKorvexFrameWnd> window;
};

TEST_F(ChainProgram, KrnxChainFillsLiveWithGreeksAndSortsByStrikeDateSymbol)
{
    Open({"-symbol", "KRNX"});
    ASSERT_TRUE(PumpUntil([&] { return ChainFilled(); }, 45s)) << window->GetPaneText(ID_STATUS_PANE) << Rows();
    EXPECT_EQ(window->GetTitle(), "Tidewell Option Chains - KRNX");
    CCallsGrid& calls = View().CallsGrid();
    CPutsGrid& puts = View().PutsGrid();
    EXPECT_TRUE(std::regex_match(window->GetPaneText(ID_STATUS_PANE), std::regex(R"(\d+ Calls \| \d+ Puts .*)")))
        << window->GetPaneText(ID_STATUS_PANE);
    EXPECT_TRUE(window->GetPaneText(ID_STATUS_PANE)
                    .starts_with(fmt::format("{} Calls | {} Puts ", calls.GetRowCount() - 1, puts.GetRowCount() - 1)));

    const COptionChainsEngine& engine = View().Engine();
    ASSERT_GT(engine.UnderlyingLast().value, 0);
    EXPECT_EQ(View().LevelOnePane().GetItemText(0, 0), "Last");
    EXPECT_FALSE(View().LevelOnePane().GetItemText(0, 1).empty());
    const double volatility = Settings().GetDouble("GreeksHistoricalVolatility");
    EXPECT_GT(volatility, 0);
    CChainSortKeys keys;
    COptionChainsEngine::RowMap unused;
    for (CKorvexGridCtrl* grid : {static_cast<CKorvexGridCtrl*>(&calls), static_cast<CKorvexGridCtrl*>(&puts)}) {
        CChainGridView view(*grid);
        keys.Set(view, {"Strike", "Exp Date", "Symbol"}, {"A", "A", "A"});
        for (int row = 1; row < grid->GetRowCount(); ++row) {
            const std::string expiry = Cell(*grid, row, ChainColumn::ExpDate);
            EXPECT_TRUE(std::regex_match(expiry, std::regex(R"(\d\d/\d\d/\d{4})"))) << expiry;
            if (row > 1) {
                EXPECT_FALSE(keys.RowLess(view, row, row - 1)) << "row " << row << " sorts before " << row - 1;
            }
            // The greeks are the pricing engine's for the row's own inputs.
            PricingEngine pricing;
            pricing.interestRate = 0.05;
            pricing.americanStyle = true;
            OptionGreeks option(Cell(*grid, row, ChainColumn::Symbol));
            option.SetDaysToExpiration(std::atoi(Cell(*grid, row, ChainColumn::DaysToExp).c_str()));
            option.isPut = grid == &puts;
            option.underlyingPrice = engine.UnderlyingLast().value;
            option.marketPrice = std::atof(Cell(*grid, row, ChainColumn::Last).c_str());
            option.strikePrice = std::atof(Cell(*grid, row, ChainColumn::Strike).c_str());
            const double sigma = volatility / 100.0;
            const double fair = pricing.FairValue(option, sigma);
            EXPECT_EQ(Cell(*grid, row, ChainColumn::FairValue), fmt::format("{:.4f}", fair)) << option.symbol;
            EXPECT_EQ(Cell(*grid, row, ChainColumn::Delta), fmt::format("{:.4f}", pricing.Delta(option, sigma)));
        }
    }
    // The parameters line follows on the next time line.
    const std::string parameters =
        fmt::format("Greek Calculation Parameters:  Volatility: {:.4f} Interest Rate: 5.0000 Amer. Style", volatility);
    EXPECT_TRUE(PumpUntil([&] { return window->GetPaneText(ID_GREEKS_PARAMETERS_PANE) == parameters; }))
        << window->GetPaneText(ID_GREEKS_PARAMETERS_PANE);
    Shot(*window, "option_chains_krnx.png");

    // Ctrl+C of rows 2 and 5: their symbols, each ended by CR LF.
    QWidget& area = *calls.viewport();
    Mouse(area, QEvent::MouseButtonPress, CellCentre(calls, 2, 1), Qt::LeftButton);
    Mouse(area, QEvent::MouseButtonRelease, CellCentre(calls, 2, 1), Qt::LeftButton);
    Mouse(area, QEvent::MouseButtonPress, CellCentre(calls, 5, 1), Qt::LeftButton, Qt::ControlModifier);
    Mouse(area, QEvent::MouseButtonRelease, CellCentre(calls, 5, 1), Qt::LeftButton, Qt::ControlModifier);
    Key(calls, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(GetClipboardText(), Cell(calls, 2, ChainColumn::Symbol) + "\r\n" + Cell(calls, 5, ChainColumn::Symbol) +
                                      "\r\n");
    EXPECT_EQ(View().Engine().selSymbol, Cell(calls, 2, ChainColumn::Symbol)); // the first selected row

    // A dragged column width follows in the partner and is stored.
    QRect strike;
    calls.GetCellRect(0, 2, &strike);
    const QPoint edge(strike.right(), strike.center().y());
    Mouse(area, QEvent::MouseMove, edge, Qt::NoButton);
    Mouse(area, QEvent::MouseButtonPress, edge, Qt::LeftButton);
    Mouse(area, QEvent::MouseMove, edge + QPoint(40, 0), Qt::LeftButton);
    Mouse(area, QEvent::MouseButtonRelease, edge + QPoint(40, 0), Qt::LeftButton);
    EXPECT_EQ(puts.GetColumnWidth(2), calls.GetColumnWidth(2));
    std::vector<std::string> stored;
    SplitByComma(Settings().GetString("CallsPutsColumnWidths"), stored);
    ASSERT_EQ(stored.size(), static_cast<size_t>(calls.GetColumnCount()));
    EXPECT_EQ(stored[2], std::to_string(calls.GetColumnWidth(2)));
}

TEST_F(ChainProgram, EmptyChainGreysTheMenuAndAnotherSymbolUnwatchesOnce)
{
    Open({"-symbol", "NOSUCHROOT"});
    ASSERT_TRUE(PumpUntil([&] {
        return window->GetPaneText(ID_STATUS_PANE) == "No symbols found in Index or Equity Options..." ||
               window->GetPaneText(ID_STATUS_PANE) == "0 Calls | 0 Puts ";
    })) << window->GetPaneText(ID_STATUS_PANE);
    const CMenu menu = View().BuildContextMenu();
    for (uint32_t id : {ID_MENU_PRINT, ID_MENU_SAVE, ID_MENU_FILTER, ID_MENU_SORT_LISTS, ID_MENU_HIDE_ROWS,
                        ID_MENU_UNDO_FILTER}) {
        EXPECT_FALSE(menu.FindCommand(id)->enabled) << id;
    }
    EXPECT_TRUE(menu.FindCommand(ID_MENU_AUTOSIZE)->enabled);
    View().ShowContextMenu(View().mapToGlobal(QPoint(200, 200)));
    ui->PumpFor(loop, 100ms);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->inherits("QMenu")) {
            Shot(*top, "option_chains_menu_empty.png");
            top->close();
        }
    }
    Shot(*window, "option_chains_empty.png");

    // Another symbol, typed into the symbol box and entered as a user does.
    QComboBox* box = nullptr;
    for (QComboBox* combo : window->findChildren<QComboBox*>()) {
        if (combo->isEditable() && combo->currentText() == "NOSUCHROOT") {
            box = combo;
        }
    }
    ASSERT_NE(box, nullptr);
    ASSERT_NO_FATAL_FAILURE(twtest::EnterInSymbolBox(*window, *box, "KRNX", Qt::Key_Return));
    EXPECT_TRUE(PumpUntil([&] { return window->GetTitle() == "Tidewell Option Chains - KRNX" && ChainFilled(); }, 45s))
        << window->GetTitle() << " " << window->GetPaneText(ID_STATUS_PANE);
}

} // namespace

namespace {

TEST_F(ChainProgram, NonStandardOptionsOnRequestTakeTheirColoursAndMultipleDeliverable)
{
    Open({"-symbol", "KRNX"});
    // Asked for after start, before the command line's symbol loads.
    Settings().SetInt("IncludeNonStandardOptions", 1);
    ASSERT_TRUE(PumpUntil([&] { return ChainFilled(); }, 45s)) << window->GetPaneText(ID_STATUS_PANE) << Rows();
    const uint32_t back = Settings().GetColor("GridNonStandardBackColor");
    int adjusted = 0;
    for (CKorvexGridCtrl* grid : {static_cast<CKorvexGridCtrl*>(&View().CallsGrid()),
                                  static_cast<CKorvexGridCtrl*>(&View().PutsGrid())}) {
        for (int row = 1; row < grid->GetRowCount(); ++row) {
            const std::string symbol = Cell(*grid, row, ChainColumn::Symbol);
            const bool nonStandard = symbol.starts_with("KRNX1");
            adjusted += nonStandard ? 1 : 0;
            EXPECT_EQ(Cell(*grid, row, ChainColumn::MultipleDeliverable), nonStandard ? "Yes" : "No") << symbol;
            EXPECT_EQ(grid->GetItemBkColour(row, 3) == back, nonStandard) << symbol;
            EXPECT_EQ(std::atof(Cell(*grid, row, ChainColumn::PremiumMultiplier).c_str()), nonStandard ? 50.0 : 100.0);
        }
    }
    EXPECT_EQ(adjusted, 4);
    Shot(*window, "option_chains_non_standard.png");
}

} // namespace
