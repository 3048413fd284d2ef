// The watchlist window's sort, settings, export and print commands, driven
// as a user does (dialogs answered while they are shown, boxes through the
// recording switch), in this process and drawn offscreen.
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/DisplayProgram.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/ui/Accelerators.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/PrintJob.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/ContextMenus.h"
#include "tests/support/KeyEffects.h"
#include "tests/support/LoopbackPeer.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/Process.h"
#include "tests/support/Pump.h"
#include "tests/support/Screenshots.h"
#include "tests/support/Startup.h"
#include "tests/watchlist/OffscreenWindowTest.h"
#include "watchlist/ui/AutoSortDlg.h"
#include "watchlist/ui/CellSettings.h"
#include "watchlist/ui/ExportCommand.h"
#include "watchlist/engine/MainFrame.h"
#include "watchlist/ui/QuoteData.h"
#include "watchlist/ui/SettingsCommand.h"
#include "watchlist/ui/SortCommands.h"
#include "watchlist/ui/WatchlistGrid.h"
#include "watchlist/ui/WatchlistUi.h"
#include "watchlist/ui/WatchlistView.h"
#include "watchlist/engine/Sort.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <QApplication>
#include <QClipboard>
#include <QPrintPreviewDialog>
#include <QTimer>

#include <fstream>
#include <functional>

namespace {

using namespace tw;
using namespace std::chrono_literals;

// Each test builds a Program from a short file text, sends it commands, and then reads the
// document, the grid and the recorded boxes. The fixture owns three loopback peers, so the ports
// the program is told to use belong to this process.
class WatchlistCommandsTest : public twtest::OffscreenWindowTest {
protected:
    WatchlistCommandsTest()
    {
        // The peers are members, so they are constructed and have their ports before this body
        // runs. The ports are put in the startup settings here, before a test can build a Program.
        twtest::SetStartup("AdminPort", std::to_string(admin.Port()));
        twtest::SetStartup("LookupPort", std::to_string(lookup.Port()));
        twtest::SetStartup("Level1Port", std::to_string(level1.Port()));
    }
    // Dialog answers are queued outside the fixture, so one that a test left in the queue would be
    // handed to the next test. Clearing them here keeps the tests independent.
    ~WatchlistCommandsTest() override { ClearCommonDialogAnswers(); }

    // The window with a watchlist file open.
    struct Program {
        // Opens the file the way a start with a path argument does: create the window, parse the
        // path as a command line, and let the frame apply it. The ui and view pointers are fetched
        // last and are not owned here.
        Program(CKorvexWinAppEx& app, const std::string& path) : frame(&app), window(frame)
        {
            EXPECT_EQ(window.Create(), 0);
            window.show();
            // A test may build two Programs on the same app object. Assigning a fresh command line
            // drops the path and options the earlier one parsed.
            app.CommandLine() = CKorvexCommandLineInfo();
            app.CommandLine().ParseCommandLine({path});
            frame.ApplyCommandLinePlacement(app.CommandLine());
            ui = dynamic_cast<CWatchlistUi*>(frame.Ui());
            view = ui->View();
        }
        CWatchlistGrid& Grid() { return view->Grid(); }
        watchlist::CWatchlistDoc& Doc() { return frame.Document(); }
        // Gives the column's present position in the grid: the name finds a catalogue entry, and
        // the entry holds the position. With Columns=Symbol;Last;Bid the results are 1, 2 and 3,
        // as position 0 belongs to the row numbers. The entry is dereferenced at once, so name
        // must be one the map knows.
        int Column(const char* name)
        {
            const watchlist::CColumnMap& map = Doc().GetColumnMap();
            return map.ByCatalogue(map.FindColumnByName(name))->displayPosition;
        }
        // The symbols of rows 1..n ("-" for none).
        std::vector<std::string> Rows(int n)
        {
            std::vector<std::string> rows;
            for (int r = 1; r <= n; ++r) {
                const std::string symbol = Doc().GetSymbolMap().GetSymbolAt(r);
                rows.push_back(symbol.empty() ? "-" : symbol);
            }
            return rows;
        }
        // Selects the column from row 1, below the header row 0, down to the row before the grid's
        // last one. Sorting from the header or by command works on this selection, so tests call
        // it before each whole-column sort.
        void SelectColumn(int column)
        {
            Grid().SetFocusCell(1, column);
            Grid().SetSelectedRange(1, column, Grid().GetRowCount() - 2, column);
        }
        // The order of these two members matters: window is built from frame, so frame must be
        // constructed first, and it is destroyed after window.
        CMainFrame frame;
        CKorvexFrameWnd window;
        CWatchlistUi* ui = nullptr;
        CWatchlistView* view = nullptr;
    };

    // Text of the newest recorded box, or an empty string when none was shown, so a comparison
    // fails instead of reading past an empty list. The pair's first half is the box title.
    std::string LastBox() const
    {
        const auto boxes = OtherBoxes();
        return boxes.empty() ? std::string() : boxes.back().second;
    }
    // Runs command while answering the first modal window of type T with act.
    template <class T>
    void WhileShown(const std::function<void()>& command, const std::function<void(T&)>& act)
    {
        // A false result fails the test but lets it go on, so the expectations after the command
        // still report what state it left.
        EXPECT_TRUE(twtest::WhileShown<T>(command, act));
    }

    twtest::LoopbackPeer admin;
    twtest::LoopbackPeer lookup;
    twtest::LoopbackPeer level1;
};

TEST_F(WatchlistCommandsTest, AutoSortDialogShowsChecksAndStores)
{
    Program program(app, WriteFile("a.wat", "Columns=Symbol:1000;Last:800;Bid:800;\r\nSymbols=B:1,;A:2,;\r\n"
                                            "Sort=3;FALSE;FALSE;5\r\n"));
    watchlist::CWatchlistDoc& doc = program.Doc();
    watchlist::CSort sort(doc);
    // Pairs of a stored interval and what the dialog shows for it. The largest unit that divides
    // evenly is chosen: 720 s is 12 minutes and 7200 s is 2 hours, but 90 s stays in seconds.
    // Values out of range are brought to the nearest limit first: 3 becomes 5 s, and 40000 becomes
    // 36000 s, shown as 10 hours.
    const struct {
        int seconds;
        const char* value;
        const char* unit;
    } shown[] = {{720, "12", "Minute(s)"}, {7200, "2", "Hour(s)"}, {90, "90", "Seconds"},
                 {3, "5", "Seconds"},      {40000, "10", "Hour(s)"}};
    for (const auto& c : shown) {
        // The document keeps milliseconds while the table is in seconds. The value is set before
        // the dialog is made, and each case gets a new dialog, so no text from the case before can
        // be left in it.
        doc.autoSortIntervalMs = c.seconds * 1000;
        CAutoSortDlg dialog(sort);
        dialog.InitDialog();
        EXPECT_EQ(dialog.ItemText(CAutoSortDlg::kIdInterval), c.value) << c.seconds;
        EXPECT_EQ(dialog.ItemText(CAutoSortDlg::kIdUnits), c.unit) << c.seconds;
    }

    CAutoSortDlg dialog(sort);
    dialog.InitDialog();
    EXPECT_EQ(dialog.ColumnItems(), (std::vector<std::string>{"Bid", "Last", "Symbol"})); // sorted
    // Sort=3 in the file is the third shown column, counting Symbol as 1, which is Bid. Both flags
    // of that line are FALSE, so auto sort starts off and the column box is disabled until Enable
    // is clicked.
    EXPECT_EQ(dialog.ItemText(CAutoSortDlg::kIdColumn), "Bid");
    EXPECT_FALSE(dialog.IsItemEnabled(CAutoSortDlg::kIdColumn));
    dialog.ClickItem(CAutoSortDlg::kIdEnable);
    EXPECT_TRUE(dialog.IsItemEnabled(CAutoSortDlg::kIdColumn));
    ASSERT_TRUE(dialog.ChooseColumn("Last"));
    dialog.SetCheck(CAutoSortDlg::kIdAscending, true);
    dialog.ChooseUnit(watchlist::CSort::kMinutes);
    // One more than the largest number of minutes. 601 minutes are 36060 s, over the limit of
    // 36000 s, so OK shows the box and leaves the dialog open for another try.
    dialog.SetItemText(CAutoSortDlg::kIdInterval, "601");
    dialog.PressButton(CDialog::kIdOk);
    EXPECT_FALSE(dialog.IsEnded());
    EXPECT_EQ(LastBox(), "Please select time between:  5 - 36000 Seconds; 1 - 600 Minute(s); or 1 - 10 Hour(s)");
    // The upper limit itself is accepted: 600 minutes are 36000 s, stored as 36000000 ms. The same
    // dialog is used, which shows that a refused OK leaves it working.
    dialog.SetItemText(CAutoSortDlg::kIdInterval, "600");
    dialog.PressButton(CDialog::kIdOk);
    ASSERT_TRUE(dialog.IsEnded());
    EXPECT_TRUE(doc.autoSort);
    EXPECT_TRUE(doc.sortAscending);
    EXPECT_EQ(doc.sortColumn, program.Column("Last"));
    EXPECT_EQ(doc.autoSortIntervalMs, 36000000);

    // The dialog before this one turned auto sort on in the document, so this one opens with it
    // enabled and needs no click. With no column chosen OK is refused and the dialog stays open.
    CAutoSortDlg none(sort);
    none.InitDialog();
    none.ChooseColumn("");
    none.SetItemText(CAutoSortDlg::kIdInterval, "60");
    none.PressButton(CDialog::kIdOk);
    EXPECT_FALSE(none.IsEnded());
    EXPECT_EQ(LastBox(), "Please select a column to sort the Watchlist.");

    // Unchecked: off, 5 s, column and direction kept.
    CAutoSortDlg off(sort);
    off.InitDialog();
    // Auto sort is still on in the document, so this click clears the check box. Descending is
    // then chosen to show that it is ignored: when auto sort is switched off the document stays
    // ascending on Last, and the interval falls back to 5000 ms.
    off.ClickItem(CAutoSortDlg::kIdEnable);
    off.SetCheck(CAutoSortDlg::kIdDescending, true);
    off.PressButton(CDialog::kIdOk);
    ASSERT_TRUE(off.IsEnded());
    EXPECT_FALSE(doc.autoSort);
    EXPECT_EQ(doc.autoSortIntervalMs, 5000);
    EXPECT_TRUE(doc.sortAscending);
    EXPECT_EQ(doc.sortColumn, program.Column("Last"));
    EXPECT_TRUE(dialog.SaveImage(twtest::ScreenshotPath("watchlist_auto_sort.png")));
}

TEST_F(WatchlistCommandsTest, SortSelectionAndAutoSortCommands)
{
    Program program(app, WriteFile("b.wat", "Columns=Symbol:1000;Last:800;Bid:800;\r\n"
                                            "Symbols=C:1,;A:2,;B:3,;\r\nNotes=1:note of C;\r\n"));
    const int symbol = program.Column("Symbol");
    // A double click on the Symbol header sorts ascending, a second one descending.
    program.SelectColumn(symbol);
    // Row 0 is the header. The file's order C, A, B becomes A, B, C, and the note follows its
    // symbol: it was on row 1 with C and is expected on row 3.
    program.view->OnCellDoubleClick(0, symbol, true);
    EXPECT_EQ(program.Rows(3), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(program.Grid().GetItemText(1, symbol), "A");
    EXPECT_EQ(program.Doc().GetNotes().GetTextAt(3), "note of C");
    EXPECT_EQ(program.Grid().GetSelectedRange().maxCol, symbol); // the selection stays
    program.SelectColumn(symbol);
    // The column is already sorted ascending, so sorting it again turns the direction round. The
    // ribbon command is used this time, which shows that it shares that rule with the header.
    program.window.OnCommand(wlcmd::kSortSelectionRibbon);
    EXPECT_EQ(program.Rows(3), (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_TRUE(program.Doc().IsModified());

    // Two columns: refused. Rows 1-2 of one column: asked (the recorded
    // answer is Yes, ascending), row 3 stays.
    program.Grid().SetSelectedRange(1, 1, 2, 2);
    program.window.OnCommand(wlcmd::kSortSelection);
    EXPECT_EQ(LastBox(), "Selection sorts must use a single column for the source data.");
    EXPECT_EQ(OtherBoxes().back().first, program.frame.GetProductTitle());
    program.Grid().SetFocusCell(1, symbol);
    // The rows are C, B, A at this point. Sorting rows 1 and 2 ascending swaps C and B, and A on
    // row 3 is outside the selection, which gives B, C, A.
    program.Grid().SetSelectedRange(1, symbol, 2, symbol);
    EXPECT_TRUE(program.window.QueryCommandUI(wlcmd::kSortSelection).m_enabled);
    program.window.OnCommand(wlcmd::kSortSelection);
    EXPECT_EQ(LastBox(), "Press Yes for ascending, No for descending, or Cancel to exit the sort.");
    EXPECT_EQ(program.Rows(3), (std::vector<std::string>{"B", "C", "A"}));
    program.Grid().SetSelectedRange(2, 1, 2, 3);
    EXPECT_FALSE(program.window.QueryCommandUI(wlcmd::kSortSelection).m_enabled); // one row

    // "AutoSort..." on Bid: sorted at once, the timer armed; then manual
    // sorts are refused by name.
    WhileShown<CAutoSortDlg>([&] { program.window.OnCommand(wlcmd::kWlAutoSort); },
                             [](CAutoSortDlg& dialog) {
                                 // Runs while the dialog is open inside OnCommand. OK has to be
                                 // the last step, because it ends the dialog and lets the command
                                 // go on to store the choice, sort and start the timer. Five
                                 // seconds is the shortest interval accepted.
                                 dialog.ClickItem(CAutoSortDlg::kIdEnable);
                                 dialog.ChooseColumn("Bid");
                                 dialog.SetCheck(CAutoSortDlg::kIdDescending, true);
                                 dialog.ChooseUnit(watchlist::CSort::kSeconds);
                                 dialog.SetItemText(CAutoSortDlg::kIdInterval, "5");
                                 dialog.PressButton(CDialog::kIdOk);
                             });
    EXPECT_TRUE(program.Doc().autoSort);
    EXPECT_EQ(program.Doc().sortColumn, program.Column("Bid"));
    EXPECT_TRUE(program.view->IsTimerRunning(CWatchlistView::kAutoSortTimer));
    EXPECT_EQ(program.Grid().GetSortColumn(), program.Column("Bid"));
    program.SelectColumn(program.Column("Last"));
    // The two ways to sort by hand are refused with different texts: the header names both the
    // clicked column and the auto sort column, the command just the latter. OnCommand is called
    // directly, so it gets as far as its box although the command is disabled in the menu.
    program.view->OnCellDoubleClick(0, program.Column("Last"), true);
    EXPECT_EQ(LastBox(), "The \"Last\" column may not be sorted because an Auto Sort has been set for the \"Bid\" column.");
    program.window.OnCommand(wlcmd::kSortSelection);
    EXPECT_EQ(LastBox(), "An auto sort has been set for column \"Bid,\" it may not be manually sorted.");
    EXPECT_FALSE(program.window.QueryCommandUI(wlcmd::kSortSelection).m_enabled);
    EXPECT_FALSE(program.view->BuildContextMenu().FindCommand(wlcmd::kSortSelection)->enabled);

    // The tick re-sorts (no data: every Bid is 0, so the rows keep their order) and re-arms.
    program.view->OnTimer(CWatchlistView::kAutoSortTimer);
    EXPECT_TRUE(program.view->IsTimerRunning(CWatchlistView::kAutoSortTimer));
    EXPECT_EQ(program.Rows(3), (std::vector<std::string>{"B", "C", "A"}));
}

TEST_F(WatchlistCommandsTest, ExportThroughTheOptionsDialog)
{
    Program program(app, WriteFile("c.wat", "Columns=Symbol:1000;Bid:0;Last:800;Notes:800;\r\n"
                                            "Symbols=ABC:1,;XYZ:3,;\r\n"));
    const std::string csv = twtest::Home() + "/quotes.csv";
    // Runs one export. The path must be queued before the command starts, since the command does
    // not return until its dialogs are done. Then choose sets the options while the dialog is
    // shown, and OK is pressed for it.
    auto exportWith = [&](const std::function<void(CQuoteData&)>& choose, const std::string& path) {
        sCommonDialogAnswer answer;
        answer.path = path;
        QueueCommonDialogAnswer(answer);
        WhileShown<CQuoteData>([&] { program.window.OnCommand(wlcmd::kExport); },
                               [&](CQuoteData& dialog) {
                                   choose(dialog);
                                   dialog.PressButton(CDialog::kIdOk);
                               });
    };
    // The defaults twice: comma delimited, headers, appended.
    for (int i = 0; i < 2; ++i) {
        exportWith([](CQuoteData&) {}, csv);
    }
    // Bid has width 0 in the file, so it is hidden and left out of the export. Row 2 has no symbol
    // but is still written, as two bare commas, so the lines keep the grid's rows. The second
    // export appends its header line again.
    const std::string once = "Symbol,Last,Notes\r\nABC,,\r\n,,\r\nXYZ,,\r\n";
    EXPECT_EQ(twtest::ReadFile(csv), once + once);

    // Link formulas, tab delimited, overwriting, without headers.
    const std::string txt = twtest::Home() + "/links.txt";
    exportWith(
        [](CQuoteData& dialog) {
            // The options are set one by one on top of the dialog's own. Notes has no link
            // formula, so its field stays empty and each symbol's line ends in a tab; the empty
            // row 2 is just two tabs.
            dialog.SetCheck(CQuoteData::kIdFormulas, true);
            dialog.SetCheck(CQuoteData::kIdTab, true);
            dialog.SetCheck(CQuoteData::kIdOverwrite, true);
            dialog.SetCheck(CQuoteData::kIdHeaders, false);
        },
        txt);
    EXPECT_EQ(twtest::ReadFile(txt), "=TWLink|'ABC'!'Symbol'\t=TWLink|'ABC'!'Last'\t\r\n\t\t\r\n"
                                     "=TWLink|'XYZ'!'Symbol'\t=TWLink|'XYZ'!'Last'\t\r\n");

    // A file that cannot be written is reported.
    exportWith([](CQuoteData&) {}, twtest::Home() + "/missing/folder/x.csv");
    EXPECT_NE(LastBox().find("Unable to open"), std::string::npos) << LastBox();
}

TEST_F(WatchlistCommandsTest, SettingsSheetCellPage)
{
    Program program(app, WriteFile("d.wat", "Columns=Symbol:1000;Last:800;Zuvu:500;\r\n"
                                            "Symbols=A:1,;B:2,;\r\n"));
    // Runs the command, handing the sheet's Cell page to act, then OK or Cancel.
    auto settings = [&](const std::function<void(CCellSettings&)>& act, int button) {
        // The callback takes the place of showing the sheet: it initialises it, lets act change
        // the first page, presses the button and returns the sheet's result. If the page has
        // another type, act is skipped but the button is still pressed, so the sheet ends either
        // way.
        RunSettingsCommand(*program.ui, program.frame, nullptr, [&](CPropertySheet& sheet) {
            sheet.InitDialog();
            EXPECT_EQ(sheet.Caption(), "Settings");
            auto* page = dynamic_cast<CCellSettings*>(sheet.GetPage(0));
            EXPECT_NE(page, nullptr);
            if (page != nullptr) {
                EXPECT_EQ(page->PageCaption(), "Cell");
                act(*page);
            }
            sheet.PressButton(button);
            return sheet.Result();
        });
    };
    const auto& typeDefaults = CCellSettings::kTypeDefaults;
    // A block: no "Use Cell Type Defaults"; whole rows: offered.
    program.Grid().SetSelectedRange(1, 1, 2, 2);
    settings([&](CCellSettings& page) { EXPECT_EQ(page.AlignmentItems().size(), 3u); }, CDialog::kIdCancel);
    // From column 1 to the last column is a whole row, as column 0 holds the row numbers. The
    // defaults entry comes last in the list, after the three alignments a block offers.
    program.Grid().SetSelectedRange(1, 1, 1, program.Grid().GetColumnCount() - 1);
    settings([&](CCellSettings& page) { EXPECT_EQ(page.AlignmentItems().back(), typeDefaults); },
             CDialog::kIdCancel);

    // Whole column 3 in bold: one column record, saved as the file writes it.
    program.SelectColumn(3);
    settings(
        [&](CCellSettings& page) {
            page.Data().Working().bold = 1;
            page.ChooseColour(CCellSettings::kSwatchIds[1], 0x0000FF);
            EXPECT_TRUE(page.SaveImage(twtest::ScreenshotPath("watchlist_cell_settings.png")));
        },
        CDialog::kIdOk);
    // Row 0 in the key stands for the whole column, so one record covers it. Colour 0x0000FF is
    // 255 and lands in the second field, bold is TRUE in the tenth, and the fields left empty take
    // their value from the defaults.
    EXPECT_EQ(program.Doc().GetFormatting().FormatCell(0, 3), "0,3:,255,,,,,,,,TRUE,,,,,,;");
    EXPECT_EQ(program.Grid().GetSelectedRange().minRow, 1); // the selection is back
    EXPECT_EQ(program.Grid().GetSelectedRange().maxCol, 3);

    // "Restore Defaults" holds although the sheet is cancelled.
    program.Grid().SetSelectedRange(1, 1, 1, 1);
    // One cell is selected, yet the record of column 3 goes too, so the button acts on more than
    // the selection. It acts at once, which is why Cancel does not bring the record back.
    settings([&](CCellSettings& page) { page.PressButton(CCellSettings::kIdRestore); }, CDialog::kIdCancel);
    EXPECT_EQ(program.Doc().GetFormatting().GetCell(0, 3), nullptr);
}

TEST_F(WatchlistCommandsTest, TheSortArrowStaysWhenARowIsAddedAndComesBackWithTheFile)
{
    const std::string path = WriteFile("arrow.wat", "Columns=Symbol:1000;Last:800;Bid:800;\r\n"
                                                    "Symbols=C:1,;A:2,;B:3,;\r\n");
    // An ASSERT in a lambda leaves just the lambda. A failed save is reported here, but the test
    // then goes on to the next Program with the old file.
    const auto save = [&](Program& program) {
        std::string error;
        ASSERT_TRUE(program.Doc().SaveFile(path, watchlist::WindowPlacement{}, error)) << error;
    };
    {
        // Each Program lives in its own block, so the first window and document are gone before
        // the file is opened again. What the second one shows can then come from the file alone.
        Program program(app, path);
        const int symbol = program.Column("Symbol");
        // The file has no Sort line, and a sort column of -1 means that no column carries an
        // arrow.
        EXPECT_EQ(program.Grid().GetSortColumn(), -1); // never sorted
        program.SelectColumn(symbol);
        program.view->OnCellDoubleClick(0, symbol, true);
        ASSERT_EQ(program.Rows(3), (std::vector<std::string>{"A", "B", "C"}));
        EXPECT_EQ(program.Grid().GetSortColumn(), symbol);
        EXPECT_TRUE(program.Grid().GetSortAscending());
        // A symbol typed on the next row: the grid is rebuilt, the arrow stays.
        program.Grid().OnEndEditCell(4, symbol, "D");
        ASSERT_EQ(program.Doc().GetSymbolMap().GetSymbolAt(4), "D");
        EXPECT_EQ(program.Grid().GetSortColumn(), symbol);
        EXPECT_TRUE(program.Grid().GetSortAscending());
        // Sorted again: descending, and so saved.
        program.SelectColumn(symbol);
        program.view->OnCellDoubleClick(0, symbol, true);
        ASSERT_EQ(program.Rows(4), (std::vector<std::string>{"D", "C", "B", "A"}));
        save(program);
    }
    {
        // The next run: the file's sort column shows its arrow, descending.
        Program program(app, path);
        const int symbol = program.Column("Symbol");
        EXPECT_EQ(program.Rows(4), (std::vector<std::string>{"D", "C", "B", "A"}));
        EXPECT_EQ(program.Grid().GetSortColumn(), symbol);
        EXPECT_FALSE(program.Grid().GetSortAscending());
        // The mark is -1 for a descending column, in step with GetSortAscending being false.
        EXPECT_EQ(program.Grid().SortMarkOf(symbol), -1);
        // A sort of part of the column: the list is no longer in one order.
        program.Grid().SetFocusCell(1, symbol);
        program.Grid().SetSelectedRange(1, symbol, 2, symbol);
        // The recorded answer is Yes, so rows 1 and 2 are sorted ascending: D, C becomes C, D
        // above B, A. The saved descending order no longer holds for the column, so its arrow is
        // removed.
        program.window.OnCommand(wlcmd::kSortSelection);
        EXPECT_EQ(program.Rows(4), (std::vector<std::string>{"C", "D", "B", "A"}));
        EXPECT_EQ(program.Grid().GetSortColumn(), -1);
    }
}

TEST_F(WatchlistCommandsTest, PrintsPagesShadedOnlyWhenAskedAndPreviews)
{
    std::string symbols;
    // One symbol on each of 150 rows makes the list long enough to need at least three pages.
    for (int r = 1; r <= 150; ++r) {
        symbols += fmt::format("S{}:{},;", r, r);
    }
    // Column 1 with a red background.
    Program program(app, WriteFile("e.wat", "Columns=Symbol:1000;Last:800;\r\nSymbols=" + symbols
                                                + "\r\nFormatting=0,1:255,,,,,,,,,,,,,,,;\r\n"));
    CWatchlistGrid& grid = program.Grid();
    grid.SetPrintTitle(program.frame.GetProductTitle());
    // Counts clearly red pixels, looking at every second one in both directions, so about a
    // quarter of the page is read. The limits on green and blue keep white paper and grey lines
    // out of the count.
    auto redPixels = [](const QImage& page) {
        int red = 0;
        for (int y = 0; y < page.height(); y += 2) {
            for (int x = 0; x < page.width(); x += 2) {
                const QColor c = page.pixelColor(x, y);
                // The conditional is evaluated before the addition, so each sampled pixel adds 1
                // or 0.
                red += c.red() > 200 && c.green() < 60 && c.blue() < 60 ? 1 : 0;
            }
        }
        return red;
    };
    for (const bool shading : {true, false}) {
        // The setting is changed behind the view's back, so ApplyGridLines is called before the
        // pages are drawn. The same grid is printed both ways, and the red column may show just
        // when shading is on.
        SettingsStore::Instance().SetBool("ShowShading", shading);
        program.view->ApplyGridLines();
        const std::vector<QImage> pages = CPrintJob::PreviewPages(grid, "Watchlist");
        ASSERT_GE(pages.size(), 3u) << shading;
        EXPECT_EQ(redPixels(pages[0]) > 100, shading);
        if (shading) {
            EXPECT_TRUE(pages[0].save(QString::fromStdString(twtest::ScreenshotPath("watchlist_print_page1.png"))));
        }
    }
    sPrintChoice choice;
    // With a PDF path in the choice the pages go to that file, so no printer is needed and the
    // result can be read back.
    choice.pdfPath = twtest::Home() + "/watchlist.pdf";
    ASSERT_TRUE(program.view->Print(choice));
    const std::string pdf = twtest::ReadFile(choice.pdfPath);
    size_t pageObjects = 0;
    // Counts page objects in the PDF text. The line end in the search text matters: without it the
    // page tree's "/Type /Pages" would be counted as a page too.
    for (size_t at = pdf.find("/Type /Page\n"); at != std::string::npos; at = pdf.find("/Type /Page\n", at + 1)) {
        ++pageObjects;
    }
    EXPECT_GE(pageObjects, 3u);

    // The preview window, photographed while it is shown.
    WhileShown<QPrintPreviewDialog>([&] { program.window.OnCommand(wlcmd::kPrintPreview); },
                                    [](QPrintPreviewDialog& preview) {
                                        // The resize has to be processed before the picture is
                                        // taken, or it would show the old layout. Rejecting the
                                        // dialog ends its modal loop and lets the command return.
                                        preview.resize(900, 700);
                                        QApplication::processEvents();
                                        preview.grab().save(QString::fromStdString(
                                            twtest::ScreenshotPath("watchlist_print_preview.png")));
                                        preview.reject();
                                    });
}

} // namespace

// Every key the grid's context menu shows does what choosing the item does:
// pressed in the window, it opens the same dialogs and boxes, leaves the same
// clipboard and the same document and file. Each press and each choice
// starts from the same file, with the first row selected.
TEST_F(WatchlistCommandsTest, EveryKeyTheMenuShowsDoesWhatItsItemDoes)
{
    // The entries stand in the order the menu shows them, because the list collected from the menu
    // is compared with this one element by element. A new key in the menu needs a row here at the
    // same place.
    const struct {
        const char* keys;
        const char* item;
    } shortcuts[] = {{"Ctrl+O", "S&witch..."}, {"Ctrl+S", "&Save"},         {"Ctrl+P", "&Print..."},
                     {"Ctrl+C", "&Copy"},      {"Ctrl+V", "Pas&te"},        {"Ctrl+E", "Settings..."},
                     {"F1", "&Help..."},       {"Ctrl+F", "Symbol Lookup..."}};
    std::vector<std::string> shown;
    // Held in a std::function so that the lambda can call itself for submenus. An item that opens
    // a submenu adds nothing itself; other items count when their text carries a key.
    std::function<void(const CMenu&)> walk = [&](const CMenu& menu) {
        for (const CMenu::sItem& item : menu.Items()) {
            if (item.popup) {
                walk(*item.popup);
            } else if (!MenuItemKeys(item.text).empty()) {
                shown.push_back(MenuItemKeys(item.text));
            }
        }
    };
    walk(CWatchlistView::ContextMenuItems());
    std::vector<std::string> tested;
    for (const auto& s : shortcuts) {
        tested.push_back(s.keys);
    }
    EXPECT_EQ(shown, tested) << "the table holds every key the menu shows";

    const std::string text = "Columns=Symbol:1000;Last:800;Bid:800;\r\nSymbols=B:1,;A:2,;\r\n";
    // Runs act in a new Program on a newly written file and returns what it caused. Nothing is
    // shared between two runs but the app object, so two results can be compared directly.
    const auto effectOf = [&](const std::function<void(Program&)>& act) {
        const std::string path = WriteFile("keys.wat", text);
        Program program(app, path);
        app.SetAboutPresenter([&] { ShowAboutBox(app, program.frame, &program.window); });
        program.window.activateWindow();
        program.Grid().setFocus();
        program.Grid().SetFocusCell(1, 1);
        program.Grid().SetSelectedRange(1, 1, 1, 2);
        // The document is marked as changed so that a save has a flag to clear, which the probe
        // reports.
        program.Doc().SetModified(true);
        QApplication::processEvents();
        // Sums up the state after the action in one text. Four rows are read though the file fills
        // two, so symbols pasted just below them would show as well.
        const auto probe = [&] {
            std::ifstream in(path, std::ios::binary);
            const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const auto rows = program.Rows(4);
            return fmt::format("modified {} rows {} file {}", program.Doc().IsModified(), fmt::join(rows, ","),
                               saved == text ? "as written" : saved);
        };
        // A known text on the clipboard gives Paste the same input in each run, and lets a Copy be
        // told from no copy.
        QApplication::clipboard()->setText("HBRL\r\n");
        const twtest::sKeyEffect effect = twtest::ObserveEffect([&] { act(program); }, records, probe);
        // The presenter holds references to this Program's frame and window, so it must be removed
        // before they are destroyed at the end of the lambda.
        app.SetAboutPresenter({});
        return effect;
    };
    for (const auto& s : shortcuts) {
        const twtest::sKeyEffect pressed = effectOf([&](Program& p) { twtest::PressKeys(p.window, s.keys); });
        const twtest::sKeyEffect chosen = effectOf([&](Program& p) {
            // The click lands just below the header, five pixels into the first row, so the menu
            // opens over the row that is selected.
            QTest::mouseClick(p.Grid().viewport(), Qt::RightButton, {}, QPoint(40, p.Grid().GetRowHeight(0) + 5));
            twtest::ClickOpenMenuCommand(QString::fromUtf8(s.item));
        });
        EXPECT_EQ(pressed, chosen) << s.keys;
        // A key and an item that both do nothing would agree too.
        const twtest::sKeyEffect idle = effectOf([](Program&) {});
        EXPECT_NE(pressed, idle) << s.keys << " does nothing";
    }
}
