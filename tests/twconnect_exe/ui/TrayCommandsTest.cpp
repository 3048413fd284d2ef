// The tray menu's commands over the real main dialog on Qt's offscreen
// platform: saved workspaces listed, launched, named and deleted; the
// display program and Diagnostics entries; the web pages and folders; the
// new-version notice after a login against twvendorsim; and the work that
// other threads hand to the window side (the verification's progress
// window, a message box) done on the UI thread only.
#include "common/KorvexPorts.h"
#include "common/RegValue.h"
#include "platform/NamedEvent.h"
#include "platform/ProgramLauncher.h"
#include "platform/Registry.h"
#include "twconnect_exe/shell/LoginThread.h"
#include "twconnect_exe/shell/MessageBox.h"
#include "twconnect_exe/shell/StartupReg.h"
#include "twconnect_exe/shell/StatsDlg.h"
#include "twconnect_exe/shell/TwconnectApp.h"
#include "common/WorkspaceRegistry.h"
#include "twconnect_exe/ui/AddNewWorkspace.h"
#include "twconnect_exe/ui/DownloadDlg.h"
#include "twconnect_exe/ui/KorvexSystemTray.h"
#include "twconnect_exe/ui/LoginDlgView.h"
#include "twconnect_exe/ui/TWLSecureEditEx.h"
#include "twconnect_exe/ui/TwconnectUi.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/support/Process.h"
#include "tests/twconnect_exe/ui/MainDialogFixture.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/TwconnectProcess.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace tw;
using namespace std::chrono_literals;

using uitest::Home;
using uitest::SetStartup;

void SaveWindow(const std::string& workspace, const std::string& valueName, const std::string& commandLine)
{
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, std::string(CWorkspaceRegistry::kKeyPath) + "\\" + workspace),
              RegFault::None);
    ASSERT_EQ(key.SetStringValue(valueName, commandLine), RegFault::None);
}

using twtest::ReadFile;

class TrayCommands : public uitest::MainDialogFixture {
protected:
    void SetUp() override
    {
        MainDialogFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The install folder: stub programs that append their arguments
        // ("|" before each) as one line to "<program>.ran".
        folder = Home() + "/install-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string stub =
            "#!/bin/sh\nline=\"\"\nfor a in \"$@\"; do line=\"$line|$a\"; done\necho \"$line\" >> \"$0.ran\"\n";
        for (const char* program : {"TWCharts", "TWWatchlist"}) {
            std::ofstream(folder + "/" + program) << stub;
            ::chmod((folder + "/" + program).c_str(), 0755);
        }
        MakeDialog();
        dialog->SetProgramLauncher(std::make_unique<CProgramLauncher>(CWorkspaceRegistry::ProgramNames(), folder));
        dialog->SetDesktopOpener([this](const std::string& target) {
            opened.push_back(target);
            return openerError;
        });
    }

    // Boxes are recorded, not shown (in place of the window side's presenter).
    void RecordBoxes()
    {
        SetMessageBoxPresenter([this](std::string_view text, unsigned) {
            boxes.emplace_back(text);
            return IDOK;
        });
    }

    // A menu pick: the tray hands the item's id to the main dialog.
    void Pick(uintptr_t id) { dialog->Post(CStatsDlg::WM_COMMAND, id); }

    // The lines a stub program wrote, once there are at least that many.
    std::vector<std::string> Ran(const std::string& program, size_t lines)
    {
        std::vector<std::string> result;
        PumpUntil([&] {
            result.clear();
            std::istringstream in(ReadFile(folder + "/" + program + ".ran"));
            for (std::string line; std::getline(in, line);) {
                result.push_back(line);
            }
            return result.size() >= lines;
        });
        std::sort(result.begin(), result.end());
        return result;
    }

    // "&Save Current As..." with the name typed into its dialog and OK (or Cancel).
    void SaveCurrentAs(const std::string& name, bool ok)
    {
        bool answered = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* named = dynamic_cast<CAddNewWorkspace*>(QApplication::activeModalWidget());
            if (named == nullptr || answered) {
                return;
            }
            answered = true;
            EXPECT_EQ(named->Caption(), "Add New Workspace");
            named->SetItemText(CAddNewWorkspace::IDC_NAME, name);
            named->ClickItem(ok ? CAddNewWorkspace::kOk : CAddNewWorkspace::kCancel);
        });
        watch.start(5);
        Pick(CStatsDlg::ID_SAVE_WORKSPACE);
        ASSERT_TRUE(PumpUntil([&] { return answered && QApplication::activeModalWidget() == nullptr; }));
        ui->Application().PumpFor(loop, 50ms);
    }

    static std::vector<std::string> Texts(const CMenu& menu)
    {
        std::vector<std::string> texts;
        for (const CMenu::sItem& item : menu.Items()) {
            texts.push_back(item.text);
        }
        return texts;
    }

    std::string folder;
    std::vector<std::string> boxes;
    std::vector<std::string> opened;
    int openerError = 0;
};

TEST_F(TrayCommands, MenuListsTheSavedWorkspacesAndStartsDeletesAndCreatesThem)
{
    SaveWindow("Evening", "TWWatchlist.exe/1", "-file \"my list.wl\"");
    SaveWindow("Morning", "TWCharts.exe/1", "-symbol KRNX -interval 60");
    SaveWindow("Morning", "TWCharts.exe/2", "-symbol IBM");
    SaveWindow("Morning", "/bin/sh/3", "-c true"); // not a suite program: never started
    RecordBoxes();
    ASSERT_TRUE(dialog->OnInitDialog());
    CKorvexSystemTray* tray = ui->Tray();
    ASSERT_NE(tray, nullptr);

    CMenu menu = tray->PrepareMenu();
    CMenu* workspaces = menu.FindMenuOf(CStatsDlg::ID_SAVE_WORKSPACE);
    ASSERT_NE(workspaces, nullptr);
    ASSERT_EQ(workspaces->ItemCount(), 4u);
    const CMenu& load = *workspaces->Items()[2].popup;
    const CMenu& remove = *workspaces->Items()[3].popup;
    const std::vector<std::string> names = CWorkspaceRegistry().GetNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(Texts(load), names);
    EXPECT_EQ(Texts(remove), names);
    const int morning = CWorkspaceRegistry().IndexOf("Morning");
    ASSERT_GE(morning, 0);
    EXPECT_EQ(load.Items()[morning].id, 32000u + morning);
    EXPECT_EQ(remove.Items()[morning].id, 32100u + morning);

    // Loading "Morning" starts both charts, each with its own command line, from the install folder.
    Pick(load.Items()[morning].id);
    EXPECT_EQ(Ran("TWCharts", 2), (std::vector<std::string>{"|-symbol|IBM", "|-symbol|KRNX|-interval|60"}));
    Pick(load.Items()[1 - morning].id);
    EXPECT_EQ(Ran("TWWatchlist", 1), (std::vector<std::string>{"|-file|my list.wl"}));
    EXPECT_TRUE(boxes.empty()); // launch problems are only logged

    // Deleting "Morning" leaves "Evening" alone and first in the menu.
    Pick(remove.Items()[morning].id);
    ASSERT_TRUE(PumpUntil([] { return CWorkspaceRegistry().GetNames().size() == 1; }));
    menu = tray->PrepareMenu();
    EXPECT_EQ(Texts(*menu.FindMenuOf(CStatsDlg::ID_SAVE_WORKSPACE)->Items()[2].popup),
              (std::vector<std::string>{"Evening"}));

    // "Save Current As...": Cancel and an empty name create nothing, an
    // existing name is refused with a box, a new one is created.
    struct sCase {
        std::string name;
        bool ok;
        std::vector<std::string> expectedBoxes;
    } cases[] = {
        {"Lunch", false, {}},
        {"", true, {}},
        {"Evening", true, {"A workspace with the name Evening already exists."}},
        {"Lunch & Learn", true, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        SaveCurrentAs(c.name, c.ok);
        EXPECT_EQ(boxes, c.expectedBoxes);
    }
    std::vector<std::string> after = CWorkspaceRegistry().GetNames();
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, (std::vector<std::string>{"Evening", "Lunch & Learn"}));
}

TEST_F(TrayCommands, ProgramEntriesStartInstalledProgramsAndReportMissingOnes)
{
    RecordBoxes();
    ASSERT_TRUE(dialog->OnInitDialog());
    struct sCase {
        uintptr_t id;
        const char* program;
        std::string box; // empty: it started
    } cases[] = {
        {32804, "TWCharts", ""},
        {32806, "TWWatchlist", ""},
        {32827, "TWScans", "Unable to launch TWScans.  Error Code: 100003"},
        {CStatsDlg::ID_LAUNCH_DIAGNOSTICS, "Diagnostics", "Unable to launch Diagnostics.  Error Code: 100003"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_STREQ(CStatsDlg::ClientProgramOf(c.id), c.program);
        boxes.clear();
        Pick(c.id);
        if (c.box.empty()) {
            EXPECT_EQ(Ran(c.program, 1), (std::vector<std::string>{""}));
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }));
            EXPECT_EQ(boxes, (std::vector<std::string>{c.box}));
        }
    }
    // A data-queue balloon's click goes through the same launcher.
    boxes.clear();
    ui->ShowBalloon(32869, "light", "Data Queue Alert", 10s);
    ui->Tray()->OnBalloonClicked();
    EXPECT_EQ(boxes, (std::vector<std::string>{"Unable to launch Diagnostics.  Error Code: 100003"}));
    EXPECT_FALSE(dialog->QuitPosted());
}

TEST_F(TrayCommands, WebPageAndFolderEntriesOpenTheirTargets)
{
    SetStartup("WebServer", "https://web.example.test");
    RecordBoxes();
    ASSERT_TRUE(dialog->OnInitDialog());
    dialog->RefreshStatus(false); // the login id text: nobody logged in
    const std::string redirect = "https://web.example.test/redirect/index.cfm?page=";
    struct sCase {
        uintptr_t id;
        std::string target;
        std::string failure;
    } cases[] = {
        {CStatsDlg::ID_HOMEPAGE, redirect + "home&twlver=6.2.4.2&login=", "Unable to launch web browser."},
        {CStatsDlg::ID_DOWNLOADS, redirect + "download&twlver=6.2.4.2&login=", "Unable to launch download website."},
        {CStatsDlg::ID_CONTACT_US, redirect + "contactus&twlver=6.2.4.2&login=", "Unable to launch web browser."},
        {CStatsDlg::ID_OPEN_INSTALL_FOLDER, folder, "Unable to launch the file manager."},
    };
    for (int error : {0, 2}) {
        openerError = error;
        for (const sCase& c : cases) {
            SCOPED_TRACE(c.target);
            opened.clear();
            boxes.clear();
            Pick(c.id);
            // The failure's box follows the opener's answer.
            ASSERT_TRUE(PumpUntil([&] { return !opened.empty() && (error == 0 || !boxes.empty()); }));
            EXPECT_EQ(opened, (std::vector<std::string>{c.target}));
            EXPECT_EQ(boxes, error == 0 ? std::vector<std::string>{}
                                        : std::vector<std::string>{c.failure + "  Error Code: 2"});
        }
    }
    openerError = 0;
    opened.clear();
    Pick(CStatsDlg::ID_OPEN_LOG_FOLDER);
    ASSERT_TRUE(PumpUntil([&] { return !opened.empty(); }));
    EXPECT_TRUE(std::filesystem::is_directory(opened.at(0)));
}

TEST_F(TrayCommands, WorkOfOtherThreadsIsDoneOnTheUiThread)
{
    QObject context;
    QPointer<CDownloadDlg> window;
    QThread* uiThread = QThread::currentThread();

    // The progress window: made, shown, changed, hidden and deleted on the UI thread.
    std::unique_ptr<CDownloadProgress> progress;
    std::thread([&] {
        progress = std::make_unique<CDownloadProgress>(&context, &window);
        progress->ShowText("Retrieving setup data...");
    }).join();
    ASSERT_TRUE(PumpUntil([&] { return !window.isNull() && window->isVisible(); }));
    EXPECT_EQ(window->thread(), uiThread);
    EXPECT_EQ(window->ItemText(CDownloadDlg::IDC_TEXT), "Retrieving setup data...");
    EXPECT_TRUE(window->Caption().empty());
    std::thread([&] {
        progress->ShowText("Downloading...");
        progress->Hide();
    }).join();
    ASSERT_TRUE(PumpUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(window->ItemText(CDownloadDlg::IDC_TEXT), "Downloading...");
    std::thread([&] { progress.reset(); }).join();
    ASSERT_TRUE(PumpUntil([&] { return window.isNull(); }));

    // A box raised on another thread does not wait there: it takes the
    // default answer, and the box is shown on the UI thread.
    int answer = 0;
    std::thread([&] {
        CLogMux log;
        answer = ShowMessageBox(log, "refused", MB_OK);
    }).join();
    EXPECT_EQ(answer, IDOK);
    std::string shown;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget(); box != nullptr && shown.empty()) {
            shown = box->windowTitle().toStdString();
            EXPECT_EQ(box->thread(), uiThread);
            box->close();
        }
    });
    watch.start(5);
    ASSERT_TRUE(PumpUntil([&] { return !shown.empty() && QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(shown, "TWConnect");
}

TEST_F(TrayCommands, AccountVerificationFromTheMenuShowsItsProgressWindowWhileItRuns)
{
    // A web host that takes the connection and never answers keeps the run at its first step.
    int port = 0;
    int listener = twtest::ListenLoopback(4, port);
    ASSERT_GE(listener, 0);
    SetStartup("WebServer", "http://127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(dialog->OnInitDialog());
    Pick(CStatsDlg::ID_ACCOUNT_VERIFICATION);
    const bool shown = PumpUntil([&] { return ui->DownloadDialog() != nullptr && ui->DownloadDialog()->isVisible(); });
    CDownloadDlg* window = ui->DownloadDialog();
    if (shown) {
        EXPECT_EQ(window->thread(), QThread::currentThread());
        EXPECT_EQ(window->ItemText(CDownloadDlg::IDC_TEXT),
                  "Retrieving the setup data of the account verification application...");
    }
    // The host goes away: the run ends and takes its window with it.
    ::close(listener);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(PumpUntil([&] { return ui->DownloadDialog() == nullptr; }, 20s));
}

TEST_F(TrayCommands, NewerReleaseNamedAtLoginShowsTheVersionNotice)
{
    const std::string accounts = twtest::WriteDemoAccount("Tide Pass-7");
    const int loginPort = twtest::FreePort();
    SetStartup("LoginPort", std::to_string(loginPort));
    SetStartup("WebServer", "https://web.example.test");
    twtest::SimulatorProcess sim;
    ASSERT_TRUE(sim.Start({"--login-port", std::to_string(loginPort), "--login-server-port",
                           std::to_string(twtest::FreePort()), "--accounts", accounts, "--current-version",
                           "6.2.10"}));
    StartLoginThread();
    app.LoadSavedCredentials();
    app.AddProduct("TIDEWELL_WATCHLIST", "1.0", false);

    ASSERT_TRUE(dialog->OnInitDialog());
    auto* login = dynamic_cast<CLoginDlgView*>(dialog->LoginDialog()->Ui());
    ASSERT_NE(login, nullptr);
    login->SetItemText(CLoginDlgView::IDC_LOGIN, "demo");
    login->PasswordBox().insert("Tide Pass-7");
    login->SetCheck(CLoginDlgView::IDC_SAVE_LOGIN, false);
    ASSERT_TRUE(login->ClickItem(CLoginDlgView::IDC_CONNECT));
    ASSERT_TRUE(PumpUntil([&] { return dialog->GetStatusText() == "Connected"; }, 20s));

    CKorvexSystemTray* tray = ui->Tray();
    EXPECT_EQ(tray->CallbackMessage(), CStatsDlg::kVersionNoticeBalloon);
    EXPECT_EQ(tray->LastBalloonTitle(), "New Version of Korvex Tidewell Available");
    EXPECT_EQ(tray->LastBalloonText(),
              "The latest release version of Tidewell is 6.2.10\r\n"
              "You are currently running Tidewell version 6.2.4.2\r\n"
              "Please download and install the latest version of Tidewell from our website at web.example.test "
              "(Click here to open).");
    // Its click opens the support download page.
    tray->OnBalloonClicked();
    EXPECT_EQ(opened, (std::vector<std::string>{
                          "https://web.example.test/index.cfm?displayaction=support&section=download"}));
}

} // namespace
