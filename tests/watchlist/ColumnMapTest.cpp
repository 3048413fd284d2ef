/*
 * Checks how the column map keeps two orders over the same columns: a fixed catalogue index and a
 * display position that moves. Saved texts are loaded into a map, either as bare names or as name
 * and width pairs, and the visible columns are read back by position. Width 0 means hidden.
 * Further tests cover the limit on added columns, and moving and hiding, after which both indexes
 * must still agree with where each column stands.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "watchlist/engine/ColumnMap.h"

namespace tw::watchlist::test {
namespace {

// The names shown from display position 1 on, with their widths.
std::vector<std::pair<std::string, int>> Shown(const CColumnMap& map)
{
    // Position 0 is left out because it holds the row numbers; the tests check its width
    // separately.
    std::vector<std::pair<std::string, int>> shown;
    for (int p = 1; p < map.GetDisplayCount(); ++p) {
        if (map.ByPosition(p)->width > 0) {
            shown.emplace_back(map.ByPosition(p)->name, map.ByPosition(p)->width);
        }
    }
    return shown;
}

const char* const kDefaultColumnNames =
    "Symbol;Tick Trend;Zuvu;Latest Headline;Change;% Chg;Last;Volume;Bid;Ask;B Size;A Size;High;Low;T Time;Delay;";

TEST(ColumnCatalogueTest, IdentifiersDescriptionsAndPrecisions)
{
    // A new map has the built-in columns only, at indexes 0 to 153, and shows none of them beyond
    // position 0.
    CColumnMap map;
    EXPECT_EQ(map.GetCatalogueCount(), 154);
    EXPECT_EQ(map.GetLastBuiltInIndex(), 153);
    EXPECT_EQ(map.GetColumnName(1), "Symbol");
    EXPECT_EQ(map.GetColumnName(75), "Trade Aggressor");
    // These indexes are a gap with no name and no width. They still take up catalogue places, so
    // the later columns keep their numbers.
    for (int id = 76; id <= 91; ++id) {
        EXPECT_EQ(map.GetColumnName(id), "") << id;
        EXPECT_EQ(map.ByCatalogue(id)->width, 0) << id;
    }
    EXPECT_EQ(map.GetColumnName(92), "Exchange");
    EXPECT_EQ(map.GetColumnName(141), "Sesson Close Time");
    EXPECT_EQ(map.GetColumnName(149), "Security SubType Name");
    EXPECT_EQ(map.GetColumnName(150), "Alerts");
    EXPECT_EQ(map.GetColumnName(153), "Latest Headline");
    EXPECT_STREQ(ColumnDescription(150), "Price/Zuvu Alerts set for the symbol");
    EXPECT_STREQ(ColumnDescription(153), "Displays Latest Headline for symbol since the Watchlist was opened");
    EXPECT_STREQ(ColumnDescription(141), "Session Close Time");
    // One past the last built-in index gives an empty text.
    EXPECT_STREQ(ColumnDescription(154), "");
    EXPECT_EQ(map.ByPosition(0)->width, 30);
    EXPECT_TRUE(Shown(map).empty());

    const CDataInfo& info = map.GetDataInfo();
    EXPECT_EQ(info.GetPrecision("Bid"), 4);
    // Trailing spaces do not matter when a precision is looked up by name.
    EXPECT_EQ(info.GetPrecision("Bid  "), 4);
    EXPECT_EQ(info.GetPrecision("% Chg"), 2);
    EXPECT_EQ(info.GetPrecision("ET Chg"), 6);
    // A blank name finds nothing, not even one of the nameless entries 76 to 91.
    EXPECT_EQ(map.FindColumnByName(" "), -1);
}

TEST(ColumnMapTest, DefaultNamesShowTheSixteenColumns)
{
    CColumnMap map;
    // Bare names carry no width, so each listed column gets 100.
    map.LoadColumnNames(kDefaultColumnNames);
    std::vector<std::string> names;
    for (const auto& [name, width] : Shown(map)) {
        names.push_back(name);
        EXPECT_EQ(width, 100) << name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Symbol", "Tick Trend", "Zuvu", "Latest Headline", "Change", "% Chg",
                                                "Last", "Volume", "Bid", "Ask", "B Size", "A Size", "High", "Low",
                                                "T Time", "Delay"}));
    EXPECT_EQ(map.LastVisibleColumn(), 16);
}

TEST(ColumnMapTest, ColumnsValueCases)
{
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, int>> shown;
        int rowNumberWidth;
    };
    // Saved widths are ten times the shown ones: 550 gives 55, and 9 gives 0, which hides the
    // column. An unknown name is added, the first of two equal names wins, and an entry without
    // its closing semicolon is dropped. Row numbers accept 0, but a negative width leaves them at
    // 30.
    const Case cases[] = {
        {"Symbol:1000;Custom:550;", {{"Symbol", 100}, {"Custom", 55}}, 30},
        {"Symbol:1000;Last:9;Bid:800;", {{"Symbol", 100}, {"Bid", 80}}, 30},
        {"RowNumbers:0;Symbol:1000;", {{"Symbol", 100}}, 0},
        {"RowNumbers:-15;Symbol:1000;", {{"Symbol", 100}}, 30},
        {"Symbol:1000;Bid:800;Symbol:500;Bid:300;", {{"Symbol", 100}, {"Bid", 80}}, 30},
        {"Symbol:1000;Bid:800", {{"Symbol", 100}}, 30},
        {"Symbol:1000;Bid:999999999;", {{"Symbol", 100}, {"Bid", CColumnMap::kMaxColumnWidth}}, 30},
        {";;:5;Symbol", {}, 30},
    };
    for (const Case& c : cases) {
        CColumnMap map;
        map.LoadColumns(c.text);
        EXPECT_EQ(Shown(map), c.shown) << c.text;
        EXPECT_EQ(map.ByPosition(0)->width, c.rowNumberWidth) << c.text;
    }
}

TEST(ColumnMapTest, ManyUnknownNamesStopAtTheLimit)
{
    std::string text;
    // The names are all different, so repeats cannot be what keeps the count down.
    for (int i = 0; i < 2000; ++i) {
        text += "C" + std::to_string(i) + ":1000;";
    }
    CColumnMap map;
    map.LoadColumns(text);
    EXPECT_EQ(map.GetCatalogueCount(), 154 + CColumnMap::kMaxAddedColumns);
}

TEST(ColumnMapTest, MovesAndHides)
{
    CColumnMap map;
    map.LoadColumnNames("A;B;C;D;E;");
    auto order = [&] {
        std::string s;
        for (int p = 1; p <= 5; ++p) {
            s += map.ByPosition(p)->name;
        }
        return s;
    };
    ASSERT_EQ(order(), "ABCDE");
    // Column E goes from 5 to 2 and B, C and D each shift one place right; the opposite move
    // restores the order.
    EXPECT_TRUE(map.MoveColumn(5, 2));
    EXPECT_EQ(order(), "AEBCD");
    EXPECT_TRUE(map.MoveColumn(2, 5));
    EXPECT_EQ(order(), "ABCDE");
    // Positions outside the map are refused with false.
    EXPECT_FALSE(map.MoveColumn(-1, 2));
    EXPECT_FALSE(map.MoveColumn(2, 100000));

    map.HideColumnAt(2); // "B" was added by name: it leaves
    EXPECT_EQ(map.FindColumnByName("B"), -1);
    EXPECT_EQ(map.ByPosition(2)->name, "C");
    // Removing a column closes the gap in both orders, so each stored position and index must be
    // renumbered to match its place.
    for (int p = 0; p < map.GetDisplayCount(); ++p) {
        EXPECT_EQ(map.ByPosition(p)->displayPosition, p);
    }
    for (int i = 0; i < map.GetCatalogueCount(); ++i) {
        EXPECT_EQ(map.ByCatalogue(i)->catalogueIndex, i);
    }
    map.LoadColumnNames("Bid;");
    const int bid = map.FindColumnByName("Bid");
    // The name lookup returns a catalogue index while hiding takes a display position, so the one
    // has to be turned into the other first.
    map.HideColumnAt(map.ByCatalogue(bid)->displayPosition); // built in: stays, hidden
    EXPECT_EQ(map.ByCatalogue(bid)->width, 0);
}

} // namespace
} // namespace tw::watchlist::test
