// Editing the watchlist in its window on the offscreen platform: typing and
// the grid's keys, annotation rows drawn across the grid, row and column
// commands with their dialogs answered in place, the clipboard, the note
// editor, the "Grid" settings page and the "Insert Column" dialog. Boxes go
// through the record switch; the windows checked are photographed.
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "platform/ui/grid/GridCellSpan.h"
#include "platform/ui/grid/InPlaceEdit.h"
#include "tests/support/LoopbackPeer.h"
#include "tests/support/Pump.h"
#include "tests/support/Screenshots.h"
#include "tests/support/Startup.h"
#include "tests/watchlist/OffscreenWindowTest.h"
#include "watchlist/ui/EditDialogs.h"
#include "watchlist/ui/GridSettings.h"
#include "watchlist/engine/MainFrame.h"
#include "watchlist/ui/WatchlistGrid.h"
#include "watchlist/ui/WatchlistUi.h"
#include "watchlist/ui/WatchlistView.h"
#include "watchlist/engine/ColumnMap.h"
#include "watchlist/engine/WatchlistSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

using namespace tw;

class WatchlistEditingTest : public twtest::OffscreenWindowTest {
protected:
    WatchlistEditingTest()
    {
        // Ports nobody answers: the window works without a feed.
        twtest::SetStartup("AdminPort", std::to_string(admin.Port()));
        twtest::SetStartup("LookupPort", std::to_string(admin.Port()));
        twtest::SetStartup("Level1Port", std::to_string(admin.Port()));
        const std::string path = WriteFile(
            "Edit.wat", "Columns=Symbol:800;Last:700;Notes:900;Mine:700;Bid:700;\r\nSymbols=IBM:1,;AAA:2,;\r\n");
        frame = std::make_unique<CMainFrame>(&app);
        window = std::make_unique<CKorvexFrameWnd>(*frame);
        EXPECT_EQ(window->Create(), 0);
        window->resize(900, 420);
        window->show();
        app.CommandLine().ParseCommandLine({path});
        frame->ApplyCommandLinePlacement(app.CommandLine());
        view = dynamic_cast<CWatchlistUi&>(*frame->Ui()).View();
    }
    ~WatchlistEditingTest() override
    {
        window.reset();
        frame.reset();
    }

    CWatchlistGrid& Grid() { return view->Grid(); }
    watchlist::CWatchlistDoc& Doc() { return frame->Document(); }
    int Column(const char* name)
    {
        const watchlist::CColumnMap& map = Doc().GetColumnMap();
        return map.ByCatalogue(map.FindColumnByName(name))->displayPosition;
    }
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> texts;
        for (const auto& box : OtherBoxes()) {
            texts.push_back(box.second);
        }
        return texts;
    }
    void SelectColumn(int column)
    {
        Grid().SetFocusCell(1, column);
        Grid().SetSelectedRange(1, column, Grid().GetRowCount() - 2, column);
    }
    void SelectRows(int first, int last)
    {
        Grid().SetFocusCell(first, 1);
        Grid().SetSelectedRange(first, 1, last, Grid().GetColumnCount() - 1);
    }

    twtest::LoopbackPeer admin;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<CKorvexFrameWnd> window;
    CWatchlistView* view = nullptr;
};

TEST_F(WatchlistEditingTest, TypingMakesSymbolAndAnnotationRows)
{
    const int symbol = Column("Symbol");
    const int mine = Column("Mine");
    // A digit on a live data cell of a symbol row does nothing; on the
    // Symbol cell it starts an edit with that character.
    Grid().SetFocusCell(1, Column("Last"));
    Grid().OnChar("5");
    EXPECT_FALSE(Grid().IsEditing());
    Grid().SetFocusCell(3, symbol);
    Grid().OnChar("k");
    ASSERT_TRUE(Grid().IsEditing());
    EXPECT_EQ(Grid().GetEditWnd()->text(), "k");
    Grid().GetEditWnd()->setText("krnx");
    Grid().EndEditing();
    EXPECT_EQ(Doc().GetSymbolMap().GetSymbolAt(3), "KRNX");
    EXPECT_EQ(Grid().GetItemText(3, symbol), "KRNX");
    EXPECT_EQ(Grid().GetRowCount(), 6); // a trailing row and the hidden row below row 3

    // "hello" in another column of an empty row: an annotation across the row.
    Grid().OnEndEditCell(4, mine, "hello");
    EXPECT_EQ(Doc().GetAnnotations().GetTextAt(4), "#hello");
    EXPECT_EQ(Grid().GetItemText(4, 1), "#hello");
    auto* master = dynamic_cast<CGridCellSpan*>(Grid().GetCell(4, 1));
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->spanCount, Grid().GetColumnCount() - 2);
    EXPECT_TRUE(dynamic_cast<CGridCellSpan*>(Grid().GetCell(4, mine))->IsCovered());
    const auto annotation = Doc().GetFormatting().GetColours(4, 1, 4);
    EXPECT_EQ(Grid().GetItemBkColour(4, 1), annotation.first);
    EXPECT_EQ(Grid().GetItemFgColour(4, mine), annotation.second);

    // Typing on a symbol row's custom cell is refused with a box.
    Grid().OnEndEditCell(1, mine, "x");
    Grid().OnEndEditCell(1, mine, "=x");
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Annotations may not be placed in Symbol Rows.",
                                                 "This cell is reserved for Symbol Data."}));
    EXPECT_EQ(Grid().GetItemText(1, mine), "");
    EXPECT_FALSE(Doc().GetAnnotations().HasRow(1));
    QCoreApplication::processEvents(); // the layout of the window's parts
    EXPECT_TRUE(window->SaveImage(twtest::ScreenshotPath("watchlist_annotation_row.png")));

    // The annotation row edited again: cleared first, then the new text.
    Grid().OnEndEditCell(4, 1, "#memo");
    EXPECT_EQ(Doc().GetAnnotations().GetTextAt(4), "#memo");
    Grid().OnEndEditCell(4, 1, "");
    EXPECT_EQ(Doc().GetRowKind(4), watchlist::CWatchlistDoc::RowKind::kEmpty);
    EXPECT_FALSE(Grid().IsCellKind<CGridCellSpan>(4, mine) && dynamic_cast<CGridCellSpan*>(Grid().GetCell(4, mine))->IsCovered());
}

TEST_F(WatchlistEditingTest, KeysMoveColumnsAndRowsAndRunTheCommands)
{
    const int last = Column("Last");
    Doc().SetNote(2, "two");
    view->RebuildGrid();
    // A selected column moves right with the key and stays selected.
    SelectColumn(last);
    Grid().OnKeyDown(Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(Column("Last"), last + 1);
    EXPECT_EQ(Grid().GetItemText(0, last + 1), "Last");
    EXPECT_TRUE(Grid().WholeColumnsSelected());
    EXPECT_EQ(Grid().GetSelectedRange().minCol, last + 1);
    // A selected row moves down, with its note; not onto the hidden last row.
    SelectRows(2, 2);
    Grid().OnKeyDown(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(Doc().GetSymbolMap().GetSymbolAt(3), "AAA");
    EXPECT_EQ(Doc().GetNotes().GetTextAt(3), "two");
    const int aboveHidden = Grid().GetRowCount() - 2;
    const std::string symbols = Doc().GetSymbolMap().GetSymbolsText();
    SelectRows(aboveHidden, aboveHidden);
    Grid().OnKeyDown(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(Doc().GetSymbolMap().GetSymbolsText(), symbols);
    EXPECT_EQ(Grid().GetFocusCell().row, aboveHidden);

    // Insert with three whole rows selected: three blank rows above them.
    SelectRows(1, 3);
    const int rows = Grid().GetRowCount();
    Grid().OnKeyDown(Qt::Key_Insert, Qt::NoModifier);
    EXPECT_EQ(Doc().GetSymbolMap().GetSymbolAt(4), "IBM");
    EXPECT_EQ(Grid().GetRowCount(), rows + 3);
    EXPECT_EQ(Grid().GetItemText(4, Column("Symbol")), "IBM");
    // Delete on those rows takes them out again.
    SelectRows(1, 3);
    Grid().OnKeyDown(Qt::Key_Delete, Qt::NoModifier);
    EXPECT_EQ(Doc().GetSymbolMap().GetSymbolAt(1), "IBM");
    // Delete on a live data cell clears nothing; on the Symbol cell the row.
    Grid().SetFocusCell(1, Column("Bid"));
    Grid().SetSelectedRange(1, Column("Bid"), 1, Column("Bid"));
    Grid().OnKeyDown(Qt::Key_Delete, Qt::NoModifier);
    EXPECT_EQ(Doc().GetSymbolMap().GetSymbolAt(1), "IBM");
    Grid().SetFocusCell(1, Column("Symbol"));
    Grid().SetSelectedRange(1, Column("Symbol"), 1, Column("Symbol"));
    Grid().OnKeyDown(Qt::Key_Delete, Qt::NoModifier);
    EXPECT_FALSE(Doc().GetSymbolMap().HasRow(1));
    EXPECT_EQ(Grid().GetItemText(1, Column("Symbol")), "");

    // Deleting the auto-sort column: the box asks, auto sort goes off.
    Doc().sortColumn = Column("Bid");
    Doc().autoSort = true;
    SelectColumn(Column("Bid"));
    Grid().OnKeyDown(Qt::Key_Delete, Qt::NoModifier);
    EXPECT_FALSE(Doc().autoSort);
    EXPECT_EQ(Doc().sortColumn, -1);
    EXPECT_EQ(Doc().GetColumnMap().ByCatalogue(Doc().GetColumnMap().FindColumnByName("Bid"))->width, 0);
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes().back(), "The selection may not be deleted if the Auto Sort is turned on.\n\n"
                              "Would you like to turn off Auto Sort?");
}

TEST_F(WatchlistEditingTest, InsertColumnDialogAndTheChoice)
{
    const int mine = Column("Mine");
    int asked = 0;
    CInsertColumns* shown = nullptr;
    view->runDialog = [&](CDialog& dialog) {
        ++asked;
        dialog.InitDialog();
        if (dynamic_cast<CInsertDeleteChoiceDlg*>(&dialog) != nullptr) {
            dialog.SetCheck(CInsertDeleteChoiceDlg::kIdColumn, true);
        } else if (auto* columns = dynamic_cast<CInsertColumns*>(&dialog)) {
            shown = columns;
            // Typing the first letters selects the first hidden column they begin.
            auto* custom = columns->ControlAs<QLineEdit>(CInsertColumns::kIdCustom);
            for (const char* key : {"l", "a", ":", "t", ";"}) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
                QApplication::sendEvent(custom, &press);
            }
            EXPECT_EQ(custom->text(), "lat");
            columns->UpdateData(true);
            EXPECT_EQ(columns->selectedName, "Latest Headline");
            EXPECT_EQ(columns->description, "Displays Latest Headline for symbol since the Watchlist was opened");
            const std::vector<std::string> names = columns->ListedNames();
            EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
            EXPECT_EQ(std::count(names.begin(), names.end(), "Last"), 0);  // shown
            EXPECT_EQ(std::count(names.begin(), names.end(), " "), 0);     // the row numbers
            EXPECT_TRUE(columns->IsItemEnabled(CInsertColumns::kIdReplace));
            // Choosing the list's entry makes it the name.
            auto* list = columns->ControlAs<CListBox>(CInsertColumns::kIdPredefined);
            list->SetCurSel(list->FindStringExact(-1, "Latest Headline"));
            EXPECT_EQ(custom->text(), "Latest Headline");
            EXPECT_TRUE(columns->SaveImage(twtest::ScreenshotPath("watchlist_insert_column.png")));
            dialog.SetCheck(CInsertColumns::kIdReplace, true);
        }
        dialog.PressButton(CDialog::kIdOk);
        return dialog.Result();
    };
    Grid().SetFocusCell(1, mine);
    Grid().SetSelectedRange(1, mine, 1, mine);
    view->OnInsert();
    EXPECT_EQ(asked, 2);
    ASSERT_NE(shown, nullptr);
    // Replacing: Latest Headline where Mine stood, Mine gone.
    EXPECT_EQ(Grid().GetItemText(0, mine), "Latest Headline");
    EXPECT_EQ(Doc().GetColumnMap().FindColumnByName("Mine"), -1);
}

TEST_F(WatchlistEditingTest, ClipboardPasteCopyAndTheNoteEditor)
{
    SetClipboardText("a\r\n\r\nb");
    Grid().SetFocusCell(3, 1);
    view->OnEditPaste();
    EXPECT_EQ(Grid().GetItemText(3, Column("Symbol")), "a");
    EXPECT_EQ(Grid().GetItemText(4, Column("Symbol")), "");
    EXPECT_EQ(Grid().GetItemText(5, Column("Symbol")), "b");
    SetClipboardText("#note");
    Grid().SetFocusCell(4, 1);
    view->OnEditPaste();
    EXPECT_EQ(Grid().GetItemText(4, 1), "#note");

    // Copy takes only data cells: not the header row, not the row numbers.
    Grid().SetFocusCell(0, 0);
    Grid().SetSelectedRange(0, 0, 4, 2);
    view->OnEditCopy();
    EXPECT_EQ(GetClipboardText(), "IBM\t\r\nAAA\t\r\na\t\r\n#note\t\r\n");
    Grid().SetFocusCell(1, 1);
    view->OnCopyQuote();
    EXPECT_EQ(GetClipboardText(), "IBM, , , , \r\n");

    // The Notes cell of a symbol row opens the editor; its text is cleaned.
    view->runDialog = [&](CDialog& dialog) {
        dialog.InitDialog();
        auto* edit = dialog.ControlAs<QPlainTextEdit>(CNoteDlg::kIdNote);
        edit->setPlainText("a:b;c,d\nsecond");
        EXPECT_TRUE(dialog.SaveImage(twtest::ScreenshotPath("watchlist_notes_dialog.png")));
        dialog.PressButton(CDialog::kIdOk);
        return dialog.Result();
    };
    view->OnCellDoubleClick(1, Column("Notes"), false);
    EXPECT_EQ(Doc().GetNotes().GetTextAt(1), "abcd\r\nsecond");
    EXPECT_EQ(Grid().GetItemText(1, Column("Notes")), "abcd\r\nsecond");
    // "Clear" then Cancel keeps the note; an empty text deletes it.
    view->runDialog = [&](CDialog& dialog) {
        dialog.InitDialog();
        dialog.PressButton(CNoteDlg::kIdClear);
        EXPECT_TRUE(dialog.ControlAs<QPlainTextEdit>(CNoteDlg::kIdNote)->toPlainText().isEmpty());
        dialog.PressButton(CDialog::kIdCancel);
        return dialog.Result();
    };
    view->OnCellDoubleClick(1, Column("Notes"), false);
    EXPECT_EQ(Doc().GetNotes().GetTextAt(1), "abcd\r\nsecond");
    view->OnCellDoubleClick(4, Column("Notes"), false); // an annotation row: nothing opens
    const std::string saved = Doc().FormatWatchlist(watchlist::WindowPlacement{});
    EXPECT_NE(saved.find("\r\nNotes=1:abcd::second;\r\n"), std::string::npos);
    EXPECT_NE(saved.find("\r\nAnnotations=4:#note;\r\n"), std::string::npos);
}

TEST_F(WatchlistEditingTest, GridSettingsPage)
{
    watchlist::MemoryWatchlistSettings settings;
    CGridSettings page(Doc(), settings);
    CPropertySheet sheet("Settings");
    sheet.AddPage(&page);
    sheet.InitDialog();
    sheet.SetActivePage(0);
    ASSERT_TRUE(page.IsInitialised());
    EXPECT_EQ(page.ItemText(CGridSettings::kIdTrailingRows), "1");
    page.SetItemText(CGridSettings::kIdTrailingRows, "501");
    sheet.PressButton(CDialog::kIdOk);
    EXPECT_FALSE(sheet.IsEnded());
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes().back(), "Please enter an integer between 0 and 500.");
    page.SetItemText(CGridSettings::kIdTrailingRows, "500");
    page.SetItemText(CGridSettings::kIdLockedColumns, "2");
    page.SetCheck(CGridSettings::kIdShowShading, false);
    page.SetCheck(CGridSettings::kIdShowGridLines, false);
    EXPECT_TRUE(page.SaveImage(twtest::ScreenshotPath("watchlist_grid_page.png")));
    sheet.PressButton(CDialog::kIdOk);
    EXPECT_TRUE(sheet.IsEnded());
    EXPECT_EQ(Doc().trailingRows, 500);
    EXPECT_EQ(Doc().lockedColumns, 2);
    EXPECT_FALSE(settings.GetBool("ShowShading"));
    EXPECT_FALSE(settings.GetBool("ShowGridLines"));
}

} // namespace
