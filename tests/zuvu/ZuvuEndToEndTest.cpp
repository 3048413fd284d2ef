// The news window in this process, drawn offscreen, against the real
// twconnect logged in to the real twvendorsim on free loopback ports: the
// configuration and headlines load, a live news line comes first, a story
// opens with its links, saves with CR LF lines and is bookmarked into a new
// folder that is still there after a restart; a filter made in the editor
// fires its message window; closing removes the story page and stores the
// pane sizes. Screenshots go under the build folder.
#include "client_framework/PriceText.h"
#include "tests/support/RegReadInto.h"
#include "client_framework/ui/WebPageLink.h"
#include "platform/Registry.h"
#include "tests/support/ProgramHarness.h"
#include "tests/zuvu/ZuvuWindowFixture.h"
#include "zuvu/ui/FilterDialog.h"
#include "zuvu/ui/ZuvuDialogs.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <regex>
#include <set>

namespace {

using namespace tw;
using namespace tw::zuvu;
using namespace std::chrono_literals;

class ZuvuEndToEnd : public twtest::ProgramHarness, public twtest::ZuvuWindowFixture {
protected:
    void SetUp() override
    {
        ProgramHarness::SetUp();
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // Today's market day, so that today's headlines exist; no trades.
        StartSim({"--date", fmt::format("{:%Y%m%d}", local), "--time", "10:00:00", "--rate", "0"});
        StartTwconnect(adminPort);
        ASSERT_TRUE(WaitForLevel1Stream()) << Log();
    }
    void TearDown() override { Close(); }

    // The window open with its headlines loaded.
    void OpenLoaded()
    {
        Open();
        ASSERT_TRUE(PumpUntil([&] { return Status() == CMainFrame::kDoneText; }, 45s)) << Status();
        ASSERT_TRUE(PumpUntil([&] { return Ui().List()->GetItemCount() > 0; }));
    }
    CZuvuListView& List() { return *Ui().List(); }
    void SelectRow(int row)
    {
        List().setFocus();
        List().ClearSelection();
        List().SetSelected(row, true);
        List().setCurrentItem(List().topLevelItem(row));
    }
};

TEST_F(ZuvuEndToEnd, LoadsNewsOpensAStoryAndKeepsABookmarkAcrossARestart)
{
    twtest::LineClient admin;
    ASSERT_TRUE(admin.Connect(adminPort));
    admin.Send("S,CLIENTSTATS ON\n");
    OpenLoaded();

    EXPECT_EQ(TreeRoots(), (std::vector<std::string>{"All Zuvu", "Newswires", "Press Releases", "Premium",
                                                     "Filters/Alerts", "Bookmarks", "Search"}));
    EXPECT_EQ(List().ListName(), "All Zuvu");
    const std::regex title(R"(\([A-Z.]+\) .+)");
    const std::regex time(R"(\d\d:\d\d:\d\d \d{4}-\d\d-\d\d)");
    for (int row = 0; row < List().GetItemCount(); ++row) {
        EXPECT_TRUE(std::regex_match(List().GetItemText(row, 0), title)) << List().GetItemText(row, 0);
        EXPECT_TRUE(std::regex_match(List().GetItemText(row, 1), time)) << List().GetItemText(row, 1);
    }
    EXPECT_GE(List().GetColumnWidth(2), CZuvuListView::kMinSymbolsWidth);

    // twconnect lists the program on its three connections.
    std::set<std::string> ids;
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (ids.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        Pump(20ms);
        if (admin.WaitForLine("S,CLIENTSTATS,", line, 200ms)) {
            std::vector<std::string> f;
            SplitByComma(line, f);
            if (f.size() > 4 && f[4] == "DUVazu") {
                ids.insert(f[2] + "/" + f[3]);
            }
        }
    }
    EXPECT_EQ(ids.size(), 3u);

    // A live news line comes first.
    const int before = List().GetItemCount();
    ASSERT_EQ(sim.Control("NEWS LEVEL1")[0], "OK sent=1");
    ASSERT_TRUE(PumpUntil([&] { return List().GetItemCount() == before + 1; }));
    EXPECT_EQ(List().GetItemText(0, 0).rfind("(TWN) ", 0), 0u) << List().GetItemText(0, 0);

    // Enter on a headline opens its story, with its addresses as links.
    SelectRow(1);
    const std::string key = List().RowKey(1);
    QTest::keyClick(&List(), Qt::Key_Return);
    CZuvuHtmlView& story = *Ui().Story();
    ASSERT_TRUE(PumpUntil([&] { return story.CurrentStoryKey() == key && !story.PlainText().empty(); }));
    EXPECT_NE(story.toHtml().indexOf("href=\"http://"), -1) << story.toHtml().toStdString();
    story.OnLink("Symbol:IBM");
    EXPECT_EQ(BoxTexts().back(), "IBM");
    // A web link that cannot be opened (this machine has no desktop
    // opener) says so, naming the address.
    if (!std::filesystem::exists("/usr/bin/xdg-open") && !std::filesystem::exists("/bin/xdg-open")) {
        story.OnLink("http://news.example/story/1");
        EXPECT_EQ(BoxTexts().back(), WebPageFailureText("http://news.example/story/1"));
    }
    EXPECT_TRUE(Shot("zuvu_main_window.png"));

    // Saved with CR LF line ends.
    const std::string saved = Home() + "/story.txt";
    sCommonDialogAnswer answer;
    answer.path = saved;
    QueueCommonDialogAnswer(answer);
    Ui().RunCommand(cmd::kSave);
    const std::string text = twtest::ReadFile(saved);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    EXPECT_EQ(std::regex_search(text, std::regex("[^\r]\n")), false);

    // Printed, here into the PDF file the print dialog chose.
    sCommonDialogAnswer printTo;
    printTo.print.pdfPath = Home() + "/story.pdf";
    QueueCommonDialogAnswer(printTo);
    Ui().RunCommand(cmd::kPrint);
    ASSERT_TRUE(std::filesystem::exists(printTo.print.pdfPath));
    EXPECT_GT(std::filesystem::file_size(printTo.print.pdfPath), 0u);

    // Bookmarked into a new folder.
    SelectRow(1);
    EXPECT_TRUE(WhileShown<CSelectFolderDialog>([&] { Ui().RunCommand(cmd::kListBookmark); },
                                                [](CSelectFolderDialog& dialog) {
                                                    dialog.ClickItem(CSelectFolderDialog::kInFolder);
                                                    QTest::keyClicks(dialog.Control(CSelectFolderDialog::kName), "Desk");
                                                    dialog.PressButton(CDialog::kIdOk);
                                                }));
    EXPECT_EQ(BoxTexts().back(), "Bookmark was Created Successfully");

    // After a restart the folder is under "Bookmarks" and lists the story.
    Close();
    OpenLoaded();
    CZuvuTreeView& tree = *Ui().Tree();
    tree.SelectItem(tree.BookmarksItem());
    tree.SelectionAction(tree.BookmarksItem(), true);
    HTREEITEM folder = tree.GetChildItem(tree.BookmarksItem());
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(tree.GetItemText(folder), "Desk");
    tree.SelectItem(folder);
    tree.SelectionAction(folder, true);
    ASSERT_EQ(List().GetItemCount(), 1);
    EXPECT_EQ(List().RowKey(0).rfind("Desk", 0), 0u) << List().RowKey(0);

    // The Delete key removes the selected bookmark as the menu's "Remove
    // This Bookmarked Story" does.
    ASSERT_EQ(List().ListName(), "Bookmarks");
    SelectRow(0);
    QTest::keyClick(&List(), Qt::Key_Delete);
    EXPECT_EQ(List().GetItemCount(), 0);
    EXPECT_EQ(BoxTexts().back(), "Bookmark was removed Successfully");
}

// The folder the user opened in the tree (a click on a source's folder) is
// opened again when the program starts next time, once its headlines are in:
// the same node is current and the list shows the same folder.
TEST_F(ZuvuEndToEnd, TheOpenedFolderComesBackAfterARestart)
{
    OpenLoaded();
    CZuvuTreeView& tree = *Ui().Tree();
    HTREEITEM root = tree.topLevelItem(0);
    ASSERT_NE(root, nullptr);
    tree.Expand(root);
    ASSERT_GT(root->childCount(), 0);
    HTREEITEM folder = root->child(root->childCount() - 1);
    Pump();
    const QRect place = tree.visualItemRect(folder);
    ASSERT_TRUE(place.isValid());
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, place.center());
    ASSERT_TRUE(PumpUntil([&] { return tree.currentItem() == folder; }));
    const std::string path = tree.GetItemText(root) + "\\" + tree.GetItemText(folder);
    EXPECT_EQ(SettingsStore::Instance().GetString("SelectedFolder"), path);
    Pump(200ms);
    const std::string listName = List().ListName();
    const int rows = List().GetItemCount();
    EXPECT_TRUE(window->SaveImage(twtest::ScreenshotPath("zuvu_folder_before_restart.png")));

    Close();
    OpenLoaded();
    CZuvuTreeView& again = *Ui().Tree();
    ASSERT_TRUE(PumpUntil([&] {
        HTREEITEM current = again.currentItem();
        return current != nullptr && current->parent() != nullptr &&
               again.GetItemText(current->parent()) + "\\" + again.GetItemText(current) == path;
    })) << SettingsStore::Instance().GetString("SelectedFolder");
    ASSERT_TRUE(PumpUntil([&] { return List().ListName() == listName && List().GetItemCount() == rows; }))
        << List().ListName() << " " << List().GetItemCount() << " (was " << listName << " " << rows << ")";
    EXPECT_TRUE(window->SaveImage(twtest::ScreenshotPath("zuvu_folder_after_restart.png")));
}

// The vendor's link drops and comes back: the headline list the user had
// stays (marked stale meanwhile), the headlines since the newest one kept
// are asked for again, and each story is listed once.
TEST_F(ZuvuEndToEnd, TheHeadlineListStaysThroughAFeedDropAndEachStoryIsListedOnce)
{
    OpenLoaded();
    const auto rows = [&] {
        std::vector<std::string> shown;
        for (int row = 0; row < List().GetItemCount(); ++row) {
            shown.push_back(List().GetItemText(row, 0) + "|" + List().GetItemText(row, 1));
        }
        return shown;
    };
    const std::vector<std::string> before = rows();
    ASSERT_FALSE(before.empty());
    sim.Stop();
    ASSERT_TRUE(PumpUntil([&] { return frame->Links().IsFeedDown(); })) << Log();
    EXPECT_TRUE(window->ValuesShownStale());
    EXPECT_EQ(rows(), before);
    StartSim();
    ASSERT_TRUE(PumpUntil([&] { return !frame->Links().IsFeedDown() && !frame->ValuesStale(); }, 50s)) << Status();
    ASSERT_TRUE(PumpUntil([&] { return Status() == CMainFrame::kDoneText; }, 30s)) << Status();
    Pump(200ms);
    EXPECT_FALSE(window->ValuesShownStale());
    EXPECT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath("zuvu_after_feed_drop.png"))));
    EXPECT_EQ(List().ListName(), "All Zuvu");
    const std::vector<std::string> after = rows();
    std::set<std::string> stories;
    for (int row = 0; row < List().GetItemCount(); ++row) {
        const CKeptHeadline::Ref headline = frame->Document().FindHeadline(List().RowKey(row));
        ASSERT_TRUE(headline) << List().RowKey(row);
        EXPECT_TRUE(stories.insert(std::string(headline->Source()) + "/" + std::string(headline->StoryId())).second)
            << "listed twice: " << after[static_cast<size_t>(row)];
    }
    for (const std::string& row : before) {
        EXPECT_NE(std::find(after.begin(), after.end(), row), after.end()) << "gone: " << row;
    }
}

TEST_F(ZuvuEndToEnd, AFilterFromTheEditorFiresAndClosingCleansUp)
{
    OpenLoaded();
    // A new filter on every source with the message window.
    EXPECT_TRUE(WhileShown<CFilterDialog>([&] { Ui().RunCommand(cmd::kFilters); }, [](CFilterDialog& dialog) {
        EXPECT_FALSE(dialog.IsExistingMode());
        QTest::keyClicks(dialog.Control(CFilterDialog::kName), "Mine");
        dialog.ControlAs<QListWidget>(CFilterDialog::kSources)->selectAll();
        dialog.ClickItem(CFilterDialog::kShowMessage);
        EXPECT_TRUE(dialog.SaveImage(twtest::ScreenshotPath("zuvu_filter_editor_new.png")));
        dialog.PressButton(CFilterDialog::kSaveAndExit);
    }));
    CZuvuTreeView& tree = *Ui().Tree();
    HTREEITEM mine = tree.GetChildItem(tree.FiltersItem());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(tree.GetItemText(mine), "Mine");

    // The next matching news line fires its message window, and the
    // headline is listed once in "All Zuvu" (the filter's catch adds no
    // second row).
    const size_t boxes = BoxTexts().size();
    const int listed = List().GetItemCount();
    ASSERT_EQ(sim.Control("NEWS LEVEL1")[0], "OK sent=1");
    ASSERT_TRUE(PumpUntil([&] { return BoxTexts().size() > boxes; }));
    EXPECT_EQ(BoxTexts().back(), List().GetItemText(0, 0).substr(List().GetItemText(0, 0).find(") ") + 2));
    EXPECT_EQ(List().GetItemCount(), listed + 1);
    EXPECT_NE(List().RowKey(0), List().RowKey(1));

    // Shown by a click on its node, the filter's list takes the next catch
    // once too.
    tree.expandItem(tree.FiltersItem());
    tree.scrollToItem(mine);
    Pump();
    const QRect node = tree.visualItemRect(mine);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, node.center());
    ASSERT_TRUE(PumpUntil([&] { return List().ListName() == "Filters"; })) << List().ListName();
    const int caught = List().GetItemCount();
    ASSERT_GE(caught, 1);
    const size_t fired = BoxTexts().size();
    ASSERT_EQ(sim.Control("NEWS LEVEL1")[0], "OK sent=1");
    ASSERT_TRUE(PumpUntil([&] { return BoxTexts().size() > fired; }));
    EXPECT_EQ(List().GetItemCount(), caught + 1);

    // The editor on the stored filter.
    Globals().SelectedFilterName = "Mine";
    EXPECT_TRUE(WhileShown<CFilterDialog>([&] { Ui().RunCommand(cmd::kEditFilter); }, [](CFilterDialog& dialog) {
        EXPECT_TRUE(dialog.IsExistingMode());
        EXPECT_TRUE(dialog.IsChecked(CFilterDialog::kShowMessage));
        EXPECT_TRUE(dialog.SaveImage(twtest::ScreenshotPath("zuvu_filter_editor_existing.png")));
        dialog.PressButton(CFilterDialog::kExit);
    }));

    // Opening a story writes the page; closing removes it and keeps the panes.
    SelectRow(0);
    QTest::keyClick(&List(), Qt::Key_Return);
    const std::string page = frame->Document().StoryPagePath();
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(page); })) << page << " " << Status() << " " << List().RowKey(0) << " " << Ui().Story()->CurrentStoryKey();
    const int treeWidth = Ui().TreeWidth();
    const int listHeight = Ui().ListHeight();
    Close();
    EXPECT_FALSE(std::filesystem::exists(page));
    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Korvex\\Tidewell\\DisplayApps\\Zuvu\\ApplicationSettings", KEY_READ),
              RegFault::None);
    std::string value;
    tw::test::ReadInto(key.ReadString("TreeWidth"), value);
    EXPECT_EQ(value, std::to_string(treeWidth));
    tw::test::ReadInto(key.ReadString("ListHeight"), value);
    EXPECT_EQ(value, std::to_string(listHeight));
}

} // namespace
