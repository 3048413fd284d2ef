/*
 * Checks how CSettings stores, writes, reads and moves cell formatting. Records are keyed by row
 * and column: 0,0 is the grid record, row 0 with a column number is that column's record, and
 * other rows hold single cells. The tests change records through SetCell, Parse or the row and
 * column moves, then read them back with GetCell, the effective-value lookups or FormatAll. The
 * fixture's settings start from the default grid record, while objects built inside a test start
 * without it unless they call SetDefaults or parse one.
 */
#include <gtest/gtest.h>

#include <set>

#include "watchlist/engine/ColumnMap.h"
#include "watchlist/engine/Settings.h"

namespace tw::watchlist::test {
namespace {

class SettingsTest : public ::testing::Test {
protected:
    // Must stay declared ahead of settings, which is constructed from it; members are initialised
    // in declaration order.
    CColumnMap columns;
    CSettings settings{columns};
    std::set<int> annotationRows;

    void SetUp() override
    {
        // Captures this rather than a copy of the set, so a test can fill annotationRows after
        // SetUp and the predicate sees the change.
        settings.SetAnnotationRowTest([this](int row) { return annotationRows.count(row) != 0; });
        settings.SetDefaults();
    }
};

TEST_F(SettingsTest, DefaultRecordAndColumnRecordText)
{
    EXPECT_EQ(settings.FormatAll(),
              "0,0:16777215,0,16777215,32768,16777215,255,16711680,16777215,Arial,FALSE,FALSE,10,Left,6,TRUE,;");
    CSettings::SETTINGS bold;
    bold.bold = 1;
    settings.SetCell(0, 3, bold);
    // Only the field that differs from the grid record is written; the blanks stand for inherited
    // values.
    EXPECT_EQ(settings.FormatCell(0, 3), "0,3:,,,,,,,,,TRUE,,,,,,;");
    // A cell equal to its column record writes nothing and reads back as no record.
    settings.SetCell(2, 3, bold);
    EXPECT_EQ(settings.FormatCell(2, 3), "");
    CSettings reread(columns);
    reread.Parse(settings.FormatAll());
    EXPECT_EQ(reread.GetCell(2, 3), nullptr);
    EXPECT_EQ(reread.GetEffective(2, 3).bold, 1);
    EXPECT_EQ(reread.FormatAll(), settings.FormatAll());
}

TEST_F(SettingsTest, ParseClampsAndBounds)
{
    struct Case {
        const char* text;
        int row, column;
        bool stored;
        int precision, alignment, size;
    };
    // Blank fields come back with the grid record's values: precision 6, alignment 0, size 10.
    // Precision -2 reads as 0, and the unknown word Middle reads as 0, the same as Left.
    const Case cases[] = {
        {"3,5:,,,,,,,,,,,,,9,,;", 3, 5, true, 6, 0, 10},
        {"3,5:,,,,,,,,,,,,,-2,,;", 3, 5, true, 0, 0, 10},
        {"3,5:,,,,,,,,,,,,Middle,,,;", 3, 5, true, 6, 0, 10},
        {"3,5:,,,,,,,,,,,,Right,,,;", 3, 5, true, 6, 2, 10},
        {"3,5:,,,,,,,,,,,2000000000,,,,;", 3, 5, true, 6, 0, CSettings::kMaxFontSize},
        {"-1,5:,,,,,,,,,TRUE,,,,,,;", -1, 5, false, 0, 0, 0},
        {"2000000000,5:,,,,,,,,,TRUE,,,,,,;", 2000000000, 5, false, 0, 0, 0},
        {"4,99999:,,,,,,,,,TRUE,,,,,,;", 4, 99999, false, 0, 0, 0},
        {"4,6:,,,,,,,,,TRUE,,,,,", 4, 6, false, 0, 0, 0}, // cut: no final ";"
    };
    for (const Case& c : cases) {
        CSettings s(columns);
        s.SetDefaults();
        s.Parse(c.text);
        const CSettings::SETTINGS* cell = s.GetCell(c.row, c.column);
        ASSERT_EQ(cell != nullptr, c.stored) << c.text;
        if (cell != nullptr) {
            EXPECT_EQ(cell->precision, c.precision) << c.text;
            EXPECT_EQ(cell->alignment, c.alignment) << c.text;
            EXPECT_EQ(cell->size, c.size) << c.text;
        }
    }
}

TEST_F(SettingsTest, ColumnRecordsAreReadOnTopOfThemselves)
{
    CSettings s(columns);
    // The second 0,3 record leaves bold blank and sets italic. Bold survives because the blank
    // keeps what the first record stored, not the grid's FALSE.
    s.Parse("0,0:16777215,0,16777215,32768,16777215,255,16711680,16777215,Arial,FALSE,FALSE,10,Left,6,TRUE,;"
            "0,3:,,,,,,,,,TRUE,,,,,,;0,3:,,,,,,,,,,TRUE,,,,,;");
    EXPECT_EQ(s.GetCell(0, 3)->bold, 1);
    EXPECT_EQ(s.GetCell(0, 3)->italic, 1);
}

TEST_F(SettingsTest, ColoursAndPrecisionLookups)
{
    CSettings::SETTINGS column;
    column.upText = 0x00AA00;
    column.precision = 3;
    settings.SetCell(0, 2, column);
    EXPECT_EQ(settings.GetColours(5, 2, 3), std::make_pair(0xFFFFFFu, 0x00AA00u));
    EXPECT_EQ(settings.GetColours(5, 1, 1), std::make_pair(0xFFFFFFu, 0x0000FFu));
    // In the default record these are the decimals 16711680 and 16777215.
    EXPECT_EQ(settings.GetColours(5, 1, 4), std::make_pair(0xFF0000u, 0xFFFFFFu));
    EXPECT_EQ(settings.GetPrecision(5, 2), 3);
    columns.LoadColumnNames("Symbol;Bid;% Chg;");
    EXPECT_EQ(settings.GetPrecision(5, 3), 2); // the column's default
    settings.SetUseGridPrecision(true);
    EXPECT_EQ(settings.GetPrecision(5, 3), 6); // the grid record's
    EXPECT_EQ(settings.GetColumnPrecision(9999), 0);
}

TEST_F(SettingsTest, RowsFollowDeletesInsertsMovesAndSorts)
{
    CSettings::SETTINGS italic;
    italic.italic = 1;
    settings.SetCell(5, 2, italic);
    settings.SetCell(6, 2, CSettings::SETTINGS{.bold = 1});
    settings.InsertRows(5, false, 1); // delete row 5
    EXPECT_EQ(settings.GetCell(5, 2)->bold, 1);
    EXPECT_EQ(settings.GetCell(6, 2), nullptr);
    settings.InsertRows(5, false, 1); // delete the last formatted row: its formatting goes too
    EXPECT_EQ(settings.GetCell(5, 2), nullptr);

    settings.SetCell(1, 2, italic);
    settings.SetCell(2, 3, italic);
    settings.SetCell(3, 4, italic);
    // Each entry names the old row that takes that place: old row 3 becomes row 1, old 1 becomes 2
    // and old 2 becomes 3. The differing columns show which record went where.
    settings.ApplyRowOrder({3, 1, 2});
    EXPECT_NE(settings.GetCell(1, 4), nullptr);
    EXPECT_NE(settings.GetCell(2, 2), nullptr);
    EXPECT_NE(settings.GetCell(3, 3), nullptr);
    // Two rows go in at row 2, so the record there moves to row 4 while row 1 stays.
    settings.InsertRows(2, true, 2);
    EXPECT_NE(settings.GetCell(4, 2), nullptr);
    EXPECT_NE(settings.GetCell(1, 4), nullptr);
}

TEST_F(SettingsTest, AnnotationRowsKeepTheirFirstColumn)
{
    annotationRows = {4};
    CSettings::SETTINGS italic;
    italic.italic = 1;
    settings.SetCell(4, 1, italic);
    settings.SetCell(5, 1, italic);
    // Row 5's record shifts to column 2, but annotation row 4 keeps its record in column 1.
    settings.InsertColumn(1, true);
    EXPECT_NE(settings.GetCell(4, 1), nullptr);
    EXPECT_EQ(settings.GetCell(5, 1), nullptr);
    EXPECT_NE(settings.GetCell(5, 2), nullptr);
    settings.MoveColumn(2, 3);
    EXPECT_NE(settings.GetCell(5, 3), nullptr);
    EXPECT_NE(settings.GetCell(4, 1), nullptr);
}

TEST_F(SettingsTest, RowHeightsFollowTheLargestFont)
{
    settings.SetGridGeometry(4, 96);
    CSettings::SETTINGS big;
    big.size = 20;
    settings.SetCell(2, 1, big);
    settings.RecalcRowHeights();
    // The expected heights agree with size * 96 / 72, rounded, plus 5: size 10 gives 13 + 5 and
    // size 20 gives 27 + 5.
    EXPECT_EQ(settings.GetCachedRowHeight(0), 13 + 5);
    EXPECT_EQ(settings.GetCachedRowHeight(1), 18);
    EXPECT_EQ(settings.GetCachedRowHeight(2), 27 + 5);
}

} // namespace
} // namespace tw::watchlist::test
