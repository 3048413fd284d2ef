// The frame window stand-ins offscreen: ribbon elements by command id,
// command routing with update handlers, status panes, placement, window
// timers, messages through window handles, and the message-box record switch.
#include "platform/OleDateTime.h"
#include "platform/BlockingSocket.h"
#include "platform/JumpList.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "platform/ui/WndHandle.h"
#include "platform/ui/grid/LaidOutTexts.h"
#include "tests/support/PaintCount.h"
#include "tests/support/Process.h"
#include "tests/support/Screenshots.h"
#include "tests/support/Wait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLayoutItem>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace tw;
using namespace std::chrono_literals;

class FrameTest : public ::testing::Test {
protected:
    FrameTest() : ui(CUiApplication::Mode::Offscreen) {}
    void Pump(std::chrono::milliseconds time = 50ms) { ui.PumpFor(loop, time); }

    CUiApplication ui;
    CEventLoop loop;
};

class TestFrame : public CFrameWndEx {
public:
    std::vector<uintptr_t> timers;
    std::vector<uint32_t> sysCommands;
    std::vector<uint32_t> messages;

    LRESULT WindowProc(uint32_t message, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back(message);
        if (message == WM_USER + 5) {
            return static_cast<LRESULT>(wParam) + lParam;
        }
        return CFrameWndEx::WindowProc(message, wParam, lParam);
    }

protected:
    void OnTimer(uintptr_t id) override { timers.push_back(id); }
    void OnSysCommand(uint32_t id) override { sysCommands.push_back(id); }
};

TEST_F(FrameTest, RibbonCommandsAndUpdateHandlers)
{
    TestFrame frame;
    CRibbonCategory* home = frame.Ribbon().AddCategory("Home");
    frame.Ribbon().AddCategory("View");
    CRibbonPanel* panel = home->AddPanel("Tools");
    panel->AddButton(100, "Go");
    panel->AddCheckBox(101, "Shading");
    panel->AddEdit(102, "Rows:");
    CRibbonElement* combo = panel->AddCombo(103, "Kind:", false);
    combo->AddItem("Ticks");
    combo->AddItem("Daily");
    panel->AddLabel(104, "Label");
    panel->AddOwnerDrawn(105, 20, 10, [](QPainter&, const QRect&) {});
    home->AddPanel("More")->AddButton(100, "Go too");
    EXPECT_EQ(frame.Ribbon().FindCategory("View"), frame.Ribbon().GetCategory(1));
    EXPECT_EQ(frame.Ribbon().FindCategory("Nope"), nullptr);
    EXPECT_EQ(frame.Ribbon().FindAllByID(100).size(), 2u);
    EXPECT_EQ(home->FindPanel("Tools")->GetCount(), 6u);

    std::vector<uint32_t> commands;
    frame.AddCommandRange(100, 103, [&](uint32_t id) { commands.push_back(id); });
    bool shading = true;
    bool enabled = false;
    frame.AddUpdateHandler(101, [&](CCmdUI& cmd) { cmd.SetCheck(shading); });
    frame.AddUpdateHandler(100, [&](CCmdUI& cmd) { cmd.Enable(enabled); });
    frame.UpdateCommandUI();
    EXPECT_TRUE(panel->FindByID(101)->IsChecked());
    EXPECT_FALSE(panel->FindByID(100)->IsEnabled());
    EXPECT_FALSE(home->FindPanel("More")->FindByID(100)->IsEnabled());

    // A click on a disabled button does nothing, as for a user.
    static_cast<QPushButton*>(panel->FindByID(100)->Widget())->click();
    EXPECT_TRUE(commands.empty());
    enabled = true;
    frame.UpdateCommandUI();
    static_cast<QPushButton*>(panel->FindByID(100)->Widget())->click();
    static_cast<QCheckBox*>(panel->FindByID(101)->Widget())->click();
    panel->FindByID(102)->SetText("25");
    emit static_cast<QLineEdit*>(panel->FindByID(102)->Widget())->returnPressed();
    emit static_cast<QComboBox*>(combo->Widget())->activated(1);
    EXPECT_EQ(commands, (std::vector<uint32_t>{100, 101, 102, 103}));
    EXPECT_EQ(panel->FindByID(102)->GetText(), "25");
    // The state shown follows the handler, not the click.
    EXPECT_TRUE(panel->FindByID(101)->IsChecked());
    EXPECT_FALSE(frame.OnCommand(999));
    EXPECT_TRUE(frame.QueryCommandUI(999).m_enabled);
}

// Panels that do not fit collapse, the widest first, and come back in the
// same order as the window widens; the ribbon's height stays.
TEST_F(FrameTest, RibbonCollapsesTheWidestPanelsFirstToFit)
{
    TestFrame frame;
    CRibbonCategory* home = frame.Ribbon().AddCategory("Home");
    const std::pair<const char*, int> panels[] = {{"Two", 2}, {"Six", 6}, {"One", 1}, {"Four", 4}};
    for (const auto& [name, buttons] : panels) {
        CRibbonPanel* panel = home->AddPanel(name);
        for (int b = 0; b < buttons; ++b) {
            panel->AddButton(static_cast<uint32_t>(200 + b), "Command " + std::to_string(b));
        }
    }
    const auto collapsed = [&] {
        std::string names;
        for (size_t p = 0; p < home->GetPanelCount(); ++p) {
            names += home->GetPanel(p)->IsCollapsed() ? home->GetPanel(p)->GetName() + " " : "";
        }
        return names;
    };
    const auto pumpUntil = [&](auto done) { return twtest::RunUntil([&] { Pump(10ms); }, done, 5s); };
    frame.resize(2000, 300);
    frame.show();
    // Laid out: every panel's place as wide as the row asks for it.
    const auto settled = [&] {
        for (size_t p = 0; p < home->GetPanelCount(); ++p) {
            QWidget* place = home->GetPanel(p)->Popup()->parentWidget();
            if (place->width() != QWidgetItem(place).sizeHint().width()) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(pumpUntil([&] { return home->Page()->width() > 1900 && collapsed().empty() && settled(); }));
    EXPECT_EQ(collapsed(), "");
    const int height = frame.Ribbon().height();
    // Ten pixels short of the row: the widest panel alone goes.
    const int row = home->Page()->sizeHint().width();
    frame.resize(frame.width() - (home->Page()->width() - row) - 10, 300);
    EXPECT_TRUE(pumpUntil([&] { return collapsed() == "Six "; })) << collapsed();
    frame.resize(260, 300);
    EXPECT_TRUE(pumpUntil([&] { return collapsed() == "Two Six One Four "; })) << collapsed();
    EXPECT_EQ(frame.Ribbon().height(), height);
    frame.resize(2000, 300);
    EXPECT_TRUE(pumpUntil([&] { return collapsed().empty(); })) << collapsed();
}

// When even the row of collapsed panels is too wide, the widest collapsed
// buttons break their names onto two lines, one at a time, until the row
// fits; a one-word name stays on one line, and the ribbon keeps its height.
TEST_F(FrameTest, RibbonBreaksTheWidestCollapsedNamesToFit)
{
    TestFrame frame;
    CRibbonCategory* home = frame.Ribbon().AddCategory("Home");
    for (const char* name : {"Load A Symbol By Name", "Settings", "Links To Other Programs And Windows", "Go Search"}) {
        home->AddPanel(name)->AddButton(300, "A command with a long caption");
    }
    const auto wrapped = [&] {
        std::string names;
        for (size_t p = 0; p < home->GetPanelCount(); ++p) {
            const CRibbonPanel* panel = home->GetPanel(p);
            names += panel->IsCollapsed() && panel->CollapsedButton()->text().contains(u'\n') ? panel->GetName() + "|"
                                                                                               : "";
        }
        return names;
    };
    const auto allCollapsed = [&] {
        for (size_t p = 0; p < home->GetPanelCount(); ++p) {
            if (!home->GetPanel(p)->IsCollapsed()) {
                return false;
            }
        }
        return true;
    };
    const auto pumpUntil = [&](auto done) { return twtest::RunUntil([&] { Pump(10ms); }, done, 5s); };
    frame.resize(2000, 300);
    frame.show();
    ASSERT_TRUE(pumpUntil([&] { return home->Page()->width() > 1900 && !allCollapsed(); }));
    const int height = frame.Ribbon().height();
    // Narrowed step by step: the names break one at a time, the longest
    // first, only once every panel is collapsed; the row scrolls only when
    // all that can break has.
    std::vector<std::string> states{wrapped()};
    for (int width = 1200; width >= 150; width -= 6) {
        frame.resize(width, 300);
        Pump(20ms);
        SCOPED_TRACE(width);
        const std::string now = wrapped();
        if (!now.empty()) {
            EXPECT_TRUE(allCollapsed());
        }
        if (home->Page()->sizeHint().width() > home->Page()->width()) {
            EXPECT_EQ(now, "Load A Symbol By Name|Links To Other Programs And Windows|Go Search|");
        }
        if (now != states.back()) {
            states.push_back(now);
        }
        EXPECT_EQ(frame.Ribbon().height(), height);
    }
    EXPECT_EQ(states, (std::vector<std::string>{"", "Links To Other Programs And Windows|",
                                                "Load A Symbol By Name|Links To Other Programs And Windows|",
                                                "Load A Symbol By Name|Links To Other Programs And Windows|Go Search|"}));
    EXPECT_EQ(home->FindPanel("Links To Other Programs And Windows")->CollapsedButton()->text().toStdString(),
              "Links To Other\nPrograms And Windows \u25BE");
    // Wider again: the names come back onto one line, then the panels open.
    frame.resize(700, 300);
    EXPECT_TRUE(pumpUntil([&] { return wrapped().empty(); })) << wrapped();
    frame.resize(2000, 300);
    EXPECT_TRUE(pumpUntil([&] { return !home->GetPanel(0)->IsCollapsed(); }));
}

TEST_F(FrameTest, StatusPanesPlacementTimersAndSystemMenu)
{
    TestFrame frame;
    frame.AddStatusPane(45030, "Ready...", "Ready...BUFFER SPACE");
    EXPECT_TRUE(frame.HasStatusPane(45030));
    EXPECT_FALSE(frame.SetPaneText(1, "x"));
    EXPECT_TRUE(frame.SetPaneText(45030, "Symbols:  3"));
    EXPECT_EQ(frame.GetPaneText(45030), "Symbols:  3");
    EXPECT_EQ(frame.GetPaneSizingText(45030), "Ready...BUFFER SPACE");

    frame.show();
    frame.SetWindowPos(false, 40, 50, 640, 480);
    Pump();
    sWindowPlacement placement = frame.GetWindowPlacement();
    EXPECT_EQ(placement.showCmd, SW_SHOWNORMAL);
    EXPECT_EQ(placement.normalPosition, QRect(40, 50, 640, 480));
    frame.SetTopmost(true);
    EXPECT_TRUE(frame.IsTopmost());
    EXPECT_TRUE(frame.isVisible());
    frame.ShowWindow(SW_SHOWMAXIMIZED);
    Pump();
    placement = frame.GetWindowPlacement();
    EXPECT_EQ(placement.showCmd, SW_SHOWMAXIMIZED);

    frame.SetTimer(7, 10ms);
    frame.SetTimer(8, 10ms);
    ASSERT_TRUE(twtest::RunUntil([&] { Pump(10ms); }, [&] { return frame.timers.size() >= 6; }, 10s));
    frame.KillTimer(7);
    frame.KillTimer(8);
    EXPECT_FALSE(frame.HasTimer(7));
    // Timers 7 and 8 would have ticked several times before timer 9's one
    // tick: once it came, nothing else may have.
    const size_t seen = frame.timers.size();
    frame.SetTimer(9, 60ms);
    ASSERT_TRUE(twtest::RunUntil([&] { Pump(10ms); }, [&] { return frame.timers.size() > seen; }, 10s));
    frame.KillTimer(9);
    ASSERT_EQ(frame.timers.size(), seen + 1);
    EXPECT_EQ(frame.timers.back(), 9u);

    frame.GetSystemMenu().AppendItem("Always on Top", 10101);
    SendMessage(frame.GetSafeHwnd(), WM_SYSCOMMAND, 10101, 0);
    EXPECT_EQ(frame.sysCommands, std::vector<uint32_t>{10101});
}

// The ribbon's corner button opens the window's menu: not offered while
// that menu is empty, shown once it has items, and a click opens it.
// Status panes with texts wider than a narrow window: at every width no
// pane lies over another or outside the bar; a pane whose text does not fit
// is narrower than its text and says the whole text in its tooltip, and a
// pane whose text fits has none.
TEST_F(FrameTest, StatusPanesNeverOverlapAndACutTextIsWholeInTheTooltip)
{
    TestFrame frame;
    const std::vector<std::pair<uint32_t, std::string>> panes = {
        {0, "Displaying 120 of 120 bars for KRNX, daily, from 2026-07-01"},
        {45030, "Tidewell's Level1 port 5009 is held by another user's process twconnect (uid 1001)"},
        {45040, "12 Calls | 12 Puts | 3 of 500 symbols used"},
        {45041, "Greek Calculation Parameters:  Volatility: 0.3000 Interest Rate: 0.0500 Euro. Style"},
    };
    for (const auto& [id, text] : panes) {
        frame.AddStatusPane(id, text, "");
    }
    frame.AddStatusPane(45042, "KRNX", "SYMBOL");
    frame.show();
    for (const int width : {400, 530, 1200}) {
        SCOPED_TRACE(width);
        frame.resize(width, 300);
        ASSERT_TRUE(twtest::RunUntil([&] { Pump(10ms); },
                                     [&] { return frame.width() == width && frame.statusBar()->width() == width; }, 5s));
        Pump();
        std::vector<const QLabel*> labels;
        for (const QLabel* label : frame.statusBar()->findChildren<QLabel*>()) {
            if (label->objectName().startsWith("pane") && label->isVisible()) {
                labels.push_back(label);
            }
        }
        ASSERT_EQ(labels.size(), 5u);
        const QRect bar = frame.statusBar()->rect();
        for (size_t i = 0; i < labels.size(); ++i) {
            const QRect a = labels[i]->geometry();
            EXPECT_TRUE(bar.contains(a)) << labels[i]->objectName().toStdString();
            EXPECT_GT(a.width(), 0) << labels[i]->objectName().toStdString();
            for (size_t j = i + 1; j < labels.size(); ++j) {
                EXPECT_FALSE(a.intersects(labels[j]->geometry()))
                    << labels[i]->objectName().toStdString() << " over " << labels[j]->objectName().toStdString();
            }
            const QString text = labels[i]->text();
            const bool fits = labels[i]->fontMetrics().horizontalAdvance(text) <= labels[i]->contentsRect().width();
            EXPECT_EQ(labels[i]->toolTip(), fits ? QString() : text) << labels[i]->objectName().toStdString();
        }
        EXPECT_TRUE(frame.grab().save(QString::fromStdString(
            twtest::ScreenshotPath("status_panes_" + std::to_string(width) + ".png"))));
    }
    // Wide enough for every text: nothing cut, no tooltip.
    frame.resize(2600, 300);
    ASSERT_TRUE(twtest::RunUntil([&] { Pump(10ms); }, [&] { return frame.statusBar()->width() == 2600; }, 5s));
    Pump();
    for (const QLabel* label : frame.statusBar()->findChildren<QLabel*>()) {
        if (label->objectName().startsWith("pane")) {
            EXPECT_EQ(label->toolTip(), QString()) << label->objectName().toStdString();
            EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()));
        }
    }
}

// A program that shows its counts at every time line sets a pane's text
// again and again: the same text leaves the pane unpainted, a new one is
// painted.
TEST_F(FrameTest, AStatusPaneGivenItsTextAgainIsNotPaintedAgain)
{
    TestFrame frame;
    frame.AddStatusPane(45040, "12 Calls | 12 Puts | 3 of 500 symbols used", "");
    frame.show();
    ASSERT_TRUE(twtest::RunUntil([&] { Pump(10ms); }, [&] { return frame.isVisible(); }, 5s));
    Pump();
    QLabel* pane = frame.statusBar()->findChild<QLabel*>("pane45040");
    ASSERT_NE(pane, nullptr);
    twtest::PaintCount paints(*pane);
    for (int second = 0; second < 3; ++second) {
        EXPECT_TRUE(frame.SetPaneText(45040, "12 Calls | 12 Puts | 3 of 500 symbols used"));
        Pump();
    }
    EXPECT_EQ(paints.count, 0);
    EXPECT_TRUE(frame.SetPaneText(45040, "12 Calls | 12 Puts | 4 of 500 symbols used"));
    ASSERT_TRUE(twtest::RunUntil([&] { Pump(10ms); }, [&] { return paints.count > 0; }, 5s));
    EXPECT_EQ(frame.GetPaneText(45040), "12 Calls | 12 Puts | 4 of 500 symbols used");
}

// A pane's new text that needs no more room than the pane has repaints that
// pane alone: the bar is not laid out again and the other panes are left as
// drawn. A text that needs more room widens its pane as before.
TEST_F(FrameTest, AStatusPaneTextThatFitsRepaintsThatPaneAlone)
{
    TestFrame frame;
    frame.AddStatusPane(45030, "Ready...", "Ready...BUFFER SPACE");
    frame.AddStatusPane(45040, "KRNX", "SYMBOL");
    frame.AddStatusPane(45041, "Daily", "120 - Monthly BUFFER");
    frame.show();
    frame.resize(1200, 300);
    ASSERT_TRUE(twtest::RunUntil([&] { Pump(10ms); }, [&] { return frame.statusBar()->width() == 1200; }, 5s));
    Pump();
    std::map<uint32_t, QLabel*> panes;
    for (const uint32_t id : {45030u, 45040u, 45041u}) {
        panes[id] = frame.statusBar()->findChild<QLabel*>(QStringLiteral("pane%1").arg(id));
        ASSERT_NE(panes[id], nullptr);
    }
    const auto places = [&] {
        std::map<uint32_t, QRect> rects;
        for (const auto& [id, pane] : panes) {
            rects[id] = pane->geometry();
        }
        return rects;
    };

    struct sCase {
        uint32_t id;
        const char* text;
    };
    const sCase cases[] = {
        {45030, "Symbols:  3"},          // narrower than the sizing text
        {45030, "Ready...BUFFER SPACE"}, // the sizing text itself
        {45040, "ZQ"},
        {45041, "120 - Monthly BUFFER"},
        {45041, ""}, // emptied
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::map<uint32_t, QRect> before = places();
        std::map<uint32_t, std::unique_ptr<twtest::PaintCount>> paints;
        for (const auto& [id, pane] : panes) {
            paints[id] = std::make_unique<twtest::PaintCount>(*pane);
        }
        // The bar gets a layout request for every pane that asks for
        // another size, and then lays out and paints every pane.
        twtest::EventCount layouts(*frame.statusBar(), QEvent::LayoutRequest);
        EXPECT_TRUE(frame.SetPaneText(c.id, c.text));
        ASSERT_TRUE(twtest::RunUntil([&] { Pump(10ms); }, [&] { return paints[c.id]->count > 0; }, 5s));
        Pump();
        EXPECT_EQ(layouts.count, 0);
        for (const auto& [id, count] : paints) {
            if (id != c.id) {
                EXPECT_EQ(count->count, 0) << "pane " << id;
            }
        }
        EXPECT_EQ(places(), before);
        EXPECT_EQ(frame.GetPaneText(c.id), c.text);
        EXPECT_EQ(panes[c.id]->toolTip(), QString());
    }

    // A text wider than the pane: the bar is laid out again and the pane
    // grows to show it whole, its neighbours beside it, none over another.
    const QString wide = QStringLiteral("KRNX.OPTIONS.WEEKLY.2026-07-17.CALLS");
    const int widthBefore = panes[45040]->width();
    twtest::EventCount layouts(*frame.statusBar(), QEvent::LayoutRequest);
    EXPECT_TRUE(frame.SetPaneText(45040, wide.toStdString()));
    ASSERT_TRUE(twtest::RunUntil([&] { Pump(10ms); }, [&] { return panes[45040]->width() > widthBefore; }, 5s));
    Pump();
    EXPECT_GT(layouts.count, 0);
    EXPECT_GE(panes[45040]->contentsRect().width(), panes[45040]->fontMetrics().horizontalAdvance(wide));
    EXPECT_EQ(panes[45040]->toolTip(), QString());
    const std::map<uint32_t, QRect> after = places();
    EXPECT_LE(after.at(45030).right(), after.at(45040).left());
    EXPECT_LE(after.at(45040).right(), after.at(45041).left());
    EXPECT_TRUE(frame.statusBar()->rect().contains(after.at(45041)));
}

// A pane's new text is painted by the pane alone where the bar beneath it
// is one colour, found when the bar last painted under it: the bar is not
// painted again, and the window holds the pixels a paint of the bar and the
// pane together gives. Where the bar's background changes from pixel to
// pixel, or after the palette changes, the bar paints beneath the pane.
TEST_F(FrameTest, AStatusPaneOnAPlainBarCoversItWithTheSamePixels)
{
    TestFrame frame;
    int putTogether = 0; // texts put together from glyph pictures on a known colour
    frame.SetStatusTextPainter(
        {[](const QString& text, const QFont& font, QPaintDevice* device, int width) {
             return CLaidOutTexts::Instance().Elided(text, font, device, width);
         },
         [&](QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font, const QColor& back,
             const QRect& bounds) {
             CLaidOutTexts& texts = CLaidOutTexts::Instance();
             if (!back.isValid() || !texts.StaysInside(dc, rect, flags, text, font, bounds)) {
                 texts.Draw(dc, rect, flags, text, font);
                 return;
             }
             ++putTogether;
             texts.DrawOnFill(dc, rect, flags, text, font, back);
         }});
    frame.AddStatusPane(0, "Ready", "");
    frame.AddStatusPane(45040, "Displaying 1234 datapoints.", "Displaying 99999 datapoints.");
    frame.resize(700, 200);
    frame.show();
    ASSERT_TRUE(twtest::RunUntil([&] { Pump(10ms); }, [&] { return frame.isVisible(); }, 5s));
    Pump();
    QLabel* pane = frame.statusBar()->findChild<QLabel*>("pane45040");
    ASSERT_NE(pane, nullptr);
    // The window's pixels as they stand, as the screen shows them.
    const auto shown = [&] { return frame.screen()->grabWindow(frame.winId()).toImage(); };
    // Sets text and waits for the pane's paint; whether the bar painted.
    const auto set = [&](const char* text) {
        twtest::PaintCount panes(*pane);
        twtest::PaintCount bars(*frame.statusBar());
        EXPECT_TRUE(frame.SetPaneText(45040, text));
        EXPECT_TRUE(twtest::RunUntil([&] { Pump(10ms); }, [&] { return panes.count > 0; }, 5s));
        return bars.count > 0;
    };
    const auto paintedWhole = [&] {
        frame.repaint();
        return shown();
    };

    // The bar paints no background of its own: the window's shows.
    QLinearGradient ramp(0, 0, 700, 0);
    ramp.setColorAt(0, QColor(0xff, 0xe0, 0x80));
    ramp.setColorAt(1, QColor(0x80, 0xc0, 0xff));
    struct sCase {
        const char* name;
        QBrush background;
        bool covered; // after the first new text
    };
    const sCase cases[] = {
        {"style's", frame.palette().window(), true},
        {"plain", QBrush(QColor(0xff, 0xe0, 0x80)), true},
        {"ramp", QBrush(ramp), false},
        {"style's again", frame.palette().window(), true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        QPalette colours = frame.palette();
        colours.setBrush(QPalette::Window, c.background);
        frame.setPalette(colours);
        Pump();
        // The first text after the change may find the colour anew. (A
        // ramp filled over the pane alone differs from one filled over the
        // window by a step here and there: its pixels are not compared.)
        set("Displaying 1235 datapoints.");
        if (c.covered) {
            EXPECT_EQ(shown(), paintedWhole());
        }
        QImage before = shown();
        for (const char* text : {"Displaying 1236 datapoints.", "Displaying 87 datapoints.", "",
                                 "Displaying 99999 datapoints."}) {
            SCOPED_TRACE(text);
            putTogether = 0;
            EXPECT_EQ(set(text), !c.covered);
            // A covering paint tells the painter the colour it filled.
            EXPECT_EQ(putTogether > 0, c.covered && *text != 0);
            const QImage covered = shown();
            EXPECT_NE(covered, before); // the screen shows the new text
            if (c.covered) {
                EXPECT_EQ(covered, paintedWhole());
            }
            before = covered;
        }
    }

    // A pane moved by the bar's layout finds what is under it again.
    frame.resize(900, 200);
    ASSERT_TRUE(twtest::RunUntil([&] { Pump(10ms); }, [&] { return frame.statusBar()->width() == 900; }, 5s));
    Pump();
    set("Displaying 1237 datapoints.");
    EXPECT_EQ(shown(), paintedWhole());
    EXPECT_FALSE(set("Displaying 1238 datapoints."));
    const QImage covered = shown();
    EXPECT_EQ(covered, paintedWhole());
}

// A pane's plain text drawn through the frame's text painter (here the
// grid's kept glyphs) shows the pixels the label's own drawing shows: cut
// with an ellipsis or whole, in two fonts and two styles, on backgrounds of
// one colour and of many. A disabled pane and any other text are drawn by
// the label as before.
TEST_F(FrameTest, AStatusPaneDrawnThroughTheTextPainterShowsWhatTheLabelDraws)
{
    TestFrame frame;
    QLabel* pane = nullptr;
    int drawn = 0;    // texts the painter drew in pane
    int onFill = 0;   // of them, on a known background
    const CFrameWndEx::sPlainTextPainter kept{
        [](const QString& text, const QFont& font, QPaintDevice* device, int width) {
            return CLaidOutTexts::Instance().Elided(text, font, device, width);
        },
        [&](QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font, const QColor& back,
            const QRect& bounds) {
            drawn += dc.device() == pane ? 1 : 0;
            CLaidOutTexts& texts = CLaidOutTexts::Instance();
            if (back.isValid() && texts.StaysInside(dc, rect, flags, text, font, bounds)) {
                onFill += dc.device() == pane ? 1 : 0;
                texts.DrawOnFill(dc, rect, flags, text, font, back);
            } else {
                texts.Draw(dc, rect, flags, text, font);
            }
        }};
    frame.AddStatusPane(0, "Ready", "");
    frame.AddStatusPane(45040, "KRNX", "SYMBOL");
    frame.show();
    pane = frame.statusBar()->findChild<QLabel*>("pane0");
    ASSERT_NE(pane, nullptr);
    std::unique_ptr<QStyle> other(QStyleFactory::create("Windows"));
    ASSERT_NE(other, nullptr);

    // The bar's look in the label's drawing, then in the painter's, drawn
    // as the window draws it: onto an image, the bar's background first.
    const auto look = [&] {
        QImage image(frame.statusBar()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        frame.statusBar()->render(&image);
        return image;
    };
    const auto both = [&] {
        frame.SetStatusTextPainter({});
        Pump(10ms);
        const QImage label = look();
        frame.SetStatusTextPainter(kept);
        Pump(10ms);
        drawn = onFill = 0;
        const QImage painted = look();
        return std::pair(label, painted);
    };
    const auto differing = [](const QImage& a, const QImage& b) {
        if (a.size() != b.size()) {
            return -1;
        }
        int count = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
            }
        }
        return count;
    };

    const QFont fonts[] = {QFont("DejaVu Sans", 9), QFont("DejaVu Serif", 12, QFont::Bold, true)};
    const char* const texts[] = {
        "Displaying 1234 datapoints.",
        "Displaying 98765 datapoints for KRNX.OPTIONS.WEEKLY from 2026-07-01 to 2026-07-17, 5 minutes",
        "Volatility: 0.3000  Interest Rate: 0.0500  Euro. Style ",
        "W",
        "", // the other pane alone on the bar
    };
    const int widths[] = {240, 420, 1600};
    // The bar's background: the style's, another plain colour (the text's
    // pictures are made on the colour found under it), and one plain on the
    // bar's left half and changing from pixel to pixel on its right half,
    // under the other pane and a long text's end (no colour is known
    // there: the text is drawn).
    QLinearGradient ramp(0.5, 0, 1, 0);
    ramp.setCoordinateMode(QGradient::ObjectBoundingMode);
    ramp.setColorAt(0, QColor(0xff, 0xe0, 0x80));
    ramp.setColorAt(1, QColor(0x80, 0xc0, 0xff));
    const QBrush backgrounds[] = {frame.statusBar()->palette().window(), QBrush(QColor(0xff, 0xe0, 0x80)),
                                  QBrush(ramp)};
    bool copied = false;
    bool drawnOnRamp = false;
    for (const QBrush& background : backgrounds) {
        QPalette colours = frame.statusBar()->palette();
        colours.setBrush(QPalette::Window, background);
        frame.statusBar()->setPalette(colours);
        for (const QFont& font : fonts) {
            pane->setFont(font);
            bool cut = false;
            bool whole = false;
            for (const int width : widths) {
                frame.resize(width, 200);
                ASSERT_TRUE(twtest::RunUntil([&] { Pump(10ms); },
                                             [&] { return frame.statusBar()->width() == width; }, 5s));
                for (const char* text : texts) {
                    frame.SetPaneText(0, text);
                    for (QStyle* style : {static_cast<QStyle*>(nullptr), other.get()}) {
                        pane->setStyle(style);
                        for (const bool enabled : {true, false}) {
                            SCOPED_TRACE(::testing::Message()
                                         << background.color().name().toStdString() << background.style() << " "
                                         << font.family().toStdString() << " " << width << " " << text
                                         << (style ? " other style" : "") << (enabled ? "" : " disabled"));
                            pane->setEnabled(enabled);
                            const auto [label, painted] = both();
                            EXPECT_EQ(drawn > 0, enabled && *text != 0);
                            copied = copied || onFill > 0;
                            drawnOnRamp = drawnOnRamp || (background.style() != Qt::SolidPattern && drawn > onFill);
                            EXPECT_EQ(differing(label, painted), 0);
                            (pane->toolTip().isEmpty() ? whole : cut) = true;
                        }
                    }
                }
            }
            pane->setStyle(nullptr);
            pane->setEnabled(true);
            // The table shows both: texts cut with an ellipsis and texts whole.
            EXPECT_TRUE(cut);
            EXPECT_TRUE(whole);
        }
    }
    // Texts put together from their glyphs' pictures, and drawn where the
    // background under them changes.
    EXPECT_TRUE(copied);
    EXPECT_TRUE(drawnOnRamp);
    frame.statusBar()->setPalette(QPalette());

    // Rich text, a line break, a character the font lacks: the label draws
    // them as before.
    frame.resize(900, 200);
    for (const char* text : {"<b>Displaying</b> 12 datapoints.", "Displaying\n12", "Displaying \xe2\xbf\xb0 12"}) {
        SCOPED_TRACE(text);
        frame.SetPaneText(0, text);
        const auto [label, painted] = both();
        EXPECT_EQ(drawn, 0);
        EXPECT_EQ(differing(label, painted), 0);
    }
}

// A pane's text whose glyphs reach past the pane's edges (a letter with no
// room before its stem at the left edge, a slanted or hanging glyph, a line
// taller than the pane) is put together from glyph pictures on the pane's
// one colour like any other: the pane's painter changes no pixel beyond
// the pane, so the pixels are those the label's own drawing gives.
TEST_F(FrameTest, AStatusPaneTextReachingPastThePanesEdgesIsPutTogetherAsTheLabelDrawsIt)
{
    TestFrame frame;
    std::map<QPaintDevice*, std::pair<int, int>> drawn; // texts drawn, of them put together
    const CFrameWndEx::sPlainTextPainter kept{
        [](const QString& text, const QFont& font, QPaintDevice* device, int width) {
            return CLaidOutTexts::Instance().Elided(text, font, device, width);
        },
        [&](QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font, const QColor& back,
            const QRect& bounds) {
            CLaidOutTexts& texts = CLaidOutTexts::Instance();
            ++drawn[dc.device()].first;
            if (back.isValid() && texts.StaysInside(dc, rect, flags, text, font, bounds)) {
                ++drawn[dc.device()].second;
                texts.DrawOnFill(dc, rect, flags, text, font, back);
            } else {
                texts.Draw(dc, rect, flags, text, font);
            }
        },
        [](const QString& text, const QFont& font, QPaintDevice* device) {
            return CLaidOutTexts::Instance().Advance(text, font, device);
        }};
    frame.AddStatusPane(0, "Ready", "");
    frame.AddStatusPane(45040, "KRNX", "SYMBOL");
    frame.resize(700, 200);
    frame.show();
    ASSERT_TRUE(twtest::RunUntil([&] { Pump(10ms); }, [&] { return frame.isVisible(); }, 5s));
    QLabel* left = frame.statusBar()->findChild<QLabel*>("pane0");
    QLabel* right = frame.statusBar()->findChild<QLabel*>("pane45040");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    const auto look = [&] {
        QImage image(frame.statusBar()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        frame.statusBar()->render(&image);
        return image;
    };
    QFont tall("DejaVu Sans");
    tall.setPixelSize(22);
    const QFont fonts[] = {QFont("DejaVu Sans", 9), QFont("DejaVu Serif", 12, QFont::Bold, true), tall};
    const char* const texts[] = {"Symbol", "5000 datapoints available.  Displaying 240.", "jumpy fjord /Wy",
                                 "Chart Type", "Ty"};
    for (const QBrush& background : {frame.statusBar()->palette().window(), QBrush(QColor(0xff, 0xe0, 0x80))}) {
        QPalette colours = frame.statusBar()->palette();
        colours.setBrush(QPalette::Window, background);
        frame.statusBar()->setPalette(colours);
        for (const QFont& font : fonts) {
            for (QLabel* pane : {left, right}) {
                pane->setFont(font);
                // The tall font's line is cut at the pane's top and bottom.
                pane->setMaximumHeight(font.pixelSize() > 0 ? font.pixelSize() - 6 : QWIDGETSIZE_MAX);
            }
            for (const char* text : texts) {
                SCOPED_TRACE(::testing::Message() << background.color().name().toStdString() << " "
                                                  << font.toString().toStdString() << " " << text);
                frame.SetPaneText(0, text);
                frame.SetPaneText(45040, text);
                Pump(10ms);
                frame.SetStatusTextPainter({});
                Pump(10ms);
                const QImage label = look();
                frame.SetStatusTextPainter(kept);
                Pump(10ms);
                drawn.clear();
                const QImage painted = look();
                EXPECT_EQ(label, painted);
                for (QLabel* pane : {left, right}) {
                    EXPECT_EQ(drawn[pane].first, 1) << pane->objectName().toStdString();
                    EXPECT_EQ(drawn[pane].second, 1) << pane->objectName().toStdString();
                }
            }
        }
    }
}

// A pane measures its new text through the frame's text painter (here the
// grid's kept glyphs): the width it asks for, and whether its text is cut,
// are what the font's metrics give, for texts the kept glyphs build and for
// those they do not (kerned or joined pairs, marks, right-to-left letters,
// control characters, characters the font lacks, fonts that draw more than
// glyphs), on the pane and on devices of other resolutions.
TEST_F(FrameTest, AStatusPaneMeasuresItsTextThroughTheTextPainterAsTheFontMetricsDo)
{
    CLaidOutTexts& texts = CLaidOutTexts::Instance();
    int measured = 0; // texts the painter measured
    const CFrameWndEx::sPlainTextPainter kept{
        [&](const QString& text, const QFont& font, QPaintDevice* device, int width) {
            return texts.Elided(text, font, device, width);
        },
        [&](QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font, const QColor&,
            const QRect&) { texts.Draw(dc, rect, flags, text, font); },
        [&](const QString& text, const QFont& font, QPaintDevice* device) {
            ++measured;
            return texts.Advance(text, font, device);
        }};
    // The same panes measured by the label's own metrics.
    TestFrame frame;
    TestFrame plain;
    frame.SetStatusTextPainter(kept);
    for (TestFrame* f : {&frame, &plain}) {
        f->AddStatusPane(0, "Ready", "");
        f->AddStatusPane(45040, "KRNX", "W");
        f->resize(600, 200);
        f->show();
    }
    ASSERT_TRUE(twtest::RunUntil([&] { Pump(10ms); }, [&] { return frame.isVisible() && plain.isVisible(); }, 5s));
    QLabel* pane = frame.statusBar()->findChild<QLabel*>("pane45040");
    QLabel* label = plain.statusBar()->findChild<QLabel*>("pane45040");
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(label, nullptr);

    QFont spaced("DejaVu Sans", 9);
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    QFont underlined("DejaVu Sans", 10);
    underlined.setUnderline(true);
    QFont pixels("DejaVu Sans Mono");
    pixels.setPixelSize(13);
    const QFont fonts[] = {QFont("DejaVu Sans", 9), QFont("DejaVu Serif", 12, QFont::Bold, true), pixels, spaced,
                           underlined};
    const char* const table[] = {
        "Displaying 1234 datapoints.",
        "12 datapoints available.  Displaying 240.",
        "W",
        "Ready ",          // a trailing space counts
        "  -0.25 | 1,000", // leading spaces
        "Price: 12.50 \xe2\x82\xac \xc2\xb1\x30.25 \xc2\xbd", // signs beyond ASCII
        "AVAWAY To Ty LTA", // kerned pairs
        "office affluent",  // pairs a font may join
        "caf\x65\xcc\x81",  // a combining mark
        "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 12", // right to left
        "\xce\x94\xce\xad\xce\xbb\xcf\x84\xce\xb1 7", // letters beyond Latin-1
        "Tab\there",
        "Short\xc2\x9cLonger variant", // elidedText's separator of variants
        "Displaying \xe2\xbf\xb0 12",  // a character the font lacks
    };
    QImage printer(10, 10, QImage::Format_ARGB32_Premultiplied);
    printer.setDotsPerMeterX(static_cast<int>(144 / 0.0254));
    printer.setDotsPerMeterY(static_cast<int>(144 / 0.0254));
    QImage screen(10, 10, QImage::Format_ARGB32_Premultiplied);
    int fromGlyphs = 0;
    int refused = 0;
    for (const QFont& font : fonts) {
        pane->setFont(font);
        label->setFont(font);
        for (const char* text : table) {
            const QString shown = QString::fromUtf8(text);
            SCOPED_TRACE(::testing::Message() << font.toString().toStdString() << " " << text);
            measured = 0;
            frame.SetPaneText(45040, text);
            plain.SetPaneText(45040, text);
            Pump(10ms);
            EXPECT_GT(measured, 0);
            EXPECT_EQ(pane->sizeHint(), label->sizeHint());
            EXPECT_EQ(pane->toolTip(), label->toolTip());
            for (QPaintDevice* device : {static_cast<QPaintDevice*>(pane), static_cast<QPaintDevice*>(&printer),
                                         static_cast<QPaintDevice*>(&screen)}) {
                EXPECT_EQ(texts.Advance(shown, font, device), QFontMetrics(font, device).horizontalAdvance(shown))
                    << device->logicalDpiY() << " dpi";
            }
            QPainter dc(&screen);
            (texts.FromKeptGlyphs(dc, QRect(0, 0, 2000, 40), Qt::TextSingleLine, shown.trimmed(), font) ? fromGlyphs
                                                                                                          : refused)++;
        }
    }
    // The table holds both: texts built from kept glyphs and texts measured
    // by the metrics.
    EXPECT_GT(fromGlyphs, 10);
    EXPECT_GT(refused, 10);
    // A text of which only a part fits the pane is cut where the label cuts
    // it, and whole in the tooltip.
    frame.SetPaneText(0, "");
    plain.SetPaneText(0, "");
    const std::string wide(400, 'x');
    frame.SetPaneText(45040, wide);
    plain.SetPaneText(45040, wide);
    Pump();
    EXPECT_EQ(pane->sizeHint(), label->sizeHint());
    EXPECT_EQ(pane->width(), label->width());
    EXPECT_EQ(pane->toolTip().toStdString(), wide);
    EXPECT_EQ(label->toolTip().toStdString(), wide);
}

TEST_F(FrameTest, TheRibbonCornerButtonOnlyWithAMenuBehindIt)
{
    TestFrame frame;
    frame.Ribbon().AddCategory("Home");
    frame.show();
    Pump();
    auto* button = frame.Ribbon().findChild<QToolButton*>("systemMenuButton");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isVisible());
    frame.GetSystemMenu().AppendItem("Always on Top", 10101);
    frame.UpdateCommandUI();
    EXPECT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QMenu* menu = nullptr;
    ASSERT_TRUE(twtest::RunUntil([&] { Pump(10ms); },
                                 [&] {
                                     menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                                     return menu != nullptr;
                                 },
                                 5s));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), "Always on Top");
    menu->actions()[0]->trigger();
    EXPECT_EQ(frame.sysCommands, std::vector<uint32_t>{10101});
}

TEST_F(FrameTest, PostAndSendThroughWindowHandlesAndGoneWindowsDropThem)
{
    auto frame = std::make_unique<TestFrame>();
    const HWND hwnd = frame->GetSafeHwnd();
    ASSERT_TRUE(IsWindow(hwnd));
    int commands = 0;
    frame->AddCommand(300, [&](uint32_t) { ++commands; });
    EXPECT_EQ(SendMessage(hwnd, WM_USER + 5, 2, 3), 5);
    EXPECT_TRUE(PostMessage(hwnd, WM_COMMAND, 300, 0));
    EXPECT_EQ(commands, 0); // posted: not yet
    Pump();
    EXPECT_EQ(commands, 1);

    // From another thread: the UI thread runs the procedure.
    std::atomic<LRESULT> fromThread{0};
    std::thread other([&] { fromThread = SendMessage(hwnd, WM_USER + 5, 40, 2); });
    while (fromThread == 0) {
        Pump(5ms);
    }
    other.join();
    EXPECT_EQ(fromThread, 42);

    // A message posted before the window went is dropped.
    EXPECT_TRUE(PostMessage(hwnd, WM_COMMAND, 300, 0));
    frame.reset();
    Pump();
    EXPECT_EQ(commands, 1);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessage(hwnd, WM_COMMAND, 300, 0));
    EXPECT_EQ(SendMessage(hwnd, WM_USER + 5, 1, 1), 0);
}

TEST_F(FrameTest, RecordSwitchWritesEveryBoxAndAnswersItsDefault)
{
    // Files of this test alone, new each run: when the whole suite runs in one
    // process the home, and any boxes.txt other tests record into, is shared.
    const std::string path = std::string(std::getenv("TIDEWELL_HOME")) + "/record-switch-boxes.txt";
    const std::string other = path + ".2";
    std::filesystem::remove(path);
    std::filesystem::remove(other);
    SetMessageBoxRecordFile({});
    ::setenv("TIDEWELL_MESSAGEBOX_RECORD", path.c_str(), 1);
    EXPECT_EQ(MessageBoxRecordFile(), path);
    EXPECT_EQ(UiMessageBox("First line\nsecond\twith a tab \\ and more", "Caption One", mb::kOk), mb::kAnswerOk);
    EXPECT_EQ(UiMessageBox("Sure?", "Question", mb::kYesNo | mb::kIconQuestion), mb::kAnswerYes);
    // The process's own setting takes precedence over the environment.
    SetMessageBoxRecordFile(other);
    UiMessageBox("elsewhere", "C", mb::kOkCancel);
    SetMessageBoxRecordFile({});
    ::unsetenv("TIDEWELL_MESSAGEBOX_RECORD");
    const auto boxes = ReadMessageBoxRecord(path);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], std::make_pair(std::string("Caption One"), std::string("First line\nsecond\twith a tab \\ and more")));
    EXPECT_EQ(boxes[1], std::make_pair(std::string("Question"), std::string("Sure?")));
    EXPECT_EQ(ReadMessageBoxRecord(other).size(), 1u);
    // Each record is one line of the file.
    std::ifstream in(path);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
    }
    EXPECT_EQ(lines, 2);
}

TEST(PlatformPieces, StatusLineDatesAndTheBlockingClient)
{
    COleDateTime date;
    EXPECT_TRUE(date.ParseDateTime("Dec 14 9:30AM"));
    EXPECT_EQ(date.Format("%m-%d %H:%M:%S"), "12-14 09:30:00");
    EXPECT_TRUE(date.ParseDateTime("Jan 02 12:05PM"));
    EXPECT_EQ(date.Format("%m-%d %H:%M"), "01-02 12:05");
    for (const char* bad : {"", "Dec 14", "Dec 14 9:30AM trailing", "Foo 14 9:30AM", "Dec 14 25:30AM"}) {
        EXPECT_FALSE(date.ParseDateTime(bad)) << bad;
        EXPECT_EQ(date.GetStatus(), COleDateTime::invalid);
    }

    CBlockingSocket socket;
    int port = 0;
    const int listener = [&] {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 1);
        socklen_t n = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        return fd;
    }();
    ASSERT_TRUE(socket.ConnectLoopback(static_cast<unsigned>(port), 2s));
    ASSERT_TRUE(socket.SendAll("SLM\r\n", 1s));
    char buffer[16];
    // Nobody answers: the receive ends with the time-out error.
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer, 50ms), -1);
    EXPECT_EQ(socket.LastError(), 10060);
    ::close(listener);
    socket.Close();
    int closed = 0;
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        closed = ntohs(a.sin_port);
        ::close(fd);
    }
    EXPECT_FALSE(socket.ConnectLoopback(static_cast<unsigned>(closed), 2s));
    EXPECT_EQ(socket.LastError(), 10061);
}

TEST(PlatformPieces, JumpListIsADesktopEntryWithQuotedCommands)
{
    const std::vector<sJumpListTask> tasks = {{"Open Charts", "/opt/tw/TWCharts", {}},
                                              {"Open Odd", "/opt/my tw/$X\"q\\", {"-symbol", "50%"}}};
    ASSERT_TRUE(WriteJumpList("Korvex.Tidewell.Test", "Tidewell Test", "/opt/tw/TWTest", tasks));
    const std::string path = DesktopEntryPath("Korvex.Tidewell.Test");
    EXPECT_EQ(path, std::string(std::getenv("TIDEWELL_HOME")) + "/applications/Korvex.Tidewell.Test.desktop");
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("Name=Tidewell Test\n"), std::string::npos);
    EXPECT_NE(text.find("Actions=task1;task2;\n"), std::string::npos);
    EXPECT_NE(text.find("[Desktop Action task1]\nName=Open Charts\nExec=\"/opt/tw/TWCharts\"\n"), std::string::npos);
    EXPECT_NE(text.find("Exec=\"/opt/my tw/\\\\$X\\\\\"q\\\\\\\\\" \"-symbol\" \"50%%\"\n"), std::string::npos) << text;
    // Rewritten as a whole; an id that is no plain name is refused.
    ASSERT_TRUE(WriteJumpList("Korvex.Tidewell.Test", "Tidewell Test", "/opt/tw/TWTest", {}));
    std::ifstream again(path);
    const std::string rewritten((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rewritten.find("task1"), std::string::npos);
    EXPECT_FALSE(WriteJumpList("../escape", "x", "/bin/true", {}));
}

// The entry adds no menu item: hidden, with the program's icon and window
// class, and written only while no packaged entry is found (beside the
// installation, or in the data folders); a packaged entry found makes an
// entry written before go.
TEST(PlatformPieces, JumpListIsHiddenAndLeftToAPackagedEntry)
{
    namespace fs = std::filesystem;
    const std::string home = std::getenv("TIDEWELL_HOME");
    const std::string prefix = home + "/prefix";
    const std::string program = prefix + "/lib/tidewell/bin/TWTest";
    fs::create_directories(prefix + "/lib/tidewell/bin");
    std::ofstream(program) << "#!/bin/sh\n";
    const std::string id = "Korvex.Tidewell.Test";
    const sDesktopIdentity identity{"tidewell-test", "tidewell-test", "TWTest"};
    auto entryText = [&] { return twtest::ReadFile(DesktopEntryPath(id)); };

    ::setenv("XDG_DATA_DIRS", (home + "/nowhere").c_str(), 1);
    ASSERT_TRUE(WriteJumpList(id, "Tidewell Test", program, {{"Open Charts", "/opt/tw/TWCharts", {}}}, identity));
    const std::string text = entryText();
    for (const char* line : {"NoDisplay=true\n", "Icon=tidewell-test\n", "StartupWMClass=TWTest\n",
                             "Actions=task1;\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    }
    EXPECT_EQ(FindPackagedEntry("tidewell-test", program), "");

    struct Case {
        const char* name;
        std::string share;      // where the packaged entry is put
        const char* dataDirs;   // XDG_DATA_DIRS
    };
    for (const Case& c : {Case{"beside the installation", prefix + "/share", "/nowhere"},
                          Case{"in a data folder", home + "/data", nullptr}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(prefix + "/share");
        fs::remove_all(home + "/data");
        ::setenv("XDG_DATA_DIRS", c.dataDirs != nullptr ? c.dataDirs : (home + "/other:" + home + "/data").c_str(), 1);
        fs::create_directories(c.share + "/applications");
        std::ofstream(c.share + "/applications/tidewell-test.desktop") << "[Desktop Entry]\n";
        ASSERT_TRUE(WriteJumpList(id, "Tidewell Test", program, {}, identity));
        ASSERT_TRUE(WriteJumpList(id, "Tidewell Test", program, {}, identity));
        EXPECT_EQ(FindPackagedEntry("tidewell-test", program), c.share + "/applications/tidewell-test.desktop");
        EXPECT_FALSE(fs::exists(DesktopEntryPath(id)));
        // Written again once the package is gone.
        fs::remove_all(c.share);
        ASSERT_TRUE(WriteJumpList(id, "Tidewell Test", program, {}, identity));
        EXPECT_NE(entryText().find("NoDisplay=true\n"), std::string::npos);
    }
    ::unsetenv("XDG_DATA_DIRS");
}

} // namespace
