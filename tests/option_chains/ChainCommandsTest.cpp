// The option chains commands without windows: the filter's comparisons by
// column type, a filter over a grid and its undo, rows hidden by hand, the
// sort command's keys, the print title, the chain criteria's month letters
// and years, and the export to a delimited file.
#include "client_framework/SettingsStore.h"
#include "option_chains/engine/ChainCriteria.h"
#include "option_chains/engine/ChainExport.h"
#include "option_chains/engine/ChainFilter.h"
#include "option_chains/engine/ChainRequest.h"
#include "tests/option_chains/ChainTestSupport.h"

#include <fmt/format.h>
#include "tests/support/FullDisk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <tuple>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace tw;

using twtest::Settings;

// EvaluateCondition takes plain texts and chooses the comparison from the column's name, so each
// row pairs a cell with a column whose kind matters. Rows where text order would disagree carry
// the proof: "900" is less than "1000" only as a number, and "01/15/05" is after "12/31/99" only
// as a date.
TEST(ChainFilter, ConditionsByColumnType)
{
    // Limits to keep when rows are added: a time is compared at the precision of the minute, so
    // 09:30:59.999999 is not after 09:30 but does satisfy ">=". Two-digit years up to 89 fall in
    // 20xx and from 90 in 19xx. "=" compares the texts even in a date column, and an operator that
    // is not known, such as LIKE, gives 0.
    const struct {
        const char *cell, *column, *op, *value;
        int expected;
    } cases[] = {
        {"47 1/2", "Strike", ">=", "50", 0},
        {"50", "Strike", ">=", "50", 1},
        {"", "Last", "<", "1", 1}, // an empty number is NO_PRICE
        {"01/15/05", "Exp Date", ">", "12/31/99", 1},
        {"01/15/05", "Exp Date", "<", "12/31/04", 0},
        {"01/01/89", "Exp Date", ">", "12/31/50", 1}, // 2089
        {"01/01/90", "Exp Date", "<", "01/01/00", 1}, // 1990
        {"01/15/2005", "Trade Date", ">", "12/31/99", 1},
        {"01/05/05", "Exp Date", "=", "1/5/05", 0}, // texts
        {"09:31:05.000123", "T Time", ">", "09:30", 1},
        {"09:30:59.999999", "T Time", ">", "09:30", 0},
        {"09:30:59.999999", "T Time", ">=", "09:30", 1},
        {"XYZ", "Symbol", "=", "XYZ", 1},
        {"xyz", "Symbol", "=", "XYZ", 0}, // case counts
        {"ABC", "Symbol", "<", "ABD", 1},
        {"", "Symbol", "BLANK", "BLANK", 1},
        {"1", "Volume", "NOT BLANK", "NOT BLANK", 1},
        {"12.5", "Settle", ">", "12 1/4", 1}, // a number column
        {"900", "Prev Vol", "<", "1000", 1},
        {"NULL", "Symbol", "=", "NULL", 1}, // no word means blank
        {"5", "Volume", "LIKE", "5", 0},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the streamed text
    // tells which row failed.
    for (const auto& c : cases) {
        EXPECT_EQ(EvaluateCondition(c.cell, c.column, c.op, c.value), c.expected)
            << c.cell << " " << c.column << " " << c.op << " " << c.value;
    }
}

// Shared base of the command tests and, through ChainExport, of the export tests. Each test starts
// from freshly registered settings and laid out columns, and works on the two grids directly, so
// no window is needed.
class ChainCommands : public ::testing::Test, protected twtest::ChainFixture {
protected:
    void SetUp() override
    {
        // The settings are registered before the engine loads its lists and widths, so that an
        // earlier test's values do not reach this one.
        twtest::RegisterChainSettingsFresh();
        engine.LoadViewLists();
        engine.LoadColumnWidths();
        engine.ApplyColumnsToGrids();
        // The print title and the request line below both expect this symbol.
        Settings().SetString("CurrentSymbol", "KRNX");
    }
    void TearDown() override { Settings().Reset(); }

    // Rows of symbol, volume and open interest.
    void Fill(CChainTable& grid, const std::vector<std::tuple<std::string, std::string, std::string>>& rows)
    {
        // Row 0 is the heading, so n data rows need n + 1 grid rows and entry i of the list lands
        // in row i + 1.
        grid.SetRowCount(static_cast<int>(rows.size()) + 1);
        for (size_t i = 0; i < rows.size(); ++i) {
            const int row = static_cast<int>(i) + 1;
            grid.SetItemText(row, Col(ChainColumn::Symbol), std::get<0>(rows[i]));
            grid.SetItemText(row, Col(ChainColumn::Volume), std::get<1>(rows[i]));
            grid.SetItemText(row, Col(ChainColumn::OpenInt), std::get<2>(rows[i]));
        }
    }
    // Joins the symbols of the rows that are not hidden, in grid order and without the heading.
    // With one-letter symbols a result such as "BCD" shows both which rows are visible and how
    // they are ordered.
    std::string Shown(CChainTable& grid)
    {
        std::string text;
        for (int row = 1; row < grid.GetRowCount(); ++row) {
            if (!grid.IsRowHidden(row)) {
                text += grid.GetItemText(row, Col(ChainColumn::Symbol));
            }
        }
        return text;
    }
};

TEST_F(ChainCommands, FilterAllAgainstAnyAndTheUndoOfOneGrid)
{
    // The four calls cover each outcome of "volume above 0" and "open interest above 100": A meets
    // neither, B only the first, C both, D only the second.
    Fill(calls, {{"A", "0", "50"}, {"B", "5", "50"}, {"C", "5", "500"}, {"D", "0", "500"}});
    Fill(puts, {{"P", "0", "50"}, {"Q", "5", "500"}});
    Settings().SetInt("DisplayZeroVolCalls", 0);
    // Hides A and D, the zero-volume rows, to match the setting of 0 just stored; the filter has
    // to start from that state.
    calls.HideRow(1);
    calls.HideRow(4);
    // The three lists run in parallel: entry 0 is Volume > 0, entry 1 is Open Int > 100. The last
    // member asks for all conditions instead of any.
    sChainFilter filter{{"Volume", "Open Int"}, {">", ">"}, {"0", "100"}, true};
    engine.ApplyFilterLists(filter, true, false);
    EXPECT_EQ(Shown(calls), "C");
    EXPECT_TRUE(engine.RowsHidden());
    EXPECT_EQ(Settings().GetInt("DisplayZeroVolCalls"), 1); // the filter judges zero-volume rows too
    EXPECT_EQ(Settings().GetInt("FilterPutsChkVal"), 0);
    // The puts were left out of the command, so P stays visible although it fails both conditions.
    EXPECT_EQ(Shown(puts), "PQ");
    filter.all = false;
    engine.ApplyFilterLists(filter, true, false);
    // A new filter judges every row again instead of narrowing the last result: B and D, hidden a
    // moment ago, return because one condition is enough now.
    EXPECT_EQ(Shown(calls), "BCD");
    EXPECT_EQ(Settings().GetInt("FilterANDVal"), 0);

    // A puts-only filter, then undo: only the puts rows come back.
    engine.ApplyFilterLists(sChainFilter{{"Symbol"}, {"="}, {"Q"}, false}, false, true);
    EXPECT_EQ(Shown(puts), "Q");
    EXPECT_EQ(Shown(calls), "BCD");
    // Both settings are 0 before the undo, so the checks can tell a grid that is judged again from
    // one that is left alone.
    Settings().SetInt("DisplayZeroVolPuts", 0);
    Settings().SetInt("DisplayZeroVolCalls", 0);
    engine.UndoFiltering();
    // Zero volume is judged by "Volume": P (volume 0) stays hidden.
    EXPECT_EQ(Shown(puts), "Q");
    // D has volume 0 and would be hidden if the calls were judged again. It stays because the last
    // filter was for the puts only, and the undo touches just the grid that filter covered.
    EXPECT_EQ(Shown(calls), "BCD");
    // The flag follows the commands, not the grids: it is false here while A and P are still
    // hidden.
    EXPECT_FALSE(engine.RowsHidden());
    EXPECT_TRUE(engine.FilterColumns().empty());
    // The undo also puts the stored choices back to their starting state, so the calls are ticked
    // again although the last filter left them out.
    EXPECT_EQ(Settings().GetInt("FilterCallsChkVal"), 1);
    EXPECT_EQ(Settings().GetString("FilterColArray"), "");

    // Rows hidden by hand; no condition at all acts as the undo.
    engine.HideRows(true, 2, 3);
    // The range includes both ends: rows 2 and 3 are B and C, and A was hidden before, which
    // leaves D.
    EXPECT_EQ(Shown(calls), "D");
    EXPECT_TRUE(engine.RowsHidden());
    // With zero-volume rows allowed again, the empty filter below can bring back A and D as well.
    Settings().SetInt("DisplayZeroVolCalls", 1);
    engine.ApplyFilterLists(sChainFilter{}, true, true);
    EXPECT_EQ(Shown(calls), "ABCD");
    EXPECT_FALSE(engine.RowsHidden());
}

TEST_F(ChainCommands, SortCommandKeysAndWhatIsStored)
{
    // Open interest 3, 1, 2 sorts descending to B, C, A, so A moves from row 2 to row 3.
    Fill(calls, {{"B", "1", "3"}, {"A", "2", "1"}, {"C", "3", "2"}});
    Fill(puts, {{"Y", "1", "2"}, {"X", "2", "1"}});
    // A descending key on the calls alone; the puts keep their order.
    engine.ApplySortLists({"Open Int", "Symbol", "Volume", "Strike"}, {"D", "A", "A", "A"}, true, false);
    EXPECT_EQ(calls.GetItemText(1, Col(ChainColumn::Symbol)), "B");
    EXPECT_EQ(calls.GetItemText(3, Col(ChainColumn::Symbol)), "A");
    EXPECT_EQ(puts.GetItemText(1, Col(ChainColumn::Symbol)), "Y");
    EXPECT_EQ(engine.CallsRows().at("A"), 3); // an update finds its row
    // The headings of the first three keys show their directions.
    EXPECT_EQ(calls.sortKeysShown, (std::vector<std::pair<int, bool>>{{Col(ChainColumn::OpenInt), false},
                                                                      {Col(ChainColumn::Symbol), true},
                                                                      {Col(ChainColumn::Volume), true}}));
    EXPECT_TRUE(puts.sortKeysShown.empty());
    EXPECT_EQ(Settings().GetString("SortColArray"), "Open Int,Symbol,Volume,Strike");
    EXPECT_EQ(Settings().GetString("SortOrderArray"), "D,A,A,A");
    EXPECT_EQ(Settings().GetInt("SortApplyToCalls"), 1);
    EXPECT_EQ(Settings().GetInt("SortApplyToPuts"), 0);
    // No key: "Exp Date", "Strike" for now, the stored keys stay.
    engine.ApplySortLists({}, {}, false, false);
    EXPECT_EQ(engine.Sorting().Columns(), (std::vector<std::string>{"Exp Date", "Strike"}));
    EXPECT_EQ(Settings().GetString("SortColArray"), "Open Int,Symbol,Volume,Strike");
    // The call passed false for both grids, yet the stored flag goes from 0 to 1: without keys the
    // choice of grids returns to both.
    EXPECT_EQ(Settings().GetInt("SortApplyToPuts"), 1);
}

TEST_F(ChainCommands, PrintTitleBySecurityType)
{
    const std::pair<const char*, const char*> cases[] = {{"o", " - Equity Options"},
                                                         {"f", " - Futures"},
                                                         {"fo", " - Futures Options"},
                                                         {"fs", " - Futures Spreads"},
                                                         {"x", ""}};
    // A type that is not in the engine's list, here "x", adds nothing after the symbol.
    for (const auto& c : cases) {
        Settings().SetString("SecurityType", c.first);
        EXPECT_EQ(engine.GetPrintTitle(), std::string("Option Chains:   Base Symbol: KRNX") + c.second);
    }
}

TEST_F(ChainCommands, MonthLettersAndYearsOfTheCriteria)
{
    // Index 0 is January. Options have two letters a month, A to L for calls and M to X for puts;
    // the two flags choose the sets, and the puts' letters come first.
    MonthSet months{};
    months[0] = months[1] = true;
    EXPECT_EQ(BuildMonthString(months, "o", true, true), "MNAB");
    EXPECT_EQ(BuildMonthString(months, "o", false, true), "AB");
    months.fill(true);
    EXPECT_EQ(BuildMonthString(months, "o", true, true), "MNOPQRSTUVWXABCDEFGHIJKL");
    // Futures options have one letter a month, so asking for both sides does not double the
    // string.
    EXPECT_EQ(BuildMonthString(months, "fo", true, true), "FGHJKMNQUVXZ");
    // N and B both mean February, so the set holds one month, at index 1.
    const MonthSet back = MonthsFromString("NB", "o", false, true);
    EXPECT_TRUE(back[1]);
    EXPECT_EQ(std::count(back.begin(), back.end(), true), 1);
    EXPECT_TRUE(MonthsFromString("Z", "f", true, true)[11]);

    Settings().SetString("StartExpirationYear", "2001");
    Settings().SetString("EndExpirationYear", "2031");
    sChainCriteria criteria;
    // The current year is passed in, which keeps the test independent of the clock. A start year
    // before it is raised and written back to the settings; 2031 is not past and stays.
    LoadCriteria(Settings(), criteria, 2026);
    EXPECT_EQ(criteria.startYear, 2026);
    EXPECT_EQ(Settings().GetString("StartExpirationYear"), "2026");
    EXPECT_EQ(criteria.endYear, 2031);

    // Saved criteria make the request line.
    criteria.securityType = "o";
    criteria.nearMonths = 0;
    criteria.useMonthString = 1;
    criteria.monthString = "MNAB";
    criteria.filter = 1;
    criteria.startRange = 150;
    criteria.endRange = 200;
    criteria.nonStandard = 1;
    // The request is built from the settings, not from the struct, so the criteria must be saved
    // first. The range ends appear with six decimals, and CR LF closes the line.
    SaveCriteria(Settings(), criteria);
    EXPECT_EQ(BuildChainRequest(Settings()).line, "CEO,KRNX,pc,MNAB,0,1,150.000000,200.000000,LookupChains,1\r\n");
}

class ChainExport : public ChainCommands {
protected:
    // TIDEWELL_HOME must be set before the test runs. Creating a folder that already exists does
    // nothing, so each call may repeat it.
    std::string Folder()
    {
        const std::string folder = std::string(std::getenv("TIDEWELL_HOME")) + "/chain_export"; // this process's own
        std::filesystem::create_directories(folder);
        return folder;
    }
    // Binary mode keeps CR LF as written. A file that cannot be opened also reads as empty, so the
    // callers check the export's result first.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(ChainExport, HeadingShownNamesDataEveryColumnAppendAndTab)
{
    const std::vector<std::string>& list = engine.ColumnList();
    puts.SetRowCount(0);
    EXPECT_EQ(DefaultChainExportName("KRNX", calls, puts, false), "KRNXChain.csv");
    calls.SetRowCount(2);
    // One row is the heading alone, yet the name becomes "PutCall": it goes by the grid having
    // rows, not by its having data.
    puts.SetRowCount(1);
    EXPECT_EQ(DefaultChainExportName("KRNX", calls, puts, false), "KRNXPutCallChain.csv");
    EXPECT_EQ(DefaultChainExportName("KRNX", calls, puts, true), "KRNXPutCallChain.txt");
    // Leading blanks must survive and trailing ones must go. The "No" below sits in the last
    // listed column, beyond the visible ones, to show that the data lines do not stop at the
    // visible columns.
    calls.SetItemText(1, 0, "  KRNX1C100  ");
    calls.SetItemText(1, static_cast<int>(list.size()) - 1, "No");

    const std::string path = Folder() + "/a.csv";
    const int columns = calls.GetColumnCount();
    const int visible = static_cast<int>(list.size()) - 2;
    sChainExportOptions options;
    options.includeNames = true;
    ASSERT_EQ(WriteChainExport(path, options, list, visible, calls, puts), ChainExportResult::kSaved);
    std::string heading;
    // The heading names only the visible columns and puts a comma after each, the last one
    // included.
    for (int p = 0; p < visible; ++p) {
        heading += list[static_cast<size_t>(p)] + ",";
    }
    // Data lines hold every grid column with commas only between them. With 10 listed columns the
    // grid has 13: 9 commas lead to "No" and 3 empty cells follow, 12 commas in all.
    std::string data = "  KRNX1C100" + std::string(list.size() - 1, ',') + "No" + std::string(3, ',');
    ASSERT_EQ(columns, static_cast<int>(list.size()) + 3);
    EXPECT_EQ(Read(path), heading + "\r\n" + data + "\r\n");

    // Append adds after the old text; without names no heading.
    options.append = true;
    options.includeNames = false;
    ASSERT_EQ(WriteChainExport(path, options, list, visible, calls, puts), ChainExportResult::kSaved);
    EXPECT_EQ(Read(path), heading + "\r\n" + data + "\r\n" + data + "\r\n");

    // Tabs; a heading-only grid writes no line.
    options = {};
    // Resetting the options also turned append off, so the next export replaces the file; that is
    // why it reads as empty.
    options.tab = true;
    calls.SetRowCount(1);
    ASSERT_EQ(WriteChainExport(path, options, list, visible, calls, puts), ChainExportResult::kSaved);
    EXPECT_EQ(Read(path), "");
    calls.SetRowCount(2);
    calls.SetItemText(1, 0, "A");
    ASSERT_EQ(WriteChainExport(path, options, list, visible, calls, puts), ChainExportResult::kSaved);
    EXPECT_EQ(Read(path).substr(0, 2), "A\t");

    // The export does not create a missing folder, so the open itself fails.
    EXPECT_EQ(WriteChainExport(Folder() + "/none/a.csv", options, list, visible, calls, puts),
              ChainExportResult::kOpenFailed);
    // A disk that takes no more: the write fails and is reported.
    twtest::FileSizeLimit full(0);
    // Unlike the case above, the file can be opened here and only its bytes are refused, which
    // must give a result of its own.
    EXPECT_EQ(WriteChainExport(Folder() + "/full.csv", options, list, visible, calls, puts),
              ChainExportResult::kWriteFailed);
}

} // namespace
