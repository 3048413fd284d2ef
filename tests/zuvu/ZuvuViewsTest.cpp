// The news window's views and editor offscreen, fed the lines twconnect
// would send (no connection needed for what comes in): row texts, colours
// and keys, the "Symbols" column's floor, column widths kept, the pane
// switch by Tab and clicks, the context menus, a story's markup shown as
// text, and the filter editor's modes and refusals.
#include "platform/Registry.h"
#include "tests/support/LoopbackPeer.h"
#include "tests/support/Startup.h"
#include "tests/support/TextRecorder.h"
#include "tests/zuvu/ZuvuWindowFixture.h"
#include "zuvu/engine/Filter.h"
#include "zuvu/engine/ZuvuRegistry.h"
#include "zuvu/ui/FilterDialog.h"

#include <QApplication>
#include <QListView>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QListWidget>
#include <QTest>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <ctime>

namespace {

using namespace tw;
using namespace tw::zuvu;
using namespace std::chrono_literals;

std::string TodayStamp(const char* time)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return fmt::format("{:%Y%m%d}{}", local, time);
}

class ZuvuViews : public ::testing::Test, public twtest::ZuvuWindowFixture {
protected:
    ZuvuViews() { twtest::SetStartup("AdminPort", std::to_string(admin.Port())); }

    // The window with a configuration of two sources and three headlines
    // (one of them from an earlier day), as the Lookup port answers.
    void OpenWithNews()
    {
        Open();
        frame->OnLookupMessage("LConfig,LN,<news_config><category name=\"All Zuvu\">"
                               "<major_type type=\"AB\" name=\"Alpha Wire\" auth_code=\"1\" icon_id=\"4\"/>"
                               "<major_type type=\"LONGCODE\" name=\"Long Wire\" auth_code=\"1\" icon_id=\"4\"/>"
                               "</category></news_config>");
        frame->OnLookupMessage("LConfig,!ENDMSG!,");
        frame->OnLookupMessage("LHeadlines,LN,N,AB,1,:IBM::MSFT:," + TodayStamp("090000") + ",Today one");
        frame->OnLookupMessage("LHeadlines,LN,N,LONGCODE,2,:IBM:,20200102030405,Old, with commas");
        frame->OnLookupMessage("LHeadlines,LN,N,AB,3,," + TodayStamp("100000") + ",Today two");
        CCommunicationObject all;
        all.Selection = kAllZuvuCategory;
        Ui().UpdateAllViews(all);
    }
    CZuvuListView& List() { return *Ui().List(); }
    // The grey of the row's title as the list paints it: its text's pen
    // (read from the paint calls, whatever fonts the machine has).
    int TitleGrey(int row)
    {
        Pump();
        QWidget* viewport = List().viewport();
        twtest::TextRecorder recorder(viewport->width(), viewport->height());
        viewport->render(&recorder);
        const QRect rect = List().visualItemRect(List().topLevelItem(row));
        for (const auto& text : recorder.Texts()) {
            if (rect.contains(text.at.toPoint()) && text.at.x() < List().GetColumnWidth(0)) {
                return text.colour.red();
            }
        }
        ADD_FAILURE() << "no title painted in row " << row;
        return -1;
    }

    twtest::LoopbackPeer admin;
};

TEST_F(ZuvuViews, HeadlineRowsTextsColoursKeysAndColumns)
{
    OpenWithNews();
    CZuvuListView& list = List();
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(0, 0), "(AB) Today two");
    EXPECT_EQ(list.GetItemText(1, 0), "(AB) Today one");
    EXPECT_EQ(list.GetItemText(1, 2), "IBM, MSFT");
    EXPECT_EQ(list.GetItemText(2, 0), "(LONGCODE) Old, with commas");
    EXPECT_EQ(list.GetItemText(2, 1), "03:04:05 2020-01-02");
    // Each row keeps its whole key, whatever the code's length.
    EXPECT_EQ(list.RowKey(2), "LONGCODE000001");
    EXPECT_EQ(list.GetItemImage(0), kImageHeadline);
    // Today's rows in the list's colour, the earlier day's 0x606060 lighter.
    EXPECT_EQ(list.RowTextColor(0), 0u);
    EXPECT_EQ(list.RowTextColor(2), 0x606060u);
    EXPECT_EQ(TitleGrey(0), 0);
    EXPECT_EQ(TitleGrey(2), 0x60);
    // A shown row follows its date at the next paint (as when the day ends).
    list.SetItemText(0, 1, "10:00:00 2020-01-01");
    EXPECT_EQ(list.RowTextColor(0), 0x606060u);
    EXPECT_EQ(TitleGrey(0), 0x60);
    list.SetItemText(2, 1, list.GetItemText(1, 1));
    EXPECT_EQ(TitleGrey(2), 0);

    // The symbols column never narrower than 50 pixels.
    list.SetColumnWidth(0, 2000);
    EXPECT_EQ(list.GetColumnWidth(2), CZuvuListView::kMinSymbolsWidth);
    list.SetColumnWidth(0, 300);
    EXPECT_GT(list.GetColumnWidth(2), CZuvuListView::kMinSymbolsWidth);

    // Widths are kept for the next start.
    list.SetColumnWidth(1, 222);
    const int title = list.GetColumnWidth(0);
    EXPECT_TRUE(Shot("zuvu_list_rows.png"));
    Close();
    Open();
    EXPECT_EQ(List().GetColumnWidth(0), title);
    EXPECT_EQ(List().GetColumnWidth(1), 222);
}

TEST_F(ZuvuViews, ASourceListsItsHeadlinesByDateAndTakesNewOnesOnTop)
{
    OpenWithNews();
    // Two more of AB: one at the same time as "Today one" (it follows it),
    // and one of an earlier day.
    frame->OnLookupMessage("LHeadlines,LN,N,AB,4,," + TodayStamp("090000") + ",Today one again");
    frame->OnLookupMessage("LHeadlines,LN,N,AB,5,,20200102230000,Old late");
    frame->OnLookupMessage("LHeadlines,LN,N,AB,6,,20200102030405,Old early");
    CCommunicationObject source;
    source.Selection = kAllZuvuCategory;
    source.MajorType = "AB";
    source.MinorType = "AB";
    Ui().UpdateAllViews(source);
    CZuvuListView& list = List();
    auto titles = [&] {
        std::vector<std::string> shown;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            shown.push_back(list.GetItemText(row, 0));
        }
        return shown;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"(AB) Today two", "(AB) Today one", "(AB) Today one again",
                                                  "(AB) Old late", "(AB) Old early"}));

    // A new headline of the shown source comes first, whole: texts, key,
    // the key's number and the image.
    frame->OnLookupMessage("LHeadlines,LN,N,AB,7,:KRNX:,20200101000000,Arrived last");
    ASSERT_EQ(list.GetItemCount(), 6);
    EXPECT_EQ(list.GetItemText(0, 0), "(AB) Arrived last");
    EXPECT_EQ(list.GetItemText(0, 1), "00:00:00 2020-01-01");
    EXPECT_EQ(list.GetItemText(0, 2), "KRNX");
    const std::string key = list.RowKey(0);
    ASSERT_GE(key.size(), 6u);
    EXPECT_EQ(key.substr(0, 2), "AB");
    EXPECT_EQ(list.GetItemData(0), static_cast<intptr_t>(std::stoll(key.substr(2))));
    EXPECT_EQ(list.GetItemImage(0), kImageHeadline);
    EXPECT_EQ(list.GetItemText(1, 0), "(AB) Today two");
    EXPECT_TRUE(Shot("zuvu_list_source.png"));
}

// A headline arriving between the two clicks of a double click: the rows
// under the pointer stay where they are, and the story opened is the one
// aimed at. A short list (all rows in view) takes the new row when the
// pointer leaves; a long one moves its view down with the new row, and
// goes back to its top when the pointer leaves.
TEST_F(ZuvuViews, AHeadlineArrivingDuringADoubleClickDoesNotMoveTheRowAimedAt)
{
    OpenWithNews();
    CZuvuListView& list = List();
    ASSERT_EQ(list.GetItemText(1, 0), "(AB) Today one");
    Pump();
    QWidget* viewport = list.viewport();
    const auto leave = [&] {
        QEvent left(QEvent::Leave);
        QApplication::sendEvent(&list, &left);
        Pump();
    };
    QPoint aimed = list.visualItemRect(list.topLevelItem(1)).center();
    QTest::mouseMove(viewport, aimed);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, aimed);
    ASSERT_EQ(list.GetSelectedRows(), std::vector<int>{1});
    frame->OnLookupMessage("LHeadlines,LN,N,AB,9,:KRNX:," + TodayStamp("110000") + ",Arrived meanwhile");
    // All rows are in view: the new one waits.
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.itemAt(aimed), list.topLevelItem(1));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, aimed);
    Pump();
    EXPECT_EQ(Status(), "Requesting story 1 from source AB.");
    EXPECT_EQ(list.GetSelectedRows(), std::vector<int>{1});
    leave();
    ASSERT_EQ(list.GetItemCount(), 4);
    EXPECT_EQ(list.GetItemText(0, 0), "(AB) Arrived meanwhile");
    EXPECT_EQ(list.GetItemText(2, 0), "(AB) Today one");
    EXPECT_EQ(list.GetSelectedRows(), std::vector<int>{2});
    EXPECT_TRUE(Shot("zuvu_list_after_leave.png"));

    // A list longer than its view.
    for (int i = 0; i < 80; ++i) {
        frame->OnLookupMessage(fmt::format("LHeadlines,LN,N,AB,{},,{},Filler {}", 100 + i, TodayStamp("080000"), i));
    }
    Pump();
    ASSERT_GT(list.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    QTreeWidgetItem* target = list.itemAt(aimed);
    ASSERT_NE(target, nullptr);
    const std::string title = target->text(0).toStdString();
    QTest::mouseMove(viewport, aimed);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, aimed);
    const int count = list.GetItemCount();
    frame->OnLookupMessage("LHeadlines,LN,N,AB,300,:KRNX:," + TodayStamp("120000") + ",Arrived later");
    EXPECT_EQ(list.GetItemCount(), count + 1);
    EXPECT_EQ(list.GetItemText(0, 0), "(AB) Arrived later");
    EXPECT_EQ(list.itemAt(aimed), target) << "now under the pointer: " << list.itemAt(aimed)->text(0).toStdString();
    EXPECT_GT(list.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(Shot("zuvu_list_held.png"));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, aimed);
    Pump();
    EXPECT_EQ(list.GetItemText(list.GetSelectedRows().at(0), 0), title);
    leave();
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    // With the pointer away a new row simply comes first, in view.
    frame->OnLookupMessage("LHeadlines,LN,N,AB,301,:KRNX:," + TodayStamp("130000") + ",Arrived last");
    Pump();
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    EXPECT_EQ(list.itemAt(list.visualItemRect(list.topLevelItem(0)).center()), list.topLevelItem(0));
}

// Headlines arriving while the pointer rests in a list whose rows all fit
// wait out of sight: a sign across the list's top says at once how many;
// a click on it shows them, and so does the end of the longest hold.
TEST_F(ZuvuViews, HeldHeadlinesAreSignedAndShownOnAClickOrAfterAShortWhile)
{
    OpenWithNews();
    CZuvuListView& list = List();
    list.SetMaxHold(300ms);
    Pump();
    QWidget* viewport = list.viewport();
    const QPoint aimed = list.visualItemRect(list.topLevelItem(1)).center();
    QTest::mouseMove(viewport, aimed);
    QEnterEvent enter(aimed, viewport->mapTo(&list, aimed), viewport->mapToGlobal(aimed));
    QApplication::sendEvent(&list, &enter);
    QPushButton* sign = list.HeldRowsSign();
    ASSERT_NE(sign, nullptr);
    EXPECT_TRUE(sign->isHidden());
    frame->OnLookupMessage("LHeadlines,LN,N,AB,40,," + TodayStamp("110000") + ",Breaking one");
    frame->OnLookupMessage("LHeadlines,LN,N,AB,41,," + TodayStamp("110100") + ",Breaking two");
    // Held at once, told at once, the rows under the pointer still.
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.HeldRows(), 2);
    EXPECT_FALSE(sign->isHidden());
    EXPECT_EQ(sign->text().toStdString(), "\u25B2 2 new headlines \u2013 click to show");
    EXPECT_EQ(sign->geometry().bottom(), viewport->rect().bottom()); // across the list's foot, in view
    EXPECT_EQ(sign->width(), viewport->width());
    EXPECT_TRUE(Shot("zuvu_list_held_sign.png"));
    QTest::mouseClick(sign, Qt::LeftButton);
    EXPECT_EQ(list.GetItemCount(), 5);
    EXPECT_EQ(list.GetItemText(0, 0), "(AB) Breaking two");
    EXPECT_TRUE(sign->isHidden());
    EXPECT_EQ(list.HeldRows(), 0);
    // No click: shown when the hold has lasted its longest.
    frame->OnLookupMessage("LHeadlines,LN,N,AB,42,," + TodayStamp("110200") + ",Breaking three");
    EXPECT_EQ(list.HeldRows(), 1);
    EXPECT_EQ(sign->text().toStdString(), "\u25B2 1 new headline \u2013 click to show");
    EXPECT_TRUE(twtest::RunUntil([&] { Pump(20ms); }, [&] { return sign->isHidden(); }, 10s));
    EXPECT_EQ(list.GetItemCount(), 6);
    EXPECT_EQ(list.GetItemText(0, 0), "(AB) Breaking three");
}

// The configuration again (a new connection after an outage): the list
// shown stays, the headlines since the newest one kept come, each takes its
// place by time, one kept already is not listed twice, and their end leaves
// the list as it is.
TEST_F(ZuvuViews, HeadlinesAskedForAgainAfterAnOutageAreMergedByTimeOnce)
{
    OpenWithNews();
    CZuvuListView& list = List();
    const auto titles = [&] {
        std::vector<std::string> shown;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            shown.push_back(list.GetItemText(row, 0));
        }
        return shown;
    };
    const std::vector<std::string> before = titles();
    ASSERT_EQ(before, (std::vector<std::string>{"(AB) Today two", "(AB) Today one", "(LONGCODE) Old, with commas"}));
    frame->OnLookupMessage("LConfig,LN,<news_config><category name=\"All Zuvu\">"
                           "<major_type type=\"AB\" name=\"Alpha Wire\" auth_code=\"1\" icon_id=\"4\"/>"
                           "<major_type type=\"LONGCODE\" name=\"Long Wire\" auth_code=\"1\" icon_id=\"4\"/>"
                           "</category></news_config>");
    frame->OnLookupMessage("LConfig,!ENDMSG!,");
    EXPECT_EQ(titles(), before);
    EXPECT_TRUE(frame->Document().CatchingUp());
    frame->OnLookupMessage("LHeadlines,LN,N,AB,1,:IBM::MSFT:," + TodayStamp("090000") + ",Today one");
    frame->OnLookupMessage("LHeadlines,LN,N,AB,50,," + TodayStamp("093000") + ",During the outage");
    frame->OnLookupMessage("LHeadlines,LN,N,AB,51,," + TodayStamp("103000") + ",Late in the outage");
    frame->OnLookupMessage("LHeadlines,LN,N,LONGCODE,52,,20200101000000,Older than all");
    frame->OnLookupMessage("LHeadlines,!ENDMSG!,");
    EXPECT_FALSE(frame->Document().CatchingUp());
    EXPECT_EQ(titles(), (std::vector<std::string>{"(AB) Late in the outage", "(AB) Today two", "(AB) During the outage",
                                                  "(AB) Today one", "(LONGCODE) Old, with commas",
                                                  "(LONGCODE) Older than all"}));
    EXPECT_EQ(list.ListName(), "All Zuvu");
    EXPECT_TRUE(Shot("zuvu_list_merged.png"));
}

TEST_F(ZuvuViews, SearchResultsListNewestFirstAndStayWholeOnceTheSearchIsCleared)
{
    OpenWithNews();
    // Two at one time (they keep the order they came in), one without a
    // usable time, texts beyond ASCII.
    frame->OnLookupMessage("LHeadlinesSearch,LN,N,AB,11,:KRNX:,20240105100000,First at ten \u00e9t\u00e9");
    frame->OnLookupMessage("LHeadlinesSearch,LN,N,LONGCODE,12,:KRNX::IBM:,2024010510,No time");
    frame->OnLookupMessage("LHeadlinesSearch,LN,N,AB,13,,20240105100000,Second at ten \u2013 dash");
    frame->OnLookupMessage("LHeadlinesSearch,LN,N,AB,14,:MSFT:,20240106090000,Newest");
    frame->OnLookupMessage("LHeadlinesSearch,!ENDMSG!,");
    CZuvuListView& list = List();
    ASSERT_EQ(list.ListName(), "Search");
    struct Row {
        std::string title, time, symbols, key;
    };
    const std::vector<Row> expected = {
        {"(AB) Newest", "09:00:00 2024-01-06", "MSFT", "Search000003"},
        {"(AB) First at ten \u00e9t\u00e9", "10:00:00 2024-01-05", "KRNX", "Search000000"},
        {"(AB) Second at ten \u2013 dash", "10:00:00 2024-01-05", "", "Search000002"},
        {"(LONGCODE) No time", "00:00:00 1980-01-01", "KRNX, IBM", "Search000001"},
    };
    auto check = [&] {
        ASSERT_EQ(list.GetItemCount(), static_cast<int>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            const int row = static_cast<int>(i);
            SCOPED_TRACE(row);
            EXPECT_EQ(list.GetItemText(row, 0), expected[i].title);
            EXPECT_EQ(list.GetItemText(row, 1), expected[i].time);
            EXPECT_EQ(list.GetItemText(row, 2), expected[i].symbols);
            EXPECT_EQ(list.RowKey(row), expected[i].key);
            EXPECT_EQ(list.GetItemData(row), static_cast<intptr_t>(std::stoll(expected[i].key.substr(6))));
            EXPECT_EQ(list.GetItemImage(row), kImageHeadline);
        }
    };
    check();
    // The document lets go of the results while the rows still show them.
    Ui().Doc().ClearSearch();
    check();
    EXPECT_TRUE(Shot("zuvu_list_search.png"));
    // A text set on a row shows in place of the headline's, the rest stays.
    list.SetItemText(1, 0, "Set by hand \u00fc");
    EXPECT_EQ(list.GetItemText(1, 0), "Set by hand \u00fc");
    EXPECT_EQ(list.GetItemText(1, 1), "10:00:00 2024-01-05");
    EXPECT_EQ(list.RowKey(1), "Search000000");
}

TEST_F(ZuvuViews, StartupStyleLaysOutTheRows)
{
    using Style = CZuvuListView::ViewStyle;
    struct Case {
        bool present;
        uint32_t value;
        Style style;
    };
    const Case cases[] = {{true, 0, Style::kIcon},      {true, 2, Style::kSmallIcon}, {true, 3, Style::kList},
                          {true, 1, Style::kReport},    {true, 9, Style::kReport},    {false, 0, Style::kReport}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kZuvuKey), RegFault::None);
        if (c.present) {
            key.SetDWORDValue("ListStartupStyle", c.value);
        } else {
            key.DeleteValue("ListStartupStyle");
        }
        OpenWithNews();
        EXPECT_EQ(List().GetViewStyle(), c.style);
        EXPECT_EQ(List().IconView()->isVisible(), c.style != Style::kReport);
        if (c.style == Style::kIcon) {
            EXPECT_TRUE(Shot("zuvu_list_icons.png"));
        } else if (c.style == Style::kList) {
            EXPECT_TRUE(Shot("zuvu_list_list.png"));
        }
        if (c.style != Style::kReport) {
            // The rows answer clicks and keys as in the report.
            QListView& icons = *List().IconView();
            const QRect second = icons.visualRect(icons.model()->index(1, 0));
            QTest::mouseClick(icons.viewport(), Qt::LeftButton, {}, second.center());
            EXPECT_EQ(List().GetSelectedRows(), std::vector<int>{1});
            ASSERT_TRUE(PumpUntil([&] { return Ui().ActivePane() == 1; }));
            QTest::keyClick(&icons, Qt::Key_Tab);
            ASSERT_TRUE(PumpUntil([&] { return Ui().ActivePane() == 2; }));
            QTest::mouseClick(icons.viewport(), Qt::RightButton, {}, second.center());
            EXPECT_EQ(List().GetSelectedRows(), std::vector<int>{1});
        }
        Close();
    }
}

TEST_F(ZuvuViews, MouseMoveOverTheTreeSelectsTheNode)
{
    OpenWithNews();
    CZuvuTreeView& tree = *Ui().Tree();
    // The move as the window system delivers it, no button held.
    const auto moveTo = [&tree](HTREEITEM item) {
        const QPoint at = tree.visualItemRect(item).center();
        QMouseEvent move(QEvent::MouseMove, at, tree.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &move);
    };
    moveTo(tree.BookmarksItem());
    EXPECT_EQ(tree.GetSelectedItem(), tree.BookmarksItem());
    moveTo(tree.SearchItem());
    EXPECT_EQ(tree.GetSelectedItem(), tree.SearchItem());
    // Moving selects only: the list still shows what it showed.
    EXPECT_EQ(List().ListName(), kAllZuvuCategory);
    EXPECT_TRUE(Shot("zuvu_tree_hover.png"));
}

TEST_F(ZuvuViews, TabAndClicksSwitchTheActivePane)
{
    OpenWithNews();
    EXPECT_EQ(Ui().ActivePane(), 1);
    QTest::keyClick(&List(), Qt::Key_Tab);
    ASSERT_TRUE(PumpUntil([&] { return Ui().ActivePane() == 2; }));
    QTest::keyClick(Ui().Tree(), Qt::Key_Tab);
    ASSERT_TRUE(PumpUntil([&] { return Ui().ActivePane() == 1; }));
    QTest::mouseClick(Ui().Tree()->viewport(), Qt::LeftButton, {}, QPoint(60, 8));
    ASSERT_TRUE(PumpUntil([&] { return Ui().ActivePane() == 2; }));
    const QRect row = List().visualItemRect(List().topLevelItem(0));
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(PumpUntil([&] { return Ui().ActivePane() == 1; }));
}

TEST_F(ZuvuViews, ContextMenusFollowWhatWasRightClicked)
{
    CFilter filter;
    filter.SetName("Tech");
    filter.AddSource("AB");
    filter.MessageBoxMode = kMessageDefault;
    filter.SoundMode = kSoundNone;
    ASSERT_TRUE(filter.Save());
    OpenWithNews();
    auto texts = [](const CMenu& menu) {
        std::vector<std::string> items;
        for (const auto& item : menu.Items()) {
            items.push_back(item.text);
        }
        return items;
    };
    CZuvuTreeView& tree = *Ui().Tree();
    Ui().SetContextTarget(ContextTarget::kTree);
    tree.SelectItem(tree.FiltersItem());
    EXPECT_EQ(texts(Ui().BuildContextMenu()), std::vector<std::string>{"Edit Filters/Alerts"});
    tree.SelectItem(tree.GetChildItem(tree.FiltersItem()));
    EXPECT_EQ(texts(Ui().BuildContextMenu()),
              (std::vector<std::string>{"Edit Filter/Alert (Tech)", "Delete Filter/Alert (Tech)"}));
    tree.SelectItem(tree.GetRootItem());
    EXPECT_TRUE(Ui().BuildContextMenu().Items().empty());

    Ui().SetContextTarget(ContextTarget::kList);
    EXPECT_EQ(texts(Ui().BuildContextMenu()), (std::vector<std::string>{"Bookmark This Story", "Email This Story"}));

    // "Delete Filter/Alert" deletes it and the tree drops its node.
    Ui().SetContextTarget(ContextTarget::kTree);
    tree.SelectItem(tree.GetChildItem(tree.FiltersItem()));
    Ui().BuildContextMenu();
    Ui().RunCommand(cmd::kDeleteFilter);
    EXPECT_EQ(tree.GetChildItem(tree.FiltersItem()), nullptr);
    std::vector<tagFilterItem> left;
    frame->Document().GetFilterList(left);
    EXPECT_TRUE(left.empty());
}

TEST_F(ZuvuViews, AStoryHoldingMarkupShowsItAsText)
{
    OpenWithNews();
    const std::string key = List().RowKey(0);
    frame->OnLookupMessage("LStory" + key + ",LN,<script>alert(1)</script> & <b>bold</b>");
    frame->OnLookupMessage("LStory" + key + ",!ENDMSG!,");
    CZuvuHtmlView& story = *Ui().Story();
    ASSERT_EQ(story.CurrentStoryKey(), key);
    EXPECT_NE(story.PlainText().find("<script>alert(1)</script> & <b>bold</b>"), std::string::npos) << story.PlainText();
    EXPECT_EQ(frame->SavedStoryText(), "<script>alert(1)</script> & <b>bold</b>");
}

TEST_F(ZuvuViews, FilterEditorModesAndRefusals)
{
    OpenWithNews();
    {
        CFilterDialog dialog(frame->Document());
        dialog.InitDialog();
        // No stored filters: a new one, its defaults chosen but disabled.
        EXPECT_FALSE(dialog.IsExistingMode());
        EXPECT_TRUE(dialog.IsChecked(CFilterDialog::kDefaultMessage));
        EXPECT_FALSE(dialog.IsItemEnabled(CFilterDialog::kDefaultMessage));
        EXPECT_TRUE(dialog.IsChecked(CFilterDialog::kDefaultSound));
        EXPECT_FALSE(dialog.IsItemEnabled(CFilterDialog::kDefaultSound));

        for (const char* name : {"", "a,b", "a\\b"}) {
            dialog.SetItemText(CFilterDialog::kName, name);
            dialog.PressButton(CFilterDialog::kApply);
            EXPECT_EQ(BoxTexts().back(), "Please enter a name for the new Filter") << name;
        }
        dialog.SetItemText(CFilterDialog::kName, "");
        QTest::keyClicks(dialog.Control(CFilterDialog::kName), "Mine");
        dialog.SetItemText(CFilterDialog::kWord, "beat");
        dialog.PressButton(CFilterDialog::kAddWord);
        dialog.SetItemText(CFilterDialog::kWord, "beat");
        dialog.PressButton(CFilterDialog::kAddWord);
        EXPECT_EQ(dialog.ControlAs<QListWidget>(CFilterDialog::kWords)->count(), 2);

        // Exit with a change asks; Cancel keeps the dialog.
        QueueMessageBoxAnswer(mb::kAnswerCancel);
        dialog.PressButton(CFilterDialog::kExit);
        EXPECT_FALSE(dialog.IsEnded());
        EXPECT_EQ(BoxTexts().back(), "Filter has not been saved. Would you like to save it?");

        // Save and Exit without a source: the message, then closed unsaved.
        dialog.PressButton(CFilterDialog::kSaveAndExit);
        EXPECT_EQ(BoxTexts().back(), "Please select at least one Zuvu Source");
        EXPECT_TRUE(dialog.IsEnded());
        std::vector<tagFilterItem> filters;
        frame->Document().GetFilterList(filters);
        EXPECT_TRUE(filters.empty());
    }
    {
        CFilterDialog dialog(frame->Document());
        dialog.InitDialog();
        QTest::keyClicks(dialog.Control(CFilterDialog::kName), "Mine");
        dialog.SetItemText(CFilterDialog::kWord, "beat");
        dialog.PressButton(CFilterDialog::kAddWord);
        dialog.PressButton(CFilterDialog::kAddWord);
        dialog.SetItemText(CFilterDialog::kWord, "beat");
        dialog.PressButton(CFilterDialog::kAddWord);
        dialog.ControlAs<QListWidget>(CFilterDialog::kSources)->item(0)->setSelected(true);
        dialog.PressButton(CFilterDialog::kApply);
        EXPECT_TRUE(dialog.IsExistingMode());
        EXPECT_FALSE(dialog.IsItemEnabled(CFilterDialog::kApply));
        tagFilterItem stored;
        ASSERT_NE(frame->Document().GetFilter("Mine", stored), 0);
        EXPECT_EQ(stored.Words, std::vector<std::string>{"beat"}); // saved once
        EXPECT_EQ(dialog.ControlAs<QListWidget>(CFilterDialog::kWords)->count(), 1);
    }
}

} // namespace
