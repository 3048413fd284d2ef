// Closing the watchlist window with unsaved changes, and the recent files
// kept between runs: the frame and its window in this process on the
// offscreen platform, without twconnect (its start fails with a recorded
// box). The save question is answered through the message-box record
// switch, the file dialog through its queued answer.
#include "client_framework/KorvexWinAppEx.h"
#include "tests/support/RegReadInto.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/Registry.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/Process.h"
#include "tests/support/Startup.h"
#include "watchlist/engine/MainFrame.h"
#include "watchlist/ui/WatchlistUi.h"
#include "watchlist/ui/WatchlistView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace tw;
namespace fs = std::filesystem;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class WatchlistCloseTest : public ::testing::Test {
protected:
    WatchlistCloseTest()
    {
        SettingsStore::Instance().Reset();
        const fs::path install = fs::path(twtest::Home()) / "install";
        fs::create_directories(install);
        app.SetInstallFolder(install.string());
        // Nothing listens there: the frame's connections only retry.
        twtest::SetStartup("AdminPort", std::to_string(twtest::FreePort()));
        records = twtest::Home() + "/boxes.txt";
        fs::remove(records);
        SetMessageBoxRecordFile(records);
    }
    ~WatchlistCloseTest() override
    {
        window.reset();
        frame.reset();
        SetMessageBoxRecordFile({});
        ClearCommonDialogAnswers();
    }

    // A new frame and window, as a fresh start of the program would make.
    CWatchlistUi& Start()
    {
        window.reset();
        frame.reset();
        frame = std::make_unique<CMainFrame>(&app);
        window = std::make_unique<CKorvexFrameWnd>(*frame);
        EXPECT_EQ(window->Create(), 0);
        window->show();
        return *dynamic_cast<CWatchlistUi*>(frame->Ui());
    }
    std::string Write(const std::string& name, const std::string& symbols)
    {
        const std::string path = twtest::Home() + "/" + name;
        std::ofstream(path, std::ios::binary) << "Symbols=" << symbols << "\r\n";
        return path;
    }
    // The save questions asked since the last call.
    std::vector<std::string> Questions()
    {
        std::vector<std::string> texts;
        for (const auto& [caption, text] : ReadMessageBoxRecord(records)) {
            if (caption == "Save") {
                texts.push_back(text);
            }
        }
        fs::remove(records);
        return texts;
    }

    CUiApplication ui{CUiApplication::Mode::Offscreen};
    CKorvexWinAppEx app{WatchlistConstants()};
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<CKorvexFrameWnd> window;
    std::string records;
};

TEST_F(WatchlistCloseTest, ClosingAChangedWatchlistAsksToSaveIt)
{
    struct Case {
        const char* name;
        int answer;
        bool closes;
        bool saved;
    };
    for (const Case& c : {Case{"yes", mb::kAnswerYes, true, true}, Case{"no", mb::kAnswerNo, true, false},
                          Case{"cancel", mb::kAnswerCancel, false, false}}) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(std::string(c.name) + ".wat", "AAA:1,;");
        CWatchlistUi& parts = Start();
        ASSERT_TRUE(parts.OpenDocumentFile(path));
        Questions();
        // Unchanged: it closes without a question.
        EXPECT_TRUE(window->close());
        EXPECT_TRUE(Questions().empty());

        window->show();
        window->OnCommand(wlcmd::kWlRowNumbers); // a change to the document
        QueueMessageBoxAnswer(c.answer);
        EXPECT_EQ(window->close(), c.closes);
        EXPECT_EQ(Questions(), std::vector<std::string>{"Save changes to " + std::string(c.name) + ".wat?"});
        EXPECT_EQ(ReadFile(path).find("ShowRowNumbers=FALSE") != std::string::npos, c.saved) << ReadFile(path);
        EXPECT_EQ(frame->Document().IsModified(), !c.saved);
    }

    // A new watchlist saved on closing goes through the file dialog; when
    // that is cancelled the window stays.
    CWatchlistUi& parts = Start();
    ASSERT_TRUE(parts.NewDocument());
    window->OnCommand(wlcmd::kWlRowNumbers);
    EXPECT_FALSE(window->close()); // Yes, then the file dialog cancelled
    const std::string chosen = twtest::Home() + "/chosen.wat";
    sCommonDialogAnswer answer;
    answer.path = chosen;
    QueueCommonDialogAnswer(answer);
    EXPECT_TRUE(window->close());
    EXPECT_NE(ReadFile(chosen).find("ShowRowNumbers=FALSE"), std::string::npos);
    EXPECT_EQ(Questions().size(), 2u);
}

TEST_F(WatchlistCloseTest, RecentFilesAreKeptBetweenRuns)
{
    std::vector<std::string> paths;
    for (int i = 1; i <= 12; ++i) {
        paths.push_back(Write("list" + std::to_string(i) + ".wat", "AAA:1,;"));
    }
    CWatchlistUi& first = Start();
    for (const std::string& path : paths) {
        ASSERT_TRUE(first.OpenDocumentFile(path));
    }
    ASSERT_TRUE(first.OpenDocumentFile(paths[3])); // again: to the front, once
    std::vector<std::string> expected = {paths[3], paths[11], paths[10], paths[9], paths[8],
                                         paths[7], paths[6],  paths[5],  paths[4], paths[2]};
    EXPECT_EQ(first.Template().RecentFiles(), expected);

    // The next run starts with the same ten.
    CWatchlistUi& second = Start();
    EXPECT_EQ(second.Template().RecentFiles(), expected);
    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Korvex\\Tidewell\\DisplayApps\\Watchlist\\Recent File List"),
              RegFault::None);
    std::string value;
    ASSERT_EQ(tw::test::ReadInto(key.ReadString("File1"), value), RegFault::None);
    EXPECT_EQ(value, paths[3]);

    // A file gone from the disk leaves the list, in the stored one too.
    fs::remove(paths[11]);
    EXPECT_FALSE(second.Template().OpenRecentFile(1));
    expected.erase(expected.begin() + 1);
    CWatchlistUi& third = Start();
    EXPECT_EQ(third.Template().RecentFiles(), expected);
    EXPECT_NE(tw::test::ReadInto(key.ReadString("File10"), value), RegFault::None);
}

} // namespace
