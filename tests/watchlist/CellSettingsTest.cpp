// The "Cell" page's rules without a window: which records a selection's
// formatting becomes, and "Restore Defaults".
#include <gtest/gtest.h>

#include "tests/watchlist/L1Fakes.h"
#include "watchlist/engine/CellSettingsData.h"
#include "watchlist/engine/WatchlistDoc.h"

namespace tw::watchlist::test {
namespace {

class CellSettingsTest : public ::testing::Test, protected DocFakes {
protected:
    CWatchlistDoc doc{store, 7, settings, nullptr};

    void SetUp() override
    {
        // Zuvu is column 3; its default precision is the grid's (6).
        ASSERT_TRUE(doc.LoadText("Columns=Symbol:1000;Last:800;Zuvu:500;Bid:800;\r\n"
                                 "Symbols=A:1,;B:2,;\r\nAnnotations=3:#a note;\r\n"));
    }
    int LastShown() { return doc.GetColumnMap().LastVisibleColumn(); }
    std::string Formatting() { return doc.GetFormatting().FormatAll(); }
};

TEST_F(CellSettingsTest, WhichSelectionsOfferTypeDefaults)
{
    const struct {
        CCellSettingsData::sSelection selection;
        bool wholeGrid, wholeColumns, wholeRows;
    } cases[] = {
        {{1, 1, 2, 2}, false, false, false}, // a block
        {{1, 1, 2, 4}, false, false, true},  // rows 1-2 to the last shown column
        {{0, 2, 0, 3}, false, true, false},  // columns 2-3
        {{0, 0, 0, 0}, true, false, false},  // the whole grid
    };
    for (const auto& c : cases) {
        CCellSettingsData data(doc, c.selection, LastShown());
        EXPECT_EQ(data.IsWholeGrid(), c.wholeGrid);
        EXPECT_EQ(data.IsWholeColumns(), c.wholeColumns);
        EXPECT_EQ(data.IsWholeRows(), c.wholeRows);
        EXPECT_EQ(data.OffersTypeDefaults(), c.wholeGrid || c.wholeRows);
    }
}

TEST_F(CellSettingsTest, AColumnRecordComesAndGoesWithItsDifference)
{
    CCellSettingsData bold(doc, {0, 3, 0, 3}, LastShown());
    bold.LoadFromSelection();
    EXPECT_EQ(bold.FontText(), "Arial; Regular; 10 pt.");
    bold.Working().bold = 1;
    bold.Apply();
    EXPECT_EQ(doc.GetFormatting().FormatCell(0, 3), "0,3:,,,,,,,,,TRUE,,,,,,;");

    // Unchanged, the page keeps the column as it is.
    CCellSettingsData again(doc, {0, 3, 0, 3}, LastShown());
    again.LoadFromSelection();
    EXPECT_EQ(again.FontText(), "Arial; Bold; 10 pt.");
    again.Apply();
    EXPECT_EQ(doc.GetFormatting().FormatCell(0, 3), "0,3:,,,,,,,,,TRUE,,,,,,;");

    // A new text colour for column 2 is one record; set back, it goes.
    CCellSettingsData colour(doc, {0, 2, 0, 2}, LastShown());
    colour.LoadFromSelection();
    const std::uint32_t old = colour.Working().text;
    colour.Working().text = 0x0000FF;
    colour.Apply();
    ASSERT_NE(doc.GetFormatting().GetCell(0, 2), nullptr);
    EXPECT_EQ(doc.GetFormatting().GetCell(0, 2)->text, 0x0000FFu);
    CCellSettingsData back(doc, {0, 2, 0, 2}, LastShown());
    back.LoadFromSelection();
    back.Working().text = old;
    back.Apply();
    EXPECT_EQ(doc.GetFormatting().GetCell(0, 2), nullptr);
    EXPECT_EQ(doc.GetFormatting().FormatCell(0, 3), "0,3:,,,,,,,,,TRUE,,,,,,;");
}

TEST_F(CellSettingsTest, RowsBlocksAndAnnotationRows)
{
    // Whole rows 1-3: the symbol rows get a record per shown column, the
    // annotation row one at column 1.
    CCellSettingsData rows(doc, {1, 1, 3, 4}, LastShown());
    rows.LoadFromSelection();
    rows.Working().background = 0x00FFFF;
    rows.useTypeDefaults = false;
    rows.Apply();
    const CSettings& f = doc.GetFormatting();
    for (int c = 1; c <= 4; ++c) {
        EXPECT_NE(f.GetCell(1, c), nullptr) << c;
        EXPECT_NE(f.GetCell(2, c), nullptr) << c;
        EXPECT_EQ(f.GetCell(3, c) != nullptr, c == 1) << c;
    }
    EXPECT_FALSE(doc.useDefaultAlignment);

    // A block set back to what its column gives loses its own records.
    CCellSettingsData block(doc, {1, 2, 2, 3}, LastShown());
    block.LoadFromSelection();
    block.Working().background = CSettings::SETTINGS{}.background;
    block.precision = doc.GetFormatting().GetColumnPrecision(2);
    block.Apply();
    EXPECT_EQ(f.GetCell(1, 2), nullptr);
    EXPECT_EQ(f.GetCell(2, 3), nullptr);
    EXPECT_NE(f.GetCell(1, 1), nullptr);
    EXPECT_NE(f.GetCell(1, 4), nullptr);
}

TEST_F(CellSettingsTest, WholeGridAndRestoreDefaults)
{
    CCellSettingsData column(doc, {0, 2, 0, 2}, LastShown());
    column.LoadFromSelection();
    column.Working().italic = 1;
    column.Apply();

    CCellSettingsData grid(doc, {0, 0, 0, 0}, LastShown());
    grid.LoadFromSelection();
    grid.Working().size = 14;
    grid.precision = 2;
    grid.Apply();
    EXPECT_EQ(doc.GetFormatting().GetCell(0, 2), nullptr); // every other record went
    EXPECT_EQ(doc.GetFormatting().GetCell(0, 0)->size, 14);
    EXPECT_TRUE(doc.GetFormatting().GetUseGridPrecision());
    EXPECT_EQ(doc.GetFormatting().GetPrecision(1, 2), 2);

    CCellSettingsData cell(doc, {1, 2, 1, 2}, LastShown());
    cell.LoadFromSelection();
    cell.Working().bold = 1;
    cell.Apply();
    doc.useDefaultAlignment = false;
    CCellSettingsData restore(doc, {1, 1, 1, 1}, LastShown());
    restore.LoadFromSelection();
    restore.RestoreDefaults();
    EXPECT_EQ(doc.GetFormatting().GetCell(1, 2), nullptr);
    EXPECT_EQ(doc.GetFormatting().GetCell(0, 0)->size, CSettings::SETTINGS{}.size);
    EXPECT_FALSE(doc.GetFormatting().GetUseGridPrecision());
    EXPECT_TRUE(doc.useDefaultAlignment);
    EXPECT_EQ(restore.FontText(), "Arial; Regular; 10 pt.");
}

} // namespace
} // namespace tw::watchlist::test
