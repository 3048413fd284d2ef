// The depth book's row sequence against a plain vector doing the same
// edits: positions, reading, bisection, copies, and the edits at either
// end and in between that a book makes, as the sequence grows past its
// array form into its tree and shrinks back.
#include "client_framework/marketdata/L2SymbolRec.h"
#include "client_framework/marketdata/RowSequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

using tw::marketdata::CDepthRecord;
using tw::marketdata::CRowSequence;

class RowSequenceTest : public ::testing::Test {
protected:
    // Rows whose prices are their numbers, owned here.
    CDepthRecord* Row(double price)
    {
        m_rows.push_back(std::make_unique<CDepthRecord>());
        m_rows.back()->Price = price;
        return m_rows.back().get();
    }

private:
    std::vector<std::unique_ptr<CDepthRecord>> m_rows;
};

TEST_F(RowSequenceTest, EditsAnywhereMatchAVectorDoingTheSame)
{
    CRowSequence rows;
    std::vector<CDepthRecord*> model;
    std::mt19937 random(61);
    size_t most = 0;
    // Mostly inserts first (the book grows), then as many removals.
    for (int step = 0; step < 6000; ++step) {
        const bool grow = step < 3000 ? random() % 4 != 0 : random() % 4 == 0;
        if (grow || model.empty()) {
            const size_t at = random() % (model.size() + 1);
            CDepthRecord* row = Row(step);
            rows.Insert(at, row);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), row);
        } else {
            const size_t at = random() % model.size();
            rows.Erase(at);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        }
        ASSERT_EQ(rows.size(), model.size()) << "step " << step;
        most = std::max(most, model.size());
        if (step % 97 == 0) {
            ASSERT_EQ(rows, model) << "step " << step;
            for (size_t i = 0; i < model.size(); i += 13) {
                ASSERT_EQ(rows[i], model[i]);
            }
        }
    }
    EXPECT_GT(most, CRowSequence::kFlatMost);
    EXPECT_EQ(rows, model);
    EXPECT_EQ(std::vector<CDepthRecord*>(rows.begin(), rows.end()), model);
    // Past the end: nothing read, nothing erased.
    EXPECT_EQ(rows[rows.size()], nullptr);
    rows.Erase(rows.size());
    EXPECT_EQ(rows, model);
}

TEST_F(RowSequenceTest, BisectFindsEachSortedPlaceAsTheStandardSearchesDo)
{
    // Highest price first, as a bid side lists its rows, with ties.
    CRowSequence rows;
    std::vector<CDepthRecord*> model;
    for (double price : {9.0, 8.0, 8.0, 8.0, 5.0, 3.0, 3.0, 1.0}) {
        CDepthRecord* row = Row(price);
        rows.push_back(row);
        model.push_back(row);
    }
    auto higher = [](const CDepthRecord* a, const CDepthRecord* b) { return a->Price > b->Price; };
    for (double sought : {10.0, 9.0, 8.5, 8.0, 4.0, 3.0, 1.0, 0.5}) {
        CDepthRecord probe;
        probe.Price = sought;
        const size_t lower = rows.Bisect([&](const CDepthRecord* row) { return higher(row, &probe); });
        const size_t upper = rows.Bisect([&](const CDepthRecord* row) { return !higher(&probe, row); });
        EXPECT_EQ(lower, static_cast<size_t>(std::lower_bound(model.begin(), model.end(), &probe, higher) -
                                              model.begin()))
            << sought;
        EXPECT_EQ(upper, static_cast<size_t>(std::upper_bound(model.begin(), model.end(), &probe, higher) -
                                              model.begin()))
            << sought;
    }
    EXPECT_EQ(CRowSequence().Bisect([](const CDepthRecord*) { return true; }), 0u);
}

TEST_F(RowSequenceTest, CopiesMovesAndListsAreSequencesOfTheirOwn)
{
    CDepthRecord* a = Row(1);
    CDepthRecord* b = Row(2);
    CRowSequence rows{a, b};
    CRowSequence copy = rows;
    copy.pop_back();
    EXPECT_EQ(rows, (std::vector<CDepthRecord*>{a, b}));
    EXPECT_EQ(copy, (std::vector<CDepthRecord*>{a}));
    EXPECT_EQ(rows.back(), b);
    CRowSequence moved = std::move(rows);
    EXPECT_EQ(moved, (std::vector<CDepthRecord*>{a, b}));
    moved = {b, nullptr, a};
    EXPECT_EQ(moved, (std::vector<CDepthRecord*>{b, nullptr, a}));
    moved = copy;
    EXPECT_EQ(moved, copy);
    moved.clear();
    EXPECT_TRUE(moved.empty());
}

} // namespace
