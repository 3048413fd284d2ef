// The control stand-ins: combo boxes with item data, report lists, list
// boxes, pickers, up-down, number edit, link, colour swatch, clipboard and
// a pop-up that does not take the activation.
#include "platform/ui/Clipboard.h"
#include "platform/ui/ColorButton.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DateTimeCtrl.h"
#include "platform/ui/LinkCtrl.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/NumberEdit.h"
#include "platform/ui/PopupWnd.h"
#include "platform/ui/SpinButtonCtrl.h"
#include "platform/ui/UiApplication.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace tw;

class ControlsTest : public ::testing::Test {
protected:
    // Qt needs its application object before any widget is built. Google Test makes a new fixture
    // for each test, so each gets its own application, and as a fixture member it outlives the
    // widgets local to the test body.
    CUiApplication ui{CUiApplication::Mode::Offscreen};
};

TEST_F(ControlsTest, ComboBoxSortsKeepsItemDataAndFindsByPrefixOrWholeText)
{
    // The sort ignores case. By byte value "NYSE" would come before "Nasdaq" and "amex" would come
    // last, but the order here is amex, Nasdaq, NYSE, which is why adding "amex" returns 0 and
    // moves "Nasdaq" to 1.
    CComboBox sorted(CComboBox::kSorted);
    EXPECT_EQ(sorted.AddString("Nasdaq"), 0);
    EXPECT_EQ(sorted.AddString("amex"), 0);
    EXPECT_EQ(sorted.AddString("NYSE"), 2);
    EXPECT_EQ(sorted.GetLBText(1), "Nasdaq");
    EXPECT_TRUE(sorted.SetItemData(2, 11));
    EXPECT_TRUE(sorted.SetItemData(0, -7));
    EXPECT_EQ(sorted.GetItemData(2), 11);
    EXPECT_EQ(sorted.GetItemData(0), -7);
    EXPECT_EQ(sorted.GetItemData(5), CComboBox::kError);
    EXPECT_EQ(sorted.GetCurSel(), -1); // adding selects nothing

    std::vector<int> changes;
    sorted.SetSelChangeHandler([&](int index) { changes.push_back(index); });
    EXPECT_EQ(sorted.FindString(-1, "n"), 1);
    EXPECT_EQ(sorted.FindString(1, "n"), 2); // after the start, wrapping
    EXPECT_EQ(sorted.FindStringExact(-1, "nyse"), 2);
    EXPECT_EQ(sorted.FindStringExact(-1, "NY"), CComboBox::kError);
    // Selecting from code calls the handler too. "AM" matches "amex" and reports 0, index 9 is
    // refused and reports nothing, and index 2 is reported, which gives {0, 2}.
    EXPECT_EQ(sorted.SelectString(-1, "AM"), 0);
    EXPECT_EQ(sorted.SetCurSel(9), CComboBox::kError);
    EXPECT_EQ(sorted.SetCurSel(2), 2);
    EXPECT_EQ(changes, (std::vector<int>{0, 2}));
    // The result is the number of items left, not the deleted index. With "amex" gone, "NYSE"
    // drops from 2 to 1 and must bring its 11 along.
    EXPECT_EQ(sorted.DeleteString(0), 2);
    EXPECT_EQ(sorted.GetItemData(1), 11); // the data moved with its item

    CComboBox upper(CComboBox::kEditable | CComboBox::kUpperCase);
    upper.AddString("ibm");
    EXPECT_EQ(upper.GetLBText(0), "IBM");
    upper.setFocus();
    // The keys go to the inner line edit, so this covers upper-casing of typed text, while
    // AddString above covers it for items.
    QTest::keyClicks(upper.lineEdit(), "msft");
    EXPECT_EQ(upper.GetWindowText(), "MSFT");
    EXPECT_EQ(upper.GetCount(), 1); // typing adds no item
}

TEST_F(ControlsTest, ReportListHidesZeroWidthColumnsAndSelectsOneOrManyRows)
{
    CListCtrl list(CListCtrl::kNoHeader);
    list.InsertColumn(0, "Data", 305);
    list.InsertColumn(1, "ID", 0);
    for (int i = 0; i < 4; ++i) {
        // Inserting at the current count appends, and the returned row is the one to fill in the
        // other columns.
        const int row = list.InsertItem(list.GetItemCount(), "Market " + std::to_string(i));
        list.SetItemText(row, 1, std::to_string(i * 10));
    }
    // Width 0 must become Qt's hidden state and still read back as 0. The column keeps its texts,
    // so callers can use it to carry an ID: row 2 holds "20".
    EXPECT_EQ(list.GetColumnWidth(1), 0);
    EXPECT_TRUE(list.isColumnHidden(1));
    EXPECT_EQ(list.GetItemText(2, 1), "20"); // hidden, still there
    list.SetSelected(1, true);
    list.SetSelected(3, true);
    EXPECT_EQ(list.GetSelectedRows(), (std::vector<int>{1, 3}));

    CListCtrl results(CListCtrl::kSingleSelection);
    results.InsertColumn(0, "Symbol", 90);
    results.InsertColumn(1, "Description", 10);
    results.InsertItem(0, "IBM");
    results.SetItemText(0, 1, "INTERNATIONAL BUSINESS MACHINES CORPORATION");
    results.SetSelected(0, true);
    results.InsertItem(1, "IBMX");
    // With single selection, choosing row 1 drops row 0, whereas the list above kept both 1 and 3.
    results.SetSelected(1, true);
    EXPECT_EQ(results.GetSelectedRows(), (std::vector<int>{1}));
    // The column starts 10 wide, so a result above 200 can only come from measuring the long
    // description in its row.
    results.SetColumnWidth(1, CListCtrl::kAutoSizeUseHeader);
    EXPECT_GT(results.GetColumnWidth(1), 200);
    // Clearing the rows leaves the columns in place, so column 1 can still be sized, now by its
    // heading alone.
    results.DeleteAllItems();
    EXPECT_EQ(results.GetItemCount(), 0);
    results.SetColumnWidth(1, CListCtrl::kAutoSizeUseHeader); // no rows: the heading
    EXPECT_GE(results.GetColumnWidth(1), results.header()->sectionSizeHint(1));
    // Inserting a column keeps the texts of the others.
    results.InsertItem(0, "A");
    results.SetItemText(0, 1, "B");
    // The new column goes in at index 1, so "B" must move from 1 to 2 and the existing row must
    // read as empty under the new heading.
    results.InsertColumn(1, "Market", 75);
    EXPECT_EQ(results.GetItemText(0, 0), "A");
    EXPECT_EQ(results.GetItemText(0, 1), "");
    EXPECT_EQ(results.GetItemText(0, 2), "B");
}

// A list's rows keep their texts in UTF-8 and their number, image and icon
// in fields: each change made through Qt's item interface reads back as it
// does from a plain item, value and type.
TEST_F(ControlsTest, ReportListRowsAnswerAsPlainItemsDo)
{
    CListCtrl list;
    for (int col = 0; col < 4; ++col) {
        list.InsertColumn(col, "C" + std::to_string(col), 80);
    }
    // Three texts for four columns: column 1 holds an empty text while column 3 was never given
    // one, and Qt tells those apart as a valid and an invalid value. The last text has a byte that
    // is not valid UTF-8, so its decoding must match Qt's as well.
    list.InsertRow(0, list.MakeRow({"Caf\u00e9 \u2013 one", "", "bad \xff byte"}, 5, 2));
    // The reference item gets the same texts, number and image through Qt's own setters. The list
    // takes ownership when it is inserted, so the test never deletes it.
    auto* plain = new QTreeWidgetItem();
    plain->setText(0, QString::fromStdString("Caf\u00e9 \u2013 one"));
    plain->setText(1, QString::fromStdString(""));
    plain->setText(2, QString::fromStdString("bad \xff byte"));
    plain->setData(0, Qt::UserRole + 1, QVariant::fromValue<qlonglong>(5));
    plain->setData(0, Qt::UserRole + 2, 2);
    plain->setIcon(0, QIcon());
    list.insertTopLevelItem(1, plain);
    QTreeWidgetItem* row = list.topLevelItem(0);
    // Without this check the test could compare two plain items and pass without exercising
    // CListRow.
    ASSERT_NE(dynamic_cast<CListRow*>(row), nullptr);

    // The changes pile up on the same two items, so each step also tests what earlier ones left
    // behind. The first does nothing, to compare the starting state. Later ones put a number where
    // a text was, a text where the number was, the image role in a column other than 0, and
    // finally a text over the 42 in column 1.
    const std::vector<std::function<void(QTreeWidgetItem&)>> changes = {
        [](QTreeWidgetItem&) {},
        [](QTreeWidgetItem& i) { i.setText(1, QStringLiteral("set later")); },
        [](QTreeWidgetItem& i) { i.setData(1, Qt::DisplayRole, 42); }, // a number stays a number
        [](QTreeWidgetItem& i) { i.setData(3, Qt::EditRole, QStringLiteral("edited")); },
        [](QTreeWidgetItem& i) { i.setText(0, QString()); },
        [](QTreeWidgetItem& i) { i.setText(70, QStringLiteral("far column")); },
        [](QTreeWidgetItem& i) { i.setData(0, Qt::UserRole + 1, QVariant::fromValue<qlonglong>(-9)); },
        [](QTreeWidgetItem& i) { i.setData(0, Qt::UserRole + 1, QStringLiteral("not a number")); },
        [](QTreeWidgetItem& i) { i.setData(0, Qt::UserRole + 2, 7); },
        [](QTreeWidgetItem& i) { i.setData(1, Qt::UserRole + 2, 8); },
        [](QTreeWidgetItem& i) { i.setForeground(2, QColor(10, 20, 30)); },
        [](QTreeWidgetItem& i) { i.setToolTip(0, QStringLiteral("tip")); },
        [](QTreeWidgetItem& i) { i.setData(0, Qt::UserRole + 10, QStringLiteral("key")); },
        [](QTreeWidgetItem& i) { i.setText(1, QStringLiteral("text again")); },
    };
    // A plain item keeps one value for the display and edit roles, so a write through either must
    // be read back through both.
    const int roles[] = {Qt::DisplayRole,    Qt::EditRole,     Qt::DecorationRole, Qt::ToolTipRole,
                         Qt::ForegroundRole, Qt::UserRole + 1, Qt::UserRole + 2,   Qt::UserRole + 10};
    // The first argument gives the expected values. Columns 4 and 70 lie outside the list's four
    // columns, yet must answer as they do in a plain item.
    auto same = [&](const QTreeWidgetItem& a, const QTreeWidgetItem& b) {
        for (const int col : {0, 1, 2, 3, 4, 70}) {
            for (const int role : roles) {
                SCOPED_TRACE(testing::Message() << "column " << col << " role " << role);
                const QVariant want = a.data(col, role);
                const QVariant got = b.data(col, role);
                ASSERT_EQ(got.isValid(), want.isValid());
                // Types are compared before values because variants holding different number
                // types, such as int and qlonglong, can still compare equal.
                ASSERT_EQ(got.userType(), want.userType());
                // QIcon has no equality operator, so icons are compared by their cache key.
                if (want.userType() == QMetaType::QIcon) {
                    EXPECT_EQ(qvariant_cast<QIcon>(got).cacheKey(), qvariant_cast<QIcon>(want).cacheKey());
                } else {
                    EXPECT_EQ(got, want);
                }
            }
        }
    };
    // Both items get the same change before they are compared. Row 0 is the CListRow and row 1 the
    // plain item, so the list's own getters must agree on the two as well, even once the number
    // has become a text.
    for (size_t step = 0; step < changes.size(); ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        changes[step](*plain);
        changes[step](*row);
        same(*plain, *row);
        for (const int col : {0, 1, 2, 3, 4, 70}) {
            EXPECT_EQ(list.GetItemText(0, col), list.GetItemText(1, col));
        }
        EXPECT_EQ(list.GetItemData(0), list.GetItemData(1));
        EXPECT_EQ(list.GetItemImage(0), list.GetItemImage(1));
    }
    // A copy answers as its original.
    const std::unique_ptr<QTreeWidgetItem> copy(row->clone());
    // The clone is taken after all the changes, so it must carry the far column, the colour, the
    // tip and the replaced number, not just the texts the row began with. It belongs to no list,
    // hence the unique_ptr.
    same(*plain, *copy);

    // A row wider than the columns a row keeps texts of itself keeps them all.
    CListCtrl wide;
    std::vector<std::string> texts;
    for (int col = 0; col < 70; ++col) {
        wide.InsertColumn(col, "C" + std::to_string(col), 20);
        texts.push_back("t" + std::to_string(col));
    }
    // Every column has a different text, "t0" to "t69", so one that is lost or lands in the wrong
    // column shows up under its number.
    wide.InsertRow(0, wide.MakeRow(texts, 0, -1));
    for (int col = 0; col < 70; ++col) {
        EXPECT_EQ(wide.GetItemText(0, col), texts[static_cast<size_t>(col)]) << col;
    }
}

TEST_F(ControlsTest, ListBoxesSelectManyAndCheckListBoxesCheck)
{
    CListBox box(true);
    for (const char* name : {"Symbol", "Last", "Bid", "Ask"}) {
        box.AddString(name);
    }
    box.SetSel(0, true);
    box.SetSel(2, true);
    EXPECT_EQ(box.GetSelItems(), (std::vector<int>{0, 2}));
    EXPECT_EQ(box.GetSelCount(), 2);
    // An exact search ignores case but needs the whole text: "BID" finds "Bid" at 2, while "Bi"
    // finds nothing.
    EXPECT_EQ(box.FindStringExact(-1, "BID"), 2);
    EXPECT_EQ(box.FindStringExact(-1, "Bi"), CListBox::kError);
    // Four items less one leaves 3, and "Bid" moves up from 2 to 1.
    EXPECT_EQ(box.DeleteString(1), 3);
    EXPECT_EQ(box.GetText(1), "Bid");
    EXPECT_EQ(box.InsertString(0, "First"), 0);

    CCheckListBox checks;
    checks.AddString("Alerts");
    checks.AddString("Notes");
    EXPECT_TRUE(checks.SetCheck(1, true));
    EXPECT_FALSE(checks.GetCheck(0));
    EXPECT_TRUE(checks.GetCheck(1));
    EXPECT_FALSE(checks.SetCheck(5, true));
}

TEST_F(ControlsTest, PickersUpDownNumberEditAndLink)
{
    CDateTimeCtrl date(CDateTimeCtrl::Kind::ShortDate);
    EXPECT_EQ(date.GetTime().hour, 0);
    EXPECT_TRUE(date.SetTime({2026, 12, 30, 0, 0, 0}));
    EXPECT_EQ(date.text().toStdString(), "12/30/2026");
    // 30 February is not a calendar date, so the picker refuses it.
    EXPECT_FALSE(date.SetTime({2026, 2, 30, 0, 0, 0}));
    EXPECT_EQ(date.GetTime().day, 30);
    CDateTimeCtrl time(CDateTimeCtrl::Kind::Time);
    // A time picker still returns a full date and time, with 1899 as its year. Half past twelve in
    // the day must print as 12 PM.
    EXPECT_EQ(time.GetTime().year, 1899);
    EXPECT_TRUE(time.SetTime({1899, 12, 30, 12, 30, 0}));
    EXPECT_EQ(time.text().toStdString(), "12:30:00 PM");

    CSpinButtonCtrl spin;
    // The bounds are given in reverse and come back in order, 1 to 10. The position 50 is then
    // held to the upper bound, 10.
    spin.SetRange32(10, 1);
    int lower = 0;
    int upper = 0;
    spin.GetRange32(lower, upper);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 10);
    spin.SetPos32(50);
    EXPECT_EQ(spin.GetPos32(), 10);

    CNumberEdit digits;
    EXPECT_TRUE(digits.SetWindowText("250"));
    // The default kind takes digits only. The refused "-3" leaves 250 in place, and of the typed
    // "x1" only the 1 gets in, giving "2501". The decimal kind below accepts a sign and a point.
    EXPECT_FALSE(digits.SetWindowText("-3"));
    EXPECT_EQ(digits.GetInteger(), 250);
    digits.setFocus();
    QTest::keyClicks(&digits, "x1");
    EXPECT_EQ(digits.GetWindowText(), "2501");
    CNumberEdit decimal(CNumberEdit::Kind::Decimal);
    EXPECT_TRUE(decimal.SetWindowText("-1.25"));
    EXPECT_DOUBLE_EQ(decimal.GetDouble(), -1.25);

    CLinkCtrl link;
    std::string opened;
    // The label is shown as rich text, so its markup characters must be escaped to appear
    // literally. The click handler receives the address, not the label.
    link.SetLink("<b>site</b>", "https://example.invalid/");
    EXPECT_TRUE(link.text().contains("&lt;b&gt;"));
    link.SetClickHandler([&](const std::string& address) { opened = address; });
    link.Click();
    EXPECT_EQ(opened, "https://example.invalid/");
}

TEST_F(ControlsTest, ColourSwatchTakesTheColourDialogsAnswer)
{
    CColorButton button;
    button.SetColor(RGB(1, 2, 3));
    std::vector<COLORREF> changes;
    button.SetChangeHandler([&](COLORREF colour) { changes.push_back(colour); });
    sCommonDialogAnswer answer;
    answer.colour = RGB(200, 100, 50);
    // The answer has to be queued before the click, since the dialog takes it while the click is
    // being handled. The second answer is a cancel, which must not call the change handler, so one
    // change is recorded for two clicks.
    QueueCommonDialogAnswer(answer);
    button.click();
    EXPECT_EQ(button.GetColor(), RGB(200, 100, 50));
    answer.ok = false;
    QueueCommonDialogAnswer(answer);
    button.click();
    EXPECT_EQ(changes, (std::vector<COLORREF>{RGB(200, 100, 50)}));
    EXPECT_EQ(CommonDialogLog().back(), "Color");
}

TEST_F(ControlsTest, ClipboardTextRoundTrips)
{
    // The tab and the CR LF pair must come back unchanged, as they separate cells and rows in
    // pasted tables.
    SetClipboardText("IBM\t101.5\r\n");
    EXPECT_EQ(GetClipboardText(), "IBM\t101.5\r\n");
}

// A pop-up that destroys itself from inside its own activation handler. The object must therefore
// stay alive until that handler has returned.
class ClosingPopup : public CPopupWnd {
public:
    using CPopupWnd::CPopupWnd;
    std::vector<bool> activations;

protected:
    void OnActivate(bool active) override
    {
        activations.push_back(active);
        if (!active) {
            DestroyWindow();
        }
    }
};

TEST_F(ControlsTest, APopupShowsWithoutActivationAndClosesItselfWhenDeactivated)
{
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    owner.activateWindow();
    QApplication::processEvents();
    // A QPointer turns null when its object is deleted, so the test can ask whether the pop-up
    // still exists without touching freed memory.
    QPointer<ClosingPopup> popup = new ClosingPopup(&owner);
    popup->SetDeleteOnDestroy(true);
    popup->resize(200, 60);
    popup->ShowWithoutActivation();
    QApplication::processEvents();
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE((popup->windowFlags() & Qt::WindowStaysOnTopHint) != 0);
    // (The offscreen platform activates every window it shows, so whether
    // the owner stays active is for a real window system to honour.)
    popup->SimulateActivation(false);
    // The window is destroyed at once but its object is not yet deleted. This has to be an ASSERT,
    // because the next line dereferences the pointer.
    ASSERT_FALSE(popup.isNull());
    EXPECT_TRUE(popup->IsDestroyed());
    // Deferred deletions are not handled by a plain processEvents call made outside a running
    // event loop, so they are sent explicitly. Only then does the pointer become null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
}

} // namespace
