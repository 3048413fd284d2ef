// twconnect's windows on Qt's offscreen platform, over the real main dialog:
// the main window and the login window with their texts and controls (and
// screenshots of both under the build folder), the tray menu with saved
// workspaces, the thresholds dialog, the self-closing message dialog; then,
// against the real twvendorsim, a login typed into the login window, and a
// Level1 client that stops reading until its queue raises the tray's alert.
#include "common/KorvexPorts.h"
#include "common/PasswordProtection.h"
#include "platform/DataProtection.h"
#include "common/RegValue.h"
#include "platform/NamedEvent.h"
#include "platform/NamedMutex.h"
#include "twconnect_exe/shell/LoginDlg.h"
#include "twconnect_exe/shell/LoginThread.h"
#include "twconnect_exe/shell/StartupReg.h"
#include "twconnect_exe/shell/StatsDlg.h"
#include "twconnect_exe/shell/TwconnectApp.h"
#include "twconnect_exe/ui/DataQueueDlg.h"
#include "twconnect_exe/ui/KorvexSystemTray.h"
#include "twconnect_exe/ui/LoginDlgView.h"
#include "twconnect_exe/ui/MessageDlg.h"
#include "twconnect_exe/ui/StatsDlgView.h"
#include "twconnect_exe/ui/TWLSecureEditEx.h"
#include "twconnect_exe/ui/TwconnectUi.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/support/Process.h"
#include "tests/support/Screenshots.h"
#include "tests/twconnect_exe/ui/MainDialogFixture.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/TwconnectProcess.h"

#include <algorithm>
#include <set>
#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace tw;
using namespace std::chrono_literals;

constexpr const char* kPassword = "Tide Pass-7";

using uitest::Home;
using uitest::SetStartup;

using twtest::ScreenshotPath;

class TwconnectWindows : public uitest::MainDialogFixture {
protected:
    CLoginDlgView* LoginView() const
    {
        CLoginDlg* login = dialog->LoginDialog();
        return login != nullptr ? dynamic_cast<CLoginDlgView*>(login->Ui()) : nullptr;
    }
};

TEST_F(TwconnectWindows, MainAndLoginWindowsShowTheirTextsAndControls)
{
    MakeDialog();
    ASSERT_TRUE(dialog->OnInitDialog());
    CStatsDlgView* main = ui->MainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->Caption(), "Tidewell Connection Manager");
    EXPECT_FALSE(main->isVisible()); // hidden until "&Feed Stats"

    CLoginDlgView* login = LoginView();
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->isVisible());
    EXPECT_EQ(login->Caption(), "ZE Doredoz Login");
    // No product handed over yet: Connect waits.
    EXPECT_EQ(login->ItemText(CLoginDlgView::IDC_STATUS), "Awaiting product ID and version");
    EXPECT_FALSE(login->IsItemEnabled(CLoginDlgView::IDC_CONNECT));
    EXPECT_EQ(login->ItemText(CLoginDlgView::IDC_SAVE_LOGIN), "Save Login And Password / Pin");
    EXPECT_EQ(login->ItemText(CLoginDlgView::IDC_AUTO_CONNECT), "Automatically Connect");
    EXPECT_EQ(login->ItemText(CLoginDlgView::IDC_QUIT), "Quit");
    EXPECT_EQ(login->PasswordBox().echoMode(), QLineEdit::Password);
    login->SetItemText(CLoginDlgView::IDC_LOGIN, "demo");
    login->PasswordBox().insert("secret");
    EXPECT_TRUE(login->SaveImage(ScreenshotPath("login_dialog.png")));

    // Steps move the progress bar; a failure resets it and shows its text.
    dialog->LoginDialog()->SetStep(4);
    EXPECT_EQ(login->ItemText(CLoginDlgView::IDC_STATUS), "Connecting to login server");
    EXPECT_EQ(login->Progress(), 4);
    dialog->LoginDialog()->ShowError("Bad password/id combination : 3");
    EXPECT_EQ(login->ItemText(CLoginDlgView::IDC_STATUS), "Bad password/id combination : 3");
    EXPECT_EQ(login->Progress(), 0);

    dialog->RefreshStatus(false);
    dialog->Post(CStatsDlg::WM_COMMAND, CStatsDlg::ID_FEED_STATS);
    ASSERT_TRUE(PumpUntil([&] { return main->isVisible(); }, 2s));
    EXPECT_EQ(main->ItemText(CStatsDlgView::IDC_STATUS), "Not Connected");
    EXPECT_EQ(main->ItemText(CStatsDlgView::IDC_VERSION), "6.2.4.2");
    EXPECT_EQ(main->ItemText(CStatsDlgView::IDC_CLIENTS), "0");
    EXPECT_EQ(main->ItemText(CStatsDlgView::IDC_DONE), "Done");
    EXPECT_TRUE(main->SaveImage(ScreenshotPath("main_dialog.png")));
    // Offscreen has no notification area: "Done" minimises the window, which
    // is then the only way back to the program.
    ASSERT_FALSE(ui->Tray()->IsShown());
    main->ClickItem(CStatsDlgView::IDC_DONE);
    ASSERT_TRUE(PumpUntil([&] { return main->isMinimized(); }, 2s));

    // Escape in the login window ends the program.
    login->reject();
    EXPECT_FALSE(dialog->IsLoginDialogOpen());
    EXPECT_FALSE(ui->Application().PumpFor(loop, 100ms));
}

TEST_F(TwconnectWindows, TrayMenuCarriesWorkspacesChecksAndBalloonActions)
{
    std::vector<std::string> launched;
    ui->TrayActions().workspaceNames = [] { return std::vector<std::string>{"Morning", "R&D", "Close"}; };
    ui->TrayActions().launch = [&](const std::string& program, const std::vector<std::string>& args) {
        launched.push_back(program + " " + args.at(0) + " " + args.at(1));
        return 0;
    };
    SetStartup("AutoConnect", "true");
    MakeDialog();
    ASSERT_TRUE(dialog->OnInitDialog());
    CKorvexSystemTray* tray = ui->Tray();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->Tooltip(), "Tidewell Connection Manager");
    EXPECT_EQ(tray->IconResource(), 149u);
    EXPECT_EQ(tray->MenuDefaultItem(), 32773u);

    CMenu menu = tray->PrepareMenu();
    size_t position = 0;
    CMenu* workspaces = menu.FindMenuOf(32808, &position);
    ASSERT_NE(workspaces, nullptr);
    ASSERT_EQ(workspaces->ItemCount(), 4u); // save, separator, load, delete
    EXPECT_TRUE(workspaces->Items()[1].separator);
    const CMenu& load = *workspaces->Items()[2].popup;
    const CMenu& remove = *workspaces->Items()[3].popup;
    EXPECT_EQ(workspaces->Items()[2].text, "&Load Workspace");
    ASSERT_EQ(load.ItemCount(), 3u);
    EXPECT_EQ(load.Items()[1].text, "R&&D");
    EXPECT_EQ(load.Items()[2].id, 32002u);
    EXPECT_EQ(remove.Items()[0].id, 32100u);
    EXPECT_TRUE(menu.FindCommand(32812)->checked);  // AutoConnect
    EXPECT_FALSE(menu.FindCommand(32813)->checked); // no monitoring
    EXPECT_TRUE(menu.FindCommand(32790)->checked);
    EXPECT_FALSE(menu.FindCommand(32791)->checked);

    // "Report Statistics anonymously" through the menu turns the checks round.
    dialog->Post(CStatsDlg::WM_COMMAND, 32791);
    ASSERT_TRUE(PumpUntil([&] { return app.ReportAnonymously; }, 2s));
    menu = tray->PrepareMenu();
    EXPECT_FALSE(menu.FindCommand(32790)->checked);
    EXPECT_TRUE(menu.FindCommand(32791)->checked);

    // A double click is "&Feed Stats".
    tray->OnDoubleClick();
    ASSERT_TRUE(PumpUntil([&] { return ui->MainWindow()->isVisible(); }, 2s));

    // A click on a balloon that is no version notice or data-queue alert does nothing special.
    tray->OnBalloonClicked();
    EXPECT_TRUE(launched.empty());
    // A data-queue balloon's click starts the diagnostics.
    ui->ShowBalloon(32870, "heavy", "Data Queue Alert", 10s);
    tray->OnBalloonClicked();
    EXPECT_EQ(launched, (std::vector<std::string>{"Diagnostics -type 5"}));
}

TEST_F(TwconnectWindows, DataQueueMonitoringCommandOpensTheThresholdsAndTurnsItOff)
{
    SetStartup("LightThreshold", "250");
    MakeDialog();
    ASSERT_TRUE(dialog->OnInitDialog());
    dialog->Post(CStatsDlg::WM_COMMAND, CStatsDlg::ID_DATA_QUEUE_MONITORING);
    ASSERT_TRUE(PumpUntil([&] { return !ui->DataQueueDialogs().empty(); }, 2s));
    CDataQueueDlg* thresholds = ui->DataQueueDialogs().front();
    EXPECT_EQ(thresholds->Caption(), "Data Queue Warnings");
    EXPECT_EQ(thresholds->ItemText(CDataQueueDlg::IDC_LIGHT), "250");
    EXPECT_EQ(thresholds->ItemText(CDataQueueDlg::IDC_HEAVY), "999999");
    thresholds->SetItemText(CDataQueueDlg::IDC_LIGHT, "1200kb");
    thresholds->SetItemText(CDataQueueDlg::IDC_HEAVY, "lots");
    thresholds->accept();
    CStartupReg reg;
    EXPECT_EQ(reg.GetLightThreshold(), 1200);
    EXPECT_EQ(reg.GetHeavyThreshold(), 0);
    EXPECT_TRUE(reg.GetDataQueueMonitoring());
    // Switched on here: the running program's alerts wait for its next start.
    EXPECT_FALSE(dialog->DataQueueMonitoring());

    dialog->Post(CStatsDlg::WM_COMMAND, CStatsDlg::ID_DATA_QUEUE_MONITORING);
    ASSERT_TRUE(PumpUntil([&] { return !CStartupReg().GetDataQueueMonitoring(); }, 2s));
    EXPECT_FALSE(dialog->DataQueueMonitoring());
}

// Without a notification area: "Done" (a click) leaves the window
// minimised, a window a window manager can minimise and restore; starting
// the program again (a person's start, no product named) brings it back to
// the front. This test holds the single-instance lock as the running
// program would, so the real twconnect started here is a second start.
TEST_F(TwconnectWindows, DoneMinimisesAndASecondStartBringsTheWindowBack)
{
    CNamedMutex instance;
    ASSERT_EQ(instance.Create(CTwconnectApp::kInstanceName), CNamedMutex::Result::Created);
    MakeDialog();
    ASSERT_TRUE(dialog->OnInitDialog());
    CStatsDlgView* main = ui->MainWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_FALSE(ui->Tray()->IsShown());
    EXPECT_EQ(main->windowType(), Qt::Window);
    EXPECT_TRUE(main->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    dialog->Post(CStatsDlg::WM_COMMAND, CStatsDlg::ID_FEED_STATS);
    ASSERT_TRUE(PumpUntil([&] { return main->isVisible(); }, 2s));
    QWidget* done = main->Control(CStatsDlgView::IDC_DONE);
    ASSERT_NE(done, nullptr);
    QTest::mouseClick(done, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return main->isMinimized(); }, 2s));
    EXPECT_TRUE(main->isVisible());

    twtest::TestProcess second;
    ASSERT_TRUE(second.Start("twconnect", {}));
    const int status = second.Wait(15s);
    ASSERT_TRUE(WIFEXITED(status)) << second.Output();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(PumpUntil([&] { return main->isVisible() && !main->isMinimized() && main->isActiveWindow(); }, 5s));
    EXPECT_TRUE(main->SaveImage(ScreenshotPath("main_dialog_after_second_start.png")));
}

TEST_F(TwconnectWindows, MessageDialogCountsDownAndClosesItself)
{
    CMessageDlg message(nullptr, "Bad authorization string : 2", 5ms);
    EXPECT_EQ(message.Caption(), "Error");
    EXPECT_EQ(message.ItemText(CMessageDlg::IDC_SECONDS), "30");
    std::vector<int> shown{message.SecondsLeft()};
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (shown.empty() || shown.back() != message.SecondsLeft()) {
            shown.push_back(message.SecondsLeft());
        }
    });
    watch.start(1);
    message.exec();
    EXPECT_EQ(message.SecondsLeft(), 0);
    ASSERT_FALSE(shown.empty());
    // The tick that reached 0 closed the dialog, maybe before the watch saw it.
    if (shown.back() != message.SecondsLeft()) {
        shown.push_back(message.SecondsLeft());
    }
    EXPECT_EQ(shown.front(), 30);
    EXPECT_EQ(shown.back(), 0);
    EXPECT_TRUE(std::is_sorted(shown.rbegin(), shown.rend()));
    EXPECT_EQ(message.ItemText(CMessageDlg::IDC_TEXT), "Bad authorization string : 2");
    EXPECT_FALSE(message.isVisible());
}

class TwconnectWindowsWithVendor : public TwconnectWindows {
protected:
    void StartVendor(std::vector<std::string> extra = {})
    {
        const std::string accounts = twtest::WriteDemoAccount(kPassword, 500, "MRKTSCANS CUSTSCANS");
        const int loginPort = twtest::FreePort();
        SetStartup("LoginPort", std::to_string(loginPort));
        std::vector<std::string> args = {"--login-port", std::to_string(loginPort), "--login-server-port",
                                         std::to_string(twtest::FreePort()), "--accounts", accounts};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(sim.Start(args));
        MakeDialog();
        StartLoginThread();
        app.LoadSavedCredentials(); // also hands the login host's port to the login thread
        app.AddProduct("TIDEWELL_WATCHLIST", "1.0", false);
    }

    // Types the login id and password into the login window and presses Connect.
    void LogInThroughTheWindow()
    {
        ASSERT_TRUE(dialog->OnInitDialog());
        CLoginDlgView* login = LoginView();
        ASSERT_NE(login, nullptr);
        ASSERT_TRUE(login->IsItemEnabled(CLoginDlgView::IDC_CONNECT));
        EXPECT_EQ(login->ItemText(CLoginDlgView::IDC_STATUS), "Idle");
        login->SetItemText(CLoginDlgView::IDC_LOGIN, "demo");
        login->PasswordBox().clear();
        login->PasswordBox().insert(kPassword);
        login->SetCheck(CLoginDlgView::IDC_SAVE_LOGIN, false);
        ASSERT_TRUE(login->ClickItem(CLoginDlgView::IDC_CONNECT));
        EXPECT_EQ(login->ItemText(CLoginDlgView::IDC_STATUS), "Retrieving IP information");
        ASSERT_TRUE(PumpUntil([&] { return dialog->GetStatusText() == "Connected"; }, 20s))
            << "login window said: " << (LoginView() ? LoginView()->ItemText(CLoginDlgView::IDC_STATUS) : "");
    }

    // Types the password into the login window's empty box and presses
    // Connect: logged in, with the typed password saved readable.
    void TypePasswordAndConnect(CLoginDlgView& login)
    {
        login.PasswordBox().insert(kPassword);
        ASSERT_TRUE(login.ClickItem(CLoginDlgView::IDC_CONNECT));
        ASSERT_TRUE(PumpUntil([&] { return dialog->GetStatusText() == "Connected"; }, 20s))
            << "login window said: " << (LoginView() ? LoginView()->ItemText(CLoginDlgView::IDC_STATUS) : "");
        CSecureText clear;
        EXPECT_TRUE(UnprotectPassword(CStartupReg().GetPassword(), clear) && clear.view() == kPassword);
    }

    twtest::SimulatorProcess sim;
};

TEST_F(TwconnectWindowsWithVendor, LoginTypedIntoTheWindowConnectsAndSavesThePassword)
{
    StartVendor();
    LogInThroughTheWindow();
    EXPECT_FALSE(dialog->IsLoginDialogOpen());
    CStartupReg reg;
    EXPECT_EQ(reg.GetLogin(), "demo");
    EXPECT_FALSE(reg.GetPassword().empty()); // the typed password, protected
    EXPECT_EQ(app.GetUserLogin(), "demo");
    dialog->RefreshStatus(false);
    EXPECT_EQ(ui->MainWindow()->ItemText(CStatsDlgView::IDC_STATUS), "Connected");
    EXPECT_EQ(ui->MainWindow()->ItemText(CStatsDlgView::IDC_MAX_SYMBOLS), "500");
    // The login server named this program's own version: no notice.
    EXPECT_NE(ui->Tray()->CallbackMessage(), CStatsDlg::kVersionNoticeBalloon);
}

// Saves "demo" with its password and the two choices, as a user who kept them.
void SaveLogin(bool autoConnect)
{
    std::vector<uint8_t> block;
    ASSERT_TRUE(ProtectPassword(kPassword, block));
    CStartupReg reg;
    reg.SetLogin("demo");
    reg.SetPassword(block);
    reg.SetSaveLoginPassword(1);
    reg.SetAutoConnect(autoConnect);
}

// Puts another data-protection key in place of this home's.
void ReplaceDataProtectionKey()
{
    const std::string path = DataProtectionKeyPath();
    ::unlink(path.c_str());
    std::ofstream(path, std::ios::binary) << std::string(32, 'o');
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
}

// The home came back with another data-protection key: the saved password
// cannot be read. The login window says so with an empty password box and
// does not connect by itself (though "AutoConnect" is on); the value is
// gone; the password the user types logs in and is saved readable again.
TEST_F(TwconnectWindowsWithVendor, UnreadableSavedPasswordIsAskedForAndTheTypedOneLogsIn)
{
    SaveLogin(true);
    ReplaceDataProtectionKey();
    StartVendor();
    ASSERT_TRUE(app.SavedPasswordUnreadable);
    EXPECT_TRUE(CStartupReg().GetPassword().empty());
    ASSERT_TRUE(dialog->OnInitDialog());
    CLoginDlgView* login = LoginView();
    ASSERT_NE(login, nullptr);
    // Auto-connect would have started at once (it runs inside OnInitDialog).
    EXPECT_EQ(dialog->LoginDialog()->Step(), 0);
    EXPECT_EQ(login->ItemText(CLoginDlgView::IDC_STATUS), std::string(kUnreadablePasswordText));
    EXPECT_EQ(login->ItemText(CLoginDlgView::IDC_LOGIN), "demo");
    EXPECT_TRUE(login->PasswordBox().text().isEmpty());
    EXPECT_TRUE(login->IsChecked(CLoginDlgView::IDC_SAVE_LOGIN));
    EXPECT_TRUE(login->SaveImage(ScreenshotPath("login_dialog_unreadable_password.png")));

    // Connect with the box still empty asks for the password; typed, it logs in.
    ASSERT_TRUE(login->ClickItem(CLoginDlgView::IDC_CONNECT));
    EXPECT_EQ(login->ItemText(CLoginDlgView::IDC_STATUS), "Please enter a Login and Password before clicking connect.");
    ASSERT_NO_FATAL_FAILURE(TypePasswordAndConnect(*login));
}

// The key changed while the program ran, so the password it holds no longer
// reads back: the login that asks for it ends at once with the notice (it
// used to wait on the server, then try again for ever), the saved value
// goes, and the password typed then logs in.
TEST_F(TwconnectWindowsWithVendor, PasswordThatNoLongerReadsEndsTheLoginAtOnceAndIsAskedFor)
{
    SaveLogin(false);
    StartVendor();
    ASSERT_FALSE(app.SavedPasswordUnreadable);
    ASSERT_TRUE(dialog->OnInitDialog());
    CLoginDlgView* login = LoginView();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->ItemText(CLoginDlgView::IDC_STATUS), "Idle");
    EXPECT_FALSE(login->PasswordBox().text().isEmpty()); // the saved password's placeholder

    ReplaceDataProtectionKey();
    ASSERT_TRUE(login->ClickItem(CLoginDlgView::IDC_CONNECT));
    ASSERT_TRUE(PumpUntil(
        [&] { return login->ItemText(CLoginDlgView::IDC_STATUS) == std::string(kUnreadablePasswordText); }, 10s))
        << login->ItemText(CLoginDlgView::IDC_STATUS);
    EXPECT_TRUE(dialog->IsLoginDialogOpen());
    EXPECT_TRUE(login->PasswordBox().text().isEmpty());
    EXPECT_EQ(login->Progress(), 0);
    EXPECT_FALSE(app.HasValidCredentials());
    EXPECT_TRUE(CStartupReg().GetPassword().empty());

    ASSERT_NO_FATAL_FAILURE(TypePasswordAndConnect(*login));
}

// Without a notification area (offscreen has none) the main window is shown
// after the login, its close box only minimises it, and its "&Menu" button
// opens the tray's menu, whose commands work from there.
TEST_F(TwconnectWindowsWithVendor, WithoutANotificationAreaTheWindowIsTheProgramsFace)
{
    StartVendor();
    LogInThroughTheWindow();
    CStatsDlgView* main = ui->MainWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_FALSE(ui->Tray()->IsShown());
    ASSERT_TRUE(PumpUntil([&] { return main->isVisible(); }, 5s));
    // Started by the user (or a program's first start): in front, active.
    ASSERT_TRUE(PumpUntil([&] { return main->isActiveWindow(); }, 5s));
    EXPECT_FALSE(main->isMinimized());
    dialog->RefreshStatus(false);
    EXPECT_EQ(main->ItemText(CStatsDlgView::IDC_STATUS), "Connected");
    QWidget* button = main->Control(CStatsDlgView::IDC_MENU);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(main->ItemText(CStatsDlgView::IDC_MENU), "&Menu");
    EXPECT_TRUE(main->SaveImage(ScreenshotPath("main_dialog_without_tray.png")));

    // The close box minimises; the window stays where the user can find it.
    main->close();
    ASSERT_TRUE(PumpUntil([&] { return main->isMinimized(); }, 2s));
    EXPECT_TRUE(main->isVisible());

    // The menu button opens the tray's menu; "&Feed Stats" brings the
    // window back.
    ASSERT_TRUE(main->ClickItem(CStatsDlgView::IDC_MENU));
    QMenu* menu = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* m = qobject_cast<QMenu*>(w); m != nullptr && m->isVisible()) {
                    menu = m;
                }
            }
            return menu != nullptr;
        },
        2s));
    std::vector<std::string> texts;
    QAction* feedStats = nullptr;
    for (QAction* action : menu->actions()) {
        texts.push_back(action->text().toStdString());
        if (action->text() == "&Feed Stats") {
            feedStats = action;
        }
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Sto&p Feed"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "E&xit"), texts.end());
    const QPixmap shot = menu->grab();
    EXPECT_TRUE(shot.save(QString::fromStdString(ScreenshotPath("tray_menu_from_window.png"))));
    ASSERT_NE(feedStats, nullptr);
    feedStats->trigger();
    menu->close();
    ASSERT_TRUE(PumpUntil([&] { return !main->isMinimized() && main->isVisible(); }, 2s));
}

// Started again in the background by a program that lost twconnect: after
// the login the window is there to be found (minimised) but does not take
// the desk; "&Feed Stats" still brings it up.
TEST_F(TwconnectWindowsWithVendor, StartedInTheBackgroundTheWindowStaysOutOfTheWay)
{
    ui->SetStartInBackground(true);
    StartVendor();
    LogInThroughTheWindow();
    CStatsDlgView* main = ui->MainWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_FALSE(ui->Tray()->IsShown());
    ASSERT_TRUE(PumpUntil([&] { return main->isVisible(); }, 5s));
    // Minimised, not shown normally in the middle of the desk. (The
    // offscreen platform activates every window it shows, so whether it
    // took the focus is not seen here.)
    EXPECT_TRUE(main->isMinimized());
    dialog->RefreshStatus(false);
    EXPECT_EQ(main->ItemText(CStatsDlgView::IDC_STATUS), "Connected");
    EXPECT_TRUE(main->SaveImage(ScreenshotPath("main_dialog_started_in_background.png")));

    dialog->Post(CStatsDlg::WM_COMMAND, CStatsDlg::ID_FEED_STATS);
    ASSERT_TRUE(PumpUntil([&] { return main->isVisible() && !main->isMinimized(); }, 5s));
}

// A login that fails for good once the login window is gone (the vendor
// came back refusing the password): one self-closing box, whose countdown
// runs down to 0 and then ends the program; while it is up no login starts,
// neither from the watchdog nor from a client's "S,CONNECT".
TEST_F(TwconnectWindowsWithVendor, RefusedLoginShowsOneBoxThatCountsDownAndEndsTheProgram)
{
    SetStartup("Reconnection", "1");
    StartVendor();
    LogInThroughTheWindow();
    ui->SetMessageDialogTick(100ms);
    sim.Stop();
    twtest::WriteDemoAccount("no longer the password", 500, "MRKTSCANS CUSTSCANS");
    ASSERT_TRUE(sim.StartAgain());
    twtest::LineClient admin;
    ASSERT_TRUE(admin.Connect(CTwconnectApp::GetPort("Admin")));

    std::set<CMessageDlg*> boxes;
    size_t mostAtOnce = 0;
    std::string attemptsAtFirstBox;
    std::string attemptsAtLastLook;
    std::vector<int> countdown;
    bool timedOut = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        size_t open = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = dynamic_cast<CMessageDlg*>(w);
            if (box == nullptr || !box->isVisible()) {
                continue;
            }
            ++open;
            if (boxes.insert(box).second && boxes.size() == 1) {
                EXPECT_TRUE(box->ItemText(CMessageDlg::IDC_TEXT).ends_with("Invalid login id or password. : 2"))
                    << box->ItemText(CMessageDlg::IDC_TEXT);
                EXPECT_TRUE(box->SaveImage(ScreenshotPath("login_failure_box.png")));
                attemptsAtFirstBox = dialog->Texts().attemptedReconnections;
                admin.Send("S,CONNECT\r\n"); // what a client's "connect" asks
            }
            attemptsAtLastLook = dialog->Texts().attemptedReconnections;
            if (countdown.empty() || countdown.back() != box->SecondsLeft()) {
                countdown.push_back(box->SecondsLeft());
            }
        }
        mostAtOnce = std::max(mostAtOnce, open);
    });
    watch.start(5);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] {
        timedOut = true;
        dialog->Post(CStatsDlg::WM_COMMAND, CStatsDlg::ID_EXIT);
    });
    limit.start(45s);

    ui->RunLoop(loop); // returns when the program is to end

    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(dialog->QuitPosted());
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(mostAtOnce, 1u);
    ASSERT_FALSE(countdown.empty());
    EXPECT_EQ(countdown.back(), 0);
    EXPECT_TRUE(std::is_sorted(countdown.rbegin(), countdown.rend()));
    EXPECT_EQ(attemptsAtLastLook, attemptsAtFirstBox);
}

// A Level1 client with a tiny receive window that never reads.
int ConnectSlowClient(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST_F(TwconnectWindowsWithVendor, ClientWhoseQueuePassesTheThresholdRaisesTheAlert)
{
    SetStartup("DataQueueMonitoring", "true");
    SetStartup("LightThreshold", "16");
    StartVendor({"--load", "100000000"});
    LogInThroughTheWindow();
    CKorvexSystemTray* tray = ui->Tray();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->IconResource(), 149u);

    const int fd = ConnectSlowClient(static_cast<int>(GetPortByName("Level1")));
    ASSERT_GE(fd, 0);
    const std::string watches = "S,SET PROTOCOL,6.2\nwKRNX\nwHBRL\nwVTRA\nwIBM\nwGLDM\n";
    ASSERT_EQ(::send(fd, watches.data(), watches.size(), 0), static_cast<ssize_t>(watches.size()));
    const bool raised = PumpUntil([&] { return tray->IconResource() == 150; }, 30s);
    ::close(fd);
    ASSERT_TRUE(raised);
    EXPECT_EQ(tray->CallbackMessage(), 32869u);
    EXPECT_EQ(tray->LastBalloonTitle(), "Data Queue Alert");
    EXPECT_EQ(tray->LastBalloonText(), "You are currently queueing data on one or more of your local clients.");
    EXPECT_EQ(dialog->DataQueueState(), 150u);
}

} // namespace
