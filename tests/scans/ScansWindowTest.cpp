// The market scans window against the real programs: twvendorsim (with its
// scans login and scans servers) behind the real twconnect on free loopback
// ports, the program's frame and window in this process on the offscreen
// platform, its Admin and Level1 connections through relays that keep what
// it sent. The scan is chosen with keys and started and stopped with
// clicks, the export's dialogs answered as a user would; the window is
// photographed.
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/CSVOptionsDlg.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "client_framework/ui/KorvexGridCtrl.h"
#include "platform/EventLoop.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Ribbon.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "platform/ui/UpDownCtrl.h"
#include "scans/ui/ScansUi.h"
#include "tests/support/ComboTexts.h"
#include "tests/support/ContextMenus.h"
#include "tests/support/PdfPages.h"
#include "tests/support/PrintedCells.h"
#include "tests/support/LoopbackPeer.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/DisplayWindowHarness.h"
#include "tests/support/Pump.h"
#include "tests/support/RecordingRelay.h"
#include "tests/support/Screenshots.h"
#include "tests/support/StrayTwconnects.h"
#include "tests/scans/ScansLoginReply.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace tw::scans;
using twtest::Count;
using twtest::RecordingRelay;

// The resident memory of this process (the program's frame and window
// run in it), in MB.
double ResidentMB()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("VmRSS:")) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ScansWindow : public twtest::DisplayWindowHarness<CScansMainFrame> {
protected:
    ScansWindow() : DisplayWindowHarness("TWScans.exe", "MRKTSCANS CUSTSCANS") {}

    void Open()
    {
        ASSERT_NO_FATAL_FAILURE(DisplayWindowHarness::Open());
        // Until the scans server's greeting tells the authorisation.
        EXPECT_EQ(window->GetTitle(), "Tidewell Scans - Not Authorized");
        window->resize(1400, 700);
    }
    QWidget* Control(uint32_t id) const { return window->Ribbon().FindByID(id)->Widget(); }
    size_t SimCount(const std::string& command) { return sim.CountCommand("SCANS", command); }
    std::string Cell(int row, int col) const { return frame->View()->Grid()->GetItemText(row, col); }
    // The scans server's configuration is in the ribbon.
    void WaitForConfiguration()
    {
        ASSERT_TRUE(PumpUntil([&] {
            return static_cast<QComboBox*>(Control(cmd::kExchange))->count() > 1 &&
                   static_cast<QComboBox*>(Control(cmd::Condition(3)))->count() == 6;
        })) << Log();
    }
    // A click on an enabled ribbon button.
    void Click(uint32_t id)
    {
        auto* button = static_cast<QPushButton*>(Control(id));
        ASSERT_TRUE(PumpUntil([&] {
            window->UpdateCommandUI();
            return button->isEnabled();
        })) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

TEST_F(ScansWindow, MostActivesRunLiveStopAndExport)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // The hop found the scans server; the login carries the login id and
    // the greeting's token (masked in the server's log), then the requests.
    ASSERT_TRUE(PumpUntil([&] { return SimCount("Ldemo,real_time,****,1.9.3.0") == 1; })) << Log();
    EXPECT_EQ(frame->LoginServer().port, static_cast<int>(sim.Port("SCANSLOGIN")));
    EXPECT_EQ(frame->ScansServer(), (tw::scans::sScansAddress{"127.0.0.1", static_cast<int>(sim.Port("SCANS"))}));
    ASSERT_NO_FATAL_FAILURE(WaitForConfiguration());
    // Applied with the next time line, the configuration's texts go.
    EXPECT_TRUE(PumpUntil([&] { return !window->statusBar()->currentMessage().startsWith("Received "); }))
        << window->statusBar()->currentMessage().toStdString();
    for (const char* command : {"cSC,1", "aTYPE", "aEXCHANGE", "aFIELD", "aOPERATOR"}) {
        EXPECT_EQ(SimCount(command), 1u) << command;
    }
    EXPECT_TRUE(level1->Sent().starts_with(std::string("S,SET PROTOCOL,6.2\nS,SET CLIENT NAME,TWScans\n") +
                                           "S,SELECT UPDATE FIELDS," + kScansUpdateFields + "\nS,TIMESTAMPSOFF\n"))
        << level1->Sent();
    EXPECT_EQ(frame->Authorization(), 2);
    EXPECT_EQ(static_cast<QComboBox*>(Control(cmd::Field(1)))->currentText().toStdString(), "Volume");

    // "Most Actives" chosen with the keys (away and back), then started.
    auto* types = static_cast<QComboBox*>(Control(cmd::kScanType));
    types->setFocus();
    QTest::keyClick(types, Qt::Key_Down);
    EXPECT_EQ(tw::SettingsStore::Instance().GetString("CurrentScanName"), "EVolatility");
    QTest::keyClick(types, Qt::Key_Up);
    EXPECT_EQ(tw::SettingsStore::Instance().GetString("CurrentScanName"), "Volume");
    ASSERT_NO_FATAL_FAILURE(Click(cmd::kStart));
    ASSERT_TRUE(PumpUntil([&] { return SimCount("wVolume,10,0,1,0,37,4,0,0,14,5,2,0,") == 1; }));
    EXPECT_TRUE(frame->IsRunning());
    // Ten rows, each watched once on Level1, filled with live values.
    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard lock(frame->Document().Lock());
        return frame->Document().Rows().size() == 10;
    }));
    ASSERT_TRUE(PumpUntil([&] {
        for (int row = 1; row <= 10; ++row) {
            if (Cell(row, 2).find_first_not_of(' ') == std::string::npos || Cell(row, 2) == "       0.0000") {
                return false;
            }
        }
        return true;
    })) << Cell(1, 1) << "|" << Cell(1, 2);
    const std::string first = Cell(1, 1);
    EXPECT_EQ(Count(level1->Sent(), "w" + first + "\r\n"), 1u) << level1->Sent();
    EXPECT_EQ(window->windowTitle().toStdString(), "Tidewell Custom Scans - Volume");
    // The scan type box is greyed while the scan runs, and says why.
    ASSERT_TRUE(PumpUntil([&] { return !types->isEnabled(); }));
    EXPECT_EQ(types->toolTip().toStdString(), "Stop the scan to change its type");
    // The rows come largest volume first: that heading shows it, whole
    // beside its arrow also after the columns were fitted.
    tw::CKorvexGridCtrl* grid = frame->View()->Grid();
    for (int c = 1; c < grid->GetColumnCount(); ++c) {
        EXPECT_EQ(grid->SortMarkOf(c), grid->GetItemText(0, c) == "Volume" ? -1 : 0) << grid->GetItemText(0, c);
    }
    window->OnCommand(cmd::kAutoSize);
    for (int c = 1; c < grid->GetColumnCount(); ++c) {
        if (grid->SortMarkOf(c) != 0) {
            QFont bold = grid->GetDefaultCell(true, false)->QtFont();
            bold.setBold(true);
            EXPECT_GE(grid->GetColumnWidth(c), QFontMetrics(bold).horizontalAdvance("Volume") +
                                                   tw::CGridCtrl::kSortArrowRoom);
        }
    }
    ui.PumpFor(loop, 200ms);
    ASSERT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath("scans_most_actives.png"))));

    // The export from the grid's menu: tab delimited with column names.
    const std::string path = Home() + "/ScansData.txt";
    tw::sCommonDialogAnswer file;
    file.path = path;
    tw::QueueCommonDialogAnswer(file);
    bool answered = false;
    QTimer::singleShot(0, [&] {
        auto* options = dynamic_cast<tw::CCSVOptionsDlg*>(QApplication::activeModalWidget());
        if (options == nullptr) {
            return;
        }
        answered = true;
        QTest::mouseClick(options->Control(tw::CCSVOptionsDlg::kTab), Qt::LeftButton);
        QTest::mouseClick(options->Control(tw::CCSVOptionsDlg::kIncludeNames), Qt::LeftButton);
        QTest::mouseClick(options->Control(tw::CDialog::kIdOk), Qt::LeftButton);
    });
    CGridView* view = frame->View();
    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(60, 60), view->mapToGlobal(QPoint(60, 60)));
    QApplication::sendEvent(view, &press);
    auto* menu = view->findChild<QMenu*>("scansMenu");
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(0)).center());
    EXPECT_TRUE(answered);
    const std::string exported = ReadFile(path);
    std::string captions;
    for (const sScanColumn& column : kScanColumnTable) {
        captions += std::string(column.caption) + "\t";
    }
    EXPECT_TRUE(exported.starts_with(captions + "\r\n")) << exported.substr(0, 300);
    EXPECT_GE(Count(exported, "\r\n"), 11u);

    // Print preview from the same menu: the window shows the rows' pages
    // (the command checked meanwhile) and closes again.
    bool checked = false;
    const bool previewed = twtest::WhileShown<QPrintPreviewDialog>(
        [&] {
            QApplication::sendEvent(view, &press);
            auto* again = view->findChild<QMenu*>("scansMenu");
            ASSERT_NE(again, nullptr);
            ASSERT_EQ(again->actions().size(), 3);
            EXPECT_EQ(again->actions().at(2)->text().toStdString(), "Print Pre&view");
            QTest::mouseClick(again, Qt::LeftButton, {}, again->actionGeometry(again->actions().at(2)).center());
        },
        [&](QPrintPreviewDialog& preview) {
            checked = window->QueryCommandUI(cmd::kPrintPreview).m_checked;
            preview.resize(900, 700);
            QApplication::processEvents();
            preview.grab().save(QString::fromStdString(twtest::ScreenshotPath("scans_print_preview.png")));
            QTest::keyClick(&preview, Qt::Key_Escape);
        });
    EXPECT_TRUE(previewed);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(frame->View()->PreviewShown());

    // Printed from the same menu: every cell shows its text whole on the
    // first page (the texts read at once, before a quote changes one).
    tw::sCommonDialogAnswer printer;
    printer.print.pdfPath = twtest::Home() + "/scans.pdf";
    tw::QueueCommonDialogAnswer(printer);
    ASSERT_NO_FATAL_FAILURE(twtest::ClickContextMenuCommand(*view, QPoint(60, 60), "&Print..."));
    ASSERT_TRUE(std::filesystem::exists(printer.print.pdfPath));
    const auto printed = twtest::PrintedGridTexts(*view->Grid());
    twtest::RenderPdfPage(printer.print.pdfPath, 1, twtest::ScreenshotPath("scans_printed_page1"));
    EXPECT_TRUE(twtest::PrintedCellsWhole(printer.print.pdfPath, 1, printed));

    // Stop: the scan's stop line, the Level1 unwatch, the rows gone.
    ASSERT_NO_FATAL_FAILURE(Click(cmd::kStop));
    EXPECT_TRUE(PumpUntil([&] { return SimCount("rVolume") == 1; }));
    EXPECT_TRUE(PumpUntil([&] { return Count(level1->Sent(), "S,UNWATCH ALL\r\n") == 1; })) << level1->Sent();
    EXPECT_FALSE(frame->IsRunning());
    EXPECT_EQ(Cell(1, 1), "");
    ASSERT_TRUE(PumpUntil([&] { return types->isEnabled(); }));
    EXPECT_TRUE(types->toolTip().isEmpty());
}

// Every heading of the results grid is whole in the grid's bold heading
// font ("Symbol", not "Symbo"), at the default size and maximised.
TEST_F(ScansWindow, HeadingsAreWhole)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    tw::CKorvexGridCtrl* grid = frame->View()->Grid();
    const tw::CGridDefaultCell* heading = grid->GetDefaultCell(true, false);
    QFont bold = heading->QtFont();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    for (int c = 0; c < grid->GetColumnCount(); ++c) {
        const QString text = QString::fromStdString(grid->GetItemText(0, c));
        ASSERT_FALSE(text.isEmpty()) << c;
        EXPECT_GE(grid->GetColumnWidth(c), metrics.horizontalAdvance(text) + 2 * heading->GetMargin())
            << text.toStdString();
    }
    // The scan type combo shows every type's name whole.
    ui.PumpFor(loop, std::chrono::milliseconds(50));
    EXPECT_EQ(twtest::FirstCutComboItem(*static_cast<QComboBox*>(Control(cmd::kScanType))), "");
    ui.PumpFor(loop, std::chrono::milliseconds(50));
    ASSERT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath("scans_headings.png"))));
    window->showMaximized();
    ui.PumpFor(loop, std::chrono::milliseconds(50));
    ASSERT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath("scans_maximised.png"))));
}

TEST_F(ScansWindow, RowsSpinButtonsAndCriterionValueEdits)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(WaitForConfiguration());
    window->UpdateCommandUI();
    tw::SettingsStore& store = tw::SettingsStore::Instance();
    auto* rows = static_cast<QLineEdit*>(Control(cmd::kRows));
    auto* spin = rows->parentWidget()->findChild<tw::CUpDownCtrl*>("rowsSpin");
    ASSERT_NE(spin, nullptr);
    QToolButton* up = nullptr;
    QToolButton* down = nullptr;
    for (QToolButton* arrow : spin->findChildren<QToolButton*>()) {
        (arrow->arrowType() == Qt::UpArrow ? up : down) = arrow;
    }
    ASSERT_TRUE(up != nullptr && down != nullptr);
    ASSERT_EQ(store.GetInt("RowCount"), 10);
    // A panel the ribbon collapsed is opened with its button, as a user does.
    auto openPanel = [&](const char* name) -> QWidget* {
        tw::CRibbonPanel* panel = window->Ribbon().FindCategory(kScansCategory)->FindPanel(name);
        if (!panel->IsCollapsed()) {
            return window.get();
        }
        QTest::mouseClick(panel->CollapsedButton(), Qt::LeftButton);
        ui.PumpFor(loop, 50ms);
        return panel->Popup();
    };
    QWidget* settings = openPanel("Scans Settings");

    // The arrows step the stored count at once, within 1 to 50.
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(store.GetInt("RowCount"), 11);
    EXPECT_EQ(rows->text().toStdString(), "11");
    QTest::mouseClick(down, Qt::LeftButton);
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(store.GetInt("RowCount"), 9);
    // A typed number past the end is cut to it; the up arrow stays there.
    rows->setFocus();
    rows->selectAll();
    QTest::keyClicks(rows, "75");
    QTest::keyClick(rows, Qt::Key_Return);
    EXPECT_EQ(rows->text().toStdString(), "50");
    EXPECT_EQ(store.GetInt("RowCount"), 50);
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(store.GetInt("RowCount"), 50);
    EXPECT_EQ(rows->text().toStdString(), "50");
    ASSERT_TRUE(settings->grab().save(QString::fromStdString(twtest::ScreenshotPath("scans_rows_spin.png"))));
    if (settings != window.get()) {
        settings->hide();
    }

    // Criterion 1's condition chosen with the keys: "Between" shows the
    // "Value" edit, two blank spacer labels and the "and" edit; a
    // one-operand condition keeps "Value" alone, a ranking none.
    auto* condition = static_cast<QComboBox*>(Control(cmd::Condition(1)));
    QWidget* value = Control(cmd::Value1(1))->parentWidget();
    QWidget* second = Control(cmd::Value2(1))->parentWidget();
    std::vector<QLabel*> spacers;
    for (QLabel* label : Control(cmd::Condition(1))->parentWidget()->parentWidget()->findChildren<QLabel*>()) {
        if (label->text() == " ") {
            spacers.push_back(label);
        }
    }
    ASSERT_EQ(spacers.size(), 2u);
    condition->setFocus();
    auto choose = [&](const std::string& name) {
        QTest::keyClick(condition, Qt::Key_Home);
        for (int step = 0; step < condition->count() && condition->currentText().toStdString() != name; ++step) {
            QTest::keyClick(condition, Qt::Key_Down);
        }
        ASSERT_EQ(condition->currentText().toStdString(), name);
        ASSERT_EQ(store.GetString("CustomCriteria1Condition"), name);
    };
    struct Case {
        const char* condition;
        bool value;
        bool second;
    };
    for (const Case& c : {Case{"Between", true, true}, Case{">=", true, false}, Case{"Largest", false, false},
                          Case{"Between", true, true}}) {
        ASSERT_NO_FATAL_FAILURE(choose(c.condition));
        EXPECT_EQ(!value->isHidden(), c.value) << c.condition;
        EXPECT_EQ(!second->isHidden(), c.second) << c.condition;
        for (QLabel* spacer : spacers) {
            EXPECT_EQ(!spacer->isHidden(), c.second) << c.condition;
        }
    }
    ui.PumpFor(loop, 200ms);
    QWidget* criteria = openPanel("First Criteria");
    ASSERT_TRUE(criteria->grab().save(QString::fromStdString(twtest::ScreenshotPath("scans_between.png"))));
}

// Gainers and losers share their scan codes: a type chosen with the keys and
// run comes back after the program ends and starts again as the type
// chosen, and runs the same scan.
TEST_F(ScansWindow, AChosenScanTypeComesBackAfterARestart)
{
    const auto startLines = [&] {
        std::vector<std::string> lines;
        for (const std::string& command : sim.Commands("SCANS")) {
            if (command.starts_with("wChange,")) {
                lines.push_back(command);
            }
        }
        return lines;
    };
    for (const char* chosen : {"Greatest Gainers (Change)", "Greatest Losers (Change)"}) {
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_NO_FATAL_FAILURE(WaitForConfiguration());
        auto* types = static_cast<QComboBox*>(Control(cmd::kScanType));
        ASSERT_TRUE(PumpUntil([&] {
            window->UpdateCommandUI();
            return types->isEnabled();
        }));
        types->setFocus();
        while (types->currentText() != chosen) {
            const int before = types->currentIndex();
            QTest::keyClick(types, Qt::Key_Down);
            ASSERT_NE(types->currentIndex(), before) << chosen;
        }
        const size_t started = startLines().size();
        ASSERT_NO_FATAL_FAILURE(Click(cmd::kStart));
        ASSERT_TRUE(PumpUntil([&] { return startLines().size() == started + 1; })) << Log();
        const std::string line = startLines().back();

        // The program ends and starts again on the same settings.
        window->close();
        window.reset();
        frame.reset();
        tw::SettingsStore::Instance().Reset();
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_NO_FATAL_FAILURE(WaitForConfiguration());
        types = static_cast<QComboBox*>(Control(cmd::kScanType));
        EXPECT_EQ(types->currentText().toStdString(), chosen);
        ASSERT_TRUE(window->grab().save(QString::fromStdString(
            twtest::ScreenshotPath(fmt::format("scans_restarted_{}.png", types->currentIndex())))));
        window->showMaximized();
        ui.PumpFor(loop, 100ms);
        ASSERT_TRUE(window->grab().save(QString::fromStdString(
            twtest::ScreenshotPath(fmt::format("scans_restarted_{}_maximised.png", types->currentIndex())))));
        ASSERT_NO_FATAL_FAILURE(Click(cmd::kStart));
        ASSERT_TRUE(PumpUntil([&] { return startLines().size() == started + 2; })) << Log();
        EXPECT_EQ(startLines().back(), line) << chosen;
        ASSERT_NO_FATAL_FAILURE(Click(cmd::kStop));
        window->close();
        window.reset();
        frame.reset();
        tw::SettingsStore::Instance().Reset();
    }
}

// The vendor goes away and comes back while the program runs: twconnect logs
// in again and greets the program anew, and the login hop that greeting
// starts finds the scans login server where it was, so the program stays
// open with no error box.
TEST_F(ScansWindow, ARunningProgramSurvivesAVendorRestart)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(WaitForConfiguration());
    const tw::scans::sScansAddress scansServer = frame->ScansServer();
    const int loginPort = static_cast<int>(sim.Port("SCANSLOGIN"));
    sim.Stop();
    ASSERT_TRUE(PumpUntil([&] { return frame->Links().IsFeedDown(); })) << Log();
    // The authorization comes back with the customer line, which twconnect
    // sends right after the address line that starts the hop.
    tw::SettingsStore::Instance().SetInt("ScansAuthorization", -1);
    ASSERT_NO_FATAL_FAILURE(StartSim());
    EXPECT_EQ(static_cast<int>(sim.Port("SCANSLOGIN")), loginPort);
    ASSERT_TRUE(PumpUntil([&] { return frame->Authorization() == 2; }, 50s)) << Log();
    EXPECT_EQ(Boxes().find("scans login server"), std::string::npos) << Boxes();
    EXPECT_EQ(frame->LoginServer().port, loginPort);
    EXPECT_EQ(frame->ScansServer(), scansServer);
    EXPECT_TRUE(PumpUntil([&] { return !frame->Links().IsFeedDown(); })) << Log();
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath("scans_after_vendor_restart.png"))));
}

// A login server that answers too little during a session: the text is
// shown in the status pane, not in a box, the program stays, and the hop
// is asked again; its answer ends the retries.
TEST_F(ScansWindow, ALoginServerThatSaysTooLittleDuringASessionIsAskedAgain)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(WaitForConfiguration());
    // A later greeting names a login server that first sends 21 bytes and
    // closes, then answers in full when released.
    twtest::LoopbackPeer peer;
    std::atomic<bool> release{false};
    const std::string answer = twtest::ScansLoginReply({127, 0, 0, 1}, static_cast<int>(sim.Port("SCANS")));
    std::thread server([&] {
        if (peer.Accept()) {
            peer.Write("123.456.789.012.34567");
            peer.CloseConnection();
        }
        twtest::WaitUntil([&] { return release.load(); }, 30s);
        if (peer.Accept()) {
            peer.Write(answer);
            peer.CloseConnection();
        }
    });
    frame->OnSystemMessage(fmt::format("S,IP,a 1,b 2,c 3,d 4,e 5,f 6,g 7,h 8,i 9,127.0.0.1 {},l 12,", peer.Port()));
    const bool told = PumpUntil([&] {
        return window->statusBar()->currentMessage().startsWith(
            "Error communicating with scans login server.  Error Code:0:21  Trying again in 1 s");
    });
    release = true;
    const bool answered = told && PumpUntil([&] { return frame->HopRetries() == 0; });
    server.join();
    EXPECT_TRUE(told) << window->statusBar()->currentMessage().toStdString();
    EXPECT_TRUE(answered);
    EXPECT_EQ(Boxes().find("scans login server"), std::string::npos) << Boxes();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->statusBar()->currentMessage().toStdString(), CMainFrame::kConnectedText);
}

// A scan running when the vendor's link drops, and again when twconnect is
// killed: the program stays with its rows (no box), and when the feed and
// twconnect are back the same scan runs again with every row watched anew,
// the buttons saying it runs.
TEST_F(ScansWindow, ARunningScanRunsOnAfterTheFeedDropsAndAfterTwconnectIsKilled)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(WaitForConfiguration());
    ASSERT_NO_FATAL_FAILURE(Click(cmd::kStart));
    const std::string startLine = "wVolume,10,0,1,0,37,4,0,0,14,5,2,0,";
    ASSERT_TRUE(PumpUntil([&] { return SimCount(startLine) == 1; })) << Log();
    const auto filled = [&] {
        std::lock_guard lock(frame->Document().Lock());
        return frame->Document().Rows().size() == 10 && frame->Document().RecordCount() == 10;
    };
    ASSERT_TRUE(PumpUntil(filled));
    const auto buttonsSayRunning = [&] {
        window->UpdateCommandUI();
        return frame->IsRunning() && !Control(cmd::kStart)->isEnabled() && Control(cmd::kStop)->isEnabled();
    };
    EXPECT_TRUE(buttonsSayRunning());

    // The vendor goes: no box, the rows stay. twconnect stays, so the mark
    // says that it is the feed that is down from the moment it shows, and
    // it says nothing else meanwhile: the scans server's connection, which
    // goes with the vendor, is no loss of twconnect, whether it closes
    // before or after twconnect tells of the drop.
    const std::string feedDownWords = "Not live: Tidewell runs, but its market data feed is down. "
                                      "The values shown are the last ones received.";
    std::set<std::string> wordsShown;
    const auto noteWords = [&] {
        if (const std::string words = BandWords(); !words.empty()) {
            wordsShown.insert(words);
        }
    };
    sim.Stop();
    ASSERT_TRUE(PumpUntil([&] {
        noteWords();
        return frame->Links().IsFeedDown();
    })) << Log();
    for (const auto until = std::chrono::steady_clock::now() + 300ms; std::chrono::steady_clock::now() < until;) {
        ui.PumpFor(loop, 10ms);
        noteWords();
    }
    ASSERT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath("scans_feed_dropped.png"))));
    EXPECT_EQ(BandWords(), feedDownWords);
    EXPECT_EQ(wordsShown, std::set<std::string>{feedDownWords});
    EXPECT_TRUE(window->ValuesShownStale()); // the rows shown are marked
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(Cell(1, 1).find_first_not_of(' '), std::string::npos);
    EXPECT_TRUE(frame->IsRunning());
    ASSERT_NO_FATAL_FAILURE(StartSim());
    // The scan is started again on the new scans connection, its rows are
    // watched on the new Level1 connection and filled again.
    const auto runsAgain = [&](size_t watchesBefore) {
        const std::string first = [&] {
            std::lock_guard lock(frame->Document().Lock());
            return frame->Document().Rows().empty() ? std::string() : frame->Document().Rows().front();
        }();
        return SimCount(startLine) >= 1 && !first.empty() && Count(level1->Sent(), "w" + first + "\r\n") > 0 &&
               Count(level1->Sent(), "\r\n") > watchesBefore && !frame->Links().IsFeedDown() && filled();
    };
    const size_t sentBeforeDrop = Count(level1->Sent(), "\r\n");
    ASSERT_TRUE(PumpUntil([&] { return runsAgain(sentBeforeDrop); }, 50s)) << Log() << Boxes();
    const int results = frame->Document().ResultLines();
    EXPECT_TRUE(PumpUntil([&] { return frame->Document().ResultLines() > results; }));
    EXPECT_TRUE(PumpUntil(buttonsSayRunning));
    EXPECT_TRUE(PumpUntil([&] { return !window->ValuesShownStale(); }));
    EXPECT_EQ(Boxes().find("scans login server"), std::string::npos) << Boxes();
    ui.PumpFor(loop, 300ms);
    ASSERT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath("scans_after_feed_drop.png"))));

    // twconnect killed; the program starts it again: the scan comes back
    // the same way, every row watched again (twconnect, new, asks the
    // vendor for each once more).
    std::vector<std::string> shown;
    {
        std::lock_guard lock(frame->Document().Lock());
        shown = frame->Document().Rows();
    }
    std::map<std::string, size_t> vendorWatches;
    for (const std::string& symbol : shown) {
        vendorWatches[symbol] = sim.CountCommand("LEVEL1", "w" + symbol);
    }
    ASSERT_NO_FATAL_FAILURE(KillTwconnect());
    ASSERT_TRUE(PumpUntil([&] { return frame->Links().IsReconnecting(); })) << Log();
    EXPECT_TRUE(frame->Links().IsFeedDown());
    EXPECT_TRUE(window->ValuesShownStale());
    EXPECT_EQ(BandWords(), tw::CKorvexFrameWnd::kStaleText); // twconnect gone, the scans server still there
    EXPECT_TRUE(frame->IsRunning());
    // The rows shown now that were shown before (a new result may change a
    // few): each asked for again.
    const auto rewatched = [&] {
        std::vector<std::string> now;
        {
            std::lock_guard lock(frame->Document().Lock());
            now = frame->Document().Rows();
        }
        size_t kept = 0;
        for (const std::string& symbol : now) {
            const auto before = vendorWatches.find(symbol);
            if (before == vendorWatches.end()) {
                continue;
            }
            ++kept;
            if (sim.CountCommand("LEVEL1", "w" + symbol) <= before->second) {
                return false;
            }
        }
        return kept >= now.size() / 2 && kept > 0;
    };
    ASSERT_TRUE(PumpUntil([&] { return !frame->Links().IsFeedDown() && !frame->Links().IsReconnecting(); }, 50s)) << Boxes();
    const int resultsAfterKill = frame->Document().ResultLines();
    EXPECT_TRUE(PumpUntil([&] { return frame->Document().ResultLines() > resultsAfterKill; }));
    EXPECT_TRUE(PumpUntil(rewatched, 20s));
    EXPECT_TRUE(PumpUntil(filled));
    EXPECT_TRUE(PumpUntil(buttonsSayRunning));
    EXPECT_TRUE(PumpUntil([&] { return !window->ValuesShownStale(); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Boxes(), "");
}

// A scans server that sends cut-off configuration lines, each followed by
// a time line (1.19 MB of them): the program's scans connection goes
// through a relay to the simulator's scans server (the login hop is pointed
// at it by a login server of the test's, named in twconnect's greeting),
// which puts the flood between the server's own lines. The configuration
// is applied once per configuration (the combos are not refilled at each
// time line), the window answers posted events meanwhile, the lists stay
// bounded, and a whole configuration sent after the flood is applied.
TEST_F(ScansWindow, CutOffConfigurationLinesEachFollowedByATimeLineAreAppliedOnce)
{
    RecordingRelay scans(static_cast<int>(sim.Port("SCANS")));
    twtest::LoopbackPeer login;
    std::atomic<bool> stop{false};
    std::atomic<int> hops{0};
    std::thread loginServer([&] {
        while (!stop) {
            if (login.Accept(20ms)) {
                login.Write(twtest::ScansLoginReply({127, 0, 0, 1}, scans.Port()));
                login.CloseConnection();
                ++hops;
            }
        }
    });
    struct sStop {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~sStop()
        {
            stop = true;
            thread.join();
        }
    } stopLogin{stop, loginServer};
    // twconnect's greeting names the test's login server instead of the
    // simulator's.
    const std::string simLogin = fmt::format("127.0.0.1 {},", sim.Port("SCANSLOGIN"));
    const std::string ownLogin = fmt::format("127.0.0.1 {},", login.Port());
    level1->SetDownstreamLines([simLogin, ownLogin](const std::string& line) {
        const size_t at = line.find(simLogin);
        if (!line.starts_with("S,IP,") || at == std::string::npos) {
            return line;
        }
        return line.substr(0, at) + ownLogin + line.substr(at + simLogin.size());
    });
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(WaitForConfiguration());
    ASSERT_EQ(frame->ScansServer().port, scans.Port());
    EXPECT_GE(hops.load(), 1);

    // Every change of the combos' lists from here on.
    const std::vector<uint32_t> ids{cmd::kExchange, cmd::Field(1), cmd::Field(2), cmd::Field(3),
                                    cmd::Condition(1), cmd::Condition(2), cmd::Condition(3)};
    std::map<uint32_t, QStringList> configured;
    int changes = 0;
    std::vector<QMetaObject::Connection> watching;
    struct sDisconnect {
        std::vector<QMetaObject::Connection>& connections;
        ~sDisconnect()
        {
            for (const QMetaObject::Connection& c : connections) {
                QObject::disconnect(c);
            }
        }
    } stopWatching{watching};
    for (const uint32_t id : ids) {
        auto* combo = static_cast<QComboBox*>(Control(id));
        for (int i = 0; i < combo->count(); ++i) {
            configured[id].push_back(combo->itemText(i));
        }
        QAbstractItemModel* model = combo->model();
        watching.push_back(QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++changes; }));
        watching.push_back(QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&] { ++changes; }));
        watching.push_back(QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++changes; }));
    }

    // The flood: each kind of configuration line without its entry, then a
    // time line.
    const char* cut[] = {"S,FIELD,5\r\n", "S,OPERATOR,3,Smallest\r\n", "S,EXCHANGE,7\r\n"};
    std::string flood;
    for (size_t i = 0; flood.size() < 1190 * 1000; ++i) {
        flood += cut[i % 3];
        flood += fmt::format("T,20240415 10:{:02}:{:02}\r\n", i / 60 % 60, i % 60);
    }
    const size_t pairs = Count(flood, "T,");
    // To follow the flood: the configuration the simulator sent at the start,
    // whole, and a time line: once it shows, the flood was read.
    std::string whole;
    {
        std::istringstream received(scans.Received());
        for (std::string line; std::getline(received, line);) {
            if (line.starts_with("S,EXCHANGE,") || line.starts_with("S,FIELD,") || line.starts_with("S,OPERATOR,")) {
                whole += line + "\n";
            }
        }
    }
    ASSERT_FALSE(whole.empty());
    // The window's answers: an event posted every 20 ms from another
    // thread, the time until the window's thread ran it.
    struct sAnswers {
        std::mutex lock;
        std::vector<double> seconds;
    };
    const auto answers = std::make_shared<sAnswers>();
    std::atomic<bool> probing{true};
    std::thread prober([&probing, answers] {
        while (probing) {
            const auto posted = std::chrono::steady_clock::now();
            QMetaObject::invokeMethod(
                qApp,
                [answers, posted] {
                    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - posted;
                    std::lock_guard lock(answers->lock);
                    answers->seconds.push_back(took.count());
                },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(20ms);
        }
    });
    const double before = ResidentMB();
    double peak = before;
    const auto started = std::chrono::steady_clock::now();
    scans.Inject(flood);
    scans.Inject(whole + "T,20240415 11:00:00\r\n");
    const auto applied = [&] {
        for (const uint32_t id : ids) {
            auto* combo = static_cast<QComboBox*>(Control(id));
            QStringList items;
            for (int i = 0; i < combo->count(); ++i) {
                items.push_back(combo->itemText(i));
            }
            if (items != configured[id]) {
                return false;
            }
        }
        return true;
    };
    bool overfull = false;
    const bool read = PumpUntil(
        [&] {
            peak = std::max(peak, ResidentMB());
            // The combos never hold more than a configuration's entries.
            for (const uint32_t id : ids) {
                overfull = overfull || static_cast<QComboBox*>(Control(id))->count() > configured[id].size();
            }
            // The flood changed the lists (they stay so until the whole
            // configuration after it comes), then they are as configured.
            return scans.InjectionsWaiting() == 0 && changes > 0 && applied();
        },
        50s);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    probing = false;
    prober.join();
    ui.PumpFor(loop, 50ms);
    const double after = ResidentMB();
    ASSERT_TRUE(read) << "the flood and the whole configuration after it were not read; " << changes
                      << " combo changes\n"
                      << Log();
    std::vector<double> sorted;
    {
        std::lock_guard lock(answers->lock);
        sorted = answers->seconds;
    }
    std::sort(sorted.begin(), sorted.end());
    ASSERT_FALSE(sorted.empty());
    const double largest = sorted.back();
    std::printf("scans flood: %zu bytes, %zu cut-off configuration lines each followed by a time line, read in %.2f s;"
                " resident memory %.0f MB before, %.0f MB at most, %.0f MB after; the window answered %zu posted"
                " events, median %.1f ms, largest %.1f ms; %d combo list changes\n",
                flood.size(), pairs, took.count(), before, peak, after, sorted.size(),
                1000 * sorted[sorted.size() / 2], 1000 * largest, changes);
    // Each kind's list emptied once by the flood and filled once by the
    // whole configuration: a change for each entry and a few for each of
    // the seven combos, not one for each of the 32,000 time lines.
    int entries = 0;
    for (const auto& [id, items] : configured) {
        entries += static_cast<int>(items.size());
    }
    EXPECT_LE(changes, 2 * entries + 4 * static_cast<int>(ids.size())) << entries << " entries";
    EXPECT_FALSE(overfull);
    // The window answered all along (a window kept busy by the flood took
    // more than ten seconds).
    EXPECT_LT(largest, 5.0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Boxes(), "");
    ui.PumpFor(loop, 200ms);
    ASSERT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath("scans_after_config_flood.png"))));
}

} // namespace
