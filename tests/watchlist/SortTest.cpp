// The watchlist's sort without a window: the "Auto Sort" dialog's rules
// and the row order the engine gives, with the symbols, notes, annotations
// and formatting that follow it.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "tests/watchlist/L1Fakes.h"
#include "watchlist/engine/Sort.h"
#include "watchlist/engine/WatchlistDoc.h"

namespace tw::watchlist::test {
namespace {

TEST(AutoSortRules, IntervalShownInTheLargestUnitThatDividesIt)
{
    // The value is first brought into 5 to 36000 seconds, then given a unit: 40000 becomes 36000,
    // which is 10 hours, and both 3 and 0 become 5 seconds. 720 divides by 60 but not by 3600, so
    // it shows as 12 minutes; 3660 stays at 61 minutes for the same reason, and 90 stays in
    // seconds.
    const struct {
        int seconds;
        CSort::sInterval shown;
    } cases[] = {
        {720, {12, CSort::kMinutes}}, {7200, {2, CSort::kHours}}, {90, {90, CSort::kSeconds}},
        {3, {5, CSort::kSeconds}},    {40000, {10, CSort::kHours}}, {36000, {10, CSort::kHours}},
        {0, {5, CSort::kSeconds}},    {3660, {61, CSort::kMinutes}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSort::PresetInterval(c.seconds), c.shown) << c.seconds;
    }
}

TEST(AutoSortRules, OkRefusesNoColumnAndTimesOutOfRange)
{
    const std::string time = CSort::kIntervalMessage;
    EXPECT_EQ(time, "Please select time between:  5 - 36000 Seconds; 1 - 600 Minute(s); or 1 - 10 Hour(s)");
    // An empty message means accepted. Both ends are compared in seconds: 600 minutes is exactly
    // 36000 and passes, 601 minutes is 36060 and 11 hours is 39600, so both are refused.
    const struct {
        bool on;
        const char* column;
        long long value;
        CSort::Unit unit;
        std::string message;
    } cases[] = {
        {true, "Last", 601, CSort::kMinutes, time},
        {true, "Last", 600, CSort::kMinutes, ""},
        {true, "Last", 10, CSort::kHours, ""},
        {true, "Last", 11, CSort::kHours, time},
        {true, "Last", 4, CSort::kSeconds, time},
        {true, "Last", -1, CSort::kHours, time},
        {true, "", 60, CSort::kSeconds, "Please select a column to sort the Watchlist."},
        {false, "", 0, CSort::kSeconds, ""}, // off: nothing is checked
    };
    for (const auto& c : cases) {
        // The conversion comes before the check, so one range in seconds serves all three units.
        EXPECT_EQ(CSort::CheckAutoSort(c.on, c.column, CSort::ToSeconds(c.value, c.unit)), c.message)
            << c.column << " " << c.value << " " << c.unit;
    }
}

// DocFakes is a base class so that its store and settings exist before the document that is built
// from them; the sort in turn needs the document.
class SortTest : public ::testing::Test, protected DocFakes {
protected:
    // The 7 must match the one Last() passes to Watch(). The formatter gives two decimals whatever
    // its second argument says.
    CWatchlistDoc doc{store, 7, settings, [](double v, int) { return fmt::format("{:.2f}", v); }};
    CSort sort{doc};

    // A failed ASSERT here leaves only this helper, not the test that called it.
    void Load(const std::string& lines)
    {
        ASSERT_TRUE(doc.LoadText(lines));
        store.SetConnection(&level1);
    }
    // Watches the symbol first and then feeds a quote line through the store, so the price takes
    // the route of a received update.
    void Last(const std::string& symbol, const std::string& last)
    {
        store.Watch(symbol, 7);
        store.OnUpdate(QuoteLine('Q', {{kSymbol, symbol}, {kLast, last}}));
    }
    // Sorting goes by display position, not by catalogue number, so the name is looked up in two
    // steps. The result is dereferenced unchecked: the name must be a column of the loaded list.
    int Column(const char* name)
    {
        return doc.GetColumnMap().ByCatalogue(doc.GetColumnMap().FindColumnByName(name))->displayPosition;
    }
    // The symbol (or "#annotation", or "-") of rows 1..n.
    std::vector<std::string> Rows(int n)
    {
        // A symbol takes precedence over an annotation. Annotations come out as a bare "#", so
        // their texts have to be checked elsewhere.
        std::vector<std::string> rows;
        for (int r = 1; r <= n; ++r) {
            const std::string symbol = doc.GetSymbolMap().GetSymbolAt(r);
            rows.push_back(!symbol.empty() ? symbol : doc.IsAnnotationRow(r) ? "#" : "-");
        }
        return rows;
    }
    using Rows_t = std::vector<std::string>;
};

TEST_F(SortTest, DialogOffersShownColumnsAndStoresByName)
{
    // Bid has width 0 and so is not shown, which keeps it out of the choices. Sort=2 names the
    // second display position, hence "Last" is preselected.
    Load("Columns=Symbol:1000;Last:800;Bid:0;Notes:800;\r\nSort=2;FALSE;FALSE;5\r\n");
    std::string selected;
    const std::vector<std::string> names = sort.ColumnChoices(selected);
    EXPECT_EQ(names, (std::vector<std::string>{"Symbol", "Last", "Notes"}));
    EXPECT_EQ(selected, "Last");

    sort.StoreAutoSort(true, true, "Notes", 720);
    EXPECT_TRUE(doc.autoSort);
    EXPECT_TRUE(doc.sortAscending);
    EXPECT_EQ(doc.sortColumn, Column("Notes"));
    // 720 seconds are stored as 720 * 1000 milliseconds.
    EXPECT_EQ(doc.autoSortIntervalMs, 720000);

    // Off keeps column and direction; the interval goes back to 5 s.
    sort.StoreAutoSort(false, false, "Last", 60);
    EXPECT_FALSE(doc.autoSort);
    EXPECT_TRUE(doc.sortAscending);
    EXPECT_EQ(doc.sortColumn, Column("Notes"));
    EXPECT_EQ(doc.autoSortIntervalMs, 5000);

    // An unknown name does not keep the former column: it stores -1, a value that SortRows
    // refuses.
    sort.StoreAutoSort(true, false, "Nothing", 60);
    EXPECT_EQ(doc.sortColumn, -1);
}

TEST_F(SortTest, NumbersTextsAndRowsWithoutData)
{
    // C never gets a quote, so it sorts as 0 against A at 10.5 and B at 2. "ABC" and "abc" tie
    // when case is ignored, and the character codes then put 'A' (65) before 'a' (97).
    const struct {
        const char* symbols;
        const char* column;
        bool ascending;
        Rows_t expected;
    } cases[] = {
        // No data reads as 0, below every positive price.
        {"A:1,;B:2,;C:3,;", "Last", true, {"C", "B", "A"}},
        {"A:1,;B:2,;C:3,;", "Last", false, {"A", "B", "C"}},
        // Without regard to case first, then the character codes.
        {"abd:1,;abc:2,;ABC:3,;", "Symbol", true, {"ABC", "abc", "abd"}},
        {"abd:1,;abc:2,;ABC:3,;", "Symbol", false, {"abd", "abc", "ABC"}},
        // Numbers, not texts: 9.5 before 10.5.
        {"A:1,;D:2,;B:3,;", "Last", true, {"B", "D", "A"}},
    };
    for (const auto& c : cases) {
        Load(fmt::format("Columns=Symbol:1000;Last:800;\r\nSymbols={}\r\n", c.symbols));
        Last("A", "10.5");
        Last("B", "2");
        Last("D", "9.5");
        // Set after Load, because the position is looked up in the columns just loaded.
        doc.sortColumn = Column(c.column);
        doc.sortAscending = c.ascending;
        // -1, -1 asks for the whole list instead of a range of rows.
        ASSERT_TRUE(sort.SortRows(-1, -1)) << c.symbols;
        EXPECT_EQ(Rows(3), c.expected) << c.symbols << " " << c.column << " " << c.ascending;
    }
}

TEST_F(SortTest, AnnotationsAndEmptyRowsInWholeAndPartialSorts)
{
    // Row 4 in the partial cases has no symbol: rows 3-6 hold F, empty, E, D and become empty, D,
    // E, F. H and G stay out of order in rows 1 and 2, which shows that the sort keeps to its
    // range. In the 1-40 case, treating the 38 unused rows like that empty one would push A and B
    // down to rows 39 and 40.
    const struct {
        const char* symbols;
        const char* annotations;
        int first, last;
        bool ascending;
        Rows_t expected;
    } cases[] = {
        // Whole list: symbols close up from row 1, annotations after them
        // (before them descending), the empty row below.
        {"C:1,;A:2,;B:5,;", "4:#x;", -1, -1, true, {"A", "B", "C", "#", "-"}},
        {"C:1,;A:2,;B:5,;", "4:#x;", -1, -1, false, {"#", "C", "B", "A", "-"}},
        // A selection from row 1 to the last used row is the whole list.
        {"C:1,;A:2,;B:5,;", "4:#x;", 1, 5, true, {"A", "B", "C", "#", "-"}},
        // Rows 3-6: rows 1, 2, 7 and 8 stay; the empty row 4 goes in front
        // ascending and to the end descending.
        {"H:1,;G:2,;F:3,;E:5,;D:6,;C:7,;B:8,;", "", 3, 6, true, {"H", "G", "-", "D", "E", "F", "C", "B"}},
        {"H:1,;G:2,;F:3,;E:5,;D:6,;C:7,;B:8,;", "", 3, 6, false, {"H", "G", "F", "E", "D", "-", "C", "B"}},
        // A selection beyond the last used row sorts only the used rows.
        {"B:1,;A:2,;", "", 1, 40, true, {"A", "B", "-"}},
    };
    for (const auto& c : cases) {
        Load(fmt::format("Columns=Symbol:1000;Last:800;\r\nSymbols={}\r\nAnnotations={}\r\n", c.symbols,
                         c.annotations));
        doc.sortColumn = Column("Symbol");
        doc.sortAscending = c.ascending;
        ASSERT_TRUE(sort.SortRows(c.first, c.last)) << c.symbols;
        // The length of the expected list decides how many rows are read, so the trailing "-"
        // entries also check that the row below the used ones is empty.
        EXPECT_EQ(Rows(static_cast<int>(c.expected.size())), c.expected)
            << c.symbols << " " << c.first << "-" << c.last << " " << c.ascending;
    }
}

TEST_F(SortTest, NotesAnnotationsAndFormattingFollowTheirRows)
{
    // Rows 1 to 4 hold C, B, the annotation and A. Sorting moves old row 4 to 1, 1 to 3 and 3 to
    // 4, while 2 stays; every row number checked below follows from this.
    Load("Columns=Symbol:1000;Last:800;Notes:800;\r\n"
         "Symbols=C:1,;B:2,;A:4,;\r\n"
         "Annotations=3:#between;\r\n"
         "Notes=1:note of C;4:note of A;\r\n"
         "Formatting=4,1:,,,,,,,,,TRUE,,,,,,;\r\n");
    doc.sortColumn = Column("Symbol");
    doc.sortAscending = true;
    ASSERT_TRUE(sort.SortRows(-1, -1));
    EXPECT_EQ(Rows(4), (Rows_t{"A", "B", "C", "#"}));
    // The saved text carries notes, annotations and formatting with their row numbers, so one
    // string shows where each of them went.
    const std::string saved = doc.FormatWatchlist(doc.GetFilePlacement());
    EXPECT_NE(saved.find("Notes=1:note of A;3:note of C;\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Annotations=4:#between;\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("1,1:,,,,,,,,,TRUE,,,,,,;"), std::string::npos) << saved;
    // The format must have moved, not been copied: its old cell has no entry any more.
    EXPECT_EQ(saved.find("4,1:"), std::string::npos) << saved;

    // By the notes themselves, descending.
    doc.sortColumn = Column("Notes");
    // B has no note, and an empty text is the lowest, so it comes last when descending. The
    // annotation again leads the symbols.
    doc.sortAscending = false;
    ASSERT_TRUE(sort.SortRows(-1, -1));
    EXPECT_EQ(Rows(4), (Rows_t{"#", "C", "A", "B"}));
}

TEST_F(SortTest, OnlyTheRowNumbersAndColumnsThatAreNoneAreRefused)
{
    // "Latest Headline" is the catalogue's last column: it sorts like any other.
    Load("Columns=Symbol:1000;Latest Headline:800;\r\nSymbols=B:1,;A:2,;\r\n");
    // A refusal must also leave the rows as they were. -1 is what StoreAutoSort leaves behind for
    // an unknown column name.
    for (const int refused : {0, -1, 5000}) {
        doc.sortColumn = refused;
        EXPECT_FALSE(sort.SortRows(-1, -1)) << refused;
        EXPECT_EQ(Rows(2), (Rows_t{"B", "A"}));
    }
    doc.sortColumn = Column("Latest Headline");
    EXPECT_TRUE(sort.SortRows(-1, -1));
    doc.sortColumn = Column("Symbol");
    EXPECT_TRUE(sort.SortRows(-1, -1));
    EXPECT_EQ(Rows(2), (Rows_t{"A", "B"}));
}

TEST_F(SortTest, EqualKeysKeepTheirOrderSortAfterSort)
{
    // Three symbols without data (all 0) and two equal prices.
    Load("Columns=Symbol:1000;Last:800;\r\nSymbols=X:1,;E:2,;Y:3,;F:4,;Z:5,;\r\n");
    Last("E", "3");
    Last("F", "3");
    doc.sortColumn = Column("Last");
    // Each direction runs twice, since a sort that turned ties around could look right after an
    // even or an odd number of runs alone.
    for (const bool ascending : {true, true, false, false}) {
        doc.sortAscending = ascending;
        ASSERT_TRUE(sort.SortRows(-1, -1));
    }
    // Descending puts the 3s before the 0s but does not reverse the ties: E stays before F, and X,
    // Y, Z keep their order.
    EXPECT_EQ(Rows(5), (Rows_t{"E", "F", "X", "Y", "Z"}));
    doc.sortAscending = true;
    ASSERT_TRUE(sort.SortRows(-1, -1));
    EXPECT_EQ(Rows(5), (Rows_t{"X", "Y", "Z", "E", "F"}));
}

} // namespace
} // namespace tw::watchlist::test
