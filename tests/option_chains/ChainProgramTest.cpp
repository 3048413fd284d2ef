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
#include "option_chains/ui/ChainFilterDlg.h"
#include "option_chains/engine/ChainSort.h"
#include "option_chains/ui/CriteriaDialog.h"
#include "option_chains/ui/GreeksCalcDlg.h"
#include "option_chains/ui/SettingsPropSheet.h"
#include "option_chains/ui/SortSelectionDlg.h"
#include "client_framework/ui/CSVOptionsDlg.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/Ribbon.h"
#include "tests/option_chains/ChainTestSupport.h"
#include "tests/option_chains/CutTexts.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/PdfPages.h"
#include "tests/support/PrintedCells.h"
#include "tests/support/RecordingRelay.h"
#include "option_chains/ui/OptionChainsFormView.h"
#include "option_chains/ui/OptionChainsMainFrame.h"
#include "option_chains/engine/PricingEngine.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/ProgramHarness.h"
#include "tests/option_chains/DialogInput.h"
#include "tests/support/Screenshots.h"
#include "tests/support/SymbolBoxKeys.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QCheckBox>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <typeinfo>
#include <filesystem>
#include <fstream>
#include <ctime>
#include <regex>
#include <set>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using namespace tw;

using twtest::Settings;

// Drives the program's real window as a user would and compares what it shows with values worked
// out separately. SetUp brings up the servers first and the user interface objects after them; a
// test then calls Open and pumps the event loop until ChainFilled holds, because replies and
// timers are handled only while that loop runs. Small helpers send mouse and key events and answer
// modal dialogs, and the results are read from the grids, the status panes, the settings and the
// record of message boxes.
class ChainProgram : public twtest::ProgramHarness {
protected:
    // The order matters: the simulator has to listen before twconnect logs in to it, and the level
    // 1 stream has to flow before a window is opened, or the waits in the tests would also have to
    // cover the servers' start.
    void SetUp() override
    {
        ProgramHarness::SetUp();
        // Today's session, so that the options expire after today; no live
        // trades: every row keeps the values its first lines bring.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // std::tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 is
        // written as 2024 and 01; the widths keep the leading zeros.
        const std::string today = fmt::format("{:04}{:02}{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        StartSim({"--date", today, "--time", "10:00:00", "--rate", "0"});
        StartTwconnect(adminPort);
        ASSERT_TRUE(WaitForLevel1Stream()) << Log();
        ui = std::make_unique<CUiApplication>(CUiApplication::Mode::Offscreen);
        Settings().Reset();
        // With a record file set, a message box leaves its text in the file, where Boxes() reads
        // it, and the tests go on without having to answer it.
        SetMessageBoxRecordFile(Home() + "/boxes.txt");
        app = std::make_unique<CKorvexWinAppEx>(*FindProgramConstants("TWOptionChains.exe"));
        // twconnect runs already; the program's own start of it is not needed.
        std::filesystem::create_directories(Home() + "/install");
        // The folder is empty, so the program's attempt to start twconnect fails with a message
        // box; Boxes() leaves that one text out.
        app->SetInstallFolder(Home() + "/install");
    }

    // Destroys in the reverse order of use: the window was built on the frame, the frame holds a
    // pointer to the app, and the widgets need the application object, which therefore goes last.
    void TearDown() override
    {
        window.reset();
        frame.reset();
        app.reset();
        SetMessageBoxRecordFile({});
        Settings().Reset();
        ui.reset();
    }

    // Returns before any chain has been asked for: the command line's symbol is loaded later,
    // while the event loop runs. A test can still change settings after Open and before its first
    // PumpUntil, and those settings apply to the first request.
    void Open(std::vector<std::string> commandLine)
    {
        frame = std::make_unique<COptionChainsMainFrame>(app.get());
        window = std::make_unique<CKorvexFrameWnd>(*frame);
        window->resize(1400, 700);
        ASSERT_EQ(window->Create(), 0);
        window->show();
        app->CommandLine().ParseCommandLine(commandLine);
    }

    // Runs the event loop in slices of 20 ms and tests the condition between them. Returns whether
    // the condition came true within the limit, so callers have to assert on the result; a wait
    // that ran out does not fail the test by itself.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s)
    {
        return twtest::RunUntil([&] { ui->PumpFor(loop, 20ms); }, done, limit);
    }
    // Needs a frame, so it may be called only after Open, and a reference kept from it ends with
    // that frame.
    COptionChainsFormView& View() { return *frame->FormView(); }
    // Looks the column's position up on each call instead of keeping it, because the settings
    // sheet can move columns: one test sends Rho to the end of the list.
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
            // A grid with nothing but its heading row is not filled; without this test the loop
            // below would have no row to reject and an empty chain would pass.
            if (grid->GetRowCount() < 2) {
                return false;
            }
            for (int row = 1; row < grid->GetRowCount(); ++row) {
                // A strike shows that the row's fundamentals came, a delta that its greeks were
                // worked out. One empty cell in either grid is enough to keep the caller waiting.
                if (Cell(*grid, row, ChainColumn::Strike).empty() || Cell(*grid, row, ChainColumn::Delta).empty()) {
                    return false;
                }
            }
        }
        // Full rows may still be about to move. Both the sort's state and its timer have to be at
        // rest, or a test could read a row number that belongs to another option a moment later.
        return View().Engine().Sorting().State() == CChainSorting::kSortIdle && !View().SortTimerActive();
    }
    // The calls grid's first rows, for a failure's message.
    std::string Rows()
    {
        std::string text;
        CKorvexGridCtrl& grid = View().CallsGrid();
        // Row 0 is the heading, so the message holds the headings and at most three options.
        for (int row = 0; row < std::min(grid.GetRowCount(), 4); ++row) {
            text += "\n";
            for (int col = 0; col < grid.GetColumnCount(); ++col) {
                text += grid.GetItemText(row, col) + "|";
            }
        }
        return text;
    }
    // Pumps briefly first so that pending layout and painting are done before the picture is
    // taken. A picture that cannot be saved fails the test but lets it go on.
    void Shot(QWidget& widget, const std::string& name)
    {
        ui->PumpFor(loop, 50ms);
        EXPECT_TRUE(widget.grab().save(QString::fromStdString(twtest::ScreenshotPath(name)))) << name;
    }
    // Hands the press straight to the widget, so the result does not depend on which window has
    // the focus. sendEvent returns after the widget has handled the event, so the effect can be
    // checked on the next line.
    void Key(QWidget& target, int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&target, &press);
    }
    void Mouse(QWidget& target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers mods = {})
    {
        // Qt reports the buttons still down after the event: a release therefore carries none,
        // while a press or a dragging move carries the button. A hover is sent by passing
        // Qt::NoButton.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, target.mapToGlobal(at), button, held, mods);
        QApplication::sendEvent(&target, &event);
    }
    // The point is in the viewport's coordinates, which is why the events made from it go to
    // grid.viewport() and not to the grid. The cell has to be in view.
    QPoint CellCentre(CKorvexGridCtrl& grid, int row, int col)
    {
        QRect rect;
        grid.GetCellRect(row, col, &rect);
        return rect.center();
    }

    // Runs command; once a modal dialog of type T shows, act answers it
    // (a dialog act leaves open is cancelled, so a failure cannot hang).
    template <typename T>
    void WithDialog(const std::function<void()>& command, const std::function<void(T&)>& act)
    {
        const bool answered = twtest::WhileShown<T>(command, [&](T& shown) {
            act(shown);
            // An ASSERT that fails inside act returns from act alone, with the dialog still open.
            // Ending it here lets the command that opened the dialog return, and the test then
            // reports its failure.
            if (!shown.IsEnded()) {
                static_cast<QDialog&>(shown).done(CDialog::kIdCancel);
            }
        });
        // False means that no dialog of type T was answered, for example because the command
        // opened nothing; the type's name tells which one was expected.
        EXPECT_TRUE(answered) << typeid(T).name();
    }
    static void Click(QWidget* widget) { twtest::Click(widget); }
    static void Type(QWidget* edit, const std::string& text) { twtest::Type(edit, text); }
    static void Pick(CComboBox& box, const std::string& text) { twtest::Pick(box, text); }
    void ClickRibbon(uint32_t id)
    {
        // Finds the button by its command id and clicks its widget, so the ribbon's own wiring is
        // tested as well as the command behind it. An id that is not on the ribbon fails here,
        // before the null element is used.
        CRibbonElement* element = window->Ribbon().FindByID(id);
        ASSERT_NE(element, nullptr) << id;
        Click(element->Widget());
    }
    // A left click on the row, then a right click there and the menu's item
    // clicked.
    void MenuCommand(CCallsGrid& grid, int row, const std::string& item, bool selectRow = true)
    {
        QWidget& area = *grid.viewport();
        const QPoint at = CellCentre(grid, row, 1);
        // A plain left click replaces the selection. Callers that prepared a selection of several
        // rows pass false to keep it for the command.
        if (selectRow) {
            Mouse(area, QEvent::MouseButtonPress, at, Qt::LeftButton);
            Mouse(area, QEvent::MouseButtonRelease, at, Qt::LeftButton);
        }
        Mouse(area, QEvent::MouseButtonPress, at, Qt::RightButton);
        Mouse(area, QEvent::MouseButtonRelease, at, Qt::RightButton);
        // Mouse events delivered with sendEvent do not bring a context menu event along, as a real
        // right click does, so it is sent separately.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, area.mapToGlobal(at));
        QApplication::sendEvent(&area, &event);
        QMenu* menu = nullptr;
        // The menu does not block its opener, so it is found afterwards as a visible top-level
        // QMenu.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && qobject_cast<QMenu*>(top) != nullptr) {
                menu = qobject_cast<QMenu*>(top);
            }
        }
        ASSERT_NE(menu, nullptr) << item;
        QAction* action = nullptr;
        for (QAction* candidate : menu->actions()) {
            // The text has to match exactly, with the ampersand that marks the shortcut letter:
            // "Sort &Lists...", not "Sort Lists...".
            if (candidate->text().toStdString() == item) {
                action = candidate;
            }
        }
        ASSERT_NE(action, nullptr) << item;
        // A click on a disabled item would simply do nothing and the failure would show up much
        // later, so it is caught here.
        ASSERT_TRUE(action->isEnabled()) << item;
        // When the item opens a modal dialog, this click does not return until the dialog has
        // ended. Such calls therefore have to be made as the command of WithDialog.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }
    // The symbols in row order, without the heading. Hidden rows are included, since hiding a row
    // does not remove it from the grid.
    std::vector<std::string> Symbols(CKorvexGridCtrl& grid)
    {
        std::vector<std::string> symbols;
        for (int row = 1; row < grid.GetRowCount(); ++row) {
            symbols.push_back(Cell(grid, row, ChainColumn::Symbol));
        }
        return symbols;
    }
    // A hidden row stays in the grid with height 0, so GetRowCount() does not change and the
    // heights have to be counted.
    int HiddenRows(CKorvexGridCtrl& grid)
    {
        int hidden = 0;
        for (int row = 1; row < grid.GetRowCount(); ++row) {
            hidden += grid.GetRowHeight(row) == 0 ? 1 : 0;
        }
        return hidden;
    }
    std::vector<std::string> Boxes()
    {
        std::vector<std::string> texts;
        for (const auto& entry : ReadMessageBoxRecord(Home() + "/boxes.txt")) {
            // (twconnect runs already: the program's own start of it fails)
            if (!entry.second.starts_with("Unable to launch twconnect.exe.")) {
                texts.push_back(entry.second);
            }
        }
        // Deleting the record makes each call return only the boxes shown since the call before,
        // so a test can compare the result with the one text it expects.
        std::filesystem::remove(Home() + "/boxes.txt");
        return texts;
    }

    // Declared before the other objects: members are destroyed in reverse order, so the
    // application would outlive the widgets even where TearDown did not run to its end.
    std::unique_ptr<CUiApplication> ui;
    tw::CEventLoop loop;
    std::unique_ptr<CKorvexWinAppEx> app;
    std::unique_ptr<COptionChainsMainFrame> frame;
    std::unique_ptr<CKorvexFrameWnd> window;
};

// Follows one chain from request to sorted rows, recalculates the greeks from the texts in the
// cells, and then uses the filled grids for copying and for dragging a column.
TEST_F(ChainProgram, KrnxChainFillsLiveWithGreeksAndSortsByStrikeDateSymbol)
{
    Open({"-symbol", "KRNX"});
    ASSERT_TRUE(PumpUntil([&] { return ChainFilled(); }, 45s)) << window->GetPaneText(ID_STATUS_PANE) << Rows();
    EXPECT_EQ(window->GetTitle(), "Tidewell Option Chains - KRNX");
    CCallsGrid& calls = View().CallsGrid();
    CPutsGrid& puts = View().PutsGrid();
    EXPECT_TRUE(std::regex_match(window->GetPaneText(ID_STATUS_PANE), std::regex(R"(\d+ Calls \| \d+ Puts .*)")))
        << window->GetPaneText(ID_STATUS_PANE);
    // The grids' row counts include the heading, so each is one more than the number in the pane.
    // Only the start is compared because more text may follow the counts.
    EXPECT_TRUE(window->GetPaneText(ID_STATUS_PANE)
                    .starts_with(fmt::format("{} Calls | {} Puts ", calls.GetRowCount() - 1, puts.GetRowCount() - 1)));

    const COptionChainsEngine& engine = View().Engine();
    // The expected greeks below are worked out from the underlying's price, so a missing price has
    // to stop the test here.
    ASSERT_GT(engine.Underlying().Last().value, 0);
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
                // Compares each row with the one above it, which is enough to prove the whole
                // order. Rows with equal keys pass, because neither is less than the other; row 1
                // has only the heading above it and is skipped.
                EXPECT_FALSE(keys.RowLess(view, row, row - 1)) << "row " << row << " sorts before " << row - 1;
            }
            // The greeks are the pricing engine's for the row's own inputs.
            PricingEngine pricing;
            // The same inputs the program uses: 0.05 is the 5.0000 percent in the parameters pane,
            // and the American style is the pane's "Amer. Style".
            pricing.interestRate = 0.05;
            pricing.americanStyle = true;
            OptionGreeks option(Cell(*grid, row, ChainColumn::Symbol));
            // The inputs are read back from the row's own cells. That works because the simulator
            // runs with a rate of 0: no trade changes a price between reading a cell and comparing
            // its greeks.
            option.SetDaysToExpiration(std::atoi(Cell(*grid, row, ChainColumn::DaysToExp).c_str()));
            option.isPut = grid == &puts;
            option.underlyingPrice = engine.Underlying().Last().value;
            option.marketPrice = std::atof(Cell(*grid, row, ChainColumn::Last).c_str());
            option.strikePrice = std::atof(Cell(*grid, row, ChainColumn::Strike).c_str());
            // The setting is in percent and the pricing engine takes a fraction: 25 becomes 0.25.
            const double sigma = volatility / 100.0;
            const double fair = pricing.FairValue(option, sigma);
            // Four decimals; one that rounds to zero without a sign.
            const auto shown = [](double value) {
                // A value of -0.00003 is formatted as "-0.0000" and expected as "0.0000"; -0.5
                // keeps its sign as "-0.5000".
                const std::string text = fmt::format("{:.4f}", value);
                return text == "-0.0000" ? std::string("0.0000") : text;
            };
            EXPECT_EQ(Cell(*grid, row, ChainColumn::FairValue), shown(fair)) << option.symbol;
            EXPECT_EQ(Cell(*grid, row, ChainColumn::Delta), shown(pricing.Delta(option, sigma)));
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
    // Control adds row 5 to the selection; without it the click would drop row 2 and only one
    // symbol would be copied.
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
    // A move with no button held comes first, as a real pointer reaches the heading's edge before
    // it is pressed there.
    Mouse(area, QEvent::MouseMove, edge, Qt::NoButton);
    Mouse(area, QEvent::MouseButtonPress, edge, Qt::LeftButton);
    // Dragging 40 pixels to the right widens column 2 of the calls grid; the puts grid gets no
    // event of its own, so an equal width there proves that it was passed on.
    Mouse(area, QEvent::MouseMove, edge + QPoint(40, 0), Qt::LeftButton);
    Mouse(area, QEvent::MouseButtonRelease, edge + QPoint(40, 0), Qt::LeftButton);
    EXPECT_EQ(puts.GetColumnWidth(2), calls.GetColumnWidth(2));
    std::vector<std::string> stored;
    SplitByComma(Settings().GetString("CallsPutsColumnWidths"), stored);
    // The setting holds one width for each column, separated by commas, so the entry at index 2
    // belongs to the dragged column.
    ASSERT_EQ(stored.size(), static_cast<size_t>(calls.GetColumnCount()));
    EXPECT_EQ(stored[2], std::to_string(calls.GetColumnWidth(2)));
}

// Starts with a root that has no options, which leaves nothing but headings in the grids, and then
// has the same window load a real chain through its symbol box.
TEST_F(ChainProgram, EmptyChainGreysTheMenuAndAnotherSymbolUnwatchesOnce)
{
    Open({"-symbol", "NOSUCHROOT"});
    // The counts may already carry the symbols-used part once the feed's
    // figures have come.
    ASSERT_TRUE(PumpUntil([&] {
        return window->GetPaneText(ID_STATUS_PANE) == "No symbols found in Index or Equity Options..." ||
               window->GetPaneText(ID_STATUS_PANE).starts_with("0 Calls | 0 Puts ");
    })) << window->GetPaneText(ID_STATUS_PANE);
    const CMenu menu = View().BuildContextMenu();
    for (uint32_t id : {ID_MENU_PRINT, ID_MENU_SAVE, ID_MENU_FILTER, ID_MENU_SORT_LISTS, ID_MENU_HIDE_ROWS,
                        ID_MENU_UNDO_FILTER}) {
        EXPECT_FALSE(menu.FindCommand(id)->enabled) << id;
    }
    // Sizing the columns needs no option rows, because the headings alone have widths to fit; the
    // commands above all work on rows.
    EXPECT_TRUE(menu.FindCommand(ID_MENU_AUTOSIZE)->enabled);
    View().ShowContextMenu(View().mapToGlobal(QPoint(200, 200)));
    ui->PumpFor(loop, 100ms);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->inherits("QMenu")) {
            Shot(*top, "option_chains_menu_empty.png");
            // An open popup menu takes the mouse and keyboard input, so it is closed before the
            // symbol box is used.
            top->close();
        }
    }
    Shot(*window, "option_chains_empty.png");

    // Another symbol, typed into the symbol box and entered as a user does.
    QComboBox* box = nullptr;
    // The window may hold several combo boxes. The symbol box is recognised as the editable one
    // that shows the symbol loaded now.
    for (QComboBox* combo : window->findChildren<QComboBox*>()) {
        if (combo->isEditable() && combo->currentText() == "NOSUCHROOT") {
            box = combo;
        }
    }
    ASSERT_NE(box, nullptr);
    // An ASSERT inside a helper returns from the helper alone; the wrapper makes such a failure
    // end this test too.
    ASSERT_NO_FATAL_FAILURE(twtest::EnterInSymbolBox(*window, *box, "KRNX", Qt::Key_Return));
    // The title alone would not do: it can name the new symbol before the chain's rows are there.
    EXPECT_TRUE(PumpUntil([&] { return window->GetTitle() == "Tidewell Option Chains - KRNX" && ChainFilled(); }, 45s))
        << window->GetTitle() << " " << window->GetPaneText(ID_STATUS_PANE);
}

} // namespace

namespace {

// Every value of the chain shows whole in both grids once the chain has
// filled, at 1200 and 1600 pixels wide and maximised: the columns widened to
// their values as the values came.
TEST_F(ChainProgram, EveryValueShowsWholeOnceTheChainFilled)
{
    Open({"-symbol", "KRNX"});
    ASSERT_TRUE(PumpUntil([&] { return ChainFilled(); }, 45s)) << window->GetPaneText(ID_STATUS_PANE) << Rows();
    // The rows are sorted by the default keys: the sorted headings carry
    // their arrows and their ranks (Strike first), and show whole beside them.
    const std::vector<std::pair<ChainColumn, int>> ranks = {
        {ChainColumn::Strike, 1}, {ChainColumn::ExpDate, 2}, {ChainColumn::Symbol, 3}};
    for (tw::CKorvexGridCtrl* grid : {static_cast<tw::CKorvexGridCtrl*>(&View().CallsGrid()),
                                      static_cast<tw::CKorvexGridCtrl*>(&View().PutsGrid())}) {
        for (const auto& [key, rank] : ranks) {
            const int col = View().Engine().Columns()[key];
            // A mark of zero means that the heading has no arrow. Arrow and rank take room beside
            // the text, so they have to be present for the width check below to mean anything.
            EXPECT_NE(grid->SortMarkOf(col), 0) << grid->GetItemText(0, col);
            EXPECT_EQ(grid->SortRankOf(col), rank) << grid->GetItemText(0, col);
        }
    }
    {
        tw::CKorvexGridCtrl& calls = View().CallsGrid();
        const int height = calls.GetFixedRowHeight();
        const int width = std::min(calls.viewport()->width(), 700);
        EXPECT_TRUE(calls.viewport()->grab(QRect(0, 0, width, height)).save(
            QString::fromStdString(twtest::ScreenshotPath("option_chains_sort_ranks.png"))));
    }
    // Zero is not a width here but stands for the maximised window.
    for (const int width : {1200, 1600, 0}) {
        if (width == 0) {
            window->showMaximized();
        } else {
            window->resize(width, 760);
        }
        // Lets the new window size reach the grids before their columns are measured.
        QApplication::processEvents();
        const auto cut = twtest::CutTexts({&View().CallsGrid(), &View().PutsGrid()});
        EXPECT_TRUE(cut.empty()) << width << " px\n" << fmt::format("{}", fmt::join(cut, "\n"));
        Shot(*window, width == 0 ? "option_chains_values_maximised.png"
                                 : fmt::format("option_chains_values_{}.png", width));
    }
}

// Before any chain is asked for, every shown heading is whole in its
// column (beside its sort arrow where it has one).
TEST_F(ChainProgram, AnEmptyChainShowsItsHeadingsWhole)
{
    // Without a symbol no chain is requested, so the grids keep the column widths they were
    // created with, fitted to no values.
    Open({});
    QApplication::processEvents();
    std::vector<std::string> cut;
    for (tw::CKorvexGridCtrl* grid : {&View().CallsGrid(), &View().PutsGrid()}) {
        for (int col = 0; col < grid->GetColumnCount(); ++col) {
            const int width = grid->GetColumnWidth(col);
            const std::string heading = grid->GetItemText(0, col);
            // A column of width 0 is hidden and an empty heading cannot be cut, so neither is
            // measured.
            if (width <= 0 || heading.empty()) {
                continue;
            }
            const int arrow = grid->SortMarkRoom(col);
            // The column has to hold the text, the cell's margin on both sides and the arrow's
            // room. A text of 40 px with margins of 3 and an arrow of 12 needs 58: it is whole in
            // 58 px and reported in 57.
            if (grid->GetTextExtent(0, col, heading).width() + 2 * grid->GetCell(0, col)->GetMargin() + arrow > width) {
                cut.push_back(fmt::format("\"{}\" in {} px", heading, width));
            }
        }
    }
    EXPECT_TRUE(cut.empty()) << fmt::format("{}", fmt::join(cut, "\n"));
    Shot(*window, "option_chains_empty_headings.png");
}

// Frozen columns are sized to their texts like the others: after the
// settings sheet froze two columns (typed on its General page) and after a
// new start that reads them back.
TEST_F(ChainProgram, FrozenColumnsAreSizedToTheirTextsAndStaySoAfterARestart)
{
    Open({"-symbol", "KRNX"});
    ASSERT_TRUE(PumpUntil([&] { return ChainFilled(); }, 45s)) << window->GetPaneText(ID_STATUS_PANE) << Rows();
    WithDialog<CSettingsPropSheet>([&] { ClickRibbon(ID_GENERAL_SETTINGS); },
                                   [&](CSettingsPropSheet& sheet) {
                                       Type(sheet.General().Control(CGeneralPage::kFrozenCols), "2");
                                       Click(sheet.Control(CDialog::kIdOk));
                                   });
    // Each frozen column is at least as wide as its widest shown text
    // (heading or visible row) plus the auto-size margin, in both grids
    // (wider when a row out of view holds a longer value).
    auto checkFrozen = [&](const char* when) {
        for (CKorvexGridCtrl* grid : {static_cast<CKorvexGridCtrl*>(&View().CallsGrid()),
                                      static_cast<CKorvexGridCtrl*>(&View().PutsGrid())}) {
            ASSERT_EQ(grid->GetFixedColumnCount(), 2) << when;
            // Only the rows in view are measured against the column's width, and an invalid range
            // would leave the loops below with nothing to check.
            const CCellRange shown = grid->GetVisibleNonFixedCellRange();
            ASSERT_TRUE(shown.IsValid()) << when;
            for (int col = 0; col < 2; ++col) {
                int widest = grid->GetTextExtent(0, col, grid->GetItemText(0, col)).width();
                for (int row = shown.minRow; row <= shown.maxRow; ++row) {
                    widest = std::max(widest, grid->GetTextExtent(row, col, grid->GetItemText(row, col)).width());
                }
                // The lower limit comes from the widest text found, heading included. A column may
                // be wider than that, so equality is not asked for.
                EXPECT_GE(grid->GetColumnWidth(col), widest + CKorvexGridCtrl::kAutoSizeMargin)
                    << when << ": column " << grid->GetItemText(0, col);
                // and shows it whole, within its margins
                for (int row = 0; row <= shown.maxRow; ++row) {
                    const std::string text = grid->GetItemText(row, col);
                    EXPECT_LE(grid->GetTextExtent(row, col, text).width() + 2 * grid->GetCell(row, col)->GetMargin(),
                              grid->GetColumnWidth(col))
                        << when << ": " << text;
                }
            }
        }
    };
    // The sheet's OK has the chain asked for again, so the rows have to be complete once more
    // before widths are compared with texts.
    ASSERT_TRUE(PumpUntil([&] { return ChainFilled(); }, 45s)) << window->GetPaneText(ID_STATUS_PANE) << Rows();
    checkFrozen("after the sheet");
    Shot(*window, "option_chains_frozen.png");
    // Kept by column position, for comparison with the window that is opened after the restart.
    std::vector<int> left;
    for (int col = 0; col < View().CallsGrid().GetColumnCount(); ++col) {
        left.push_back(View().CallsGrid().GetColumnWidth(col));
    }

    // Closed as a user would close it before the objects are destroyed, so that whatever the
    // window does on closing comes before the settings are read again.
    window->close();
    window.reset();
    frame.reset();
    // Does not lose the frozen column count: the check after the restart expects two again, so the
    // new window has to get them from what was stored and not from values still in memory.
    Settings().Reset();
    Open({"-symbol", "KRNX"});
    ASSERT_TRUE(PumpUntil([&] { return ChainFilled(); }, 45s)) << window->GetPaneText(ID_STATUS_PANE) << Rows();
    checkFrozen("after a restart");
    std::vector<int> again;
    for (int col = 0; col < View().CallsGrid().GetColumnCount(); ++col) {
        again.push_back(View().CallsGrid().GetColumnWidth(col));
    }
    // Compares the number of columns and each width, not just the frozen ones.
    EXPECT_EQ(again, left);
    Shot(*window, "option_chains_frozen_restarted.png");
}

} // namespace

namespace {

// A choice made in the settings sheet reaches the next option lines at
// once: with "Display All Prices in Decimal" cleared, the lines that fill
// the chain again write their prices by their display code (four decimals
// for this chain) instead of the standard decimal text.
TEST_F(ChainProgram, DecimalChoiceInTheSheetAppliesToTheNextLines)
{
    Open({"-symbol", "KRNX"});
    ASSERT_TRUE(PumpUntil([&] { return ChainFilled(); }, 45s)) << window->GetPaneText(ID_STATUS_PANE) << Rows();
    // Every row's bid has the given number of decimals.
    auto bidDecimals = [&](size_t decimals) {
        CKorvexGridCtrl& grid = View().CallsGrid();
        for (int row = 1; row < grid.GetRowCount(); ++row) {
            const std::string text = Cell(grid, row, ChainColumn::Bid);
            const size_t point = text.find('.');
            // Counts the characters after the point: "1.25" has four characters with the point at
            // index 1, and 4 - 1 - 1 gives 2. A bid that is still empty has no point and counts as
            // not yet matching.
            if (point == std::string::npos || text.size() - point - 1 != decimals) {
                return false;
            }
        }
        // While the chain is being filled again the grid may hold its heading alone; that must not
        // pass as a grid whose bids all match.
        return grid.GetRowCount() > 1;
    };
    // Establishes the state before the change; otherwise four decimals found later would not prove
    // that the sheet caused them.
    ASSERT_TRUE(bidDecimals(2)) << Rows();
    WithDialog<CSettingsPropSheet>([&] { ClickRibbon(ID_GENERAL_SETTINGS); },
                                   [&](CSettingsPropSheet& sheet) {
                                       // The click toggles the box, which is ticked at first, so
                                       // the setting is expected to read 0 afterwards.
                                       Click(sheet.General().Control(CGeneralPage::kDisplayDecimal));
                                       Click(sheet.Control(CDialog::kIdOk));
                                   });
    EXPECT_EQ(Settings().GetInt("DisplayDecimal"), 0);
    EXPECT_TRUE(PumpUntil([&] { return bidDecimals(4); }, 45s)) << Rows();
    Shot(*window, "option_chains_decimal_choice.png");
}

TEST_F(ChainProgram, NonStandardOptionsOnRequestTakeTheirColoursAndMultipleDeliverable)
{
    Open({"-symbol", "KRNX"});
    // Asked for after start, before the command line's symbol loads.
    Settings().SetInt("IncludeNonStandardOptions", 1);
    ASSERT_TRUE(PumpUntil([&] { return ChainFilled(); }, 45s)) << window->GetPaneText(ID_STATUS_PANE) << Rows();
    // Taken from the settings instead of being written as a number, so the test follows the colour
    // the program is set to.
    const uint32_t back = Settings().GetColor("GridNonStandardBackColor");
    int adjusted = 0;
    for (CKorvexGridCtrl* grid : {static_cast<CKorvexGridCtrl*>(&View().CallsGrid()),
                                  static_cast<CKorvexGridCtrl*>(&View().PutsGrid())}) {
        for (int row = 1; row < grid->GetRowCount(); ++row) {
            const std::string symbol = Cell(*grid, row, ChainColumn::Symbol);
            // In this chain the non-standard options are recognised by their symbols' root, KRNX1;
            // the row's other columns are then checked against that.
            const bool nonStandard = symbol.starts_with("KRNX1");
            adjusted += nonStandard ? 1 : 0;
            EXPECT_EQ(Cell(*grid, row, ChainColumn::MultipleDeliverable), nonStandard ? "Yes" : "No") << symbol;
            // Compares in both directions: a non-standard row has to carry the colour and a
            // standard row must not.
            EXPECT_EQ(grid->GetItemBkColour(row, 3) == back, nonStandard) << symbol;
            // Compared as numbers, so "100" and "100.00" would count as equal.
            EXPECT_EQ(std::atof(Cell(*grid, row, ChainColumn::PremiumMultiplier).c_str()), nonStandard ? 50.0 : 100.0);
        }
    }
    // Counts over both grids. Without it the loop would pass just as well if no non-standard
    // option had come.
    EXPECT_EQ(adjusted, 4);
    Shot(*window, "option_chains_non_standard.png");
}

} // namespace

namespace {

// Works through the commands one after another in the same window, so each step starts from the
// selection, sorting, hidden rows and settings that the earlier ones left. Moving a step can
// change what the later ones find.
TEST_F(ChainProgram, CommandsOfTheMenuAndRibbonOnKrnx)
{
    // Sits between the program and twconnect's Lookup port and keeps what the program sent. The
    // port has to be redirected before Open, or the program would connect past it.
    twtest::RecordingRelay lookup(lookupPort);
    SetStartup("LookupPort", std::to_string(lookup.Port()));
    Open({"-symbol", "KRNX"});
    // Before the chain is in: nothing to print.
    ClickRibbon(ID_RIBBON_PRINT);
    // The event loop has not run since Open, so no reply can have filled the grids yet. Comparing
    // the whole list also proves that no second box came up.
    EXPECT_EQ(Boxes(), std::vector<std::string>{"The grids are empty."});
    ASSERT_TRUE(PumpUntil([&] { return ChainFilled(); }, 45s)) << window->GetPaneText(ID_STATUS_PANE) << Rows();
    CCallsGrid& calls = View().CallsGrid();
    CPutsGrid& puts = View().PutsGrid();
    // The steps below use rows 2 and 3 and split the strikes into two groups, so the chain needs
    // at least five options on each side.
    ASSERT_GE(calls.GetRowCount(), 6);
    ASSERT_GE(puts.GetRowCount(), 6);

    // Two greeks calculators from puts rows.
    MenuCommand(puts, 2, "Display Greeks Calculator...");
    MenuCommand(puts, 3, "Display Greeks Calculator...");
    std::vector<CGreeksCalcDlg*> calculators;
    // Both calculators stay open beside the main window. The order of topLevelWidgets() is not
    // fixed, so the strikes are gathered in a set and looked up there.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* calculator = dynamic_cast<CGreeksCalcDlg*>(top); calculator != nullptr && top->isVisible()) {
            calculators.push_back(calculator);
        }
    }
    ASSERT_EQ(calculators.size(), 2u);
    std::set<std::string> strikes;
    for (CGreeksCalcDlg* calculator : calculators) {
        EXPECT_EQ(calculator->ItemText(CGreeksCalcDlg::IDC_CALL_PUT), "Put");
        EXPECT_EQ(calculator->ItemText(CGreeksCalcDlg::IDC_VOLATILITY),
                  fmt::format("{:.4f}", Settings().GetDouble("GreeksHistoricalVolatility")));
        strikes.insert(calculator->ItemText(CGreeksCalcDlg::IDC_STRIKE_PRICE));
    }
    // Parsing and formatting the cell's text again brings it into the form the calculator writes,
    // so that a difference in notation alone cannot fail the check.
    PriceText strike;
    strike.Parse(Cell(puts, 2, ChainColumn::Strike));
    EXPECT_EQ(strikes.count(strike.Format()), 1u);
    // Either calculator will do here, because both options have the same underlying.
    EXPECT_EQ(calculators[0]->ItemText(CGreeksCalcDlg::IDC_STOCK_PRICE), View().Engine().Underlying().Last().Format());
    Shot(*calculators[0], "option_chains_greeks_from_row.png");
    for (CGreeksCalcDlg* calculator : calculators) {
        calculator->close();
    }

    // Sort: the puts by symbol, descending; the calls keep their order.
    const std::vector<std::string> callsBefore = Symbols(calls);
    WithDialog<CSortSelectionDlg>([&] { MenuCommand(puts, 1, "Sort &Lists..."); },
                                  [&](CSortSelectionDlg& dialog) {
                                      // The box for the calls is ticked at first, so this click
                                      // takes them out of the sort; the old columns are then
                                      // cleared, or they would remain as further keys after
                                      // Symbol.
                                      Click(dialog.Control(CSortSelectionDlg::kApplyCalls));
                                      Click(dialog.Control(CSortSelectionDlg::kClearColumns));
                                      Pick(dialog.ColumnBox(0), "Symbol");
                                      Click(dialog.Control(CSortSelectionDlg::kDescendingIds[0]));
                                      Click(dialog.Control(CDialog::kIdOk));
                                  });
    EXPECT_EQ(Symbols(calls), callsBefore);
    std::vector<std::string> sorted = Symbols(puts);
    // An ascending check over the reversed range proves a descending order from the first row to
    // the last.
    EXPECT_TRUE(std::is_sorted(sorted.rbegin(), sorted.rend()));
    for (int row = 1; row < puts.GetRowCount(); ++row) {
        // The engine keeps its own map from symbol to row. Sorting has to renew it, or the map
        // would lead to the row of another option.
        EXPECT_EQ(View().Engine().PutsRows().at(Cell(puts, row, ChainColumn::Symbol)), row);
    }
    EXPECT_EQ(Settings().GetString("SortColArray"), "Symbol");
    EXPECT_EQ(Settings().GetInt("SortApplyToCalls"), 0);

    // Filter the puts by strike, then undo.
    std::vector<double> putStrikes;
    for (int row = 1; row < puts.GetRowCount(); ++row) {
        putStrikes.push_back(std::atof(Cell(puts, row, ChainColumn::Strike).c_str()));
    }
    std::sort(putStrikes.begin(), putStrikes.end());
    // The middle strike splits the puts: with 90, 95, 100, 105 and 110 it is 100, and two strikes
    // lie below it.
    const double middle = putStrikes[putStrikes.size() / 2];
    const int below = static_cast<int>(std::count_if(putStrikes.begin(), putStrikes.end(),
                                                     [&](double value) { return value < middle; }));
    // If no strike were below the middle one, the filter would hide nothing and the counts after
    // it would prove nothing.
    ASSERT_GT(below, 0);
    WithDialog<CFilterSearchDlg>(
        [&] { MenuCommand(puts, 1, "&Filter Lists..."); },
        [&](CFilterSearchDlg& dialog) {
            Click(dialog.Control(CFilterSearchDlg::kApplyCalls));
            Pick(dialog.ColumnBox(0), "Strike");
            // The middle strike itself passes the filter, so the rows hidden are exactly those
            // counted as below it.
            Pick(dialog.OperatorBox(0), ">=");
            Type(dialog.Control(CFilterSearchDlg::kValueIds[0]), fmt::format("{}", middle));
            Click(dialog.Control(CDialog::kIdOk));
        });
    EXPECT_EQ(HiddenRows(puts), below);
    EXPECT_EQ(HiddenRows(calls), 0);
    Shot(*window, "option_chains_filtered_puts.png");
    MenuCommand(puts, 1, "&Undo Filtering", false);
    EXPECT_EQ(HiddenRows(puts), 0);

    // Rows 2 and 3 of the calls hidden by hand.
    QWidget& area = *calls.viewport();
    Mouse(area, QEvent::MouseButtonPress, CellCentre(calls, 2, 1), Qt::LeftButton);
    Mouse(area, QEvent::MouseButtonRelease, CellCentre(calls, 2, 1), Qt::LeftButton);
    // Shift extends the selection from row 2 to row 3. The menu command is then given without its
    // own left click, which would reduce the selection to one row.
    Mouse(area, QEvent::MouseButtonPress, CellCentre(calls, 3, 1), Qt::LeftButton, Qt::ShiftModifier);
    Mouse(area, QEvent::MouseButtonRelease, CellCentre(calls, 3, 1), Qt::LeftButton, Qt::ShiftModifier);
    MenuCommand(calls, 3, "&Hide Selected Rows", false);
    EXPECT_EQ(calls.GetRowHeight(2), 0);
    EXPECT_EQ(calls.GetRowHeight(3), 0);
    EXPECT_EQ(HiddenRows(calls), 2);
    // The undo command is offered for rows hidden by hand as well as for those a filter hid.
    EXPECT_TRUE(View().BuildContextMenu().FindCommand(ID_MENU_UNDO_FILTER)->enabled);

    // Print both grids to a PDF from the ribbon.
    sCommonDialogAnswer printer;
    printer.print.pdfPath = Home() + "/chain.pdf";
    // The answer has to be queued before the command, because the print dialog takes it as it
    // opens.
    QueueCommonDialogAnswer(printer);
    ClickRibbon(ID_RIBBON_PRINT);
    // file_size throws when the file does not exist, so a missing PDF fails the test as an empty
    // one does.
    EXPECT_GT(std::filesystem::file_size(printer.print.pdfPath), 0u);
    // The first page is readable: the calls grid's cells (the rows hidden
    // by hand left out) each show their text whole inside the cell.
    twtest::RenderPdfPage(printer.print.pdfPath, 1, twtest::ScreenshotPath("option_chains_printed_page1"));
    EXPECT_TRUE(twtest::PrintedCellsWhole(printer.print.pdfPath, 1, twtest::PrintedGridTexts(calls)));
    const std::string title = "Option Chains:   Base Symbol: KRNX - Equity Options";
    EXPECT_EQ(calls.m_strPrintTitle, title + " - CALLS");
    EXPECT_EQ(puts.m_strPrintTitle, title + "  - PUTS");
    // The job counts on across both grids: with 2 pages of calls and 3 of puts, the total is 5,
    // and the puts grid ends with 5 pages done.
    EXPECT_EQ(puts.m_nPrintPageTotal, calls.GetPrintPageCount() + puts.GetPrintPageCount());
    EXPECT_EQ(puts.m_nPrintPagesDone, puts.m_nPrintPageTotal);
    // A futures chain prints the calls grid alone, whatever grids show.
    Settings().SetString("SecurityType", "f");
    Settings().SetInt("DisplayCallsGrid", 0);
    printer.print.pdfPath = Home() + "/futures.pdf";
    QueueCommonDialogAnswer(printer);
    ClickRibbon(ID_RIBBON_PRINT);
    EXPECT_EQ(calls.m_strPrintTitle, "Option Chains:   Base Symbol: KRNX - Futures");
    // The total equals the calls grid's own pages, so no puts pages were counted into this job,
    // although the setting for showing the calls grid is off.
    EXPECT_EQ(calls.m_nPrintPageTotal, calls.GetPrintPageCount());
    EXPECT_GT(std::filesystem::file_size(printer.print.pdfPath), 0u);
    // Put back because the steps that follow work on the options chain with both grids again.
    Settings().SetString("SecurityType", "o");
    Settings().SetInt("DisplayCallsGrid", 1);

    // Save: the proposed name first (the file dialog recorded, cancelled),
    // then the file itself, then a folder that does not exist.
    // "Include column names" is on at first, then as the user last left it.
    bool namesChecked = false;
    bool toggleNames = false;
    // Takes both flags by reference, so one lambda serves each opening: it reports how the box
    // stood before it was touched, and changes it only where the test has set toggleNames.
    auto options = [&](CCSVOptionsDlg& dialog) {
        auto* names = qobject_cast<QAbstractButton*>(dialog.Control(CCSVOptionsDlg::kIncludeNames));
        ASSERT_NE(names, nullptr);
        namesChecked = names->isChecked();
        if (toggleNames) {
            Click(names);
        }
        Click(dialog.Control(CDialog::kIdOk));
    };
    WithDialog<CCSVOptionsDlg>([&] { ClickRibbon(ID_RIBBON_SAVE); }, options);
    EXPECT_TRUE(namesChecked);
    // No answer was queued for the file dialog, so it left its proposed name in the box record and
    // was cancelled.
    EXPECT_EQ(Boxes(), std::vector<std::string>{"KRNXPutCallChain.csv"});
    const std::string path = Home() + "/chain.csv";
    sCommonDialogAnswer file;
    file.path = path;
    QueueCommonDialogAnswer(file);
    WithDialog<CCSVOptionsDlg>([&] { ClickRibbon(ID_RIBBON_SAVE); }, options);
    EXPECT_EQ(window->GetPaneText(ID_STATUS_PANE), "Delimited file saved");
    // Read as binary so that the CR LF line ends arrive unchanged for the search below.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string saved = text.str();
    EXPECT_TRUE(saved.starts_with("Symbol,Exp Date,Strike,")) << saved.substr(0, 80);
    // One line of column names and one for each option, the two hidden calls included. Row counts
    // of 6 and 7 give 1 + 5 + 6 = 12 lines.
    EXPECT_EQ(static_cast<int>(std::count(saved.begin(), saved.end(), '\n')),
              1 + calls.GetRowCount() - 1 + puts.GetRowCount() - 1);
    // The CR LF before the symbol and the comma after it prove that the put starts a line of its
    // own in the same file.
    EXPECT_NE(saved.find("\r\n" + Cell(puts, 1, ChainColumn::Symbol) + ","), std::string::npos);
    file.path = Home() + "/no/such/folder/chain.csv";
    QueueCommonDialogAnswer(file);
    WithDialog<CCSVOptionsDlg>([&] { ClickRibbon(ID_RIBBON_SAVE); }, options);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Could not create Comma Delimited file."});
    // Unchecked once, it opens unchecked the next time, and is stored so.
    toggleNames = true;
    WithDialog<CCSVOptionsDlg>([&] { ClickRibbon(ID_RIBBON_SAVE); }, options);
    // The choice has to outlast the dialog by itself: no file answer was queued for the last
    // opening, so nothing was saved there, and the next one still finds the box unticked.
    toggleNames = false;
    WithDialog<CCSVOptionsDlg>([&] { ClickRibbon(ID_RIBBON_SAVE); }, options);
    EXPECT_FALSE(namesChecked);
    EXPECT_FALSE(Settings().GetBool("CSVIncludeColumnNames"));

    // Settings: "Rho" moved to the available columns is hidden in both
    // grids, the chain is asked for again.
    auto chainRequests = [&] {
        // The relay keeps everything sent since the start, so a new request shows as a higher
        // count, not as the mere presence of the text.
        const std::string sent = lookup.Sent();
        size_t count = 0;
        for (size_t at = sent.find("CEO,KRNX"); at != std::string::npos; at = sent.find("CEO,KRNX", at + 1)) {
            ++count;
        }
        return count;
    };
    const size_t requests = chainRequests();
    WithDialog<CSettingsPropSheet>([&] { ClickRibbon(ID_GENERAL_SETTINGS); },
                                   [&](CSettingsPropSheet& sheet) {
                                       auto* tabs = sheet.findChild<QTabBar*>();
                                       ASSERT_NE(tabs, nullptr);
                                       // The list's page has to be brought to the front first,
                                       // because the item is then clicked at its place on the
                                       // screen.
                                       QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
                                       CListBox& displayed = sheet.Columns().DisplayedList();
                                       // value(0) gives a null pointer when nothing was found,
                                       // which the assertion below turns into a failure.
                                       QListWidgetItem* rho = displayed.findItems("Rho", Qt::MatchExactly).value(0);
                                       ASSERT_NE(rho, nullptr);
                                       QTest::mouseClick(displayed.viewport(), Qt::LeftButton, {},
                                                         displayed.visualItemRect(rho).center());
                                       Click(sheet.Columns().Control(CColumnsDlg::kRemove));
                                       Shot(sheet, "option_chains_settings_columns.png");
                                       Click(sheet.Control(CDialog::kIdOk));
                                   });
    EXPECT_EQ(Settings().GetInt("NumVisibleCallsPutsCols"), kChainColumnCount - 1);
    const std::vector<std::string>& list = View().Engine().ColumnList();
    // A hidden column is not dropped: it moves behind the displayed ones and gets width 0. Cell
    // lookups by column therefore still work for it.
    EXPECT_EQ(list.back(), "Rho");
    const int rhoColumn = View().Engine().Columns()[ChainColumn::Rho];
    EXPECT_EQ(rhoColumn, kChainColumnCount - 1);
    EXPECT_EQ(calls.GetColumnWidth(rhoColumn), 0);
    EXPECT_EQ(puts.GetColumnWidth(rhoColumn), 0);
    EXPECT_GT(calls.GetColumnWidth(0), 0);
    ASSERT_TRUE(PumpUntil([&] {
        // Needs both parts: rows alone could be those of the old chain, and a new request alone
        // says nothing about its reply.
        return chainRequests() > requests && calls.GetRowCount() > 1;
    }, 45s));
    Shot(*window, "option_chains_after_settings.png");

    // Criteria: January and February, strikes 150 to 200, non-standard
    // options: the next request says so.
    WithDialog<CCriteriaDialog>([&] { ClickRibbon(ID_CHAINS_CRITERIA); },
                                [&](CCriteriaDialog& dialog) {
                                    Click(dialog.Control(CCriteriaDialog::kFirstMonth));
                                    // The months' controls have consecutive ids, so the first plus
                                    // one is February.
                                    Click(dialog.Control(CCriteriaDialog::kFirstMonth + 1));
                                    Click(dialog.Control(CCriteriaDialog::kStrikeRange));
                                    Type(dialog.Control(CCriteriaDialog::kRangeFrom), "150");
                                    Type(dialog.Control(CCriteriaDialog::kRangeTo), "200");
                                    Click(dialog.Control(CCriteriaDialog::kNonStandard));
                                    Click(dialog.Control(CDialog::kIdOk));
                                });
    EXPECT_TRUE(twtest::RunUntil([&] { ui->PumpFor(loop, 20ms); },
                                 [&] {
                                     // The month letters are the usual option codes: M and N are
                                     // the January and February puts, A and B the calls of the
                                     // same months. The strikes go out with six decimals, and the
                                     // last field is 1 because non-standard options were ticked.
                                     return lookup.Sent().find(
                                                "CEO,KRNX,pc,MNAB,0,1,150.000000,200.000000,LookupChains,1\r\n") !=
                                            std::string::npos;
                                 },
                                 10s))
        << lookup.Sent();
}

} // namespace
