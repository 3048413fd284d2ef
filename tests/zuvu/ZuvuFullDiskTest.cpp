// The news window in this process, offscreen, against the real twconnect
// and twvendorsim, with its home on a small disk that fills up: a bookmark
// made then is said as it is (kept, not yet saved) and saved when space
// returns, so it is still there after a restart.
#include "platform/Registry.h"
#include "tests/support/FullDisk.h"
#include "tests/support/ProgramHarness.h"
#include "tests/zuvu/ZuvuWindowFixture.h"
#include "client_framework/ui/DisplayProgram.h"
#include "zuvu/ui/ZuvuDialogs.h"

#include <QTest>
#include <QTimer>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace {

using namespace tw;
using namespace tw::zuvu;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The test's home on a disk of its own, mounted before anything of the test
// is made there; what the programs print goes beside it.
class SmallDiskHome {
protected:
    SmallDiskHome() : m_outputs(twtest::Home() + ".out")
    {
        fs::create_directories(m_outputs);
        ::setenv("TW_TEST_OUTPUT_DIR", m_outputs.c_str(), 1);
        m_mounted = twtest::MountSmallDisk(twtest::Home(), 64 << 20, m_why);
    }
    ~SmallDiskHome()
    {
        std::error_code ec;
        fs::remove_all(m_outputs, ec);
    }

    std::string m_outputs;
    bool m_mounted = false;
    std::string m_why;
};

class ZuvuOnAFullDisk : public SmallDiskHome, public twtest::ProgramHarness, public twtest::ZuvuWindowFixture {
protected:
    void SetUp() override
    {
        if (!m_mounted) {
            GTEST_SKIP() << m_why;
        }
        // Boxes are recorded where there is room.
        records = m_outputs + "/boxes.txt";
        SetMessageBoxRecordFile(records);
        ProgramHarness::SetUp();
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        StartSim({"--date", fmt::format("{:%Y%m%d}", local), "--time", "10:00:00", "--rate", "0"});
        StartTwconnect(adminPort);
        ASSERT_TRUE(WaitForLevel1Stream()) << Log();
    }
    void TearDown() override { Close(); }

    void OpenLoaded()
    {
        Open();
        ASSERT_TRUE(PumpUntil([&] { return Status() == CMainFrame::kDoneText; }, 45s)) << Status();
        ASSERT_TRUE(PumpUntil([&] { return Ui().List()->GetItemCount() > 0; }));
    }
    CZuvuListView& List() { return *Ui().List(); }
    void FreeSpace()
    {
        for (const auto& entry : fs::directory_iterator(Home())) {
            if (entry.path().filename().string().rfind("filler.", 0) == 0) {
                fs::remove(entry.path());
            }
        }
    }
};

TEST_F(ZuvuOnAFullDisk, ABookmarkIsSaidAsItIsKeptAndSavedWhenSpaceReturns)
{
    OpenLoaded();
    ASSERT_TRUE(twtest::FillDisk(Home()));

    List().setFocus();
    List().ClearSelection();
    List().SetSelected(1, true);
    List().setCurrentItem(List().topLevelItem(1));
    const std::string story = List().RowKey(1);
    EXPECT_TRUE(WhileShown<CSelectFolderDialog>([&] { Ui().RunCommand(cmd::kListBookmark); },
                                                [](CSelectFolderDialog& dialog) {
                                                    dialog.ClickItem(CSelectFolderDialog::kInFolder);
                                                    QTest::keyClicks(dialog.Control(CSelectFolderDialog::kName), "Desk");
                                                    dialog.PressButton(CDialog::kIdOk);
                                                }));
    // Not "successfully": it is not in the settings file yet.
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().back(), "Bookmark was Created. It will be saved as soon as the settings can be written.");
    EXPECT_TRUE(RegistrySavesKept());

    FreeSpace();
    ASSERT_TRUE(WaitForRegistrySaves(30s));
    Close();
    OpenLoaded();
    CZuvuTreeView& reopened = *Ui().Tree();
    reopened.SelectItem(reopened.BookmarksItem());
    reopened.SelectionAction(reopened.BookmarksItem(), true);
    HTREEITEM folder = reopened.GetChildItem(reopened.BookmarksItem());
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(reopened.GetItemText(folder), "Desk");
    reopened.SelectItem(folder);
    reopened.SelectionAction(folder, true);
    ASSERT_EQ(List().GetItemCount(), 1);
    EXPECT_EQ(List().RowKey(0).rfind("Desk", 0), 0u) << List().RowKey(0) << " for " << story;
}

// With the program's boxes for the store's news in place, as the program
// runs: the bookmark kept on a full disk is told in one box that says both
// that the bookmark was made and that the store keeps the save, not in two.
TEST_F(ZuvuOnAFullDisk, AKeptBookmarkIsToldInOneBox)
{
    OpenLoaded();
    ShowSettingsFaultsInBoxes(*window, *frame, app.Log());
    ASSERT_TRUE(twtest::FillDisk(Home()));
    List().setFocus();
    List().ClearSelection();
    List().SetSelected(1, true);
    List().setCurrentItem(List().topLevelItem(1));
    const size_t before = BoxTexts().size();
    EXPECT_TRUE(WhileShown<CSelectFolderDialog>([&] { Ui().RunCommand(cmd::kListBookmark); },
                                                [](CSelectFolderDialog& dialog) {
                                                    dialog.ClickItem(CSelectFolderDialog::kInFolder);
                                                    QTest::keyClicks(dialog.Control(CSelectFolderDialog::kName), "Desk");
                                                    dialog.PressButton(CDialog::kIdOk);
                                                }));
    ASSERT_TRUE(RegistrySavesKept());
    // What the store queued for the window has run by the time a later
    // posted event does.
    bool later = false;
    QTimer::singleShot(0, window.get(), [&] { later = true; });
    ASSERT_TRUE(PumpUntil([&] { return later; }));
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), before + 1) << fmt::format("{}", fmt::join(boxes, "\n---\n"));
    EXPECT_EQ(boxes.back().rfind("Bookmark was Created. It will be saved as soon as the settings can be written.", 0), 0u)
        << boxes.back();
    EXPECT_NE(boxes.back().find("they are kept and saved as soon as the store can be written"), std::string::npos)
        << boxes.back();
    FreeSpace();
    ASSERT_TRUE(WaitForRegistrySaves(30s));
    later = false;
    QTimer::singleShot(0, window.get(), [&] { later = true; });
    ASSERT_TRUE(PumpUntil([&] { return later; }));
    // And once written, a box of its own says so.
    EXPECT_EQ(BoxTexts().size(), before + 2);
    EXPECT_EQ(BoxTexts().back().rfind("The settings kept meanwhile were saved", 0), 0u) << BoxTexts().back();
    SetRegistryFaultHandler({});
}

} // namespace
