// The Diagnostics window on the offscreen platform: its sheet and size,
// the About box, the product list dialog, and its three pages after a test
// against the real twconnect and twvendorsim, driven with mouse and keys as
// a user does. The pictures go to the screenshots folder.
#include "common/RegValue.h"
#include "diagnostics/engine/DiagnosticTest.h"
#include "diagnostics/engine/DiagnosticsConstants.h"
#include "diagnostics/engine/FileVersionInfo.h"
#include "diagnostics/engine/LoggingSettings.h"
#include "diagnostics/ui/AboutDlg.h"
#include "diagnostics/ui/DiagnosticsDlg.h"
#include "diagnostics/ui/EditProdDlg.h"
#include "platform/EventLoop.h"
#include "platform/NamedMutex.h"
#include "platform/RegisteredMessage.h"
#include "platform/Registry.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/Screenshots.h"
#include "tests/support/StrayTwconnects.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace tw::diagnostics {
namespace {

using namespace std::chrono_literals;

// Drives the real dialogs and pages offscreen with Qt's mouse and key events, then reads back
// control texts, message boxes, stored settings and what twconnect logged. The base class owns the
// UI application and the event loop, and its helpers pump both so that timers, sockets and layout
// move on between steps. One fixture uses the window alone; the other first starts the simulator
// and a logged-in twconnect. Message boxes go to a record file set before a window opens, and
// stored values are written before the window that reads them is made. The last two tests start
// the program itself as separate processes and watch it from outside.
class WindowBase {
protected:
    bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = 10s)
    {
        // The pump step runs between looks at pred, so what pred waits for can happen on this same
        // thread. The result says whether pred came true within the limit.
        return twtest::RunUntil([&] { ui.PumpFor(loop, 10ms); }, pred, limit);
    }
    void Click(QWidget* widget)
    {
        // A failed ASSERT leaves this helper but not the test that called it, so the caller goes
        // on with its next line.
        ASSERT_NE(widget, nullptr);
        // A check box takes a click on its box (it may be wider than its text).
        if (dynamic_cast<QCheckBox*>(widget) != nullptr) {
            QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
        } else {
            QTest::mouseClick(widget, Qt::LeftButton);
        }
        // Lets events posted by the click be handled before the caller looks at the result.
        ui.PumpFor(loop, 10ms);
    }
    void Type(QWidget* edit, const std::string& text)
    {
        ASSERT_NE(edit, nullptr);
        // Keys are added to what the edit already holds, so a caller that wants to replace a text
        // must clear it first.
        edit->setFocus();
        QTest::keyClicks(edit, QString::fromStdString(text));
    }
    // Brings a page of the window's sheet to the front and lets it lay out.
    void OpenPage(CTWDiagnosticsDlg& window, int index)
    {
        ASSERT_TRUE(window.Sheet()->SetActivePage(index));
        CPropertyPage* page = window.Sheet()->GetPage(index);
        // Qt gives a child widget a width of 100 until it is first laid out, so a greater width
        // means the page has its real size. Clicking sooner could miss its controls.
        ASSERT_TRUE(PumpUntil([&] { return page->isVisible() && page->width() > 100; }));
        ui.PumpFor(loop, 20ms);
    }
    void Shoot(CUiDialog& window, const std::string& name)
    {
        // Gives pending layout and painting time to finish, so the picture shows the final state.
        ui.PumpFor(loop, 50ms);
        EXPECT_TRUE(window.SaveImage(twtest::ScreenshotPath(name)));
    }

    // Declared before the loop, so it is built first and destroyed last. Windows are locals of the
    // tests and are gone before either.
    CUiApplication ui{CUiApplication::Mode::Offscreen};
    CEventLoop loop;
};

class DiagnosticsWindow : public ::testing::Test, protected WindowBase {
protected:
    void SetUp() override
    {
        // With a record file set, a box is written down and the click that raised it returns, so
        // no test has to close it by hand.
        records = twtest::Home() + "/boxes.txt";
        SetMessageBoxRecordFile(records);
    }
    // Without this, boxes of a later test would still go to this test's file.
    void TearDown() override { SetMessageBoxRecordFile({}); }
    std::string records;
};

TEST_F(DiagnosticsWindow, SevenPagesInAWindowThatStaysAtLeast900By620)
{
    CTWDiagnosticsDlg window;
    window.Create();
    ASSERT_TRUE(PumpUntil([&] { return window.isVisible(); }));
    EXPECT_EQ(window.Caption(), "Tidewell Diagnostics Utility");
    QTabWidget* tabs = window.Sheet()->TabControl();
    std::vector<std::string> captions;
    for (int i = 0; i < tabs->count(); ++i) {
        captions.push_back(tabs->tabText(i).toStdString());
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"TWConnect", "PC Info", "Connectivity", "Net Stat", "Port Tester",
                                                  "Client Stats", "Logging"}));
    EXPECT_EQ(tabs->currentIndex(), 0);
    // The result tabs appear when a test starts; before that there is just the log.
    EXPECT_EQ(window.m_testPage.TabTexts(), std::vector<std::string>{"Test Log"});
    // Asks for less than the least size in both directions; the window must hold 900 by 620
    // against it.
    window.resize(500, 300);
    ui.PumpFor(loop, 20ms);
    EXPECT_GE(window.width(), 900);
    EXPECT_GE(window.height(), 620);
    // The page finds twconnect beside the program.
    EXPECT_NE(window.m_testPage.Test()->LogText().find("Using TWConnect found in " + twtest::BinDir()), std::string::npos);
    Shoot(window, "diagnostics-window.png");

    // BringToFront has to restore a minimised window as well as raise it, since a second start of
    // the program relies on it.
    window.showMinimized();
    ui.PumpFor(loop, 20ms);
    window.BringToFront();
    EXPECT_FALSE(window.isMinimized());
}

// The window comes back where the user left it, as the display programs'
// windows do (the same placement code; a maximised window comes back
// maximised there): moved and sized, then closed with File > Exit; moved
// again, then closed with the close box. (The offscreen screen is smaller
// than the window's least size, so it cannot stay maximised here.)
TEST_F(DiagnosticsWindow, OpensWhereItWasClosed)
{
    // Both are larger than 900 by 620, so the least size does not alter them. They differ in
    // position and in size, so the last window cannot pass with the first placement.
    const QRect first(140, 90, 1010, 700);
    const QRect second(60, 40, 930, 650);
    {
        CTWDiagnosticsDlg window;
        window.Create();
        ASSERT_TRUE(PumpUntil([&] { return window.isVisible(); }));
        window.setGeometry(first);
        ui.PumpFor(loop, 20ms);
        // Found by position, then checked by its text, so a changed menu fails here instead of
        // triggering another action.
        QAction* exit = window.MenuBar()->actions().at(0)->menu()->actions().at(0);
        ASSERT_EQ(exit->text().toStdString(), "E&xit");
        exit->trigger();
        // The window must be closed and, at the end of the block, destroyed before the next one is
        // made, which reads the placement this one stored.
        ASSERT_TRUE(PumpUntil([&] { return !window.isVisible(); }));
    }
    {
        CTWDiagnosticsDlg window;
        window.Create();
        ASSERT_TRUE(PumpUntil([&] { return window.isVisible(); }));
        EXPECT_EQ(window.geometry(), first);
        Shoot(window, "diagnostics-window-placed.png");
        window.setGeometry(second);
        ui.PumpFor(loop, 20ms);
        // Closing the window directly takes another way out than the menu, and it has to store the
        // placement too.
        window.close();
        ASSERT_TRUE(PumpUntil([&] { return !window.isVisible(); }));
    }
    CTWDiagnosticsDlg window;
    window.Create();
    ASSERT_TRUE(PumpUntil([&] { return window.isVisible(); }));
    EXPECT_EQ(window.geometry(), second);
}

TEST_F(DiagnosticsWindow, AboutBoxShowsTheProgramsVersion)
{
    // The version is handed in by the caller, so the expected text below changes with the
    // program's own version.
    CAboutDlg about(OwnVersionText());
    about.Create();
    EXPECT_EQ(about.Caption(), "About Tidewell Diagnostics Utility");
    EXPECT_EQ(about.ItemText(CAboutDlg::kIdVersionText), "Diagnostics 6.2.4.2");
    Shoot(about, "diagnostics-about.png");
}

TEST_F(DiagnosticsWindow, ProductsAddedInTheListAreOfferedByTheTestPage)
{
    {
        // The dialog lives in its own block, so it is gone before the main window reads the
        // product list.
        CEditProdDlg products("6.2.4.2");
        products.Create();
        // Neither button is of use yet: Add needs a name typed, Save needs a product to work on.
        EXPECT_FALSE(products.IsItemEnabled(CEditProdDlg::kIdAdd));
        EXPECT_FALSE(products.IsItemEnabled(CEditProdDlg::kIdSave));
        Type(products.Control(CEditProdDlg::kIdNewName), "Charts Test");
        Click(products.Control(CEditProdDlg::kIdAdd));
        // Adding makes the new product the current one and fills in "1.0" as its version.
        EXPECT_EQ(products.GroupCaption(), "Charts Test");
        EXPECT_EQ(products.ItemText(CEditProdDlg::kIdVersion), "1.0");
        Type(products.Control(CEditProdDlg::kIdProductId), "TIDEWELL_CHARTS");
        auto* version = dynamic_cast<QLineEdit*>(products.Control(CEditProdDlg::kIdVersion));
        // An empty version makes the first Save fail with a box. The entry stays open with its
        // other fields, so typing the version and saving again is enough.
        version->clear();
        Click(products.Control(CEditProdDlg::kIdSave));
        Type(version, "1.10.3.0");
        Click(products.Control(CEditProdDlg::kIdSave));
        // A successful save disables the button until something changes.
        EXPECT_FALSE(products.IsItemEnabled(CEditProdDlg::kIdSave));
        // Differs from the stored name in case alone and must still count as a duplicate.
        Type(products.Control(CEditProdDlg::kIdNewName), "charts test");
        Click(products.Control(CEditProdDlg::kIdAdd));
        Shoot(products, "diagnostics-edit-products.png");
        EXPECT_EQ(products.Caption(), "Edit Product List");
        Click(products.Control(CDialog::kIdOk));
    }
    // Two boxes in the order they were raised: the refused save, then the refused duplicate. The
    // exact count also shows that the good save and OK raised none.
    const auto boxes = ReadMessageBoxRecord(records);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], std::make_pair(std::string("Save Product"), std::string("All fields are required for product entry.")));
    EXPECT_EQ(boxes[1], std::make_pair(std::string("Add New Product"),
                                       std::string("Product name already exists.  Use 'Edit' to change properties.")));

    CTWDiagnosticsDlg window;
    window.Create();
    CTWDiagnostic& page = window.m_testPage;
    // The program's own product comes first, added ones follow, and the entry that opens the list
    // is last. The product just added is the one selected.
    EXPECT_EQ(page.ProductEntries(),
              (std::vector<std::string>{"Tidewell Diagnostics", "Charts Test", "<Edit Products>"}));
    EXPECT_EQ(page.ItemText(CTWDiagnostic::kIdProduct), "Charts Test");
    // "<Edit Products>" opens the list; closing it leaves the selector rebuilt.
    QTimer::singleShot(50, [] {
        // ChooseProduct does not return until the dialog closes, so the timer has to be set before
        // the call. It fires inside the dialog's own event loop and cancels it there.
        if (auto* dialog = dynamic_cast<CDialog*>(QApplication::activeModalWidget())) {
            dialog->PressButton(CDialog::kIdCancel);
        }
    });
    // Index 2 is "<Edit Products>". It is a command, not a product, so the selector must show the
    // earlier choice again afterwards.
    page.ChooseProduct(2);
    EXPECT_EQ(page.ProductEntries(),
              (std::vector<std::string>{"Tidewell Diagnostics", "Charts Test", "<Edit Products>"}));
    EXPECT_EQ(page.ItemText(CTWDiagnostic::kIdProduct), "Charts Test");
}

TEST_F(DiagnosticsWindow, OpeningAMissingLogFileSaysSo)
{
    const std::string folder = twtest::Home() + "/nologs";
    // The folder exists but is empty, so it is the file that is missing and not its folder.
    std::filesystem::create_directories(folder);
    WriteRegistryString("Software\\Korvex\\Tidewell\\Startup\\LogPath", folder);
    CTWDiagnosticsDlg window;
    window.Create();
    // Pages count from 0 in the order of the captions, so 6 is Logging.
    OpenPage(window, 6);
    Click(window.m_loggingPage.Control(CLoggingPage::kIdOpenLogFile));
    const auto boxes = ReadMessageBoxRecord(records);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].second, "The log file " + folder + "/TWConnectLog.txt could not be found!");
}

TEST_F(DiagnosticsWindow, StoredMasksShowTheirBoxes)
{
    // 0xA046 checks the L1Data and L2Data boxes. 0xFFFF checks 1022 alone and disables the others.
    // 0 checks nothing but leaves them enabled, so "nothing logged" and "everything logged" are
    // told apart by the enabled state too.
    const struct {
        uint32_t mask;
        std::vector<int> checked;
        bool enabled;
    } cases[] = {{0xA046, {1027, 1032}, true}, {0xFFFF, {1022}, false}, {0, {}, true}};
    for (const auto& c : cases) {
        // Stored before the window exists, so the page finds the mask when it fills its boxes.
        // Each case makes a new window for that reason.
        WriteRegistryDword(kLogLevelValue, c.mask);
        CTWDiagnosticsDlg window;
        window.Create();
        OpenPage(window, 6);
        CLoggingPage& page = window.m_loggingPage;
        std::vector<int> checked;
        // Collects what is checked among these boxes instead of testing the expected ones, so a
        // box checked by mistake fails too.
        for (int id : {1022, 1023, 1024, 1026, 1027, 1029, 1030, 1031, 1032, 1033, 1034, 1035, 1057}) {
            if (page.IsChecked(id)) {
                checked.push_back(id);
            }
        }
        EXPECT_EQ(checked, c.checked) << c.mask;
        EXPECT_EQ(page.IsItemEnabled(1024), c.enabled) << c.mask;
        // The group box follows the same rule as the single boxes.
        EXPECT_EQ(page.IsItemEnabled(1047), c.enabled) << c.mask;
        EXPECT_FALSE(page.Control(CLoggingPage::kIdPlaceholder)->isVisible());
    }
}

TEST_F(DiagnosticsWindow, GroupBoxesSetTheirCategories)
{
    CTWDiagnosticsDlg window;
    window.Create();
    OpenPage(window, 6);
    CLoggingPage& page = window.m_loggingPage;
    Click(page.Control(1047)); // All Level 1
    for (int id : {1024, 1026, 1023, 1027}) {
        EXPECT_TRUE(page.IsChecked(id)) << id;
    }
    // A box outside the group must stay as it was.
    EXPECT_FALSE(page.IsChecked(1030));
    // The second click clears the same four boxes, so the group box works as a switch for its
    // members.
    Click(page.Control(1047));
    for (int id : {1024, 1026, 1023, 1027}) {
        EXPECT_FALSE(page.IsChecked(id)) << id;
    }
    // Declining the warning of All Logging turns logging off.
    Click(page.Control(CLoggingPage::kIdAllLogging));
    // While All Logging is on, the single boxes are disabled.
    EXPECT_FALSE(page.IsItemEnabled(1057));
    // The answer must be waiting before Save is clicked, because the box is raised and answered
    // within that click.
    QueueMessageBoxAnswer(mb::kAnswerNo);
    Click(page.Control(CLoggingPage::kIdSave));
    EXPECT_EQ(page.LastCommand(), "S,SET LOG LEVELS,Off\r\n");
    // The default of 77 tells a stored 0 from a value that was not written.
    EXPECT_EQ(ReadRegistryDword(kLogLevelValue, 77), 0u);
    // Declining also clears All Logging, which gives the single boxes back to the user.
    EXPECT_TRUE(page.IsItemEnabled(1057));
    EXPECT_FALSE(page.IsChecked(CLoggingPage::kIdAllLogging));
}

// Against the real programs: the test page through all steps, then the
// statistics and logging pages with the same twconnect.
// The simulator knows the test equity MSFT only when it is added to its
// symbols.
class DiagnosticsAgainstTheSimulator : public twtest::ProgramHarness, protected WindowBase {
protected:
    explicit DiagnosticsAgainstTheSimulator(bool knowsTheTestEquity) : m_knowsTheTestEquity(knowsTheTestEquity) {}
    void SetUp() override
    {
        // The harness goes first, since the steps below use its home folder and start its
        // programs.
        ProgramHarness::SetUp();
        records = Home() + "/boxes.txt";
        SetMessageBoxRecordFile(records);
        if (m_knowsTheTestEquity) {
            const std::string symbols = Home() + "/symbols.txt";
            // The temporary stream closes at the end of this statement, so the file is complete on
            // disk before the simulator is told to read it.
            std::ofstream(symbols) << "MSFT,EQUITY,Test Software Corp,250.00,600\n";
            StartSim({"--symbols", symbols});
        } else {
            StartSim();
        }
        StartTwconnect(twconnect.level1Port);
        // A window opened before the stream runs could start its test against a twconnect that is
        // not ready.
        ASSERT_TRUE(WaitForLevel1Stream());
    }
    void TearDown() override
    {
        SetMessageBoxRecordFile({});
        twtest::StopStrayTwconnects(twconnect.Pid());
    }
    std::string records;

private:
    bool m_knowsTheTestEquity;
};

class DiagnosticsWindowEndToEnd : public DiagnosticsAgainstTheSimulator {
protected:
    // True adds MSFT to the simulator's symbols, so each step of the test can succeed.
    DiagnosticsWindowEndToEnd() : DiagnosticsAgainstTheSimulator(true) {}
};

TEST_F(DiagnosticsWindowEndToEnd, ThePagesAfterATest)
{
    CTWDiagnosticsDlg window;
    window.Create();
    CTWDiagnostic& test = window.m_testPage;
    Click(test.Control(CTWDiagnostic::kIdTest));
    // The same button starts and stops the test. The symbol is locked while it runs, because the
    // steps in progress already use it.
    EXPECT_EQ(test.ItemText(CTWDiagnostic::kIdTest), "Stop");
    EXPECT_EQ(test.ItemText(CTWDiagnostic::kIdSymbol), "MSFT");
    EXPECT_FALSE(test.IsItemEnabled(CTWDiagnostic::kIdSymbol));
    EXPECT_EQ(test.TabTexts(),
              (std::vector<std::string>{"Test Log", "Account Info", "Streaming Quote", "History", "Depth Quote"}));
    // Marked steps alone are not enough for the pictures: the history needs a row, and the quotes
    // need more than the first two lines, which stay on top.
    const auto allMarked = [&] {
        for (int step = 0; step < CDiagnosticTest::kStepCount; ++step) {
            if (!test.StepMarked(step)) {
                return false;
            }
        }
        return test.ControlAs<CListCtrl>(CTWDiagnostic::kIdHistory)->GetItemCount() > 0 &&
               test.ControlAs<CListBox>(CTWDiagnostic::kIdQuotes)->GetCount() > 2;
    };
    // The whole test runs against live programs, hence the long limit. On a timeout the log tells
    // which step it stopped at.
    ASSERT_TRUE(PumpUntil(allMarked, 50s)) << test.Test()->LogText();
    // The log view, appended to as the test went, shows the whole log.
    QString shownLog = QString::fromStdString(test.Test()->LogText());
    // The edit control gives back plain "\n" line ends and no break after its last line, while the
    // log has "\r\n" throughout. Both differences are taken out before comparing.
    shownLog.remove(QChar('\r'));
    if (shownLog.endsWith(QChar('\n'))) {
        shownLog.chop(1);
    }
    EXPECT_EQ(test.ControlAs<QPlainTextEdit>(CTWDiagnostic::kIdLog)->toPlainText(), shownLog);
    Shoot(window, "diagnostics-twconnect-log.png");
    test.SelectTab(3);
    Shoot(window, "diagnostics-twconnect-history.png");
    test.SelectTab(1);
    Shoot(window, "diagnostics-twconnect-account.png");
    // The depth list is bounded, so it holds at most 51 lines however long the test has run.
    EXPECT_LE(test.ControlAs<CListBox>(CTWDiagnostic::kIdDepth)->GetCount(), 51);
    // This second click stops the test and makes the symbol editable again.
    Click(test.Control(CTWDiagnostic::kIdTest));
    EXPECT_EQ(test.ItemText(CTWDiagnostic::kIdTest), "Test");
    EXPECT_TRUE(test.IsItemEnabled(CTWDiagnostic::kIdSymbol));

    // A client of twconnect's to list.
    twtest::LineClient probe;
    ASSERT_TRUE(probe.Connect(level1Port));
    // The name makes this connection recognisable in the list; the connection stays open because
    // it is used again at the end.
    probe.Send("S,SET CLIENT NAME,Stats Probe\r\n");
    OpenPage(window, 5);
    CClientStatsPage& stats = window.m_clientStatsPage;
    // Column 1 of a row holds the client's name. The rows are read anew on each call, since the
    // page keeps rebuilding the list.
    const auto listed = [&](const std::string& name) {
        CListCtrl* list = stats.List();
        for (int row = 0; row < list->GetItemCount(); ++row) {
            if (list->GetItemText(row, 1) == name) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(PumpUntil([&] { return listed("Stats Probe"); }, 15s));
    Shoot(window, "diagnostics-client-stats.png");
    // Choosing another client type changes the columns as well as the rows: 6 and 7 are hidden by
    // giving them no width.
    Click(stats.Control(CClientStatsPage::kIdAdmin));
    EXPECT_EQ(stats.List()->GetColumnWidth(6), 0);
    EXPECT_EQ(stats.List()->GetColumnWidth(7), 0);
    // The page's own Admin connection.
    ASSERT_TRUE(PumpUntil([&] { return !listed("Stats Probe") && listed("Tidewell Diagnostics"); }, 15s));

    OpenPage(window, 6);
    CLoggingPage& logging = window.m_loggingPage;
    EXPECT_EQ(logging.ItemText(CLoggingPage::kIdFolder), Home() + "/logs");
    Click(logging.Control(1024)); // Level 1 Requests
    Click(logging.Control(1057)); // Debug
    Shoot(window, "diagnostics-logging.png");
    Click(logging.Control(CLoggingPage::kIdSave));
    // The two boxes come after the three categories that are sent whatever is checked, and the
    // stored mask is 0xA002 plus 0x4008, or 0xE00A.
    EXPECT_EQ(logging.LastCommand(), "S,SET LOG LEVELS,Admin,Connectivity,Information,L1Request,Debug\r\n");
    // The command did not merely leave the page: twconnect replied to it.
    EXPECT_TRUE(logging.LastCommandAnswered());
    EXPECT_EQ(ReadRegistryDword(kLogLevelValue, 0), 0xE00Au);
    // Covers the run up to here: neither the test, the statistics nor the save raised a box.
    EXPECT_TRUE(ReadMessageBoxRecord(records).empty());
    // A request on the open Level1 connection must now appear in twconnect's log, which proves
    // that the new levels took effect there.
    probe.Send("wIBM\r\n");
    EXPECT_TRUE(Wait([&] { return Log().find("\tL1Request\t") != std::string::npos; }, 10s)) << Log();
}

// A test equity the feed does not know: the feed answers "n,MSFT" on
// Level1 and "q,MSFT" on Level2 and the history server an error. Those
// steps show failed, with the reason in the log; the ports that work pass.
class DiagnosticsUnknownEquity : public DiagnosticsAgainstTheSimulator {
protected:
    // False leaves the symbol file out, so MSFT is unknown to the simulator.
    DiagnosticsUnknownEquity() : DiagnosticsAgainstTheSimulator(false) {}
};

TEST_F(DiagnosticsUnknownEquity, NotFoundAnswersFailTheirSteps)
{
    CTWDiagnosticsDlg window;
    window.Create();
    CTWDiagnostic& page = window.m_testPage;
    Click(page.Control(CTWDiagnostic::kIdTest));
    ASSERT_EQ(page.ItemText(CTWDiagnostic::kIdSymbol), "MSFT");
    // The test object belongs to the page, so this reference must not outlive the window.
    CDiagnosticTest& test = *page.Test();
    // Steps 3 (quote), 5 (history) and 6 (depth) fail; the test of the
    // servers (4) and the Derivative port (7) still pass.
    const auto settled = [&] {
        return page.StepShownFailed(3) && page.StepShownFailed(5) && page.StepShownFailed(6) &&
               page.StepMarked(4) && page.StepMarked(7);
    };
    // Kept in a variable so that the state of each step can be written down first and shown if the
    // wait failed.
    const bool done = PumpUntil(settled, 50s);
    std::string steps;
    for (int step = 0; step < CDiagnosticTest::kStepCount; ++step) {
        // One character a step: x for failed, 1 for passed, 0 for neither. "111x1xx1" therefore
        // has its failures at 3, 5 and 6, counted from 0.
        steps += test.StepFailed(step) ? 'x' : test.StepPassed(step) ? '1' : '0';
    }
    ASSERT_TRUE(done) << steps << "\n" << test.LogText();
    EXPECT_EQ(steps, "111x1xx1");
    const std::string& log = test.LogText();
    // The history text ends at the colon because the history server's own wording follows it.
    for (const char* text : {"Streaming quote of MSFT failed: the symbol is not known to the feed\r\n",
                             "Depth of MSFT failed: the symbol is not known to the feed\r\n", "History of MSFT failed: "}) {
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    }
    // The answers themselves are shown as they came.
    const auto& quotes = test.QuoteLines();
    EXPECT_NE(std::find_if(quotes.begin(), quotes.end(), [](const std::string& l) { return l.starts_with("n,MSFT"); }),
              quotes.end());
    // A failed step must not also carry the mark of a passed one.
    for (int step : {3, 5, 6}) {
        EXPECT_FALSE(page.StepMarked(step)) << step;
    }
    Shoot(window, "diagnostics-unknown-equity.png");
    Click(page.Control(CTWDiagnostic::kIdTest));
}

// A second start of the program ends at once and asks the running one to
// come to the front.
TEST(DiagnosticsProgram, ASecondStartEndsAndRaisesTheFirst)
{
    CEventLoop loop;
    // The number registered for a name is the same in each process, so this test can recognise the
    // message the second program sends to the first.
    const uint32_t raise = RegisterWindowMessage(kInstanceName);
    ASSERT_NE(raise, 0u);
    CMessageBroadcastReceiver receiver;
    // Listening begins before either program starts, so the broadcast cannot be missed.
    ASSERT_TRUE(receiver.Start(loop));
    bool raised = false;
    // Once set, the flag stays set, whatever messages come after.
    loop.SetMessageHandler([&](const sThreadMessage& message) { raised = raised || message.message == raise; });

    twtest::TestProcess first;
    ASSERT_TRUE(first.Start("Diagnostics", {"-type", "5"}));
    // The first program has to hold the name before the second starts, or the second could take it
    // and run on as the first. AlreadyExists tells that it does.
    ASSERT_TRUE(twtest::WaitUntil([] {
        CNamedMutex probe;
        return probe.Create(std::string(kInstanceName)) == CNamedMutex::Result::AlreadyExists;
    }, 30s));
    twtest::TestProcess second;
    ASSERT_TRUE(second.Start("Diagnostics", {"-type", "5"}));
    // The second must end by itself, and with success, since handing over to the running program
    // is not an error.
    EXPECT_EQ(second.Wait(30s), 0);
    EXPECT_TRUE(twtest::RunUntil([&] { loop.PumpOnce(10ms); }, [&] { return raised; }, 10s));
    // Signal 0 delivers nothing and just reports whether the process exists, so this shows that
    // the first one is still running.
    EXPECT_EQ(::kill(first.Pid(), 0), 0);
}

// Started first on a damaged settings store, the program replaces it and
// says so once in a box, with where the damaged copy is kept.
TEST(DiagnosticsProgram, ADamagedStoreItReplacedIsSaidOnce)
{
    const std::string home = twtest::Home();
    {
        // A fixed byte pattern that is no database, the same in each run. The block closes the
        // stream, so the file is complete before the program opens it.
        std::ofstream store(home + "/registry.db", std::ios::binary);
        for (int i = 0; i < 8192; ++i) {
            store.put(static_cast<char>(i * 37));
        }
    }
    const std::string boxes = home + "/boxes.txt";
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("TIDEWELL_MESSAGEBOX_RECORD", boxes.c_str(), 1);
    // Started after the environment is set, because a child process inherits it at its start. The
    // program runs apart from this test, so its record file has to be named that way.
    twtest::TestProcess diagnostics;
    ASSERT_TRUE(diagnostics.Start("Diagnostics", {}));
    ASSERT_TRUE(twtest::WaitUntil([&] { return !ReadMessageBoxRecord(boxes).empty(); }, 30s)) << diagnostics.Output();
    std::vector<std::string> copies;
    for (const auto& entry : std::filesystem::directory_iterator(home)) {
        const std::string name = entry.path().filename().string();
        // The side files kept with a database copy share its prefix. Leaving them out makes the
        // count one for each damaged store.
        if (name.starts_with("registry.db.damaged-") && !name.ends_with("-wal") && !name.ends_with("-shm")) {
            copies.push_back(entry.path().string());
        }
    }
    ASSERT_EQ(copies.size(), 1u);
    const auto told = ReadMessageBoxRecord(boxes);
    // The wait ends at the first box, and the record must hold just that one.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].second.find("Your settings were reset"), std::string::npos) << told[0].second;
    // The path stands on a line of its own in the box and must be the copy found on disk.
    EXPECT_NE(told[0].second.find("\n" + copies[0]), std::string::npos) << told[0].second;
    // The program replaced the store in its own process, so no notice may be waiting in this one.
    EXPECT_TRUE(TakeRegistryResetNotices().empty()) << "said by nobody else";
}

} // namespace
} // namespace tw::diagnostics
