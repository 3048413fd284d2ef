// The story pane, tree, splitter and list-image stand-ins offscreen: a page
// never follows or fetches anything itself, tree handles walk as the
// platform's do, splitter cells keep their ideal sizes over a resize.
#include "platform/ui/HtmlView.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/SplitterWnd.h"
#include "platform/ui/TreeCtrl.h"
#include "platform/ui/UiApplication.h"

#include <QApplication>
#include <QPixmap>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace tw;

class StandInsTest : public ::testing::Test {
protected:
    StandInsTest() : ui(CUiApplication::Mode::Offscreen) {}

    // TIDEWELL_HOME must be set, since a path cannot be made from the null getenv gives otherwise.
    // The temporary stream closes at the end of its statement, so the page is written out before
    // its path is returned. Each call overwrites the same page.html.
    std::string WritePage(const std::string& html)
    {
        const std::filesystem::path path = std::filesystem::path(std::getenv("TIDEWELL_HOME")) / "page.html";
        std::ofstream(path) << html;
        return path.string();
    }

    CUiApplication ui;
};

TEST_F(StandInsTest, HtmlViewHandsLinksToItsHandlerAndLoadsNothingRemote)
{
    CHtmlView view;
    std::vector<std::string> clicked;
    view.SetLinkHandler([&clicked](const std::string& address) { clicked.push_back(address); });
    const std::string path =
        WritePage("<html><body><p>Story text</p><img src=\"http://127.0.0.1:1/x.png\">"
                  "<a href=\"Symbol:IBM\">IBM</a></body></html>");
    ASSERT_TRUE(view.Navigate(path));
    EXPECT_NE(view.PlainText().find("Story text"), std::string::npos);
    // The remote image resolves to nothing (no connection is tried).
    EXPECT_FALSE(view.document()->resource(QTextDocument::ImageResource, QUrl("http://127.0.0.1:1/x.png")).isValid());

    // A click reaches the handler and the view stays on its page.
    QTextCursor cursor = view.document()->find("IBM");
    // Shows that the link's text is on the page; the cursor is not used further, as the click is
    // the signal emitted below, which needs no mouse position.
    ASSERT_FALSE(cursor.isNull());
    emit view.anchorClicked(QUrl("Symbol:IBM"));
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], "symbol:IBM"); // an address's scheme reads in lower case
    EXPECT_EQ(view.LocationPath(), path);

    EXPECT_FALSE(view.Navigate(path + ".missing"));
    EXPECT_EQ(view.LocationPath(), path);
}

TEST_F(StandInsTest, TreeWalksDepthsDataAndChildren)
{
    CImageList images;
    for (int i = 0; i < 3; ++i) {
        QPixmap pixmap(16, 16);
        pixmap.fill(QColor(i * 100, 0, 0));
        images.Add(QIcon(pixmap));
    }
    CTreeCtrl tree;
    tree.SetImageList(&images);
    HTREEITEM root = tree.InsertItem("News", 2, 2);
    HTREEITEM second = tree.InsertItem("Bookmarks", 1, 1);
    HTREEITEM child = tree.InsertItem("Folder", 0, 1, root);
    // Goes ahead of Folder although inserted after it, so root's children run Top, Folder.
    HTREEITEM first = tree.InsertItem("Top", 0, 1, root, CTreeCtrl::Where::kFirst);
    tree.SetItemData(child, 7);

    EXPECT_EQ(tree.GetRootItem(), root);
    EXPECT_EQ(tree.GetNextSiblingItem(root), second);
    EXPECT_EQ(tree.GetNextSiblingItem(second), nullptr);
    EXPECT_EQ(tree.GetChildItem(root), first);
    EXPECT_EQ(tree.GetNextSiblingItem(first), child);
    EXPECT_EQ(tree.GetParentItem(child), root);
    // Depth counts from 1 at the top level: News is 1, its child Folder 2.
    EXPECT_EQ(CTreeCtrl::Depth(child), 2);
    EXPECT_EQ(CTreeCtrl::Depth(root), 1);
    EXPECT_EQ(tree.GetItemData(child), 7);
    EXPECT_EQ(tree.GetItemText(child), "Folder");

    EXPECT_FALSE(tree.ItemHasChildren(second));
    // The mark is enough: Bookmarks has no items below it, yet counts as having children.
    tree.SetHasChildren(second, true);
    EXPECT_TRUE(tree.ItemHasChildren(second));

    tree.SelectItem(child);
    EXPECT_EQ(tree.GetSelectedItem(), child);
    // Both Folder and Top go, so their handles are not used after this; the two top-level items
    // stay.
    tree.DeleteChildren(root);
    EXPECT_EQ(tree.GetChildItem(root), nullptr);
    EXPECT_EQ(tree.topLevelItemCount(), 2);
}

TEST_F(StandInsTest, SplitterCellsKeepIdealSizesOverAResize)
{
    CSplitterWnd outer;
    ASSERT_TRUE(outer.CreateStatic(1, 2));
    EXPECT_FALSE(outer.CreateStatic(1, 2));
    auto* inner = new CSplitterWnd;
    ASSERT_TRUE(inner->CreateStatic(2, 1));
    outer.SetPane(0, 0, new QWidget);
    outer.SetPane(0, 1, inner);
    inner->SetPane(0, 0, new QWidget);
    inner->SetPane(1, 0, new QWidget);
    EXPECT_EQ(outer.GetPane(0, 1), inner);
    EXPECT_EQ(outer.GetPane(1, 0), nullptr);

    outer.resize(800, 600);
    outer.show();
    // The ideal sizes are set first and the layout recalculated after, on each splitter by itself.
    // When the width then grows from 800 to 1000, column 0 must still report 200 and not a share
    // of the gain.
    outer.SetColumnInfo(0, 200, 0);
    inner->SetRowInfo(0, 183, 0);
    outer.RecalcLayout();
    inner->RecalcLayout();
    outer.resize(1000, 700);
    QApplication::processEvents();
    int current = 0;
    // Starts at -1, a value the test does not expect, so the 0 below must have come from the call.
    int minimum = -1;
    outer.GetColumnInfo(0, current, minimum);
    EXPECT_EQ(current, 200);
    EXPECT_EQ(minimum, 0);
    inner->GetRowInfo(0, current, minimum);
    EXPECT_EQ(current, 183);
}

TEST_F(StandInsTest, ListRowsShowTheirImages)
{
    CImageList images;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    images.Add(QIcon(pixmap));
    CListCtrl list;
    list.InsertColumn(0, "Title", 100);
    list.InsertItem(0, "a");
    list.InsertItem(1, "b");
    EXPECT_EQ(list.GetItemImage(0), -1);
    // Both indexes are given before there is an image list, so SetImageList has to put the icons
    // on rows that exist already. The list holds one image: index 0 finds it, index 5 finds none
    // and its row stays without an icon.
    list.SetItemImage(0, 0);
    list.SetItemImage(1, 5);
    list.SetImageList(&images);
    EXPECT_EQ(list.GetItemImage(0), 0);
    EXPECT_FALSE(list.topLevelItem(0)->icon(0).isNull());
    EXPECT_TRUE(list.topLevelItem(1)->icon(0).isNull()); // beyond the list
}

} // namespace
