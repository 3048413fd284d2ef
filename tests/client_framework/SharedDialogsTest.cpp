// The framework's shared dialogs and grid on Qt's offscreen platform: the
// column chooser page, the filter conditions dialog, the CSV options, the
// grid subclass's auto-size and spans, and the data settings pop-up.
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/CSVOptionsDlg.h"
#include "client_framework/ui/ColumnsDlg.h"
#include "client_framework/ui/FilterSearchDlg.h"
#include "client_framework/ui/KorvexDataSettingsPopup.h"
#include "client_framework/ui/KorvexGridCtrl.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "platform/ui/grid/GridCellSpan.h"

#include "tests/support/Screenshots.h"

#include <QApplication>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

using namespace tw;

// Drives the shared dialogs, the grid and the data settings pop-up with real widgets but no
// display: each test fills a dialog's public fields, calls InitDialog or Create, works the
// controls by id and then reads the fields or the settings store back. The order matters, because
// the controls are filled from the fields on opening and the results are collected on OK. Message
// boxes go to a record file in the test's home, so that a refusal can be checked by its text. The
// pop-up differs from the dialogs: its clicks change the store at once, and it reports through a
// callback.
class SharedDialogs : public ::testing::Test {
protected:
    // Qt needs its application object before any widget is made. As a fixture member it is
    // constructed before the test body and outlives every dialog local to it.
    CUiApplication ui{CUiApplication::Mode::Offscreen};
    // TIDEWELL_HOME must be set before the fixture is constructed, since a std::string cannot be
    // built from the null pointer getenv returns for an unset name.
    std::string record = std::string(std::getenv("TIDEWELL_HOME")) + "/boxes.txt";

    void SetUp() override { SetMessageBoxRecordFile(record); }
    void TearDown() override { SetMessageBoxRecordFile(""); }
};

TEST_F(SharedDialogs, ColumnsPageShowsTheOthersAndUpMovesOnlyTheFirstSelected)
{
    CColumnsDlg page("Tick Column Order");
    // The page lists as available only what is not displayed already: four columns less Price and
    // Time leaves Size and Exchange, in the order given here.
    page.AvailableColumns = {"Time", "Price", "Size", "Exchange"};
    page.DisplayedColumns = {"Price", "Time"};
    CPropertySheet sheet("Settings");
    // The sheet is given the page's address, so the page is declared first and is destroyed after
    // it.
    sheet.AddPage(&page);
    ASSERT_TRUE(sheet.InitDialog());
    CListBox& available = page.AvailableList();
    CListBox& displayed = page.DisplayedList();
    ASSERT_EQ(available.GetCount(), 2);
    EXPECT_EQ(available.GetText(0), "Size");
    EXPECT_EQ(available.GetText(1), "Exchange");
    EXPECT_EQ(displayed.GetText(0), "Price");

    available.SetSel(1, true);
    // Add appends to the end of the displayed list and leaves the new entry, index 2, as the only
    // selection. The next steps start from that selection.
    page.PressButton(CColumnsDlg::kAdd);
    ASSERT_EQ(displayed.GetCount(), 3);
    EXPECT_EQ(displayed.GetText(2), "Exchange");
    EXPECT_EQ(displayed.GetSelItems(), (std::vector<int>{2}));

    // Brings the selection to exactly entries 0 and 2, whatever Add left selected.
    displayed.SetSel(0, true);
    displayed.SetSel(2, false);
    displayed.SetSel(2, true);
    displayed.SetSel(1, false);
    // Only the first selected entry moves, and from the top it wraps round to the bottom: Price,
    // Time, Exchange becomes Time, Exchange, Price. Exchange ends one place higher only because
    // Price left the top.
    page.PressButton(CColumnsDlg::kUp); // first and third selected
    EXPECT_EQ(displayed.GetText(0), "Time");
    EXPECT_EQ(displayed.GetText(1), "Exchange");
    EXPECT_EQ(displayed.GetText(2), "Price");
    sheet.SaveImage(twtest::ScreenshotPath("columns_page.png"));

    // OK on the sheet writes the page's lists back to its fields. AvailableColumns went in with
    // all four columns and comes out with just the one not displayed, so the field does not hold
    // the same set before and after.
    sheet.PressButton(CDialog::kIdOk);
    EXPECT_TRUE(sheet.IsEnded());
    EXPECT_EQ(page.DisplayedColumns, (std::vector<std::string>{"Time", "Exchange", "Price"}));
    EXPECT_EQ(page.AvailableColumns, (std::vector<std::string>{"Size"}));
}

TEST_F(SharedDialogs, FilterDialogPacksRowsAsksForValuesAndReopensInOrder)
{
    CFilterSearchDlg dialog;
    dialog.FilterColumns = {"Last", "Bid", "Ask", "Volume"};
    ASSERT_TRUE(dialog.InitDialog());
    // The boxes sort their entries, so a column's index here is not its index in FilterColumns.
    // That is why the rows below are chosen by text.
    EXPECT_EQ(dialog.ColumnBox(0).GetLBText(0), "Ask"); // sorted
    EXPECT_TRUE(dialog.IsChecked(CFilterSearchDlg::kAny)); // MatchAll 0
    EXPECT_EQ(dialog.OperatorBox(2).GetCurSel(), 0);

    // Row 1: Last > 100; row 3: Bid BLANK without value.
    dialog.ColumnBox(0).SelectString(-1, "Last");
    dialog.OperatorBox(0).SetCurSel(1);
    dialog.SetItemText(CFilterSearchDlg::kValueIds[0], "100");
    dialog.ColumnBox(2).SelectString(-1, "Bid");
    dialog.OperatorBox(2).SetCurSel(kFilterBlank);
    // Row 4: Ask > without a value: refused, the dialog stays open.
    dialog.ColumnBox(3).SelectString(-1, "Ask");
    dialog.OperatorBox(3).SetCurSel(1);
    // One bad row refuses the whole dialog: rows 1 and 3 are complete, yet no condition column is
    // handed out until every row passes.
    dialog.PressButton(CDialog::kIdOk);
    EXPECT_FALSE(dialog.IsEnded());
    const auto boxes = ReadMessageBoxRecord(record);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].second, "Value required");
    EXPECT_TRUE(dialog.ConditionColumns.empty());

    // A row without a column is ignored, even though its operator is still set, so clearing the
    // column is enough to get past the refusal.
    dialog.ColumnBox(3).SetCurSel(-1);
    // Both buttons are set, so the choice read on OK does not depend on one clearing the other.
    dialog.SetCheck(CFilterSearchDlg::kAll, true);
    dialog.SetCheck(CFilterSearchDlg::kAny, false);
    dialog.PressButton(CDialog::kIdOk);
    ASSERT_TRUE(dialog.IsEnded());
    // The three result lists run in parallel, one entry per condition, with unused rows left out:
    // rows 1 and 3 become entries 0 and 1. The blank test has no value of its own and gets the
    // text BLANK, which keeps the lists the same length.
    EXPECT_EQ(dialog.ConditionColumns, (std::vector<std::string>{"Last", "Bid"}));
    EXPECT_EQ(dialog.ConditionOperators, (std::vector<int>{1, kFilterBlank}));
    EXPECT_EQ(dialog.ConditionValues, (std::vector<std::string>{"100", "BLANK"}));
    EXPECT_EQ(dialog.MatchAll, 1);

    CFilterSearchDlg again;
    again.FilterColumns = dialog.FilterColumns;
    again.ConditionColumns = dialog.ConditionColumns;
    again.ConditionOperators = dialog.ConditionOperators;
    again.ConditionValues = dialog.ConditionValues;
    again.MatchAll = 1;
    ASSERT_TRUE(again.InitDialog());
    // Conditions come back in the first rows without the gap: Bid was entered in the third row and
    // reopens in the second, leaving the third without a selection.
    EXPECT_EQ(again.ColumnBox(0).GetWindowText(), "Last");
    EXPECT_EQ(again.ColumnBox(1).GetWindowText(), "Bid");
    EXPECT_EQ(again.ItemText(CFilterSearchDlg::kValueIds[1]), "BLANK");
    EXPECT_EQ(again.ColumnBox(2).GetCurSel(), -1);
    EXPECT_TRUE(again.IsChecked(CFilterSearchDlg::kAll));
    again.SaveImage(twtest::ScreenshotPath("filter_dialog.png"));
}

TEST_F(SharedDialogs, CsvOptionsAlwaysOpenCommaNoNamesOverwrite)
{
    CCSVOptionsDlg first;
    ASSERT_TRUE(first.InitDialog());
    first.SetCheck(CCSVOptionsDlg::kTab, true);
    first.SetCheck(CCSVOptionsDlg::kIncludeNames, true);
    first.SetCheck(CCSVOptionsDlg::kAppend, true);
    first.PressButton(CDialog::kIdOk);
    // The fields hold codes, not button ids: tab is 1 and comma 0 for the delimiter, append is 0
    // and overwrite 1 for the write mode.
    EXPECT_EQ(first.Delimiter, 1);
    EXPECT_EQ(first.IncludeColumnNames, 1);
    EXPECT_EQ(first.WriteMode, 0);

    CCSVOptionsDlg second;
    // The delimiter is -1 before the dialog is opened, which is neither of the codes for comma and
    // tab. InitDialog then checks comma and overwrite, and nothing chosen in the first dialog
    // carries over.
    EXPECT_EQ(second.Delimiter, -1);
    ASSERT_TRUE(second.InitDialog());
    EXPECT_TRUE(second.IsChecked(CCSVOptionsDlg::kComma));
    EXPECT_FALSE(second.IsChecked(CCSVOptionsDlg::kIncludeNames));
    EXPECT_TRUE(second.IsChecked(CCSVOptionsDlg::kOverwrite));
    second.PressButton(CDialog::kIdOk);
    EXPECT_EQ(second.Delimiter, 0);
    EXPECT_EQ(second.WriteMode, 1);
    second.SaveImage(twtest::ScreenshotPath("csv_options.png"));
}

TEST_F(SharedDialogs, GridAutoSizesVisibleColumnsAndSpansRows)
{
    CKorvexGridCtrl grid;
    grid.SetRowCount(50);
    grid.SetColumnCount(4);
    grid.SetFixedRowCount(1);
    grid.resize(600, 200);
    grid.show();
    // Lets Qt handle the show and resize events first, because the auto-size below depends on
    // which rows are in view. Row 45 does not fit in a height of 200.
    QApplication::processEvents();
    const std::string wide = "A text that is rather wide";
    grid.SetItemText(2, 1, wide);
    grid.SetItemText(45, 2, std::string(80, 'W')); // out of sight
    const int before = grid.GetColumnWidth(2);
    grid.AutoSizeVisibleColumns();
    // The width is that of the widest visible text plus 5 pixels.
    EXPECT_EQ(grid.GetColumnWidth(1), grid.GetTextExtent(2, 1, wide).width() + 5);
    EXPECT_LT(grid.GetColumnWidth(2), before + 1000);
    // This shows that row 45 was not measured: had it been, column 2 would be at least as wide as
    // its 80 letters.
    EXPECT_LT(grid.GetColumnWidth(2), grid.GetTextExtent(45, 2, std::string(80, 'W')).width());
    EXPECT_DOUBLE_EQ(grid.PrintScale, 1.0);

    // Row 0 of a 4-column grid, span 3: columns 2 and 3 covered.
    EXPECT_TRUE(grid.SpanCells(0, 7, 3));
    EXPECT_TRUE(grid.IsCellKind<CGridCellSpan>(0, 1));
    // A covered cell is a span cell too and points to the one that shows the text, here at column
    // 1. Covered cells are also read-only, so hidden text cannot be edited.
    auto* covered = dynamic_cast<CGridCellSpan*>(grid.GetCell(0, 3));
    ASSERT_NE(covered, nullptr);
    EXPECT_EQ(covered->master, grid.GetCell(0, 1));
    EXPECT_NE(grid.GetItemState(0, 2) & GVIS_READONLY, 0u);
    // Column 2 of the row already covered: refused, nothing more changes.
    EXPECT_FALSE(grid.SpanCells(0, 1, 2));
    // Row 99 lies past the grid's 50 rows and is refused.
    EXPECT_FALSE(grid.SpanCells(99, 1, 2));
    grid.SetItemText(5, 1, "spanned text across");
    EXPECT_TRUE(grid.SpanCells(5, 1, 1));
    EXPECT_FALSE(grid.IsCellKind<CGridCellSpan>(5, 3));
}

sDataSettingsKeys ChartKeys()
{
    // The pop-up finds its settings through these names, so each must match a key registered in
    // the store by the test below.
    sDataSettingsKeys keys;
    keys.dataType = "RequestDataType";
    keys.requestType = "RequestType";
    keys.datapoints = "RequestDatapoints";
    keys.days = "RequestDays";
    keys.filterOn = "RequestFilterOn";
    keys.beginDate = "RequestBeginDate";
    keys.beginTime = "RequestBeginTime";
    keys.endDate = "RequestEndDate";
    keys.endTime = "RequestEndTime";
    keys.beginFilterTime = "RequestBeginFilterTime";
    keys.endFilterTime = "RequestEndFilterTime";
    keys.extendedTrades = "EnableExtendedTrades";
    keys.exchangeFormat = "RequestUseExchangeFormat";
    keys.labelAtBeginning = "LabelAtBeginning";
    keys.recentType = "RequestRecentType";
    return keys;
}

TEST_F(SharedDialogs, DataSettingsPopupUnderTheRibbonEnablesByTypeAndPostsWhatChanged)
{
    // With no writer set, the store keeps values in memory only, so every setting starts from the
    // default registered here.
    SettingsStore store;
    store.RegisterInt("RequestDataType", 2);
    store.RegisterInt("RequestType", 7);
    store.RegisterString("RequestDatapoints", "100,200,300,400,500");
    store.RegisterString("RequestDays", "1,2,3,4,5");
    store.RegisterString("RequestFilterOn", "false,false,false,false,false");
    for (const char* key : {"RequestBeginDate", "RequestEndDate"}) {
        store.RegisterString(key, "20260102,20260102,20260102,20260102,20260102");
    }
    for (const char* key : {"RequestBeginTime", "RequestEndTime", "RequestBeginFilterTime", "RequestEndFilterTime"}) {
        store.RegisterString(key, "093000,093000,093000,093000,093000");
    }
    store.RegisterBool("EnableExtendedTrades", false);
    store.RegisterBool("RequestUseExchangeFormat", false);
    store.RegisterBool("LabelAtBeginning", false);
    // Each list setting holds five entries. Counting from zero, entry 2 here is 7, which agrees
    // with request type 7 under data type 2 above.
    store.RegisterString("RequestRecentType", "0,3,7,8,9");

    QWidget owner;
    owner.resize(1000, 300);
    QWidget ribbon(&owner);
    ribbon.setGeometry(0, 0, 1000, 90);
    owner.show();
    QApplication::processEvents();
    std::vector<uint32_t> posted;
    // The pop-up deletes itself after closing. QPointer turns null when that happens, where a
    // plain pointer would dangle.
    QPointer<CKorvexDataSettingsPopup> popup = new CKorvexDataSettingsPopup(store);
    popup->SettingKeys = ChartKeys();
    ASSERT_TRUE(popup->Create(&owner, &ribbon, [&](uint32_t message) { posted.push_back(message); }));
    EXPECT_TRUE(popup->isVisible());
    // The pop-up opens directly under the ribbon, so its top is the ribbon's lower edge in screen
    // coordinates.
    EXPECT_EQ(popup->y(), ribbon.mapToGlobal(QPoint(0, ribbon.height())).y());
    // The scaled height is cut to a whole number: a scale of 1.25 gives 97.5 and so 97.
    EXPECT_EQ(popup->height(), static_cast<int>(78 * popup->Scale()));
    EXPECT_TRUE(popup->IsControlEnabled(CKorvexDataSettingsPopup::kBeginDate));
    EXPECT_FALSE(popup->IsControlEnabled(CKorvexDataSettingsPopup::kBeginTime));
    EXPECT_FALSE(popup->IsControlEnabled(CKorvexDataSettingsPopup::kDaysRadio));
    EXPECT_FALSE(popup->IsControlEnabled(CKorvexDataSettingsPopup::kFilterTime));
    EXPECT_FALSE(popup->Control(CKorvexDataSettingsPopup::kQuoteUpdates)->isVisible());
    popup->grab().save(QString::fromStdString(twtest::ScreenshotPath("data_settings_popup.png")));

    // Only the exchange format changes: 1535 when the pop-up loses the activation.
    static_cast<QAbstractButton*>(popup->Control(CKorvexDataSettingsPopup::kExchangeFormat))->click();
    popup->SimulateActivation(false);
    EXPECT_EQ(posted, (std::vector<uint32_t>{DisplaySettingsChangedMessage}));
    EXPECT_TRUE(store.GetBool("RequestUseExchangeFormat"));
    // A plain processEvents does not carry out a deleteLater made at this level, so the deferred
    // deletions are delivered by name.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull()); // it deleted itself

    // Revert after changes: everything back, nothing posted.
    posted.clear();
    QPointer<CKorvexDataSettingsPopup> second = new CKorvexDataSettingsPopup(store);
    second->SettingKeys = ChartKeys();
    ASSERT_TRUE(second->Create(&owner, &ribbon, [&](uint32_t message) { posted.push_back(message); }));
    static_cast<QAbstractButton*>(second->Control(CKorvexDataSettingsPopup::kDatapointsRadio))->click();
    EXPECT_TRUE(second->IsControlEnabled(CKorvexDataSettingsPopup::kDatapointsEdit));
    // The click has already changed the store from 7 to 6, before the pop-up closes. Revert
    // therefore has to write the earlier values back, the recent types included, not merely drop
    // pending edits.
    EXPECT_EQ(store.GetInt("RequestType"), 6);
    static_cast<QAbstractButton*>(second->Control(CKorvexDataSettingsPopup::kRevert))->click();
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(store.GetInt("RequestType"), 7);
    EXPECT_EQ(store.GetString("RequestRecentType"), "0,3,7,8,9");
}

} // namespace
