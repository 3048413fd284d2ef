// The framework's window offscreen: the frame's ribbon, pane and title, the
// about box, the sibling links and the jump list, twconnect's start from the
// install folder, and workspace saving. Boxes are answered through the
// record switch; screenshots go under the build folder.
#include "client_framework/KorvexMainFrame.h"
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/SiblingPrograms.h"
#include "client_framework/WindowPlacementStore.h"
#include "client_framework/ui/KorvexAboutDlg.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "client_framework/ui/RibbonAdders.h"
#include "client_framework/ui/WebPageLink.h"
#include "common/RegValue.h"
#include "common/WorkspaceRegistry.h"
#include "platform/JumpList.h"
#include "platform/Registry.h"
#include "platform/ui/Ribbon.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/PaintCount.h"
#include "tests/support/Process.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QImage>
#include <QStatusBar>
#include <QTest>
#include <QScreen>

#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace {

using namespace tw;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string ScreenshotPath(const std::string& name)
{
    const fs::path folder = fs::path(twtest::BinDir()).parent_path() / "screenshots";
    fs::create_directories(folder);
    return (folder / name).string();
}

// A program stub in an install folder of the test's own: it writes its
// arguments to <name>.args.
void WriteStub(const fs::path& folder, const std::string& name)
{
    const fs::path path = folder / name;
    std::ofstream(path) << "#!/bin/sh\necho \"$@\" > \"" << (folder / (name + ".args")).string() << "\"\n";
    ::chmod(path.c_str(), 0755);
}

class TestFrame : public CKorvexMainFrame {
public:
    using CKorvexMainFrame::CKorvexMainFrame;
    std::string GetExeName() const override { return "TWWatchlist.exe"; }
    std::string GetProductTitle() const override { return "Tidewell Watchlist"; }
    std::string GetLaunchArguments(const std::string& exe) const override
    {
        return exe == "TWCharts.exe" ? "-symbol IBM" : "";
    }
    std::string GetWorkspaceCommandLine() const override { return commandLine; }
    void RegisterSettings() override { SettingsStore::Instance().RegisterString("CurrentSymbol", "IBM"); }
    std::string commandLine = "-symbol IBM";
};

class FrameWindowTest : public ::testing::Test {
protected:
    FrameWindowTest() : ui(CUiApplication::Mode::Offscreen), app(WatchlistConstants())
    {
        SettingsStore::Instance().Reset();
        install = fs::path(twtest::Home()) / "install";
        fs::create_directories(install);
        app.SetInstallFolder(install.string());
        records = twtest::Home() + "/boxes.txt";
        fs::remove(records);
        SetMessageBoxRecordFile(records);
    }
    ~FrameWindowTest() override { SetMessageBoxRecordFile({}); }

    std::vector<std::pair<std::string, std::string>> Boxes() const { return ReadMessageBoxRecord(records); }
    void Pump(std::chrono::milliseconds time = 50ms) { ui.PumpFor(loop, time); }

    CUiApplication ui;
    CEventLoop loop;
    CKorvexWinAppEx app;
    fs::path install;
    std::string records;
};

TEST_F(FrameWindowTest, RibbonPaneTitleAndAScreenshot)
{
    TestFrame frame(&app);
    CKorvexFrameWnd window(frame);
    ASSERT_EQ(window.Create(), 0);
    EXPECT_EQ(window.GetTitle(), "Tidewell Watchlist"); // from creation on
    EXPECT_TRUE(SettingsStore::Instance().IsSealed());
    EXPECT_EQ(SettingsStore::Instance().GetString("CurrentSymbol"), "IBM");
    ASSERT_TRUE(frame.AddApplicationLinksPanel());
    frame.SetTitleSuffix({});
    EXPECT_EQ(window.GetTitle(), "Tidewell Watchlist");
    frame.SetTitleSuffix("IBM");
    EXPECT_EQ(window.GetTitle(), "Tidewell Watchlist - IBM");
    frame.SetTitleSuffix({});

    CRibbonCategory* home = window.Ribbon().FindCategory("Home");
    ASSERT_NE(home, nullptr);
    CRibbonPanel* links = home->FindPanel("Application Links");
    ASSERT_NE(links, nullptr);
    std::vector<std::string> labels;
    for (size_t i = 0; i < links->GetCount(); ++i) {
        labels.push_back(links->GetElement(i)->GetText());
        EXPECT_EQ(links->GetElement(i)->GetID(), 45050 + i);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Watchlist", "Snap Quote", "Chart", "Time and Sales", "Zuvu",
                                                "Option Chains", "Market Depth", "Market Scans"}));
    EXPECT_EQ(window.GetPaneText(ID_STATUS_PANE), "Ready...");

    // A longer text widens the pane; pane 0 is the information text.
    frame.SetStatusText("Symbols:  1234567 of a very long watchlist", ID_STATUS_PANE);
    EXPECT_EQ(window.GetPaneSizingText(ID_STATUS_PANE), "Symbols:  1234567 of a very long watchlist");
    frame.SetStatusText("Ready...", ID_STATUS_PANE);
    frame.SetStatusText("", 0);
    frame.SetStatusText("Nothing to see", 777); // no such pane: only logged

    window.resize(960, 420);
    window.show();
    Pump();
    const std::string shot = ScreenshotPath("frame_watchlist.png");
    ASSERT_TRUE(window.SaveImage(shot));
    EXPECT_GT(fs::file_size(shot), 1000u);
}

// The program's status pane paints each new text alone, over the colour the
// bar has beneath it (the fill and the text written in one go): the screen
// then holds what a paint of the whole window gives, and what the labels'
// own drawing (no text painter) gives, for a count, a clock, an empty text
// and texts cut to a narrow pane.
TEST_F(FrameWindowTest, AStatusPanesNewTextShowsWhatAWholePaintShows)
{
    struct sCase {
        uint32_t pane;
        const char* text;
    };
    // A window width the texts are shown at, and whether the clock's are cut.
    const auto showTexts = [&](int width, bool cut, const std::vector<sCase>& cases) {
        TestFrame frame(&app);
        CKorvexFrameWnd window(frame);
        ASSERT_EQ(window.Create(), 0);
        window.AddStatusPane(45031, "12:00:00", "");
        window.resize(width, 300);
        window.show();
        ASSERT_TRUE(
            twtest::RunUntil([&] { Pump(10ms); }, [&] { return window.statusBar()->width() == width; }, 5s));
        Pump();
        QLabel* counts = window.statusBar()->findChild<QLabel*>(QStringLiteral("pane%1").arg(ID_STATUS_PANE));
        QLabel* clock = window.statusBar()->findChild<QLabel*>(QStringLiteral("pane45031"));
        ASSERT_NE(counts, nullptr);
        ASSERT_NE(clock, nullptr);
        const int room = clock->contentsRect().width();
        ASSERT_EQ(room < clock->fontMetrics().horizontalAdvance("12:00:00"), cut);
        if (cut) {
            ASSERT_GT(clock->fontMetrics().elidedText("98:76:54", Qt::ElideRight, room).size(), 1); // not "..." alone
        }
        const auto shown = [&] { return window.screen()->grabWindow(window.winId()).toImage(); };
        const auto paintedWhole = [&] {
            window.repaint();
            return shown();
        };
        QImage covered;
        for (const sCase& c : cases) {
            SCOPED_TRACE(c.text);
            QLabel* pane = c.pane == ID_STATUS_PANE ? counts : clock;
            twtest::PaintCount panes(*pane);
            twtest::PaintCount bars(*window.statusBar());
            const QImage before = shown();
            window.SetPaneText(c.pane, c.text);
            ASSERT_TRUE(twtest::RunUntil([&] { Pump(10ms); }, [&] { return panes.count > 0; }, 5s));
            EXPECT_EQ(bars.count, 0); // the pane covered the bar itself
            covered = shown();
            EXPECT_NE(covered, before);
            EXPECT_EQ(covered, paintedWhole());
        }
        window.SetStatusTextPainter({});
        EXPECT_EQ(covered, paintedWhole());
    };
    showTexts(700, false,
              {{ID_STATUS_PANE, "Symbols: 12"},
               {45031, "12:00:01"},
               {ID_STATUS_PANE, "Symbols: 13"},
               {45031, "12:00:02"},
               {45031, "12:01:59"},
               {ID_STATUS_PANE, ""},
               {ID_STATUS_PANE, "Ready..."}});
    // Texts that differ in their first character, so that their cuts differ.
    showTexts(180, true, {{45031, "98:76:54"}, {45031, "45:00:00"}});
}

// A window whose values are marked stale before it was ever shown or laid
// out (a program that starts with twconnect away), then shown and resized
// again and again: after every resize the mark spans the bottom of the view,
// whole, with the words it was given.
TEST_F(FrameWindowTest, TheStaleMarkSpansTheViewsBottomAfterEveryResize)
{
    TestFrame frame(&app);
    CKorvexFrameWnd window(frame);
    ASSERT_EQ(window.Create(), 0);
    auto* view = new QWidget;
    window.setCentralWidget(view);
    const std::string words = "Not live: disconnected from Tidewell. The values shown are the last ones received.";
    window.ShowValuesStale(true, words);
    window.show();
    for (const QSize size : {QSize(300, 200), QSize(1100, 700), QSize(420, 640), QSize(900, 260)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        Pump();
        auto* band = window.findChild<QLabel*>("staleMark");
        ASSERT_NE(band, nullptr);
        EXPECT_TRUE(band->isVisible());
        EXPECT_EQ(band->text().toStdString(), words);
        const QRect area = view->geometry();
        EXPECT_EQ(band->geometry().left(), area.left());
        EXPECT_EQ(band->geometry().width(), area.width());
        EXPECT_EQ(band->geometry().bottom(), area.bottom());
        EXPECT_GE(band->height(), band->heightForWidth(area.width()));
    }
    ASSERT_TRUE(window.SaveImage(ScreenshotPath("frame_stale_after_resizes.png")));
    window.ShowValuesStale(false, {});
    EXPECT_FALSE(window.ValuesShownStale());
}

TEST_F(FrameWindowTest, RibbonAddersFindTheLastPanelOfANameAndFillTheSymbolPanels)
{
    TestFrame frame(&app);
    CKorvexFrameWnd window(frame);
    ASSERT_EQ(window.Create(), 0);
    CRibbonCategory* home = window.Ribbon().FindCategory("Home");
    ASSERT_NE(home, nullptr);
    auto make = [](CRibbonPanel& panel) { return panel.AddLabel(900, "Symbol"); };
    EXPECT_FALSE(AddToSymbolPanel(window, make));

    CRibbonPanel* first = home->AddPanel("Options");
    CRibbonPanel* second = home->AddPanel("Options");
    EXPECT_EQ(FindRibbonPanel(window, "Options", "Home"), second);
    EXPECT_EQ(FindRibbonPanel(window, "Options", "Nowhere"), nullptr);
    EXPECT_EQ(FindRibbonPanel(window, "Toggles", "Home"), nullptr);
    EXPECT_EQ(AddRibbonButton(window, nullptr, 901, "Print", 4), nullptr);
    EXPECT_EQ(AddRibbonButton(window, first, 901, "Print", 4)->GetText(), "Print");
    EXPECT_EQ(AddRibbonCheckBox(window, second, 902, "Show Status")->GetKind(), CRibbonElement::Kind::CheckBox);
    EXPECT_EQ(AddRibbonLabel(window, second, 903, "Depth")->GetID(), 903u);
    EXPECT_EQ(AddRibbonEdit(window, second, 904, "Find")->GetKind(), CRibbonElement::Kind::Edit);
    EXPECT_EQ(AddRibbonComboBox(window, second, 905, "Kind", 90)->GetKind(), CRibbonElement::Kind::Combo);
    EXPECT_EQ(second->GetCount(), 4u);

    home->AddPanel(kSymbolPanelName);
    window.Ribbon().AddCategory("View")->AddPanel(kSymbolPanelName);
    EXPECT_TRUE(AddToSymbolPanel(window, make));
    EXPECT_EQ(window.Ribbon().FindAllByID(900).size(), 2u);

    EXPECT_TRUE(IsSingleCharacter("+", '+'));
    EXPECT_FALSE(IsSingleCharacter("++", '+'));
    EXPECT_FALSE(IsSingleCharacter("", '+'));
}

TEST_F(FrameWindowTest, AboutBoxTextsAndItsTimer)
{
    TestFrame frame(&app);
    CKorvexAboutDlg box(app.AboutTitle(), app.AboutVersionText(), [&] { return frame.Links().GetConnectionInfoText(); },
                        CKorvexWinAppEx::SupportContactUrl(), [] { return std::string(); });
    EXPECT_EQ(box.Caption(), "About TWWatchlist.exe");
    const std::string version = box.ItemText(CKorvexAboutDlg::IDC_VERSION);
    EXPECT_EQ(version.rfind("TWWatchlist.exe v1.8.3.0", 0), 0u) << version;
    EXPECT_NE(version.find("Tidewell v6.2.4.2"), std::string::npos);
    EXPECT_NE(version.find("For support/sales/service please contact us:"), std::string::npos);
    // No connection: the statistics keep their empty text.
    EXPECT_EQ(box.ItemText(CKorvexAboutDlg::IDC_STATISTICS), "");
    EXPECT_EQ(box.ItemText(CKorvexAboutDlg::IDC_OPEN_LOG_FOLDER), "Open Log Folder");
    EXPECT_NE(box.ItemText(CKorvexAboutDlg::IDC_LINK).find("http://127.0.0.1:60080/redirect/index.cfm?page=contactus"),
              std::string::npos);
    EXPECT_TRUE(box.IsTimerRunning());
    box.show();
    Pump();
    ASSERT_TRUE(box.SaveImage(ScreenshotPath("about_watchlist.png")));
    // The address clicked on a machine with no desktop opener: a box names it.
    if (!fs::exists("/usr/bin/xdg-open") && !fs::exists("/bin/xdg-open")) {
        auto* link = qobject_cast<QLabel*>(box.Control(CKorvexAboutDlg::IDC_LINK));
        ASSERT_NE(link, nullptr);
        QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
        ASSERT_FALSE(Boxes().empty());
        EXPECT_EQ(Boxes().back().second, WebPageFailureText(CKorvexWinAppEx::SupportContactUrl()));
        EXPECT_NE(Boxes().back().second.find("http://127.0.0.1:60080/"), std::string::npos);
    }
    box.ClickItem(CKorvexAboutDlg::IDOK);
    EXPECT_FALSE(box.IsTimerRunning());
    // A web host that is no plain address is not taken from the registry.
    WriteRegistryString("Software\\Korvex\\Tidewell\\Startup\\WebServer", "javascript:alert(1)");
    EXPECT_EQ(CKorvexWinAppEx::SupportContactUrl(), "http://127.0.0.1:60080/redirect/index.cfm?page=contactus");
}

TEST_F(FrameWindowTest, SiblingsAndTwconnectStartOnlyFromTheInstallFolder)
{
    TestFrame frame(&app);
    CKorvexFrameWnd window(frame);
    ASSERT_EQ(window.Create(), 0);
    WriteStub(install, "TWCharts");
    // "Chart" starts the charts program from the install folder with the
    // arguments the frame gives it.
    ASSERT_TRUE(window.OnCommand(45052));
    // The stub writes its arguments file once it runs.
    EXPECT_TRUE(twtest::RunUntil([&] { Pump(10ms); },
                                 [&] { return !twtest::ReadFile((install / "TWCharts.args").string()).empty(); }, 10s));
    EXPECT_EQ(twtest::ReadFile((install / "TWCharts.args").string()), "-symbol IBM\n");
    // A program missing from the folder: the box, nothing else runs.
    window.OnCommand(45053);
    // twconnect is not in this install folder: its box, and the start goes on.
    EXPECT_NE(frame.Links().StartTwconnect(), 0);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].second.rfind("Unable to launch TWTimeAndSales.exe.  Error Code: ", 0), 0u) << boxes[0].second;
    EXPECT_EQ(boxes[1].second, "Unable to launch twconnect.exe.  Error Code: 100003 hInst: 0");
    EXPECT_EQ(boxes[1].first, "TWWatchlist");
}

TEST(JumpList, SevenTasksInTableOrderNoneForItselfStartedFromTheInstallFolder)
{
    // No packaged entry to defer to (an installed package, as the package
    // test installs one beside the tests, has the tasks in its own entry).
    ::setenv("XDG_DATA_DIRS", "/nowhere", 1);
    for (const ProgramConstants& constants : {*FindProgramConstants("TWTimeAndSales.exe"), WatchlistConstants()}) {
        CKorvexWinAppEx app(constants);
        app.SetInstallFolder("/opt/tidewell");
        app.BuildJumpList();
        std::ifstream in(DesktopEntryPath(constants.applicationId));
        std::vector<std::string> names;
        std::vector<std::string> commands;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("Name=Open ", 0) == 0) {
                names.push_back(line.substr(5));
            } else if (line.rfind("Exec=", 0) == 0) {
                commands.push_back(line.substr(5));
            }
        }
        std::vector<std::string> expectedNames;
        std::vector<std::string> expectedCommands = {"\"/opt/tidewell/" + constants.BinaryName() + "\""};
        for (const auto& sibling : SiblingProgramTable()) {
            if (sibling.exeName != constants.exeName) {
                expectedNames.push_back(JumpListTaskTitle(sibling.displayName));
                expectedCommands.push_back("\"/opt/tidewell/" + StripExeSuffix(sibling.exeName) + "\"");
            }
        }
        EXPECT_EQ(names, expectedNames);
        EXPECT_EQ(commands, expectedCommands);
        ASSERT_EQ(names.size(), 7u);
        EXPECT_EQ(names.front(), "Open Charts");
    }
    EXPECT_EQ(JumpListTaskTitle("Tidewell Market Scans"), "Open Market Scans");
    EXPECT_EQ(JumpListTaskTitle("Tidewell Time & Sales"), "Open Time & Sales");
    ::unsetenv("XDG_DATA_DIRS");
}

// The entry each program writes names its packaged entry and icon as the
// package names them, and its windows' class is the program's file name.
TEST(JumpList, EntryNamesThePackagedEntryIconAndWindowClass)
{
    const std::pair<const char*, const char*> names[] = {
        {"TWCharts.exe", "tidewell-charts"},         {"TWMarketDepth.exe", "tidewell-marketdepth"},
        {"DUVazu.exe", "tidewell-duvazu"},           {"TWOptionChains.exe", "tidewell-optionchains"},
        {"TWScans.exe", "tidewell-scans"},           {"TWSnapQuote.exe", "tidewell-snapquote"},
        {"TWTimeAndSales.exe", "tidewell-timeandsales"}, {"TWWatchlist.exe", "tidewell-watchlist"},
        {"Diagnostics", "tidewell-diagnostics"},     {"twconnect", "tidewell-twconnect"},
    };
    for (const auto& [exe, entry] : names) {
        EXPECT_EQ(PackagedEntryName(exe), entry) << exe;
    }
    ::setenv("XDG_DATA_DIRS", "/nowhere", 1);
    const ProgramConstants constants = *FindProgramConstants("TWTimeAndSales.exe");
    CKorvexWinAppEx app(constants);
    app.SetInstallFolder("/opt/tidewell");
    app.BuildJumpList();
    const std::string text = twtest::ReadFile(DesktopEntryPath(constants.applicationId));
    EXPECT_NE(text.find("\nNoDisplay=true\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=tidewell-timeandsales\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nStartupWMClass=TWTimeAndSales\n"), std::string::npos) << text;
    ::unsetenv("XDG_DATA_DIRS");
}

TEST_F(FrameWindowTest, WorkspaceSavesTakeFreeNumbersAndBadRequestsAreRefused)
{
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, std::string(CWorkspaceRegistry::kKeyPath) + "\\Morning"), RegFault::None);
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, std::string(CWorkspaceRegistry::kKeyPath) + "\\Evening"), RegFault::None);
    const int evening = CWorkspaceRegistry().IndexOf("Evening");
    ASSERT_GE(evening, 0);
    key.SetStringValue("TWWatchlist.exe/1", "-symbol OLD");
    key.SetStringValue("TWWatchlist.exe/2", "-symbol OLDER");
    EXPECT_EQ(CWorkspaceRegistry::MakeValueName("Evening", "TWWatchlist.exe"), "TWWatchlist.exe/3");

    // Two windows of one program answer the same broadcast at once.
    TestFrame first(&app);
    TestFrame second(&app);
    CKorvexFrameWnd firstWindow(first);
    CKorvexFrameWnd secondWindow(second);
    first.SetWindow(&firstWindow);
    second.SetWindow(&secondWindow);
    firstWindow.SetWindowPos(false, 10, 20, 300, 200);
    secondWindow.ShowWindow(SW_SHOWMAXIMIZED);
    first.commandLine = "-symbol AAA";
    second.commandLine = "-symbol BBB";
    const std::string firstLine = "-symbol AAA -top 20 -bottom 220 -left 10 -right 310";
    EXPECT_EQ(first.BuildWorkspaceCommandLine(), firstLine);
    EXPECT_EQ(second.BuildWorkspaceCommandLine(), "-symbol BBB -max");
    first.OnSaveWorkspace(evening);
    second.OnSaveWorkspace(evening);
    ASSERT_TRUE(twtest::RunUntil([&] { Pump(10ms); },
                                 [&] { return !first.PendingWorkspaceSaves() && !second.PendingWorkspaceSaves(); }, 10s));
    std::string a;
    std::string b;
    std::string old;
    ASSERT_TRUE(CWorkspaceRegistry::ReadProgramValue("Evening", "TWWatchlist.exe/1", old));
    EXPECT_EQ(old, "-symbol OLD");
    ASSERT_TRUE(CWorkspaceRegistry::ReadProgramValue("Evening", "TWWatchlist.exe/3", a));
    ASSERT_TRUE(CWorkspaceRegistry::ReadProgramValue("Evening", "TWWatchlist.exe/4", b));
    EXPECT_NE(a, b);
    EXPECT_EQ((std::set<std::string>{a, b}), (std::set<std::string>{firstLine, "-symbol BBB -max"}));
    EXPECT_TRUE(Boxes().empty());

    // Equal command lines still take two numbers.
    first.commandLine = second.commandLine = "-symbol SAME";
    secondWindow.ShowWindow(SW_SHOWNORMAL);
    secondWindow.SetWindowPos(false, 10, 20, 300, 200);
    ASSERT_EQ(first.BuildWorkspaceCommandLine(), second.BuildWorkspaceCommandLine());
    first.OnSaveWorkspace(evening);
    second.OnSaveWorkspace(evening);
    ASSERT_TRUE(twtest::RunUntil([&] { Pump(10ms); },
                                 [&] { return !first.PendingWorkspaceSaves() && !second.PendingWorkspaceSaves(); }, 10s));
    ASSERT_TRUE(CWorkspaceRegistry::ReadProgramValue("Evening", "TWWatchlist.exe/5", a));
    ASSERT_TRUE(CWorkspaceRegistry::ReadProgramValue("Evening", "TWWatchlist.exe/6", b));
    EXPECT_EQ(a, b);

    // No such workspace: nothing. A command line too long to store: refused and shown.
    first.OnSaveWorkspace(-1);
    first.OnSaveWorkspace(99);
    first.commandLine = std::string(600, 'x');
    first.OnSaveWorkspace(evening);
    EXPECT_EQ(first.PendingWorkspaceSaves(), 0u);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Tidewell Workspace Create Error");
    EXPECT_EQ(boxes[0].second, "Unable to save workspace with name Evening in application TWWatchlist.exe. Error:87");
    EXPECT_EQ(CWorkspaceRegistry::MakeValueName("Evening", "TWWatchlist.exe"), "TWWatchlist.exe/7");
}

// The user places the window, closes it, starts the program again: it
// comes back there (maximised again when it was); a place on a screen that
// is gone, or a damaged value, brings it onto a screen that exists.
TEST_F(FrameWindowTest, WindowPlacementSurvivesARestart)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // One run of the program: shown as a start shows it, placed, closed.
    auto run = [&](const std::function<void(CKorvexFrameWnd&)>& act) {
        SettingsStore::Instance().Reset();
        TestFrame frame(&app);
        CKorvexFrameWnd window(frame);
        EXPECT_EQ(window.Create(), 0);
        window.ShowAtSavedPlacement();
        Pump(20ms);
        act(window);
        window.close();
    };
    run([](CKorvexFrameWnd& window) { window.setGeometry(40, 30, 900, 600); });
    run([&](CKorvexFrameWnd& window) {
        EXPECT_FALSE(window.isMaximized());
        EXPECT_EQ(window.geometry(), QRect(40, 30, 900, 600));
        window.SaveImage(ScreenshotPath("frame_placement_restored.png"));
        window.showMaximized();
        Pump(20ms);
    });
    run([&](CKorvexFrameWnd& window) {
        EXPECT_TRUE(window.isMaximized());
        EXPECT_EQ(window.normalGeometry(), QRect(40, 30, 900, 600));
        window.SaveImage(ScreenshotPath("frame_placement_maximised.png"));
        window.showNormal();
        Pump(20ms);
    });
    run([&](CKorvexFrameWnd& window) {
        EXPECT_FALSE(window.isMaximized());
        EXPECT_EQ(window.geometry(), QRect(40, 30, 900, 600));
    });

    const std::string key = "Software\\Korvex\\Tidewell\\DisplayApps\\" + WatchlistConstants().profileName +
                            "\\Workspace\\WindowPlacement";
    struct sCase {
        const char* what;
        std::vector<uint8_t> rect; // as stored: left, top, right, bottom
    };
    auto rect = [](int32_t l, int32_t t, int32_t r, int32_t b) {
        std::vector<uint8_t> bytes;
        for (int32_t v : {l, t, r, b}) {
            for (int shift = 0; shift < 32; shift += 8) {
                bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> shift));
            }
        }
        return bytes;
    };
    const std::vector<sCase> cases = {
        {"a screen that is gone", rect(50000, 40000, 50700, 40500)},
        {"a screen left of this one", rect(-9000, 10, -8300, 510)},
        {"an empty rectangle", rect(100, 100, 100, 50)},
        {"too short", std::vector<uint8_t>(7, 1)},
    };
    for (const sCase& c : cases) {
        {
            CRegKey store;
            ASSERT_EQ(store.Create(HKEY_CURRENT_USER, key), RegFault::None);
            ASSERT_EQ(store.SetBinaryValue(CWindowPlacementStore::kRectValue, c.rect.data(),
                                           static_cast<uint32_t>(c.rect.size())),
                      RegFault::None);
        }
        run([&](CKorvexFrameWnd& window) {
            EXPECT_TRUE(screen.intersects(window.geometry())) << c.what;
            EXPECT_GT(window.width(), 0) << c.what;
        });
    }
}

} // namespace
