#include <gtest/gtest.h>

#include "tests/client_framework/marketdata/L1Fakes.h"
#include "client_framework/marketdata/L2DataStore.h"
#include "client_framework/marketdata/SymbolHash.h"

namespace tw::marketdata::test {
namespace {

TEST(L2DataStore, TimeOfDayTexts)
{
    const std::pair<const char*, std::int64_t> cases[] = {
        {"09:30:05.000000", 93005000000},
        {"23:59:59.999999", 235959999999},
        {"09x30y05z123456", 93005123456}, // the separators are not looked at
        {"09:30:05.0000001", 0},          // 16 characters
        {"9:30:05.000000", 0},
        {"", 0},
        {"ab:cd:ef.ghijkl", 0},
        {"09:3x:05.000000", 93}, // digits up to the first that is not one
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(ParseTimeOfDay(text), value) << text;
    }
}

TEST(L2DataStore, TimeLinePostsToBookWindowsOnlyWhenTheTimeMoves)
{
    FakePoster poster;
    CL2DataStore store(poster);
    store.OnTimestamp("T,20241214 09:30:05");
    EXPECT_EQ(store.GetLastTimeOfDay(), 93005000000);
    EXPECT_TRUE(poster.notices.empty()); // no books: nothing to paint

    CL2SymbolRec& book = store.FindOrCreate("ABC");
    book.AddWindow(5);
    book.AddWindow(6);
    CDepthRecord* row = book.AdoptRow(std::make_unique<CDepthRecord>());
    row->Removed = 1;
    book.BidRows[2].push_back(row);
    book.BidRemoved = 1;
    store.OnTimestamp("T,20241214 09:30:05"); // same time: no notice, but the purge runs
    EXPECT_TRUE(poster.notices.empty());
    EXPECT_TRUE(book.BidRows[2].empty());
    EXPECT_EQ(book.GetRowCount(), 0);
    store.OnTimestamp("T,20241214 09:30:06");
    EXPECT_EQ(poster.notices, (std::vector<Notice>{{5, 2, SymbolHash("ABC")}, {6, 2, SymbolHash("ABC")}}));
    store.OnTimestamp("T,20241214 09:30:06x"); // 16 characters: 0, a change
    EXPECT_EQ(store.GetLastTimeOfDay(), 0);
    EXPECT_EQ(poster.notices.size(), 4u);
    store.OnTimestamp("T,");
    EXPECT_EQ(poster.notices.size(), 4u);
}

class DepthPurgeTest : public ::testing::Test {
protected:
    CL2SymbolRec book{"ABC"};

    CDepthRecord* Row(bool removed, int orders = 0)
    {
        auto row = std::make_unique<CDepthRecord>();
        row->Removed = removed ? 1 : 0;
        for (int i = 0; i < orders; ++i) {
            row->Orders.emplace(i, std::make_unique<sDepthOrder>());
        }
        return book.AdoptRow(std::move(row));
    }
};

TEST_F(DepthPurgeTest, RowFlaggedEverywhereIsDestroyedOnce)
{
    CDepthRecord* kept = Row(false);
    CDepthRecord* gone = Row(true, 3);
    CDepthRecord* empty = Row(true);
    for (auto& rows : book.BidRows) {
        rows = {kept, gone, empty};
    }
    book.AskRows[3] = {kept};
    book.BidRemoved = 2;
    book.PurgeRemovedRecords();
    for (const auto& rows : book.BidRows) {
        EXPECT_EQ(rows, (std::vector<CDepthRecord*>{kept}));
    }
    EXPECT_EQ(book.GetRowCount(), 1); // each destroyed once (the sanitizer sees a second time)
    EXPECT_EQ(book.BidRemoved, 0);
    EXPECT_EQ(book.AskRemoved, 0);
}

TEST_F(DepthPurgeTest, FlaggedRowStillListedFurtherInStays)
{
    CDepthRecord* a = Row(false);
    CDepthRecord* flagged = Row(true);
    // Array 2 has it last; array 3 has it before an unflagged row.
    book.AskRows[2] = {a, flagged};
    book.AskRows[3] = {flagged, a};
    book.AskRemoved = 1;
    book.PurgeRemovedRecords();
    EXPECT_EQ(book.AskRows[2], (std::vector<CDepthRecord*>{a}));
    EXPECT_EQ(book.AskRows[3], (std::vector<CDepthRecord*>{flagged, a}));
    EXPECT_EQ(book.GetRowCount(), 2);
    EXPECT_EQ(book.AskRemoved, 1); // still listed, still left out of the display
    EXPECT_EQ(flagged->Removed, 1);

    // Once sorted last again, a later purge takes it.
    book.AskRows[3] = {a, flagged};
    book.PurgeRemovedRecords();
    EXPECT_EQ(book.GetRowCount(), 1);
    EXPECT_EQ(book.AskRemoved, 0);
}

TEST_F(DepthPurgeTest, BookWithoutFlagsIsLeftAsItIs)
{
    CDepthRecord* a = Row(false, 2);
    CDepthRecord* b = Row(false);
    book.BidRows[1] = {a, b};
    book.AskRows[0] = {nullptr};
    book.BidRemoved = 0;
    book.AskRemoved = 0;
    book.PurgeRemovedRecords();
    EXPECT_EQ(book.BidRows[1], (std::vector<CDepthRecord*>{a, b}));
    EXPECT_EQ(book.AskRows[0].size(), 1u); // an empty slot stops the walk
    EXPECT_EQ(book.GetRowCount(), 2);

    CDepthRecord copy = *a; // copies own their orders
    EXPECT_EQ(copy.Orders.size(), 2u);
    EXPECT_NE(copy.Orders.at(0).get(), a->Orders.at(0).get());
}

} // namespace
} // namespace tw::marketdata::test
