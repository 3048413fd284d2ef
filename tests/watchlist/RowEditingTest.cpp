// The watchlist's editing without a window: row texts (notes and
// annotations), invalid symbols, the typing and paste rules, and the
// document's row and column operations, fed directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include <fmt/format.h>

#include "tests/watchlist/L1Fakes.h"
#include "watchlist/engine/CellEditRules.h"
#include "watchlist/engine/InvalidSymbols.h"
#include "watchlist/engine/RowTextMap.h"
#include "watchlist/engine/SymbolMap.h"
#include "watchlist/engine/WatchlistDoc.h"

namespace tw::watchlist::test {
namespace {

// Keeps the order of Entries(), so the expected lists also check that entries come in ascending
// row order, whatever order they were set in.
std::vector<int> Rows(const CRowTextMap& map)
{
    std::vector<int> rows;
    for (const auto& [row, text] : map.Entries()) {
        rows.push_back(row);
    }
    return rows;
}

// Each case starts from 3:c, 5:e and 9:i, the letter telling the row an entry came from. Moving
// row 9 to 2 pushes 3 and 5 down to 4 and 6. In the sort list the repeated 3 counts once, and the
// push by kMaxRow - 6 takes 5 to kMaxRow - 1 but 9 past the limit, where it is dropped.
TEST(RowTextMapTest, EntriesFollowDeletedInsertedMovedAndSortedRows)
{
    struct Case {
        const char* what;
        void (*change)(CRowTextMap&);
        std::vector<int> rows;
        std::string text;
    } cases[] = {
        {"row 5 deleted", [](CRowTextMap& m) { m.ShiftRows(5, false, 1); }, {3, 8}, "3:c;8:i;"},
        {"two rows before 3", [](CRowTextMap& m) { m.ShiftRows(3, true, 2); }, {5, 7, 11}, "5:c;7:e;11:i;"},
        {"row 9 moved to 2", [](CRowTextMap& m) { m.MoveRow(9, 2); }, {2, 4, 6}, "2:i;4:c;6:e;"},
        {"row 3 moved to 6", [](CRowTextMap& m) { m.MoveRow(3, 6); }, {4, 6, 9}, "4:e;6:c;9:i;"},
        {"sorted 9,3,5", [](CRowTextMap& m) { m.ApplyRowOrder({9, 3, 5, 3}); }, {1, 2, 3}, "1:i;2:c;3:e;"},
        {"kept 3 and 9", [](CRowTextMap& m) { m.RetainRows({9, 3, 4}); }, {3, 9}, "3:c;9:i;"},
        {"pushed past the last row", [](CRowTextMap& m) { m.ShiftRows(4, true, CRowTextMap::kMaxRow - 6); },
         {3, CRowTextMap::kMaxRow - 1}, fmt::format("3:c;{}:e;", CRowTextMap::kMaxRow - 1)},
    };
    for (const Case& c : cases) {
        CRowTextMap map;
        map.SetText(5, "e");
        map.SetText(9, "i");
        map.SetText(3, "c");
        c.change(map);
        EXPECT_EQ(Rows(map), c.rows) << c.what;
        EXPECT_EQ(map.GetText(), c.text) << c.what;
    }
    CRowTextMap map;
    // Rows run from 1 to kMaxRow, and a row outside is refused. An empty text is accepted and
    // removes the entry, which leaves this map empty with a highest row of 0.
    EXPECT_FALSE(map.SetText(0, "x"));
    EXPECT_FALSE(map.SetText(CRowTextMap::kMaxRow + 1, "x"));
    EXPECT_TRUE(map.SetText(2, "x"));
    EXPECT_TRUE(map.SetText(2, ""));
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.GetMaxRow(), 0);
}

TEST(RowTextMapTest, NotesValueRoundTrip)
{
    CRowTextMap notes;
    notes.SetText(5, "a\r\nb");
    notes.SetText(2, "x");
    // Records are written in row order, and a line break within a note becomes "::", which keeps
    // it apart from the single colon after the row number.
    EXPECT_EQ(FormatNotesValue(notes), "2:x;5:a::b;");
    EXPECT_EQ(FormatNotesValue(CRowTextMap()), "");

    struct Case {
        const char* value;
        std::string expected; // the value written back
    } cases[] = {
        {"5:a::b;2:x;", "2:x;5:a::b;"},
        {"5:10:30;", "5:1030;"},          // single colons are separators, never note text
        {"0:zero;-3:neg;4:;7:ok;", "7:ok;"}, // rows of 0 or below and empty notes are no notes
        {"3:kept;4:cut off", "3:kept;"},   // text after the last ";" is no record
        {"6;", "6:6;"},                    // a record without ":" is its own note
        {"", ""},
    };
    for (const Case& c : cases) {
        CRowTextMap read;
        // Reading is checked by writing the notes back, so the expected text is the normal form:
        // sorted by row, with whatever was not accepted left out.
        LoadNotesValue(read, c.value);
        EXPECT_EQ(FormatNotesValue(read), c.expected) << c.value;
    }
    // The characters that separate records, fields and lists are removed, not replaced by blanks.
    EXPECT_EQ(CleanNote("a:b;c,d"), "abcd");
}

// The invalid symbols work on the two maps given to them, so the tests change the maps directly
// and see the effect. The maps are declared first because the third member is built from them.
class InvalidSymbolsTest : public ::testing::Test {
protected:
    CSymbolMap symbols;
    CRowTextMap annotations;
    CInvalidSymbols invalid{symbols, annotations};
};

TEST_F(InvalidSymbolsTest, InvalidRowsTravelInSymbolsNotAnnotations)
{
    symbols.AddRow("IBM", 1);
    symbols.AddRow("XYZ", 3);
    symbols.AddRow("XYZ", 7);
    annotations.SetText(5, "#Tech");
    // A symbol that is in no row gives no message and leaves the annotations alone.
    EXPECT_EQ(invalid.MarkInvalid("NOPE", {2}), "");
    const std::string message = invalid.MarkInvalid("XYZ", {3, 7});
    // Marking moves the rows from one map to the other: XYZ leaves the symbol map, and rows 3 and
    // 7 now carry the message as their annotation.
    EXPECT_EQ(message, "#\"XYZ\" is an Invalid or Unauthorized Symbol.");
    EXPECT_EQ(annotations.GetTextAt(3), message);
    EXPECT_EQ(annotations.GetTextAt(7), message);
    EXPECT_FALSE(symbols.HasSymbol("XYZ"));
    symbols.AddRow("XYZ", 9); // typed again and reported again: written once
    invalid.MarkInvalid("XYZ", {9});
    EXPECT_EQ(invalid.BuildSymbolsValue(), "IBM:1,;XYZ:3,7,9,;");
    EXPECT_EQ(invalid.BuildAnnotationsValue(), "5:#Tech;");
    EXPECT_EQ(invalid.GetSymbols(), std::vector<std::string>{"XYZ"});

    // A row counts as XYZ's only while it shows the message. Row 3 gets another text and goes to
    // the annotations value as "#mine"; rows 7 and 9 lose theirs, so no row is left and the symbol
    // is dropped.
    annotations.SetText(3, "#mine");
    annotations.RemoveRow(7);
    annotations.RemoveRow(9);
    EXPECT_EQ(invalid.BuildSymbolsValue(), "IBM:1,;");
    EXPECT_TRUE(invalid.GetSymbols().empty()); // forgotten once no row shows it
    EXPECT_EQ(invalid.BuildAnnotationsValue(), "3:#mine;5:#Tech;");
}

TEST_F(InvalidSymbolsTest, EveryRowInvalidStillWritesItsSymbols)
{
    symbols.AddRow("BAD", 1);
    symbols.AddRow(CInvalidSymbols::kCommaSymbol, 2);
    invalid.MarkInvalid("BAD", {1});
    EXPECT_EQ(invalid.MarkInvalid(CInvalidSymbols::kCommaSymbol, {2}), "Symbols cannot contain commas.");
    // The symbol map is empty by now, so this value comes from the invalid symbols alone.
    EXPECT_EQ(invalid.BuildSymbolsValue(), "BAD:1,;");
    // The comma rows stay ordinary annotation rows.
    EXPECT_EQ(invalid.BuildAnnotationsValue(), "2:Symbols cannot contain commas.;");
}

TEST_F(InvalidSymbolsTest, AnnotationsValueReading)
{
    // The quoted message is the older wording, and row 5 turns back into the symbol XYZ. Only the
    // first colon of a record separates, so "#a:b" stays whole. Row 0 and the empty row 8 are
    // dropped, while the last record is taken without its ";", unlike in the notes value.
    invalid.LoadAnnotationsValue("2:#two;5:\"XYZ\" is an Invalid Symbol.;6:#a:b;9:\"Q,R\" is an Invalid Symbol.;"
                                 "0:#zero;8:;11:#last");
    EXPECT_EQ(symbols.GetSymbolAt(5), "XYZ");
    EXPECT_FALSE(annotations.HasRow(5));
    EXPECT_EQ(symbols.GetSymbolCount(), 1); // "Q,R" could not be written back: dropped
    EXPECT_EQ(annotations.GetText(), "2:#two;6:#a:b;11:#last;");
}

// Text typed all in lower case is raised to capitals, while mixed case such as "Abc" stays. Outer
// blanks go and one inner blank is accepted, but two, a comma, a colon or a tab make the text
// invalid. Blank input is valid and gives an empty symbol.
TEST(CellEditRulesTest, ValidateSymbol)
{
    struct Case {
        std::string typed;
        bool valid;
        std::string result;
    } cases[] = {
        {"abc", true, "ABC"},   {"Abc", true, "Abc"},     {" abc ", true, "ABC"},   {"a b c", false, "a b c"},
        {"ab c", true, "AB C"}, {"AB,CD", false, "AB,CD"}, {"AB:CD", false, "AB:CD"}, {"a\tb", false, "a\tb"},
        {"msft--nyse", true, "MSFT--NYSE"}, {"   ", true, ""}, {"", true, ""}, {"123", true, "123"},
    };
    for (Case& c : cases) {
        // ValidateSymbol changes its argument, so it works on a copy and the typed text stays for
        // the failure message. Text found invalid comes back as it was typed.
        std::string text = c.typed;
        EXPECT_EQ(ValidateSymbol(text), c.valid) << c.typed;
        EXPECT_EQ(text, c.result) << c.typed;
    }
}

TEST(CellEditRulesTest, PasteTextRules)
{
    std::string report = "My WatchList\r\nUser: me\r\n-- REALTIME --\r\n=====  ===\r\n---- ----\r\n"
                         "AAPL  150.10 \r\nIBM MSFT\r\n\r\n";
    // Title, user line, marker and ruled lines drop out, and every remaining word gets its own
    // line. Words are not judged, so the price 150.10 becomes an entry like AAPL.
    EXPECT_TRUE(ExtractReportSymbols(report));
    EXPECT_EQ(report, "AAPL\r\n150.10\r\nIBM\r\nMSFT");
    std::string plain = "AAPL\r\nIBM";
    EXPECT_FALSE(ExtractReportSymbols(plain));
    EXPECT_EQ(plain, "AAPL\r\nIBM");
    std::string empty = "-- DELAYED --\r\n----\r\n";
    // A report marker with no words after it is not enough for success.
    EXPECT_FALSE(ExtractReportSymbols(empty));

    // An empty line in the middle is kept, since each line stands for a row, but the line end
    // closing the text adds no further line.
    EXPECT_EQ(SplitPasteLines("a\r\n\r\nb"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitPasteLines("a\nb\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SplitPasteLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
    // Tab, colon, semicolon and control character each become a blank. The literal is in two parts
    // because "\x01e" would be read as a single hex escape.
    EXPECT_EQ(CleanPasteLine("a\tb:c;d\x01" "e"), "a b c d e");
    EXPECT_EQ(CleanPasteLine(std::string(40, 'x')), std::string(30, 'x'));
    // The limit is 30 bytes. The two-byte character would fill bytes 30 and 31, so it is left out
    // whole, not cut in half.
    EXPECT_EQ(CleanPasteLine(std::string(29, 'x') + "\xc3\xa9"), std::string(29, 'x'));
}

// The document with a view-less harness: files, typing, rows, columns, paste.
class DocEditingTest : public ::testing::Test, protected DocFakes {
protected:
    CWatchlistDoc doc{store, 7, settings, [](double v, int) { return fmt::format("{:g}", v); }};

    void SetUp() override
    {
        // The file is loaded before level 1 is connected, and both line lists are emptied last, so
        // a test sees only what its own edits send. Rows 3, 5 and above start empty.
        doc.Live().SetLookupConnection(&lookup);
        ASSERT_TRUE(doc.LoadText("Columns=Symbol:1000;Last:800;Notes:900;Mine:700;\r\n"
                                 "Symbols=IBM:1,;AAA:2,4,;\r\n"));
        store.SetConnection(&level1);
        doc.Live().OnFeedReady();
        level1.lines.clear();
        lookup.lines.clear();
    }

    // Looked up anew on each call because moves and deletions change positions. The name has to be
    // in the column list, as FindColumnByName gives -1 for any other.
    int Col(const char* name) { return doc.GetColumnMap().ByCatalogue(doc.GetColumnMap().FindColumnByName(name))->displayPosition; }
    std::string Saved() { return doc.FormatWatchlist(WindowPlacement{}); }
    std::string Value(const char* key)
    {
        const std::string text = Saved();
        // The leading line feed ties the key to the start of a line; the 2 added below stands for
        // that line feed and the "=". The key must be present and not on the first line.
        const size_t at = text.find(std::string("\n") + key + "=");
        const size_t start = at + std::string(key).size() + 2;
        return text.substr(start, text.find("\r\n", start) - start);
    }
    static std::string Today()
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // The fields of tm count years from 1900 and months from 0, so 15 April 2024 is held as
        // 124 and 3 and gives "20240415".
        return fmt::format("{:04}{:02}{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    }
};

// Text that fails as a symbol, like "a b c", becomes an annotation and gets a "#" unless it has
// one. A comma is the exception: the row gets a placeholder symbol that is watched like any other,
// so the feed's answer can later turn it into a message.
TEST_F(DocEditingTest, TypingIntoEmptyRows)
{
    using K = CWatchlistDoc::sEditResult;
    struct Case {
        const char* typed;
        const char* column;
        K::Kind kind;
        std::string stored;     // symbol or annotation of row 6
        std::string sentLevel1; // "" for nothing
    } cases[] = {
        {"abc", "Symbol", K::kSymbol, "ABC", "wABC\n"},
        {"Abc", "Symbol", K::kSymbol, "Abc", "wAbc\n"},
        {" abc ", "Symbol", K::kSymbol, "ABC", "wABC\n"},
        {"a b c", "Symbol", K::kAnnotation, "#a b c", ""},
        {"AB,CD", "Symbol", K::kSymbol, "ERR_COMMA_SYMBOL", "wERR_COMMA_SYMBOL\n"},
        {"#x, y", "Symbol", K::kAnnotation, "#x, y", ""},
        {"hello", "Mine", K::kAnnotation, "#hello", ""},
        {"#hello", "Last", K::kAnnotation, "#hello", ""},
        {"a;b", "Mine", K::kAnnotation, "#ab", ""},
        {"   ", "Symbol", K::kCleared, "", ""},
    };
    for (const Case& c : cases) {
        // Loads the document again, so row 6 is empty and no lines are left over from the case
        // before.
        SetUp();
        const K result = doc.EndCellEdit(6, Col(c.column), "", c.typed);
        EXPECT_EQ(result.kind, c.kind) << c.typed;
        const std::string stored =
            doc.GetSymbolMap().HasRow(6) ? doc.GetSymbolMap().GetSymbolAt(6) : doc.GetAnnotations().GetTextAt(6);
        EXPECT_EQ(stored, c.stored) << c.typed;
        EXPECT_EQ(level1.lines, c.sentLevel1.empty() ? std::vector<std::string>{}
                                                    : std::vector<std::string>{c.sentLevel1})
            << c.typed;
        // A new symbol sends one lookup request beside its watch line; an annotation or an empty
        // text sends neither.
        EXPECT_EQ(lookup.lines.size(), c.sentLevel1.empty() ? 0u : 1u) << c.typed;
    }
}

TEST_F(DocEditingTest, TypingOnSymbolRows)
{
    using K = CWatchlistDoc::sEditResult;
    doc.SetNote(1, "note");
    // Custom column of a symbol row: refused, nothing stored, the note kept.
    K result = doc.EndCellEdit(1, Col("Mine"), "", "hello");
    EXPECT_EQ(result.kind, K::kRefused);
    EXPECT_EQ(result.text, "Annotations may not be placed in Symbol Rows.");
    // A text starting with "=" is refused as well, but with a message of its own.
    EXPECT_EQ(doc.EndCellEdit(1, Col("Mine"), "", "=x").text, "This cell is reserved for Symbol Data.");
    EXPECT_FALSE(doc.GetAnnotations().HasRow(1));
    EXPECT_EQ(doc.GetNotes().GetTextAt(1), "note");

    // One of AAA's two rows replaced: AAA stays watched.
    result = doc.EndCellEdit(4, Col("Symbol"), "AAA", "bbb");
    EXPECT_EQ(result.kind, K::kSymbol);
    EXPECT_TRUE(result.rowCleared);
    // Row 2 still holds AAA, so no "rAAA" line goes out with the new watch.
    EXPECT_EQ(level1.lines, std::vector<std::string>{"wBBB\n"});
    // IBM's only row replaced: unwatched, its note and alerts gone.
    level1.lines.clear();
    doc.GetAlerts().LoadAlertsText("IBM:Last,>,1.000000,TRUE,FALSE,1,FALSE,;");
    result = doc.EndCellEdit(1, Col("Symbol"), "IBM", "CCC");
    EXPECT_EQ(level1.lines, (std::vector<std::string>{"rIBM\n", "wCCC\n"}));
    EXPECT_FALSE(doc.GetNotes().HasRow(1));
    EXPECT_EQ(doc.GetAlerts().GetAlertCount("IBM", CAlertsMap::kLive), 0);
    // Emptying a Symbol cell clears the row and its note.
    doc.SetNote(2, "two");
    level1.lines.clear();
    result = doc.EndCellEdit(2, Col("Symbol"), "AAA", "");
    EXPECT_EQ(result.kind, K::kCleared);
    EXPECT_EQ(doc.GetRowKind(2), CWatchlistDoc::RowKind::kEmpty);
    EXPECT_FALSE(doc.GetNotes().HasRow(2));
    EXPECT_EQ(level1.lines, std::vector<std::string>{"rAAA\n"}); // its other row went to BBB before
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolsText().find("AAA"), std::string::npos);

    // An annotation row edited with the same text is cleared and set again.
    doc.EndCellEdit(6, Col("Mine"), "", "memo");
    result = doc.EndCellEdit(6, Col("Symbol"), "#memo", "#memo");
    EXPECT_TRUE(result.rowCleared);
    EXPECT_EQ(result.kind, K::kAnnotation);
    EXPECT_EQ(doc.GetAnnotations().GetTextAt(6), "#memo");
    // An annotation belongs to the whole row, so emptying it under Last clears the row just as
    // under Symbol.
    result = doc.EndCellEdit(6, Col("Last"), "#memo", "");
    EXPECT_EQ(doc.GetRowKind(6), CWatchlistDoc::RowKind::kEmpty);
}

TEST_F(DocEditingTest, RowsCarryTheirNotesAnnotationsAndFormatting)
{
    doc.SetAnnotation(5, "#five");
    doc.SetNote(4, "four");
    doc.SetNote(2, "two");
    // Starts from the settings in effect, so the cell's own record differs from them in bold
    // alone.
    CSettings::SETTINGS bold = doc.GetFormatting().GetEffective(5, 1);
    bold.bold = 1;
    doc.GetFormatting().SetCell(5, 1, bold);
    // Row 5 goes to 2 and rows 2 to 4 move down one: AAA from 2 and 4 to 3 and 5, its notes with
    // it, while IBM in row 1 stays.
    doc.MoveRow(5, 2);
    EXPECT_EQ(doc.GetAnnotations().GetTextAt(2), "#five");
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolAt(3), "AAA");
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolAt(5), "AAA");
    EXPECT_EQ(Value("Notes"), "3:two;5:four;");
    EXPECT_EQ(doc.GetFormatting().GetEffective(2, 1).bold, 1);

    // Three rows open up before row 2, so everything from there on moves by 3: the annotation from
    // 2 to 5, AAA from 3 and 5 to 6 and 8.
    doc.InsertRows(2, 3);
    EXPECT_EQ(doc.GetAnnotations().GetTextAt(5), "#five");
    EXPECT_EQ(Value("Symbols").find("AAA:6,8,;") != std::string::npos, true) << Value("Symbols");
    EXPECT_EQ(Value("Notes"), "6:two;8:four;");
    EXPECT_EQ(doc.GetFormatting().GetEffective(5, 1).bold, 1);

    level1.lines.clear();
    doc.DeleteRow(1); // IBM's only row
    EXPECT_EQ(level1.lines, std::vector<std::string>{"rIBM\n"});
    // All rows below the deleted one move up by one, in symbols, annotations and notes alike.
    EXPECT_EQ(Value("Symbols"), "AAA:5,7,;");
    EXPECT_EQ(Value("Annotations"), "4:#five;");
    EXPECT_EQ(Value("Notes"), "5:two;7:four;");
}

TEST_F(DocEditingTest, ColumnOperations)
{
    const int last = Col("Last");
    doc.SetNote(1, "n");
    doc.sortColumn = last;
    doc.autoSort = true;
    // The auto-sort column follows moves of itself and across it.
    EXPECT_EQ(doc.MoveColumnByKey(1, last), last + 1);
    // The order is now Symbol, Notes, Last, Mine, with the sort column at 3.
    EXPECT_EQ(doc.sortColumn, last + 1);
    // Notes goes from 2 to 1 and changes places with Symbol only, so the sort column at 3 is not
    // touched.
    EXPECT_EQ(doc.MoveColumnByKey(0, Col("Notes")), 1);
    EXPECT_EQ(doc.sortColumn, last + 1);
    EXPECT_EQ(doc.MoveColumnByKey(0, 1), 1);                   // nothing left of column 1
    EXPECT_EQ(doc.MoveColumnByKey(1, Col("Mine")), Col("Mine")); // the last shown one stays
    EXPECT_EQ(doc.MoveColumnByKey(0, Col("Symbol")), 1);
    // Symbol is never deleted; deleting the auto-sort column turns auto sort off.
    EXPECT_FALSE(doc.DeleteColumn(Col("Symbol")));
    EXPECT_TRUE(doc.DeleteColumn(Col("Last")));
    EXPECT_EQ(doc.sortColumn, -1);
    EXPECT_FALSE(doc.autoSort);
    EXPECT_EQ(Value("Columns"), "Symbol:1000;Notes:900;Mine:700;");
    // The Notes column takes every note with it; a custom column leaves the list.
    EXPECT_TRUE(doc.DeleteColumn(Col("Notes")));
    EXPECT_TRUE(doc.GetNotes().IsEmpty());
    EXPECT_TRUE(doc.DeleteColumn(Col("Mine")));
    EXPECT_EQ(doc.GetColumnMap().FindColumnByName("Mine"), -1);
    // Inserting: a hidden catalogue column, a shown one (moved), a new custom one.
    EXPECT_TRUE(doc.InsertColumn("Last", 1));
    EXPECT_TRUE(doc.InsertColumn("Bid", 2));
    // Symbol is already shown at 3 and is moved, not added a second time. Extra then goes in at 2
    // and pushes Bid and Symbol on, which gives the order checked below.
    EXPECT_TRUE(doc.InsertColumn("Symbol", 3));
    EXPECT_TRUE(doc.InsertColumn("Extra", 2));
    EXPECT_FALSE(doc.InsertColumn("", 2));
    // A column shown again takes its default width.
    EXPECT_EQ(Value("Columns"), "Last:1000;Extra:1000;Bid:1000;Symbol:1000;");
}

TEST_F(DocEditingTest, PasteLinesIntoRows)
{
    doc.SetNote(3, "kept");
    const int lines = doc.PasteText("a\r\n\r\nb", 3);
    // The count takes in the empty line, which uses up row 4 without changing it.
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolAt(3), "a"); // the case stays as pasted
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolAt(4), "AAA"); // the empty line leaves its row alone
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolAt(5), "b");
    EXPECT_EQ(doc.GetNotes().GetTextAt(3), "kept");
    ASSERT_EQ(lookup.lines.size(), 1u);
    // Both new symbols share a single request, joined by a colon, where typing sends one for each
    // edit.
    EXPECT_EQ(lookup.lines[0], "NSC,a:b,x,," + Today() + ",LZuvuCounts\r\n");

    // A symbol row pasted over loses its old symbol, and from its last row
    // the symbol's alerts go as when the row is cleared.
    level1.lines.clear();
    doc.GetAlerts().LoadAlertsText("IBM:Last,>,1.000000,TRUE,FALSE,1,FALSE,;");
    // The four lines land on rows 1 to 4: the first is cut to 30 characters, the second is an
    // annotation, the third becomes the comma placeholder and the tab in the fourth becomes a
    // blank. Rows 2 and 4 were AAA's only ones, so AAA is unwatched along with IBM.
    doc.PasteText(std::string(40, 'Q') + "\n#note\nX,Y\nTAB\tBED", 1);
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolAt(1), std::string(30, 'Q'));
    EXPECT_FALSE(doc.GetSymbolMap().HasSymbol("IBM"));
    EXPECT_EQ(doc.GetAlerts().GetAlertCount("IBM", CAlertsMap::kLive), 0);
    EXPECT_EQ(doc.GetAnnotations().GetTextAt(2), "#note");
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolAt(3), "ERR_COMMA_SYMBOL");
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolAt(4), "TAB BED");
    EXPECT_EQ(doc.GetSymbolMap().GetRowCount("AAA"), 0);
    EXPECT_NE(std::find(level1.lines.begin(), level1.lines.end(), "rIBM\n"), level1.lines.end());
    EXPECT_NE(std::find(level1.lines.begin(), level1.lines.end(), "rAAA\n"), level1.lines.end());

    // The marker makes this a report, so its two words fill rows 10 and 11 and the ruled line
    // takes none.
    doc.PasteText("-- REALTIME --\r\nIBM  MSFT\r\n-----\r\n", 10);
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolAt(10), "IBM");
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolAt(11), "MSFT");
}

TEST_F(DocEditingTest, NotFoundSymbolsAndTheFile)
{
    doc.EndCellEdit(3, Col("Symbol"), "", "zzz");
    doc.EndCellEdit(7, Col("Symbol"), "", "ZZZ");
    doc.EndCellEdit(5, Col("Symbol"), "", "AB,CD");
    // The answer lists the rows that changed. Asked again, it is empty, because the rows are
    // annotations by then.
    EXPECT_EQ(doc.OnSymbolNotFound("ZZZ"), (std::vector<int>{3, 7}));
    EXPECT_EQ(doc.OnSymbolNotFound("ERR_COMMA_SYMBOL"), (std::vector<int>{5}));
    EXPECT_TRUE(doc.OnSymbolNotFound("ZZZ").empty());
    EXPECT_EQ(doc.GetAnnotations().GetTextAt(3), "#\"ZZZ\" is an Invalid or Unauthorized Symbol.");
    EXPECT_EQ(doc.GetAnnotations().GetTextAt(5), "Symbols cannot contain commas.");
    const std::string symbols = Value("Symbols");
    // Invalid symbols come after the valid ones, so the nine characters of "ZZZ:3,7,;" end the
    // value.
    EXPECT_EQ(symbols.substr(symbols.size() - 9), "ZZZ:3,7,;") << symbols;
    EXPECT_EQ(symbols.find("ERR_COMMA"), std::string::npos);
    EXPECT_EQ(Value("Annotations"), "5:Symbols cannot contain commas.;");

    // The file comes back unchanged, and the invalid rows are symbols again
    // until the feed reports them once more.
    doc.SetNote(1, "line one\r\nline two");
    const std::string saved = Saved();
    // ZZZ is loaded as a symbol but was saved as an invalid one. Both are written to "Symbols" in
    // the same form, so the text comes out identical.
    ASSERT_TRUE(doc.LoadText(saved));
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolAt(7), "ZZZ");
    EXPECT_EQ(doc.GetNotes().GetTextAt(1), "line one\r\nline two");
    EXPECT_EQ(Saved(), saved);
}

} // namespace
} // namespace tw::watchlist::test
