/*
 * Tests the watchlist document through fakes, with no window. Text or symbols are loaded into a
 * document, quote lines are fed to a store, and the results are read from a recording view or from
 * the file text the document writes back. A quote takes two steps: the store's OnUpdate or
 * OnRegional keeps the line, then UpdateSymbolRows has the document tell the view which rows to
 * pull. Pending repaints wait until the connection is set and OnFeedReady has been called. The
 * last tests run wat_tool as its own process and compare the files it reads and writes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <map>

#include <fmt/format.h>

#include "tests/support/Process.h"
#include "tests/watchlist/L1Fakes.h"
#include "client_framework/marketdata/SymbolHash.h"
#include "watchlist/engine/WatchlistDoc.h"
#include "watchlist/engine/WatchlistFileManager.h"

namespace tw::watchlist::test {

using namespace tw::marketdata;
namespace {

// Stands in for the grid: each row told as changed has every shown cell of
// it pulled from the document, as a paint of the row would.
class RecordingView : public IWatchlistDocView {
public:
    // Must be set before the document reports a row, since OnRowsChanged reads the cells through
    // it. SetUp does this for the fixture's view.
    const CWatchlistDoc* doc = nullptr;
    // Text and colour state of each painted cell, by row and display position. An entry stays
    // until its row is told again or the test clears the map, so it shows what was last painted,
    // not what the document would answer now.
    std::map<std::pair<int, int>, std::pair<std::string, int>> cells;
    std::map<int, int> told; // notices per row
    std::map<int, std::string> panes;
    std::string title;
    void OnRowsChanged(const std::vector<int>& rows) override
    {
        for (const int row : rows) {
            ++told[row];
            // Starts at 1 because position 0 holds the row numbers. Columns of width 0 are hidden,
            // and a paint would not ask for them.
            for (int c = 1; c < doc->GetColumnMap().GetDisplayCount(); ++c) {
                if (doc->GetColumnMap().ByPosition(c)->width <= 0) {
                    continue;
                }
                cells[{row, c}] = {doc->Live().GetCellText(row, c), doc->Live().GetCellState(row, c)};
            }
        }
    }
    void SetStatusText(int pane, const std::string& text) override { panes[pane] = text; }
    void SetTitleSuffix(const std::string& suffix) override { title = suffix; }
};

std::string DecimalPrice(double value, int code)
{
    // A simple price format with results that are easy to predict. Codes 11 to 19 give code - 10
    // decimals, so 9.5 with code 14 is "9.5000"; other codes give the shortest form, so 10.5 stays
    // "10.5".
    return code >= 11 && code <= 19 ? fmt::format("{:.{}f}", value, code - 10) : fmt::format("{:g}", value);
}

// DocFakes supplies the store, the settings and the fake connections. As a base class it is
// constructed before the members, which the document's initialiser relies on.
class WatchlistDocTest : public ::testing::Test, protected DocFakes {
protected:
    RecordingView view;
    // Declared after view, so it is destroyed first and the view outlives the document that points
    // to it. The number 7 is the id under which this document watches symbols in the store; a test
    // that calls Watch itself must pass the same one.
    CWatchlistDoc doc{store, 7, settings, DecimalPrice};

    void SetUp() override
    {
        view.doc = &doc;
        doc.SetView(&view);
        doc.Live().SetLookupConnection(&lookup);
    }

    std::string NewFileText()
    {
        doc.NewDocument();
        return doc.FormatWatchlist(WindowPlacement{{10, 20, 800, 600}, false, false});
    }

    // Reads what the view was last given, not the document. A cell that was not painted comes back
    // as an empty text with state 0, and the lookup adds that entry to the map, so a check that
    // the map is empty has to come first.
    std::pair<std::string, int> Cell(int row, const char* column) { return view.cells[{row, Column(column)}]; }

    // Turns a column name into its present display position, which changes with the loaded Columns
    // line. The name must be in the map, as the entry is used without a check.
    int Column(const char* name)
    {
        return doc.GetColumnMap().ByCatalogue(doc.GetColumnMap().FindColumnByName(name))->displayPosition;
    }
};

TEST_F(WatchlistDocTest, NewWatchlistSavesTheSixteenLines)
{
    // The whole text is compared, so the order of the lines, the default values and the lines
    // written although they are empty are all part of the format.
    const std::string text = NewFileText();
    EXPECT_EQ(text,
              "Window=10;20;800;600;FALSE;FALSE\r\n"
              "TrailingRows=1\r\n"
              "LockedColumns=0\r\n"
              "ShowRowNumbers=TRUE\r\n"
              "ShowToolBar=TRUE\r\n"
              "ShowEllipsis=TRUE\r\n"
              "ShowGridLines=TRUE\r\n"
              "UseGridPrecision=FALSE\r\n"
              "UseDefaultAlignment=TRUE\r\n"
              "Sort=-1;TRUE;FALSE;5\r\n"
              "Columns=Symbol:1000;Tick Trend:1000;Zuvu:1000;Latest Headline:1000;Change:1000;% Chg:1000;"
              "Last:1000;Volume:1000;Bid:1000;Ask:1000;B Size:1000;A Size:1000;High:1000;Low:1000;T Time:1000;"
              "Delay:1000;\r\n"
              "Symbols=\r\n"
              "Annotations=\r\n"
              "Alerts=\r\n"
              "Notes=\r\n"
              "Formatting=0,0:16777215,0,16777215,32768,16777215,255,16711680,16777215,Arial,FALSE,FALSE,10,Left,6,"
              "TRUE,;\r\n");
    EXPECT_EQ(view.panes[IWatchlistDocView::kStatusPane], "Ready");
    // The grid has two rows more than the highest used row plus the trailing rows: 0 + 1 + 2 = 3
    // for an empty list.
    EXPECT_EQ(doc.GetGridRowCount(), 3);
}

TEST_F(WatchlistDocTest, ReadingCases)
{
    struct Case {
        const char* lines;
        const char* columns;      // the Columns line written back
        const char* other;        // another line expected in the output
    };
    // Damaged or extreme lines and what is written back. A missing Symbol column is added in
    // front, and of a repeated column the first one counts. An item without its closing semicolon
    // is dropped, as Bid:800 is in the fourth case. Numbers are brought into range: -5 trailing
    // rows become 0 and 2000000000 become 500, and 99 locked columns become 2 where there are two
    // columns.
    const Case cases[] = {
        {"Columns=\r\n", "Columns=Symbol:1000;\r\n", "Sort=-1;TRUE;FALSE;5\r\n"},
        {"Columns=Last:800;\r\n", "Columns=Symbol:1000;Last:800;\r\n", "TrailingRows=1\r\n"},
        {"Columns=Symbol:1000;Bid:800;Bid:700;Symbol:10;\r\n", "Columns=Symbol:1000;Bid:800;\r\n", "LockedColumns=0\r\n"},
        {"Columns=Symbol:1000;Bid:800\r\nTrailingRows=-5\r\n", "Columns=Symbol:1000;\r\n", "TrailingRows=0\r\n"},
        {"TrailingRows=2000000000\r\nLockedColumns=99\r\nColumns=Symbol:1000;Bid:800;\r\n",
         "Columns=Symbol:1000;Bid:800;\r\n", "TrailingRows=500\r\nLockedColumns=2\r\n"},
        {"Sort=7;FALSE;TRUE;30\r\nColumns=Symbol:1000;Bid:800;\r\n", "Columns=Symbol:1000;Bid:800;\r\n",
         "Sort=-1;FALSE;FALSE;30\r\n"},
        {"Sort=2;FALSE;TRUE;99999999\r\nColumns=Symbol:1000;Bid:800;\r\n", "Columns=Symbol:1000;Bid:800;\r\n",
         "Sort=2;FALSE;TRUE;86400\r\n"},
        {"Formatting=0,0:,,,,,,,,,,,,,9,,;3,2:,,,,,,,,,,,,,-2,,;\r\n", "", "Formatting=0,0:16777215,0,16777215,32768,"
         "16777215,255,16711680,16777215,Arial,FALSE,FALSE,10,Left,6,TRUE,;3,2:,,,,,,,,,,,,,0,,;\r\n"},
        {"Symbols=A:-5,2000000000,2,;B:1,\r\n", "", "Symbols=A:2,;\r\n"},
        {"Window=1;2;3\r\n", "", "Window=1;2;3;0;FALSE;FALSE\r\n"},
        {"Notes=5:a::b;\r\nAlerts=X:Last,>,1.000000,TRUE,FALSE,1,FALSE,;\r\nAnnotations=4:#hello;\r\n", "",
         "Annotations=4:#hello;\r\nAlerts=X:Last,>,1.000000,TRUE,FALSE,1,FALSE,;\r\nNotes=5:a::b;\r\n"},
    };
    // The same document loads each case, so a load also has to clear what the case before it left.
    // The cases would otherwise find each other's columns and notes.
    for (const Case& c : cases) {
        ASSERT_TRUE(doc.LoadText(c.lines)) << c.lines;
        // The placement read from the file is handed back for writing, so the Window line takes
        // part in the round trip: a missing fourth number is written as 0.
        const std::string out = doc.FormatWatchlist(doc.GetFilePlacement());
        if (*c.columns != 0) {
            EXPECT_NE(out.find(c.columns), std::string::npos) << c.lines << "\n" << out;
        }
        EXPECT_NE(out.find(c.other), std::string::npos) << c.lines << "\n" << out;
    }
}

TEST_F(WatchlistDocTest, ProgramSettingsAndRowNumbersFollowTheFile)
{
    settings.SetBool("ShowGridLines", true);
    ASSERT_TRUE(doc.LoadText("ShowGridLines=FALSE\r\nShowRowNumbers=FALSE\r\n"));
    // Loading a file writes its switches into the program's settings, so the TRUE set above is
    // replaced. Row numbers are switched off by giving catalogue entry 0 a width of 0.
    EXPECT_FALSE(settings.GetBool("ShowGridLines"));
    EXPECT_EQ(doc.GetColumnMap().ByCatalogue(0)->width, 0);
    EXPECT_FALSE(doc.LoadText("[Watchlist]\r\nSymbols=A\r\n")); // the older form needs its file
    EXPECT_TRUE(doc.LoadText("Symbols=A:1,;")); // no CR LF: nothing loads
    EXPECT_FALSE(doc.GetSymbolMap().HasSymbol("A"));
}

TEST_F(WatchlistDocTest, CommandLineSymbolsAndGridRows)
{
    doc.NewDocument();
    // The result is the last row used, not the number of symbols: the empty item between the two
    // commas keeps row 3 free, so three symbols give 4. Blanks are trimmed and letters raised to
    // upper case.
    EXPECT_EQ(doc.PlaceCommandLineSymbols(" a,b ,, d"), 4);
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolAt(1), "A");
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolAt(2), "B");
    EXPECT_FALSE(doc.GetSymbolMap().HasRow(3));
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolAt(4), "D");
    EXPECT_EQ(doc.GetGridRowCount(), 4 + 1 + 2);

    doc.NewDocument();
    std::string many;
    for (int i = 0; i < 150; ++i) {
        many += "S" + std::to_string(i) + ",";
    }
    // At most 100 symbols are taken from a command line; the remaining 50 are dropped.
    EXPECT_EQ(doc.PlaceCommandLineSymbols(many), 100);
    EXPECT_EQ(doc.GetSymbolMap().GetHighestRow(), 100);
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolCount(), 100);

    doc.NewDocument();
    doc.PlaceCommandLineSymbols("A,B,C,D,E");
    EXPECT_EQ(doc.GetGridRowCount(), 8);
    // Just the last extension is cut, so the dot inside the name stays. Both kinds of slash end
    // the folder part, and a name without an extension is kept whole.
    EXPECT_EQ(CWatchlistDoc::TitleFromPath("/home/u/Tech.Stocks.wat"), "Tech.Stocks");
    EXPECT_EQ(CWatchlistDoc::TitleFromPath("C:\\lists\\plain"), "plain");
}

TEST_F(WatchlistDocTest, GreetingWatchesEachSymbolOnceAndAsksForCounts)
{
    // BAD has no row number, so it is not placed, and it appears neither among the watches nor in
    // the count of 3.
    ASSERT_TRUE(doc.LoadText("Symbols=AAA:1,;BBB:2,;CCC:3,;BAD;\r\n"));
    EXPECT_EQ(store.GetCount(), 0u); // nothing watched before the greeting
    // The connection is set first, because the greeting sends the watches through it at once.
    store.SetConnection(&level1);
    doc.Live().OnFeedReady();
    std::vector<std::string> sent = level1.lines;
    // The watches may go out in any order, so they are sorted before the comparison. A symbol sent
    // twice would still show as an extra line.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"wAAA\n", "wBBB\n", "wCCC\n"}));
    // One request covers the three symbols. Their order inside it is left open, so just its start,
    // the part after the symbols and its 14-character ending are compared.
    ASSERT_EQ(lookup.lines.size(), 1u);
    EXPECT_EQ(lookup.lines[0].substr(0, 4), "NSC,");
    EXPECT_NE(lookup.lines[0].find(",x,,"), std::string::npos);
    EXPECT_EQ(lookup.lines[0].substr(lookup.lines[0].size() - 14), ",LZuvuCounts\r\n");
    EXPECT_EQ(view.panes[IWatchlistDocView::kSymbolsPane], "Symbols:  3");
}

TEST_F(WatchlistDocTest, UnsafeSymbolsStayOnTheirRowUnwatched)
{
    // The literal is split after \x01 because a hex escape takes in as many hex digits as follow,
    // and B is one. The control character and the comma would break up the lines sent to the
    // servers, so these symbols must not be watched or asked for.
    ASSERT_TRUE(doc.LoadText("Symbols=AAA:1,;B\x01" "B:2,;C,C:3,;\r\n"));
    store.SetConnection(&level1);
    doc.Live().OnFeedReady();
    EXPECT_EQ(level1.lines, std::vector<std::string>{"wAAA\n"});
    ASSERT_EQ(lookup.lines.size(), 1u);
    // The request goes straight from AAA to the fields after the symbols, so neither of the other
    // two got into it. The text on row 2 is kept as it was read.
    EXPECT_EQ(lookup.lines[0].substr(0, 12), "NSC,AAA,x,,2");
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolAt(2), "B\x01" "B");
}

TEST_F(WatchlistDocTest, RepaintFillsRowsOnTheTickAfterTheGreeting)
{
    doc.NewDocument();
    doc.PlaceCommandLineSymbols("ABC");
    store.SetConnection(&level1);
    // The greeting has not come yet, so the document has not watched the symbol. The test does it
    // under the document's id, so that the store accepts the update and posts its notice.
    store.Watch("ABC", 7);
    store.OnUpdate(QuoteLine('Q', {{kSymbol, "ABC"}, {kChange, "1.25"}, {kLast, "10.5"}, {kTick, "173"},
                                    {kDelay, "15"}}));
    // Passes the posted notices on by hand, as the window's message loop would. This just marks
    // the symbols; no row is painted before RepaintPendingSymbols.
    for (const Notice& n : poster.notices) {
        doc.Live().MarkSymbolChanged(n.hash);
    }
    doc.Live().RepaintPendingSymbols(); // not connected: the marks stay
    EXPECT_TRUE(view.cells.empty());
    EXPECT_EQ(doc.Live().GetUpdateMap().GetCount(), 1u);
    doc.Live().OnFeedReady();
    doc.Live().RepaintPendingSymbols();
    EXPECT_EQ(doc.Live().GetUpdateMap().GetCount(), 0u);
    // A rise gets a plus sign and a colour state of its own, and the delay gets its unit. Bid was
    // not in the line, so its cell is empty and not a zero.
    EXPECT_EQ(Cell(1, "Change"), std::make_pair(std::string("+1.25"), 3));
    EXPECT_EQ(Cell(1, "Delay").first, "15 min");
    EXPECT_EQ(Cell(1, "Tick Trend").first, "\xE2\x86\x91");
    EXPECT_EQ(Cell(1, "Bid").first, "");
    EXPECT_EQ(doc.Live().GetCellText(1, Column("Symbol")), "ABC");

    // A headline raises the count and shows in the downward colours.
    doc.Live().OnHeadline("N,DTN,20261214,:ABC:,093000,Shares jump");
    EXPECT_EQ(Cell(1, "Zuvu"), std::make_pair(std::string("1"), 1));
    EXPECT_EQ(Cell(1, "Latest Headline"), std::make_pair(std::string("Shares jump"), 1));
}

TEST_F(WatchlistDocTest, ARefreshTellsItsSymbolsRowsAndEachCellAnswersItsValueAndFormatWhenAsked)
{
    doc.NewDocument();
    // ABC is placed twice, on rows 1 and 3, with XYZ between them, so that one update has two rows
    // to reach and one to leave alone.
    doc.PlaceCommandLineSymbols("ABC,XYZ,ABC");
    store.SetConnection(&level1);
    doc.Live().OnFeedReady();
    // Feeds one quote and refreshes its symbol. The notices are cleared after the store has taken
    // the line, so told holds just what the refresh itself caused.
    const auto update = [&](const char* symbol, const char* last, const char* bid) {
        store.OnUpdate(QuoteLine('Q', {{kSymbol, symbol}, {kLast, last}, {kBid, bid}}));
        view.told.clear();
        doc.Live().UpdateSymbolRows(SymbolHash(symbol));
    };
    // Asks the document directly, unlike Cell, which reads what the view recorded. Comparing the
    // two shows whether the painted rows are up to date.
    const auto at = [&](int row, const char* column) {
        return std::make_pair(doc.Live().GetCellText(row, Column(column)),
                              doc.Live().GetCellState(row, Column(column)));
    };
    update("ABC", "10.5", "10");
    // The symbol's own rows are told, each once; the other symbol's row is not.
    EXPECT_EQ(view.told, (std::map<int, int>{{1, 1}, {3, 1}}));
    const std::string shown = at(1, "Last").first;
    EXPECT_EQ(shown.substr(0, 4), "10.5");
    EXPECT_EQ(at(3, "Last"), at(1, "Last"));
    EXPECT_EQ(at(2, "Last"), std::make_pair(std::string(), static_cast<int>(kSame)));
    // Bid moves, Last stays: Last keeps its text and colours.
    const auto lastBefore = at(1, "Last");
    update("ABC", "10.5", "10.25");
    EXPECT_EQ(at(1, "Last"), lastBefore);
    // Bid went from 10 to 10.25 in the line that left Last at 10.5. Each field keeps its own
    // direction, so the one change does not recolour the other cell.
    EXPECT_EQ(at(1, "Bid").second, kHigher);
    // Last moves up then back, with the colours of each move.
    update("ABC", "11", "10.25");
    EXPECT_EQ(at(1, "Last").second, kHigher);
    update("ABC", "10.5", "10.25");
    EXPECT_EQ(at(1, "Last"), std::make_pair(shown, static_cast<int>(kLower)));
    // What the cells answer is what the told rows showed.
    EXPECT_EQ(Cell(1, "Last"), at(1, "Last"));
    update("XYZ", "7", "6");
    EXPECT_EQ(view.told, (std::map<int, int>{{2, 1}}));
    // Another number format shows at once, with no refresh.
    CSettings::SETTINGS two = doc.GetFormatting().GetEffective(0, Column("Last"));
    two.precision = 3;
    two.useExchangeFormatting = 0;
    doc.GetFormatting().SetCell(0, Column("Last"), two);
    EXPECT_EQ(at(1, "Last").first, "10.500");
    // Cells with nothing live answer nothing: the row numbers, an empty row.
    EXPECT_EQ(doc.Live().GetCellText(1, 0), "");
    EXPECT_EQ(doc.Live().GetCellText(4, Column("Last")), "");
}

TEST_F(WatchlistDocTest, AColumnShownLaterReadsItsFieldFromTheLastLine)
{
    doc.NewDocument();
    doc.PlaceCommandLineSymbols("ABC");
    constexpr int kTradesToday = 39; // the quote table's entry of "Number of Trades Today"
    const int id = doc.GetColumnMap().FindColumnByName("Trades Today");
    ASSERT_GE(id, 0);
    ASSERT_EQ(doc.GetColumnMap().ByCatalogue(id)->width, 0); // not among the default columns
    store.SetConnection(&level1);
    doc.Live().OnFeedReady();
    // The first line has to arrive after this call. Before it the store does not yet know which
    // fields the shown columns need, and the check for a skipped field would prove nothing.
    doc.Live().RepaintAllSymbols(); // the store now converts only what the columns read
    store.OnUpdate(QuoteLine('Q', {{kSymbol, "ABC"}, {kLast, "10.5"}, {kTradesToday, "15"}}));
    doc.Live().UpdateSymbolRows(SymbolHash("ABC"));
    EXPECT_EQ(store.FindSymbol("ABC")->GetQuote().NumberOfTradesToday.value, 0); // passed over

    // The column comes: its cell shows the value the last line carried.
    ASSERT_TRUE(doc.InsertColumn("Trades Today", 2));
    // The new column adds its field to those the store converts. No new line has come, so the 15
    // can come just from the text of the last one, which the store must therefore keep.
    doc.Live().RepaintAllSymbols();
    EXPECT_EQ(Cell(1, "Trades Today").first, "15");
    store.OnUpdate(QuoteLine('Q', {{kSymbol, "ABC"}, {kLast, "10.5"}, {kTradesToday, "20"}}));
    doc.Live().UpdateSymbolRows(SymbolHash("ABC"));
    EXPECT_EQ(Cell(1, "Trades Today").first, "20");
}

TEST_F(WatchlistDocTest, AlertsAreCheckedAtEveryRefreshWhetherTheirColumnShowsOrNot)
{
    // Sends one trade and refreshes the symbol. Alerts are checked as part of that refresh. Bid
    // and Ask stay the same, so Last is the one value that moves.
    auto trade = [&](const char* symbol, const char* last) {
        store.OnUpdate(QuoteLine('Q', {{kSymbol, symbol}, {kLast, last}, {kBid, "9"}, {kAsk, "11"}}));
        doc.Live().UpdateSymbolRows(SymbolHash(symbol));
    };
    // The default columns have no Alerts column.
    doc.NewDocument();
    doc.PlaceCommandLineSymbols("AAPL,IBM");
    // The alert asks for Last above 10. A trade at exactly 10 must not fire it, and IBM at 50 must
    // not either, since the alert belongs to AAPL. At 10.01 it fires and switches itself off,
    // which is also how it is saved.
    doc.GetAlerts().LoadAlertsText("AAPL:Last,>,10.000000,TRUE,TRUE,1,FALSE,;");
    store.SetConnection(&level1);
    doc.Live().OnFeedReady();
    trade("AAPL", "0");
    trade("AAPL", "10");
    trade("IBM", "50");
    EXPECT_EQ(doc.GetAlerts().GetAlert("AAPL", 0, CAlertsMap::kLive)->Enabled, 1);
    trade("AAPL", "10.01");
    EXPECT_EQ(doc.GetAlerts().GetAlert("AAPL", 0, CAlertsMap::kLive)->Enabled, 0);
    const std::string saved = doc.FormatWatchlist(WindowPlacement{});
    EXPECT_NE(saved.find("\r\nAlerts=AAPL:Last,>,10.000000,FALSE,TRUE,1,FALSE,;\r\n"), std::string::npos) << saved;
    // The default columns include no Alerts column, so its mark must not turn up in a recorded
    // cell although the alert fired.
    for (const auto& [cell, value] : view.cells) {
        EXPECT_NE(value.first, "!");
    }
    // A check outside any repaint (after a reset) uses the symbol's own rows.
    doc.GetAlerts().ResetAlert("AAPL", 0, 10.0);
    EXPECT_EQ(doc.Live().GetAlertChecks().Check("AAPL"), 1);
    EXPECT_EQ(doc.Live().GetAlertChecks().Check("AAPL"), 0);

    // With the column shown the rows of a symbol with alerts get "!", in the
    // downward colours while an alert is armed; a fired alert's cell is
    // coloured again, plainly once none is armed.
    ASSERT_TRUE(doc.LoadText("Columns=Symbol:1000;Alerts:500;Last:800;\r\nSymbols=AAPL:1,3,;IBM:2,;\r\n"
                             "Alerts=AAPL:Last,<,5,TRUE,FALSE;\r\n"));
    // 6 is not below 5, so the alert stays armed and both AAPL rows show the mark in state 1. IBM
    // has no alerts, and its cell stays empty.
    trade("AAPL", "6");
    EXPECT_EQ(Cell(1, "Alerts"), std::make_pair(std::string("!"), 1));
    EXPECT_EQ(Cell(3, "Alerts"), std::make_pair(std::string("!"), 1));
    EXPECT_EQ(doc.Live().GetCellText(2, Column("Alerts")), "");
    // Forgetting the painted cells makes sure that the mark read below comes from the refresh that
    // fired the alert. State 2 is the plain colour, as no alert is armed after it.
    view.cells.clear();
    trade("AAPL", "4");
    EXPECT_EQ(doc.GetAlerts().GetAlert("AAPL", 0, CAlertsMap::kLive)->Enabled, 0);
    EXPECT_EQ(Cell(1, "Alerts"), std::make_pair(std::string("!"), 2));
}

TEST_F(WatchlistDocTest, AnAlertOnARegionalRowReadsTheRegionalQuoteNotItsSymbols)
{
    ASSERT_TRUE(doc.LoadText("Columns=Symbol:1000;Last:800;Bid:800;\r\nSymbols=ABC:1,;ABC--NYSE:2,;\r\n"
                             "Alerts=ABC--NYSE:Bid,>,10,TRUE,FALSE;\r\n"));
    store.SetConnection(&level1);
    doc.Live().OnFeedReady();
    // GetQuoteValue counts its columns from one lower than the catalogue does, hence the - 1.
    const int bid = doc.GetColumnMap().FindColumnByName("Bid") - 1;
    const int last = doc.GetColumnMap().FindColumnByName("Last") - 1;
    const auto armed = [&] { return doc.GetAlerts().GetAlert("ABC--NYSE", 0, CAlertsMap::kLive)->Enabled == 1; };
    // Sends a regional quote for ABC with the given bid and refreshes the row named ABC--NYSE. The
    // line's 14 is the display code, which gives the bid four decimals.
    const auto regional = [&](const char* bidText) {
        store.OnRegional(std::string("R,ABC,,") + bidText + ",300,09:30:05,10.6,400,09:30:06,14,2,12");
        doc.Live().UpdateSymbolRows(SymbolHash("ABC--NYSE"));
    };

    // The symbol's own quote is above the threshold; the regional row's is not.
    store.OnUpdate(QuoteLine('Q', {{kSymbol, "ABC"}, {kLast, "50"}, {kBid, "49"}, {kAsk, "51"}}));
    doc.Live().UpdateSymbolRows(SymbolHash("ABC"));
    regional("9.5");
    EXPECT_TRUE(armed());
    EXPECT_DOUBLE_EQ(doc.Live().GetQuoteValue(bid, "ABC--NYSE"), 9.5);
    // The regional quote supplies no last price, so the answer is 0 and not the 50 of ABC.
    EXPECT_DOUBLE_EQ(doc.Live().GetQuoteValue(last, "ABC--NYSE"), 0.0);
    EXPECT_DOUBLE_EQ(doc.Live().GetQuoteValue(bid, "ABC"), 49.0);
    EXPECT_EQ(Cell(2, "Bid").first, "9.5000"); // the regional line's display code
    EXPECT_EQ(Cell(1, "Bid").first, "49");

    // 10.5 is above 10, so the regional bid alone fires the alert. The bid of the ABC row stays at
    // 49, which shows that the two quotes are kept apart.
    regional("10.5");
    EXPECT_FALSE(armed());
    EXPECT_EQ(Cell(2, "Bid").first, "10.5000");
    EXPECT_EQ(Cell(1, "Bid").first, "49");
}

TEST_F(WatchlistDocTest, RegionalRowsGoUnderTheirOwnSymbols)
{
    ASSERT_TRUE(doc.LoadText("Symbols=IBM:1,;MSFT:2,;X:3,;IBM--B:9,;\r\nNotes=2:note;\r\nAnnotations=3:#t;\r\n"));
    store.SetConnection(&level1);
    doc.Live().OnFeedReady();
    // The list of regions comes with a symbol's quote, so these updates must arrive before the
    // rows can be inserted. X gets none.
    store.OnUpdate(QuoteLine('Q', {{kSymbol, "IBM"}, {kAvailableRegions, "7-11-12"}}));
    store.OnUpdate(QuoteLine('Q', {{kSymbol, "MSFT"}, {kAvailableRegions, "7"}}));
    level1.lines.clear();
    // Three rows go in under IBM and one under MSFT, 4 in all. Rows further down move by what was
    // inserted above them: MSFT from 2 to 5, X from 3 to 7, and the old IBM--B from 9 to 13.
    EXPECT_EQ(doc.InsertRegionals(1, 3), 4);
    const std::vector<std::pair<int, std::string>> rows = {{1, "IBM"},     {2, "IBM--A"},  {3, "IBM--B"},
                                                           {4, "IBM--NYSE"}, {5, "MSFT"}, {6, "MSFT--A"},
                                                           {7, "X"},       {13, "IBM--B"}};
    for (const auto& [row, symbol] : rows) {
        EXPECT_EQ(doc.GetSymbolMap().GetSymbolAt(row), symbol) << row;
    }
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolAt(10), "");
    // IBM--B was on a row already: only the new row symbols are watched.
    std::vector<std::string> sent = level1.lines;
    std::sort(sent.begin(), sent.end());
    // Of IBM's three regions just A and NYSE are new, which makes two requests for IBM and one for
    // MSFT. The list was cleared before the insertion, so the greeting's watches are not in it.
    EXPECT_EQ(sent, (std::vector<std::string>{"S,REGON,IBM\n", "S,REGON,IBM\n", "S,REGON,MSFT\n"}));
    const std::string saved = doc.FormatWatchlist(WindowPlacement{});
    // Notes and annotations belong to rows and must move with them: 2 becomes 5 and 3 becomes 7.
    EXPECT_NE(saved.find("Notes=5:note;\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Annotations=7:#t;\r\n"), std::string::npos) << saved;
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.InsertRegionals(7, 7), 0); // X: no quote, no regions
}

TEST_F(WatchlistDocTest, SaveReplacesTheFileAndKeepsTheOldOneOnFailure)
{
    const std::string folder = twtest::Home() + "/lists";
    ::mkdir(folder.c_str(), 0755);
    const std::string path = folder + "/Tech.Stocks.wat";
    doc.NewDocument();
    doc.PlaceCommandLineSymbols("AAA");
    std::string error;
    ASSERT_TRUE(doc.SaveFile(path, WindowPlacement{{0, 0, 640, 480}, false, false}, error)) << error;
    // A successful save remembers the folder, with its closing slash, in the program's settings.
    EXPECT_EQ(settings.GetString("My Watchlists"), folder + "/");
    const std::string saved = twtest::ReadFile(path);
    EXPECT_NE(saved.find("Symbols=AAA:1,;\r\n"), std::string::npos);

    // A second document on the same store needs an id of its own. It opens the saved file and must
    // write the same bytes again, window placement included.
    CWatchlistDoc other(store, 8, settings, DecimalPrice);
    RecordingView otherView;
    other.SetView(&otherView);
    ASSERT_TRUE(other.OpenFile(path, error)) << error;
    EXPECT_EQ(otherView.title, "Tech.Stocks");
    EXPECT_EQ(other.FormatWatchlist(other.GetFilePlacement()), saved);

    EXPECT_FALSE(doc.SaveFile(folder + "/missing/x.wat", WindowPlacement{}, error));
    EXPECT_FALSE(error.empty());
    ::chmod(folder.c_str(), 0555);
    const bool writable = ::access(folder.c_str(), W_OK) == 0; // root ignores the mode
    if (!writable) {
        // The old file itself could still be written to, but its folder takes no new entries. That
        // the save fails shows that it needs to create a file there and does not write over the
        // old one in place.
        EXPECT_FALSE(doc.SaveFile(path, WindowPlacement{}, error));
        EXPECT_EQ(twtest::ReadFile(path), saved);
    }
    ::chmod(folder.c_str(), 0755);
}

// A file of many "Symbols=" lines opens in time linear in its size (it took
// minutes before); rows past the last row a watchlist has are dropped, and
// the open says so once.
TEST_F(WatchlistDocTest, ManySymbolsLinesOpenAtOnceAndRowsPastTheLastAreReported)
{
    std::string text;
    // Twice as many rows as allowed: S1 to S10000 are kept and the other 10000 are dropped. They
    // are reported as one count, and the next load without losses puts the pane back to "Ready".
    for (int i = 1; i <= 2 * CSymbolMap::kMaxRow; ++i) {
        text += fmt::format("Symbols=S{}:{},;\r\n", i, i);
    }
    ASSERT_TRUE(doc.LoadText(text));
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolCount(), CSymbolMap::kMaxRow);
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolAt(CSymbolMap::kMaxRow), "S10000");
    EXPECT_EQ(doc.GetSymbolMap().GetHighestRow(), CSymbolMap::kMaxRow);
    EXPECT_EQ(view.panes[IWatchlistDocView::kStatusPane], "10000 rows past row 10000 were dropped");
    ASSERT_TRUE(doc.LoadText("Symbols=A:1,;\r\n"));
    EXPECT_EQ(view.panes[IWatchlistDocView::kStatusPane], "Ready");
}

// Only a regular file is read (a FIFO held the open for ever), and a
// watchlist is written only when it can be read again: a longer one is
// refused and the old file stays.
TEST_F(WatchlistDocTest, OnlyRegularFilesAreReadAndOnlyReadableOnesWritten)
{
    const std::string folder = twtest::Home() + "/odd";
    ::mkdir(folder.c_str(), 0755);
    const std::string fifo = folder + "/pipe.wat";
    // Opening a FIFO for reading waits for a writer, and here there is none. The kind of file must
    // therefore be checked without such a wait, or the test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::string error;
    for (const std::string& path : {folder, fifo}) {
        EXPECT_FALSE(doc.OpenFile(path, error)) << path;
        EXPECT_EQ(error, "\"" + path + "\" is not a watchlist file");
    }

    const std::string path = folder + "/big.wat";
    doc.NewDocument();
    ASSERT_TRUE(doc.SaveFile(path, WindowPlacement{}, error)) << error;
    const std::string saved = twtest::ReadFile(path);
    // The loaded text is 16777216 - 200 bytes of note and a few more, so it is still below the
    // limit. Written back, the other fifteen lines are added and take it over the limit, so it is
    // the save that has to refuse.
    const std::string note(CWatchlistFileManager::kMaxFileBytes - 200, 'n');
    ASSERT_TRUE(doc.LoadText("Notes=1:" + note + ";\r\n"));
    EXPECT_FALSE(doc.SaveFile(path, WindowPlacement{}, error));
    EXPECT_NE(error.find("larger than 16777216 bytes"), std::string::npos) << error;
    EXPECT_EQ(twtest::ReadFile(path), saved);
}

// wat_tool: the program's own document and file code, run as a program.
class WatToolTest : public ::testing::Test {
protected:
    // Writes in to a file, runs the tool on it and returns the text the tool wrote. The caller
    // gets the raw wait status, to be read with WIFEXITED and WEXITSTATUS. The old output file is
    // deleted first, so a run that writes nothing cannot pass with the result of the one before.
    std::string Run(const std::string& in, int& status)
    {
        const std::string inPath = twtest::Home() + "/in.wat";
        const std::string outPath = twtest::Home() + "/out.wat";
        // The stream is a temporary, closed at the end of this statement, so the input is complete
        // on disk before the tool starts.
        std::ofstream(inPath, std::ios::binary) << in;
        ::unlink(outPath.c_str());
        twtest::TestProcess tool;
        EXPECT_TRUE(tool.Start("wat_tool", {inPath, outPath}));
        status = tool.Wait(std::chrono::seconds(30));
        return twtest::ReadFile(outPath);
    }
};

TEST_F(WatToolTest, OwnFilesComeBackByteIdentical)
{
    const std::string file =
        "Window=100;50;900;700;FALSE;TRUE\r\n"
        "TrailingRows=3\r\n"
        "LockedColumns=1\r\n"
        "ShowRowNumbers=FALSE\r\n"
        "ShowToolBar=TRUE\r\n"
        "ShowEllipsis=FALSE\r\n"
        "ShowGridLines=FALSE\r\n"
        "UseGridPrecision=TRUE\r\n"
        "UseDefaultAlignment=FALSE\r\n"
        "Sort=2;FALSE;TRUE;10\r\n"
        "Columns=Symbol:1000;Last:800;My Column:550;Bid:1200;\r\n"
        "Symbols=AAPL:1,4,;IBM:2,;MSFT--NYSE:3,;\r\n"
        "Annotations=5:#Tech;\r\n"
        "Alerts=IBM:Last,>,150.000000,TRUE,FALSE,1,FALSE,;\r\n"
        "Notes=2:first::second;\r\n"
        "Formatting=0,0:16777215,0,16777215,32768,16777215,255,16711680,16777215,Arial,FALSE,FALSE,10,Left,6,TRUE,;"
        "0,2:,,,,,,,,,TRUE,,,,,,;3,2:,,,,,,,,Courier,,TRUE,12,Right,2,,;\r\n";
    // The symbols are written in the map's own order: take it from a first pass.
    int status = -1;
    // Two passes: the first may reorder the symbols, the second must then change nothing at all.
    const std::string first = Run(file, status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string second = Run(first, status);
    EXPECT_EQ(second, first);
    // Cuts the Symbols line out of the first output and puts it into the expected text. The order
    // of the symbols is left open that way, while the loop checks that each item is there and the
    // final comparison covers the other lines byte for byte.
    std::string sortedSymbols = first.substr(first.find("Symbols="), first.find("\r\nAnnotations") - first.find("Symbols="));
    for (const char* item : {"AAPL:1,4,;", "IBM:2,;", "MSFT--NYSE:3,;"}) {
        EXPECT_NE(sortedSymbols.find(item), std::string::npos) << item;
    }
    std::string expected = file;
    expected.replace(expected.find("Symbols="), expected.find("\r\nAnnotations") - expected.find("Symbols="),
                     sortedSymbols);
    EXPECT_EQ(first, expected);
}

TEST_F(WatToolTest, DamagedFilesLoadWithoutHarm)
{
    std::string binary = "Symbols=A\xff\x00\x01:1,;\r\nColumns=\x80\x81:900;\r\n";
    binary.push_back('\0');
    // Numbers out of range, repeated or unfinished items, line ends without CR and a long run of
    // semicolons. The tool must end normally with status 0 on each of them.
    const std::string cases[] = {
        "Symbols=A:-5,;B:2000000000,;\r\n",
        "Columns=Symbol:1000;Bid:800;Bid:900;Bid:1000\r\n",
        "Formatting=2000000000,2000000000:,,,,,,,,,TRUE,,,,,,;-1,-1:;5,5:,,,,,,,,,,,,,,,\r\n",
        "Sort=99999;TRUE;TRUE;99999999999\r\nTrailingRows=99999999999\r\nLockedColumns=-7\r\n",
        "Window=1;2;3;4;TRUE;TRUE\nSymbols=A:1,;\n",
        binary,
        std::string(100000, ';'),
    };
    for (const std::string& c : cases) {
        int status = -1;
        const std::string out = Run(c, status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.substr(0, 60);
        // Whatever the input lacks or has in excess, the output has the sixteen lines of a
        // complete file, since missing ones are written with their defaults.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 16) << c.substr(0, 60);
    }
    // The older sectioned form is imported and written in the current form.
    int status = -1;
    // In this form symbols and row numbers are two parallel lists, so the first symbol, A, takes
    // the first number, 2. The output joins them into one item, "A:2,;". The import works from a
    // file on disk, while LoadText refuses this form.
    const std::string out = Run("[Watchlist]\r\nSymbols=A,\r\nSymbolNumbers=2,\r\n", status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(out.find("\r\nSymbols=A:2,;\r\n"), std::string::npos) << out;
}

} // namespace
} // namespace tw::watchlist::test
