// The UI stand-ins on Qt's offscreen platform: the Qt loop driving the
// platform loop (also under a modal dialog), message boxes without a face,
// menus as data, the tray icon without a notification area, dialog controls
// by id and a window drawn to a PNG.
#include "platform/ui/Menu.h"
#include "platform/ui/SecureEdit.h"
#include "platform/ui/SystemTray.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiDialog.h"
#include "platform/ui/UiMessageBox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <thread>

namespace {

using namespace tw;
using namespace std::chrono_literals;

TEST(UiApplication, QtLoopRunsPostsTimersAndQuitsWithTheCodeEvenUnderAModalDialog)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    ASSERT_TRUE(ui.IsActive());
    CEventLoop loop;
    std::vector<uint32_t> seen;
    loop.SetMessageHandler([&](const sThreadMessage& m) { seen.push_back(m.message); });
    loop.Post(WM_USER + 1);
    loop.Post(WM_USER + 2);
    int ticks = 0;
    bool dialogWasOpen = false;
    // A modal dialog opens; the platform timer keeps ticking inside it and
    // finally quits, which also ends the dialog's own loop.
    QTimer::singleShot(0, [&] {
        QDialog dialog;
        loop.SetTimer(7, 20ms, [&](uintptr_t) {
            dialogWasOpen = dialog.isVisible();
            if (++ticks == 3) {
                loop.PostQuit(42);
            }
        });
        dialog.exec();
    });
    EXPECT_EQ(ui.Run(loop), 42);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(dialogWasOpen);
    EXPECT_EQ(seen, (std::vector<uint32_t>{WM_USER + 1, WM_USER + 2}));
}

// Paced pumping: work that trickles in is taken in a few batches, every
// piece in order; work that makes more work (a flood) is never held back by
// the pause; WM_QUIT is taken while paced.
TEST(UiApplication, PacedPumpsBatchATrickleInOrderAndRunAFloodUnpaced)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    CEventLoop loop;
    int rounds = 0;
    loop.SetBeforeSleep([&] { ++rounds; });

    // A trickle: 30 posts 4 ms apart from another thread, the last quits.
    ui.SetPumpPacing(60ms);
    std::vector<uintptr_t> taken;
    loop.SetMessageHandler([&](const sThreadMessage& m) { taken.push_back(m.wParam); });
    std::thread writer([&] {
        for (uintptr_t i = 0; i < 30; ++i) {
            loop.Post(WM_USER, i);
            std::this_thread::sleep_for(4ms);
        }
        loop.PostQuit(5);
    });
    EXPECT_EQ(ui.Run(loop), 5);
    writer.join();
    std::vector<uintptr_t> expected(30);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(taken, expected);
    // Unpaced this is one round per post; paced, one per 60 ms (about 120 ms
    // of posts) and the two quick rounds that start pacing.
    EXPECT_LT(rounds, 10);

    // A flood: each message posts the next, so every round leaves work
    // behind. With an hour's pause it still runs to its end.
    ui.SetPumpPacing(std::chrono::hours(1));
    int flood = 0;
    loop.SetMessageHandler([&](const sThreadMessage&) {
        if (++flood == 2000) {
            loop.PostQuit(6);
        } else {
            loop.Post(WM_USER);
        }
    });
    loop.Post(WM_USER);
    EXPECT_EQ(ui.Run(loop), 6);
    EXPECT_EQ(flood, 2000);
}

// Work held by the pacing pause is taken at once when a window asks for it
// (before its refresh): with an hour's pause, every post and the quit come
// through as they are asked for.
TEST(UiApplication, WaitingWorkIsTakenWhenAWindowAsks)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    CEventLoop loop;
    ui.SetPumpPacing(std::chrono::hours(1));
    std::vector<uintptr_t> taken;
    loop.SetMessageHandler([&](const sThreadMessage& m) {
        taken.push_back(m.wParam);
        if (m.wParam == 9) {
            loop.PostQuit(7);
        }
    });
    uintptr_t next = 0;
    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, [&] {
        if (next < 10) {
            loop.Post(WM_USER, next++);
        }
        CUiApplication::TakeWaitingWork();
    });
    refresh.start(5);
    // Held for the hour, the posts would end the run only here.
    QTimer::singleShot(30s, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(ui.Run(loop), 7);
    std::vector<uintptr_t> expected(10);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(taken, expected);
    // Outside a run there is nothing to take.
    CUiApplication::TakeWaitingWork();
}

TEST(UiApplication, WithoutADisplayNothingOfQtIsMadeAndTheLoopRunsAlone)
{
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    EXPECT_FALSE(CUiApplication::DisplayAvailable());
    CUiApplication ui;
    EXPECT_FALSE(ui.IsActive());
    EXPECT_FALSE(CUiApplication::Active());
    CEventLoop loop;
    loop.PostQuit(3);
    EXPECT_EQ(ui.Run(loop), 3);
    // Message boxes take their default answer at once.
    EXPECT_EQ(UiMessageBox("text", "caption", mb::kOk | mb::kIconWarning), mb::kAnswerOk);
    EXPECT_EQ(UiMessageBox("text", "caption", mb::kYesNo), mb::kAnswerYes);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    EXPECT_TRUE(CUiApplication::DisplayAvailable());
}

CMenu SampleMenu()
{
    CMenu workspaces;
    workspaces.AppendItem("&Save Current As...", 32808);
    CMenu apps;
    apps.AppendPopup("Wo&rkspaces", workspaces);
    apps.AppendItem("&Zuvu", 32801);
    CMenu menu;
    menu.AppendItem("Star&t Feed", 32771);
    menu.AppendSeparator();
    menu.AppendPopup("&Display Apps", apps);
    menu.AppendItem("E&xit", 32774);
    return menu;
}

TEST(Menu, FindsCommandsDepthFirstAndSetsChecks)
{
    CMenu menu = SampleMenu();
    size_t position = 99;
    CMenu* owner = menu.FindMenuOf(32808, &position);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(owner->Items()[0].text, "&Save Current As...");
    EXPECT_EQ(menu.FindMenuOf(32774, &position), &menu);
    EXPECT_EQ(position, 3u);
    EXPECT_EQ(menu.FindMenuOf(12345), nullptr);
    EXPECT_EQ(menu.FindMenuOf(0), nullptr); // separators and popups carry no id
    EXPECT_TRUE(menu.CheckItem(32801, true));
    EXPECT_TRUE(menu.FindCommand(32801)->checked);
    EXPECT_FALSE(menu.CheckItem(1, true));
}

class CountingTray : public CSystemTray {
public:
    int customised = 0;

protected:
    void CustomizeMenu(CMenu& menu) override
    {
        ++customised;
        menu.CheckItem(32771, true);
    }
};

TEST(SystemTray, WithoutANotificationAreaKeepsItsStateAndStillDispatches)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    CountingTray tray;
    std::vector<uint32_t> commands;
    std::vector<uint32_t> balloons;
    CSystemTray::sHandlers handlers;
    handlers.loadIcon = [](uint32_t id) {
        if (id != 149 && id != 150) {
            return QIcon();
        }
        QPixmap picture(16, 16);
        picture.fill(id == 149 ? Qt::green : Qt::yellow);
        return QIcon(picture);
    };
    handlers.buildMenu = [] { return SampleMenu(); };
    handlers.onCommand = [&](uint32_t id) { commands.push_back(id); };
    handlers.onBalloonClick = [&](uint32_t message) { balloons.push_back(message); };
    ASSERT_TRUE(tray.Create(std::string(200, 't'), 149, 129, 0xC001, 10s, handlers));
    EXPECT_FALSE(tray.Create("again", 149, 129, 0xC001, 10s, handlers));
    EXPECT_FALSE(tray.IsShown()); // offscreen has no notification area
    EXPECT_EQ(tray.Tooltip().size(), CSystemTray::kMaxTooltip);
    EXPECT_EQ(tray.IconResource(), 149u);
    EXPECT_TRUE(tray.SetIcon(150));
    EXPECT_FALSE(tray.SetIcon(999)); // cannot be loaded: nothing changes
    EXPECT_EQ(tray.IconResource(), 150u);

    tray.SetMenuDefaultItem(32773);
    tray.OnDoubleClick();
    tray.OnBalloonClicked();
    tray.SetCallbackMessage(32869);
    tray.ShowBalloon(std::string(300, 'b'), "Data Queue Alert", 10s);
    tray.OnBalloonClicked();
    EXPECT_EQ(commands, (std::vector<uint32_t>{32773}));
    EXPECT_EQ(balloons, (std::vector<uint32_t>{0xC001, 32869}));
    EXPECT_EQ(tray.LastBalloonText().size(), CSystemTray::kMaxBalloonText);

    const CMenu menu = tray.PrepareMenu();
    EXPECT_EQ(tray.customised, 1);
    EXPECT_TRUE(menu.FindCommand(32771)->checked);
}

TEST(UiDialog, ControlsByIdAndAPicture)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    CUiDialog dialog;
    dialog.SetCaption("Sample");
    auto* edit = new QLineEdit(&dialog);
    auto* check = new QCheckBox("Check", &dialog);
    auto* button = new QPushButton("Press", &dialog);
    dialog.SetControl(1, edit);
    dialog.SetControl(2, check);
    dialog.SetControl(3, button);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

    EXPECT_TRUE(dialog.SetItemText(1, "hello"));
    EXPECT_EQ(dialog.ItemText(1), "hello");
    EXPECT_FALSE(dialog.SetItemText(9, "x"));
    EXPECT_EQ(dialog.ItemText(9), "");
    EXPECT_TRUE(dialog.SetCheck(2, true));
    EXPECT_TRUE(dialog.IsChecked(2));
    EXPECT_TRUE(dialog.ClickItem(3));
    dialog.EnableItem(3, false);
    EXPECT_TRUE(dialog.ClickItem(3)); // a disabled button ignores the click
    EXPECT_EQ(clicks, 1);

    const std::string path = std::string(std::getenv("TIDEWELL_HOME")) + "/dialog.png";
    ASSERT_TRUE(dialog.SaveImage(path));
    QPixmap saved;
    ASSERT_TRUE(saved.load(QString::fromStdString(path)));
    EXPECT_GT(saved.width(), 0);
}

TEST(SecureEdit, CopiesOutTheTextAndReportsEveryChange)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    CSecureEditEx edit;
    int updates = 0;
    edit.SetUpdateHandler([&] { ++updates; });
    EXPECT_EQ(edit.echoMode(), QLineEdit::Password);
    edit.SetSecureText("********");
    edit.insert("x");
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(edit.TakeCopy(), "********x");
    edit.Clear();
    EXPECT_TRUE(edit.IsEmpty());
    EXPECT_EQ(updates, 2);
}

} // namespace
