// The Diagnostics window's network and machine pages on Qt's offscreen
// platform, driven by mouse clicks and typing: Connectivity against this
// machine's loopback, Net Stat and Port Tester with the real twconnect
// running, PC Info on this machine and the programs beside this one.
// Screenshots of each page and of the colour key go under the build folder.
#include "diagnostics/engine/FileVersionInfo.h"
#include "diagnostics/ui/DiagnosticsDlg.h"
#include "platform/IcmpEcho.h"
#include "platform/ProgramLauncher.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/UiApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>

#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <regex>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/Process.h"
#include "tests/support/Screenshots.h"
#include "tests/diagnostics/RunningTwconnect.h"
#include "tests/support/Wait.h"

using namespace tw;
using namespace tw::diagnostics;
using namespace std::chrono_literals;

namespace {

// Gives each test a new Diagnostics window and the means to use it like a user: open a tab, press
// a button, wait for the result, take a screenshot. The window's work advances while the test
// pumps, so the helpers that click also pump.
class NetworkPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog = std::make_unique<CTWDiagnosticsDlg>();
        dialog->Create();
        Pump(100ms);
    }
    // The window goes while the application object and the loop still exist. After a test that
    // closed the window itself the pointer is already empty and reset does nothing.
    void TearDown() override { dialog.reset(); }

    void Pump(std::chrono::milliseconds time) { ui.PumpFor(loop, time); }
    template <typename Pred>
    bool PumpUntil(Pred pred, std::chrono::milliseconds limit = 30s)
    {
        // Pumps in turns of 10 ms between looks at the condition, so the page's own work goes on
        // while the test waits for it.
        return twtest::RunUntil([&] { ui.PumpFor(loop, 10ms); }, pred, limit);
    }
    // Clicks the tab of that caption, as a user picks a page.
    void OpenTab(const char* caption)
    {
        QTabBar* tabs = dialog->findChild<QTabBar*>();
        ASSERT_NE(tabs, nullptr);
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == caption) {
                // Clicks the middle of the tab's rectangle, then waits until the bar has really
                // changed page, as the callers go on to use controls of that page.
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
                ASSERT_TRUE(PumpUntil([&] { return tabs->currentIndex() == i; }));
                return;
            }
        }
        FAIL() << "no tab " << caption;
    }
    void Click(QAbstractButton* button)
    {
        // Button gives null for a caption it does not find; that ends here as a test failure and
        // not as a crash in mouseClick.
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        Pump(20ms);
    }
    void Shoot(QWidget* window, const std::string& name)
    {
        // Lets pending changes reach the widgets before the picture is taken.
        Pump(100ms);
        ASSERT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath(name))));
    }
    QPushButton* Button(QWidget* page, const char* text)
    {
        // Looks below the given page only, so a button with the same caption on another page is
        // not taken. The caption has to match exactly.
        for (QPushButton* b : page->findChildren<QPushButton*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        return nullptr;
    }

    // Members are destroyed in reverse order, so the application object, declared first, outlives
    // the loop and the window.
    CUiApplication ui{CUiApplication::Mode::Offscreen};
    CEventLoop loop;
    std::unique_ptr<CTWDiagnosticsDlg> dialog;
};

TEST_F(NetworkPages, ConnectivityPingsAndTracesTheLoginHost)
{
    // One trial echo to loopback: a reply without a sender's address means that no answer came,
    // and the test has nothing to measure.
    if (!SendIcmpEchoBurst("127.0.0.1", 0, 1, 1s).front().from.size()) {
        GTEST_SKIP() << "this machine permits no ICMP echo";
    }
    OpenTab("Connectivity");
    CConnectivityPage& page = dialog->m_connectivityPage;
    Click(page.PingButton());
    EXPECT_TRUE(page.Busy());
    // Either job locks both buttons until it is over, so a ping and a trace cannot write into the
    // report together.
    EXPECT_FALSE(page.PingButton()->isEnabled());
    EXPECT_FALSE(page.TraceButton()->isEnabled());
    ASSERT_TRUE(PumpUntil([&] { return !page.Busy(); })) << page.Report();
    EXPECT_TRUE(page.PingButton()->isEnabled());
    // A raw string, so its backslashes reach the regular expression as they stand; the ordinary
    // strings below need them doubled. Only the time may vary, while size and TTL are fixed.
    const std::string reply = R"(\tReply from 127\.0\.0\.1: bytes=12 time=\d+ms TTL=64\r\n)";
    // regex_match needs the whole report to fit, so a fifth reply or any stray text fails as well.
    EXPECT_TRUE(std::regex_match(
        page.Report(), std::regex("127\\.0\\.0\\.1 resolved to 1 addresses:\r\n\t127\\.0\\.0\\.1\r\n\r\n\r\n"
                                  "Pinging 127\\.0\\.0\\.1 \\[127\\.0\\.0\\.1\\] with 12 bytes of data:\r\n" +
                                  reply + reply + reply + reply +
                                  "Minimum = \\d+ms, Maximum = \\d+ms, Average = \\d+ms\r\n\r\n\r\n\r\n")))
        << page.Report();
    // The text box gives its line ends in another form than the report, so this looks for a piece
    // within one line.
    EXPECT_NE(page.ReportBox()->toPlainText().toStdString().find("\tReply from 127.0.0.1: bytes=12 time="),
              std::string::npos);
    Shoot(dialog.get(), "diagnostics-connectivity-ping.png");

    Click(page.TraceButton());
    ASSERT_TRUE(PumpUntil([&] { return !page.Busy(); })) << page.Report();
    // The pattern covers the whole report, so the ping's text must be gone when the trace is done.
    // Loopback is its own destination, which makes a single hop.
    EXPECT_TRUE(std::regex_match(page.Report(),
                                 std::regex("Trace route to 127\\.0\\.0\\.1 \\[127\\.0\\.0\\.1\\]:\r\n"
                                            "Hop\tMin RTT\tAvg RTT\tMax RTT\tIP\r\n"
                                            "1\t\\d+ms\t\\d+ms\t\\d+ms\t127\\.0\\.0\\.1\r\n"
                                            "\r\nDestination packet loss: 0%\r\n\r\n\r\n\r\n")))
        << page.Report();
    Shoot(dialog.get(), "diagnostics-connectivity-trace.png");
}

// Datagram sockets only, on a machine whose ping group leaves this user
// out: every request and the trace say that ICMP is not permitted.
TEST_F(NetworkPages, ConnectivitySaysWhenIcmpIsNotPermitted)
{
    // The file holds the lowest and highest group allowed to open ICMP datagram sockets. The pair
    // "1 0" is an empty range: no group is both at least 1 and at most 0, so the test runs.
    std::ifstream range("/proc/sys/net/ipv4/ping_group_range");
    long low = 0;
    long high = 0;
    range >> low >> high;
    if (static_cast<long>(getgid()) >= low && static_cast<long>(getgid()) <= high) {
        GTEST_SKIP() << "this machine's ping group lets this user ping";
    }
    // The choice of sockets is not part of the window and would stay in force after it, so the
    // last line of the test puts the usual one back.
    SetIcmpSockets(eIcmpSockets::DatagramOnly);
    OpenTab("Connectivity");
    CConnectivityPage& page = dialog->m_connectivityPage;
    const std::string line = "\tICMP echo is not permitted on this machine.\r\n";
    Click(page.PingButton());
    ASSERT_TRUE(PumpUntil([&] { return !page.Busy(); }));
    // Each of the four requests writes its own line, and with no reply to count the three times
    // are 0 and not left unset.
    EXPECT_NE(page.Report().find("with 12 bytes of data:\r\n" + line + line + line + line +
                                 "Minimum = 0ms, Maximum = 0ms, Average = 0ms\r\n"),
              std::string::npos)
        << page.Report();
    Click(page.TraceButton());
    ASSERT_TRUE(PumpUntil([&] { return !page.Busy(); }));
    // Compared as a whole: after the heading comes the one refusal line, with no hop and no packet
    // loss line.
    EXPECT_EQ(page.Report(), "Trace route to 127.0.0.1 [127.0.0.1]:\r\nHop\tMin RTT\tAvg RTT\tMax RTT\tIP\r\n" +
                                 line + "\r\n\r\n");
    SetIcmpSockets(eIcmpSockets::DatagramThenRaw);
}

// The window closes while a ping still waits for its answers: the page
// goes at once after its worker, which posts nothing more.
TEST_F(NetworkPages, ConnectivityPageGoesSafelyWhileItsWorkerRuns)
{
    OpenTab("Connectivity");
    // Counted on the worker's thread and read on this one, hence atomic. The probe holds a
    // reference to it, so it must outlive the worker, which ends with the window below.
    std::atomic<int> pings{0};
    sNetProbes slow;
    // Stands in for the real ping: each request takes 100 ms and then reports a timeout, so the
    // usual four last about 400 ms and leave time to close the window in between.
    slow.ping = [&pings](std::string_view, const PingErrorHandler& onError, const PingReplyHandler&) {
        ++pings;
        std::this_thread::sleep_for(100ms);
        onError(kIpReqTimedOut, "late");
        return kIpReqTimedOut;
    };
    // Set before the click, so that the worker it starts already uses the slow probe.
    dialog->m_connectivityPage.SetProbes(slow);
    Click(dialog->m_connectivityPage.PingButton());
    // Goes on only once the worker is inside a request; closing earlier would test a worker that
    // had not begun.
    ASSERT_TRUE(twtest::WaitUntil([&] { return pings > 0; }, 10s, 1ms));
    dialog.reset();
    Pump(200ms); // texts still queued for the page are dropped with it
    // A ping left alone makes four requests; fewer show that closing the window cut it short.
    EXPECT_LT(pings.load(), 4);
}

TEST_F(NetworkPages, PCInfoReportsTheMachineAndTheSuiteFiles)
{
    OpenTab("PC Info");
    CPCInfoPage& page = dialog->m_pcInfoPage;
    Click(Button(&page, "Machine Info"));
    const std::string& report = page.Report();
    // Each search starts where the last heading was found, so the headings must come in this order
    // and not merely be present.
    size_t at = 0;
    for (const char* heading : {"--- Machine Info ---\r\n", "--- OS Info ---\r\n", "\r\n\r\n--- CPU Info ---\r\n",
                                "--- Memory Info ---\r\n", "--- Drive Info ---\r\n",
                                "Checking version info for Tidewell files in install directory\r\n"}) {
        const size_t next = report.find(heading, at);
        ASSERT_NE(next, std::string::npos) << heading << "\n" << report;
        at = next;
    }
    // The expected versions are read from the twconnect file itself, so a new version needs no
    // change here.
    CFileVersionInfo twconnect;
    ASSERT_TRUE(twconnect.Create(ExecutableFolder() + "/twconnect"));
    EXPECT_NE(report.find("Found    : twconnect\r\n  Version: " + twconnect.GetFileVersion() +
                          "  Release: " + twconnect.GetProductVersion() + "\r\n\r\n"),
              std::string::npos)
        << report;
    // A file of the suite that is not in the folder gets a line of its own and does not end the
    // list.
    EXPECT_NE(report.find("Not Found: twlink\r\n\r\n"), std::string::npos);
    EXPECT_EQ(report.find("Deprecated"), std::string::npos) << "no old file is there";
    // The box turns each "\r\n" of the report into a single "\n", hence the other line end here.
    EXPECT_NE(page.ReportBox()->toPlainText().toStdString().find("--- CPU Info ---\nVendor : "), std::string::npos);
    Shoot(dialog.get(), "diagnostics-pc-info.png");
}

TEST_F(NetworkPages, NetStatAndPortTesterWithTwconnectRunning)
{
    twtest::RunningTwconnect running;
    ASSERT_NO_FATAL_FAILURE(running.Start());
    const twtest::TwconnectProcess& twconnect = running.twconnect;
    const std::string& clientEnd = running.clientEnd;
    const std::string& level1 = running.level1;

    // Net Stat: twconnect's listener in red, the test's own connection to it
    // coloured by the rules (a suite port, and the login host's network).
    OpenTab("Net Stat");
    CNetStatPage& netStat = dialog->m_netStatPage;
    CListCtrl* list = netStat.List();
    // A row by its local end and its state or its remote end: one local
    // port may also serve another connection to another remote end.
    auto findRow = [list](const std::string& local, const char* state, const std::string& remote = std::string()) {
        // A null state or an empty remote end matches any row; -1 means that no row fits, which
        // the callers check before they use the index.
        for (int row = 0; row < list->GetItemCount(); ++row) {
            if (list->GetItemText(row, ColLocal) == local && (state == nullptr || list->GetItemText(row, ColState) == state)
                && (remote.empty() || list->GetItemText(row, ColRemote) == remote)) {
                return row;
            }
        }
        return -1;
    };
    // Reads the colour the item is really drawn with, in the form of the kNetStat constants;
    // RowColours alone would not show that it reached the list.
    auto textColour = [list](int row) {
        const QColor c = list->topLevelItem(row)->foreground(0).color();
        return RGB(static_cast<unsigned>(c.red()), static_cast<unsigned>(c.green()), static_cast<unsigned>(c.blue()));
    };
    // The same two rows are expected in both passes, since both are coloured and the filter must
    // keep them. The list is read anew by the button, so it is pressed again after the box is
    // ticked.
    for (bool relatedOnly : {false, true}) {
        if (relatedOnly) {
            Click(netStat.RelatedOnlyBox());
            ASSERT_TRUE(netStat.RelatedOnlyBox()->isChecked());
        }
        Click(Button(&netStat, "TCP/UDP Connections"));
        const int listener = findRow(level1, "LISTEN");
        ASSERT_GE(listener, 0) << relatedOnly;
        EXPECT_EQ(list->GetItemText(listener, ColType), "TCP");
        EXPECT_EQ(list->GetItemText(listener, ColRemote), "0.0.0.0:0");
        EXPECT_EQ(list->GetItemText(listener, ColPid), std::to_string(twconnect.Pid()));
        EXPECT_EQ(list->GetItemText(listener, ColProcess), "twconnect");
        EXPECT_EQ(textColour(listener), kNetStatRed);
        const int mine = findRow(clientEnd, nullptr, level1);
        ASSERT_GE(mine, 0) << relatedOnly;
        EXPECT_EQ(list->GetItemText(mine, ColRemote), level1);
        EXPECT_EQ(textColour(mine), kNetStatBlue);
        // RowColours runs parallel to the list, one entry for each row; the loop below relies on
        // that when it uses a list row as index.
        ASSERT_EQ(netStat.RowColours().size(), static_cast<size_t>(list->GetItemCount()));
        // With relatedOnly false the condition fails at once and no colour is checked, as
        // uncoloured rows are expected then.
        for (int row = 0; relatedOnly && row < list->GetItemCount(); ++row) {
            EXPECT_NE(netStat.RowColours()[static_cast<size_t>(row)], kNetStatDefault) << row;
        }
        if (!relatedOnly) {
            Shoot(dialog.get(), "diagnostics-net-stat.png");
        }
    }
    Click(Button(&netStat, "Color Key"));
    // The second click must bring back the open key and not make another window, which the count
    // of visible CColorDlg windows shows.
    Click(Button(&netStat, "Color Key"));
    int keys = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        keys += dynamic_cast<CColorDlg*>(w) != nullptr && w->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(keys, 1);
    ASSERT_NE(netStat.ColorKey(), nullptr);
    EXPECT_EQ(netStat.ColorKey()->List()->GetItemText(0, 1), "TWConnect internal server port");
    EXPECT_EQ(netStat.ColorKey()->List()->GetItemText(9, 1), "Unknown Tidewell related entry");
    // The key's texts are whole and in the list's own text colour (not the
    // grey of a disabled control); the key still takes no selection.
    CListCtrl* key = netStat.ColorKey()->List();
    EXPECT_TRUE(key->isEnabled());
    EXPECT_EQ(key->selectionMode(), QAbstractItemView::NoSelection);
    const QFontMetrics metrics(key->font());
    int textRight = 0;
    // Each text must fit its cell with 6 pixels to spare. That alone would let a wide column run
    // out of view, so the right end of the longest text is kept and compared with the visible
    // width afterwards.
    for (int row = 0; row < key->GetItemCount(); ++row) {
        const QString text = QString::fromStdString(key->GetItemText(row, 1));
        const QRect cell = key->visualRect(key->model()->index(row, 1));
        EXPECT_LE(metrics.horizontalAdvance(text), cell.width() - 6) << text.toStdString();
        textRight = std::max(textRight, cell.left() + metrics.horizontalAdvance(text));
        // No colour set on the cell means that it is drawn in the list's own.
        EXPECT_FALSE(key->topLevelItem(row)->data(1, Qt::ForegroundRole).isValid()) << row;
    }
    EXPECT_LE(textRight, key->viewport()->width());
    Shoot(netStat.ColorKey(), "diagnostics-color-key.png");

    // Port Tester: the registry's Level1 port is twconnect's, and taken.
    OpenTab("Port Tester");
    CPortTesterPage& tester = dialog->m_portTesterPage;
    // The default Level1 port, shown until the registry's ports are asked for.
    EXPECT_EQ(tester.PortBox()->text(), "5009");
    Click(tester.RegistryBox());
    const std::string log = tester.Tester().Log();
    // Only the end of the log is compared, as earlier lines may stand before it; the five ports
    // come in a fixed order.
    EXPECT_TRUE(log.ends_with("Loading ports from registry...\r\nLevel1 = " + std::to_string(twconnect.level1Port) +
                              "\r\nLevel2 = " + std::to_string(twconnect.level2Port) +
                              "\r\nLookup = " + std::to_string(twconnect.lookupPort) +
                              "\r\nAdmin = " + std::to_string(twconnect.adminPort) +
                              "\r\nDerivative = " + std::to_string(twconnect.derivativePort) + "\r\n"))
        << log;
    // Goes to Lookup first, so that the box has to change again when Level1 is chosen.
    Click(tester.Radio(CPortTester::Lookup));
    EXPECT_EQ(tester.PortBox()->text().toStdString(), std::to_string(twconnect.lookupPort));
    Click(tester.Radio(CPortTester::Level1));
    EXPECT_EQ(tester.PortBox()->text().toStdString(), std::to_string(twconnect.level1Port));
    Click(tester.StartStopButton());
    // twconnect holds this port, so the bind fails. The log gives the system's error under its
    // Winsock name and number.
    EXPECT_TRUE(tester.Tester().Log().ends_with("Creating listening socket on port " +
                                                std::to_string(twconnect.level1Port) +
                                                "...Failure!\r\nWSAEADDRINUSE (10048): The specified address is "
                                                "already in use.\r\n"))
        << tester.Tester().Log();
    // A failed start leaves nothing to stop: the box stays open for another port and the button
    // still offers to start.
    EXPECT_TRUE(tester.PortBox()->isEnabled());
    EXPECT_EQ(tester.StartStopButton()->text(), "Start Listening");
    Shoot(dialog.get(), "diagnostics-port-tester-in-use.png");

    // A free port typed into the box listens until Stop, the other controls locked.
    const int free = twtest::FreePort();
    tester.PortBox()->setFocus();
    // Selects the old port so that the typed digits replace it; without this they would be added
    // to it.
    QTest::keyClick(tester.PortBox(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(tester.PortBox(), QString::number(free));
    Click(tester.StartStopButton());
    // Two steps are logged, the bind and the listen with a backlog of 10; either could fail by
    // itself.
    EXPECT_TRUE(tester.Tester().Log().ends_with("Creating listening socket on port " + std::to_string(free) +
                                                "...Success!\r\nSocket->Listen(10)...Success!\r\n"))
        << tester.Tester().Log();
    EXPECT_EQ(tester.StartStopButton()->text(), "Stop Listening");
    EXPECT_FALSE(tester.PortBox()->isEnabled());
    EXPECT_FALSE(tester.RegistryBox()->isEnabled());
    // Choosing a kind puts its port in the box, which would then differ from the port being
    // listened on, so all the radio buttons are locked too.
    for (int kind = 0; kind < CPortTester::PortKindCount; ++kind) {
        EXPECT_FALSE(tester.Radio(static_cast<CPortTester::ePortKind>(kind))->isEnabled());
    }
    // The log is only the tester's own word; this tries the port itself.
    EXPECT_TRUE(twtest::WaitForPort(free));
    Shoot(dialog.get(), "diagnostics-port-tester-listening.png");
    // The same button stops the listening. The log then closes with a separator line, and the
    // controls are free again.
    Click(tester.StartStopButton());
    EXPECT_TRUE(tester.Tester().Log().ends_with("Deleting Socket...\r\n---------\r\n"));
    EXPECT_TRUE(tester.PortBox()->isEnabled());
    EXPECT_EQ(tester.StartStopButton()->text(), "Start Listening");

    // Port 0 is refused, not tested as any free port.
    tester.PortBox()->setFocus();
    QTest::keyClick(tester.PortBox(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(tester.PortBox(), "0");
    Click(tester.StartStopButton());
    // A bind to port 0 would succeed, since the system then picks a free port by itself, so the
    // refusal has to come from the tester.
    EXPECT_TRUE(tester.Tester().Log().ends_with("Creating listening socket on port 0...Failure!\r\nWSAEADDRNOTAVAIL "
                                                "(10049): The specified address is not available from the local "
                                                "machine.\r\n"))
        << tester.Tester().Log();
    EXPECT_EQ(tester.StartStopButton()->text(), "Start Listening");
    Shoot(dialog.get(), "diagnostics-port-tester-not-a-port.png");
}

} // namespace
