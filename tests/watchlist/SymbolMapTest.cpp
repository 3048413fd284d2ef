/*
 * Checks two containers by themselves, without a document or a window. CSymbolMap ties row numbers
 * to symbols in both directions and groups symbols by hash, so its tests follow rows through
 * adding, removing, shifting, reordering and the saved text form. CSymbolUpdateMap holds the
 * hashes waiting for a repaint: marking the same one again adds nothing, and a drain hands each to
 * a callback that may itself mark more. Every test builds its own maps, so none depends on
 * another.
 */
#include <gtest/gtest.h>

#include <climits>

#include "client_framework/marketdata/SymbolHash.h"
#include "watchlist/engine/SymbolMap.h"
#include "client_framework/marketdata/SymbolUpdateMap.h"

namespace tw::watchlist::test {

using namespace tw::marketdata;
namespace {

// The lookup takes the text as well as its hash, because a hash alone may stand for several
// symbols.
std::vector<int> Rows(const CSymbolMap& map, const std::string& symbol)
{
    std::vector<int> rows;
    map.GetRows(SymbolHash(symbol), symbol, rows);
    return rows;
}

// Two different two-character texts with one hash (h = c0 + 33 * c1).
std::pair<std::string, std::string> CollidingSymbols()
{
    // By the formula above, adding 33 to the first character and taking 1 from the second keeps
    // the hash: "AA" gives 65 + 33 * 65 = 2210, and "b@" gives 98 + 33 * 64 = 2210.
    for (char a = 'A'; a <= 'Z'; ++a) {
        for (char b = 'A'; b <= 'Z'; ++b) {
            for (char c = '0'; c <= 'z'; ++c) {
                for (char d = '0'; d <= 'z'; ++d) {
                    const std::string x{a, b};
                    const std::string y{c, d};
                    if (x != y && SymbolHash(x) == SymbolHash(y)) {
                        return {x, y};
                    }
                }
            }
        }
    }
    // An empty pair means that no collision was found; the caller asserts against it.
    return {};
}

TEST(SymbolMapTest, AddTrimCountAndRemove)
{
    // Adding trims, so " ABC " becomes a second row of ABC and a blank text adds no row. Looking
    // up does not trim, which is why HasSymbol(" ABC ") is false.
    CSymbolMap map;
    map.AddRow("ABC", 3);
    map.AddRow(" ABC ", 7);
    map.AddRow("   ", 9);
    EXPECT_EQ(map.GetFirstRow("ABC"), 3);
    EXPECT_EQ(map.GetRowCount("ABC"), 2);
    EXPECT_FALSE(map.HasSymbol(" ABC "));
    EXPECT_EQ(map.GetSymbolAt(7), "ABC");
    EXPECT_FALSE(map.HasRow(9));
    map.AddRow("XYZ", 4);
    EXPECT_EQ(map.RemoveRow("XYZ", 9), 1); // its only row goes whatever the row named
    EXPECT_FALSE(map.HasSymbol("XYZ"));
    EXPECT_EQ(map.RemoveRow("NONE", 1), 0);
    // Symbols are counted, not rows: ABC is on rows 3 and 7 but counts once.
    EXPECT_EQ(map.GetSymbolCount(), 1);
}

TEST(SymbolMapTest, EqualHashesShareAGroup)
{
    const auto [x, y] = CollidingSymbols();
    ASSERT_FALSE(x.empty());
    CSymbolMap map;
    map.AddRow(x, 1);
    map.AddRow(y, 2);
    EXPECT_EQ(map.GetSymbolsOfHash(SymbolHash(x)), (std::vector<std::string>{x, y}));
    EXPECT_EQ(Rows(map, y), std::vector<int>{2});
    // Removing one symbol must leave the other in the shared group untouched.
    map.RemoveRow(x, 1);
    EXPECT_EQ(Rows(map, y), std::vector<int>{2});
    EXPECT_EQ(map.GetSymbols(), std::vector<std::string>{y});
}

TEST(SymbolMapTest, ShiftAndReorder)
{
    CSymbolMap map;
    map.AddRow("R4", 4);
    map.AddRow("R5", 5);
    map.AddRow("R6", 6);
    map.AddRow("R8", 8);
    // Takes out two rows from row 5 on: R5 and R6 go, R8 moves up to 6, and R4 above them stays.
    map.ShiftRows(5, false, 2);
    EXPECT_EQ(map.GetSymbols().size(), 2u);
    EXPECT_EQ(map.GetSymbolAt(4), "R4");
    EXPECT_EQ(map.GetSymbolAt(6), "R8");
    // Opens one row at 5, so R8 moves from 6 to 7.
    map.ShiftRows(5, true, 1);
    EXPECT_EQ(map.GetSymbolAt(4), "R4");
    EXPECT_EQ(map.GetSymbolAt(7), "R8");

    CSymbolMap sorted;
    sorted.AddRow("A", 1);
    sorted.AddRow("B", 2);
    sorted.AddRow("C", 3);
    sorted.AddRow("G", 7);
    // Each entry is the old row that goes to that place: the leading 3 brings C to row 1. Row 7
    // lies beyond the list and keeps its symbol.
    sorted.ApplyRowOrder({3, 1, 2});
    EXPECT_EQ(sorted.GetSymbolAt(1), "C");
    EXPECT_EQ(sorted.GetSymbolAt(2), "A");
    EXPECT_EQ(sorted.GetSymbolAt(3), "B");
    EXPECT_EQ(sorted.GetSymbolAt(7), "G");

    CSymbolMap high;
    high.AddRow("H", INT_MAX - 1);
    high.ShiftRows(1, true, 5); // saturates instead of overflowing
    EXPECT_EQ(high.GetFirstRow("H"), INT_MAX);
}

TEST(SymbolMapTest, SymbolsTextCases)
{
    struct Case {
        const char* text;
        std::vector<std::pair<int, std::string>> rows; // row -> symbol
    };
    // An item counts only when closed by ';', so "ABC:1,4" gives nothing at all. Bad row numbers
    // such as 0 or -5 are skipped one by one, and the good ones in the same item are kept.
    const Case cases[] = {
        {"ABC:0,;", {}},
        {"ABC:2,;XYZ:5,6,;", {{2, "ABC"}, {5, "XYZ"}, {6, "XYZ"}}},
        {"ABC:-5,2000000000,3,;", {{3, "ABC"}}},
        {"ABC:1,;XYZ:2,", {{1, "ABC"}}}, // the cut last item is dropped
        {":4,;ABC;DEF:x,7", {}},
        {"ABC:1,4", {}},
    };
    for (const Case& c : cases) {
        CSymbolMap map;
        map.SetSymbolsText(c.text);
        std::vector<std::pair<int, std::string>> rows;
        // Starts below zero so that a wrongly accepted -5 would show up.
        for (int r = -10; r <= 10001; ++r) {
            if (map.HasRow(r)) {
                rows.emplace_back(r, map.GetSymbolAt(r));
            }
        }
        EXPECT_EQ(rows, c.rows) << c.text;
    }
    CSymbolMap map;
    EXPECT_EQ(map.GetSymbolsText(), "");
    map.AddRow("ABC", 1);
    map.AddRow("ABC", 4);
    // Each row number is followed by a comma, the last one too, in the same form SetSymbolsText
    // reads.
    EXPECT_EQ(map.GetSymbolsText(), "ABC:1,4,;");
}

TEST(SymbolUpdateMapTest, MarksCoalesceUntilDrained)
{
    CSymbolUpdateMap map;
    // True means newly marked, false that the hash was already waiting.
    EXPECT_TRUE(map.Mark(7));
    EXPECT_FALSE(map.Mark(7));
    EXPECT_FALSE(map.Mark(7));
    // The largest 32-bit value is a hash like any other and not reserved as an end mark.
    EXPECT_TRUE(map.Mark(0xFFFFFFFFu));
    std::vector<std::uint32_t> drained;
    map.Drain([&](std::uint32_t hash) {
        // The alert check reaches the map from inside the drain: a mark of
        // the symbol being repainted is dropped with it.
        EXPECT_FALSE(map.Mark(hash));
        drained.push_back(hash);
    });
    EXPECT_EQ(drained, (std::vector<std::uint32_t>{7, 0xFFFFFFFFu}));
    EXPECT_EQ(map.GetCount(), 0u);
}

TEST(SymbolUpdateMapTest, MarksMadeDuringADrainAreDrainedInTheSameDrain)
{
    CSymbolUpdateMap map;
    map.Mark(5);
    map.Mark(50);
    std::vector<std::uint32_t> drained;
    map.Drain([&](std::uint32_t hash) {
        drained.push_back(hash);
        if (hash == 5) {
            EXPECT_TRUE(map.Mark(9));
            EXPECT_TRUE(map.Contains(50));
            EXPECT_EQ(map.GetCount(), 3u); // 5 stays marked until its repaint returns
        }
    });
    // The drain goes by ascending hash, not by time of marking: 9 was marked after 50 but still
    // comes before it.
    EXPECT_EQ(drained, (std::vector<std::uint32_t>{5, 9, 50}));
    EXPECT_EQ(map.GetCount(), 0u);
}

} // namespace
} // namespace tw::watchlist::test
