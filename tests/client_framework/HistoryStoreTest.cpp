/*
 * Checks that CHistoryStore gives back the records put into it, in its tick and bar layouts, after
 * appends, front inserts, removals, replacement, filtering and clears. Full builds a record from a
 * number, Expected drops what the layout does not keep, and ExpectSame compares that with what
 * Read returned. Clear gives a store its layout before records go in. The later tests turn to the
 * texts: shared copies, headlines, and kept texts used again after a Clear.
 */
#include "client_framework/HistoryStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tw::CHistoryStore;
using tw::COleDateTime;
using tw::sTICK;
using Layout = CHistoryStore::Layout;

// A record with every field set from n, so two records never read alike.
sTICK Full(int n, const std::string& texts = "X")
{
    sTICK r;
    r.time = COleDateTime(static_cast<std::time_t>(1700000000 + n));
    r.microseconds = 1000 + n;
    r.last = 10.5 + n;
    r.lastSize = 100u + static_cast<uint32_t>(n);
    r.bid = 10.25 + n;
    r.ask = 10.75 + n;
    // Above the 32-bit range, so a volume cut to 32 bits would show.
    r.volume = 5000000000ull + static_cast<uint64_t>(n);
    r.open = 9.5 + n;
    r.high = 11.5 + n;
    r.low = 9.25 + n;
    r.close = 10.0 + n;
    r.bidSize = 200u + static_cast<uint32_t>(n);
    r.askSize = 300u + static_cast<uint32_t>(n);
    r.tickId = 400u + static_cast<uint32_t>(n);
    r.openInterest = 500u + static_cast<uint32_t>(n);
    // The suffixes keep the three texts apart, so a swap between fields shows; empty texts stay
    // empty instead of becoming "M", "C" and "B".
    r.marketCenter = texts.empty() ? texts : texts + "M";
    r.tradeConditions = texts.empty() ? texts : texts + "C";
    r.basis = texts.empty() ? texts : texts + "B";
    r.dayCode = static_cast<uint8_t>(n % 31);
    r.aggressor = static_cast<uint8_t>(n % 3);
    // Only odd numbers get a headline, so a test can choose records with or without one: 7 gives
    // "headline 7", stamped one second before the record.
    if (n % 2 == 1) {
        r.news = "headline " + std::to_string(n);
        r.newsTime = COleDateTime(static_cast<std::time_t>(1700000000 + n - 1));
    }
    return r;
}

// What the layout reads back of r: a tick keeps no open/high/low/close (its
// price stands for them) and no open interest, a bar no price, bid or ask.
sTICK Expected(const sTICK& r, Layout layout)
{
    sTICK e = r;
    if (layout == Layout::kTicks) {
        // Full(2) has last 12.5 and high 13.5; read back as a tick, all four prices are 12.5.
        e.open = e.high = e.low = e.close = r.last;
        e.openInterest = 0;
    } else {
        e.last = e.bid = e.ask = 0;
        e.bidSize = e.askSize = 0;
    }
    return e;
}

void ExpectSame(const sTICK& a, const sTICK& b, const std::string& where)
{
    SCOPED_TRACE(where);
    EXPECT_EQ(a.time.GetTime(), b.time.GetTime());
    EXPECT_EQ(a.time.GetStatus(), b.time.GetStatus());
    EXPECT_EQ(a.microseconds, b.microseconds);
    // Exact comparison works for the prices because Full makes multiples of a quarter, which a
    // double holds without rounding.
    EXPECT_EQ(a.last, b.last);
    EXPECT_EQ(a.lastSize, b.lastSize);
    EXPECT_EQ(a.bid, b.bid);
    EXPECT_EQ(a.ask, b.ask);
    EXPECT_EQ(a.volume, b.volume);
    EXPECT_EQ(a.open, b.open);
    EXPECT_EQ(a.high, b.high);
    EXPECT_EQ(a.low, b.low);
    EXPECT_EQ(a.close, b.close);
    EXPECT_EQ(a.bidSize, b.bidSize);
    EXPECT_EQ(a.askSize, b.askSize);
    EXPECT_EQ(a.tickId, b.tickId);
    EXPECT_EQ(a.openInterest, b.openInterest);
    EXPECT_EQ(a.marketCenter, b.marketCenter);
    EXPECT_EQ(a.tradeConditions, b.tradeConditions);
    EXPECT_EQ(a.basis, b.basis);
    EXPECT_EQ(a.dayCode, b.dayCode);
    EXPECT_EQ(a.aggressor, b.aggressor);
    EXPECT_EQ(a.news, b.news);
    EXPECT_EQ(a.newsTime.GetTime(), b.newsTime.GetTime());
}

struct sCase {
    const char* name;
    Layout layout;
    std::vector<int> append;     // records appended, in order
    // Each one goes before those already there, so {3, 2, 1} reads back as 1, 2, 3.
    std::vector<int> front;      // then put at the front, in order
    // An index counts in the store as the earlier removals left it: {0, 1, 2} on 1 to 5 takes out
    // 1, then 3, then 5, leaving 2 and 4.
    std::vector<size_t> removed; // then removed by index, in order
    std::vector<int> expected;   // the records read back, oldest first
};

TEST(HistoryStore, AppendFrontInsertRemoveAndReadBackEveryField)
{
    // Enough records to cross a block in both directions.
    const int many = static_cast<int>(CHistoryStore::kBlockRecords) + 3;
    std::vector<int> manyIds;
    for (int i = 0; i < many; ++i) {
        manyIds.push_back(i);
    }
    // Put at the front in descending order, the records end up ascending, so manyIds itself is the
    // expected result.
    std::vector<int> manyFront(manyIds.rbegin(), manyIds.rend());
    std::vector<int> manyLessFirst(manyIds.begin() + 1, manyIds.end());
    const std::vector<sCase> cases = {
        {"ticks appended", Layout::kTicks, {1, 2, 3}, {}, {}, {1, 2, 3}},
        {"bars appended", Layout::kBars, {1, 2, 3}, {}, {}, {1, 2, 3}},
        {"ticks newest first", Layout::kTicks, {}, {3, 2, 1}, {}, {1, 2, 3}},
        {"bars both ends", Layout::kBars, {5, 6}, {4, 3}, {}, {3, 4, 5, 6}},
        {"removed first, middle, last", Layout::kTicks, {1, 2, 3, 4, 5}, {}, {0, 1, 2}, {2, 4}},
        {"every record removed", Layout::kBars, {1, 2}, {}, {0, 0}, {}},
        {"blocks crossed at the back", Layout::kTicks, manyIds, {}, {0}, manyLessFirst},
        {"blocks crossed at the front", Layout::kBars, {}, manyFront, {}, manyIds},
    };
    for (const sCase& c : cases) {
        CHistoryStore store;
        store.Clear(c.layout);
        for (int n : c.append) {
            store.Append(Full(n));
        }
        for (int n : c.front) {
            store.InsertFront(Full(n));
        }
        for (size_t i : c.removed) {
            store.Remove(i);
        }
        // Stops the test on a wrong count, because the loop below reads by the expected indexes
        // and could run past a shorter store.
        ASSERT_EQ(store.Count(), c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            // Of a long store this checks the first three records, the last two and each index
            // divisible by 997.
            if (c.expected.size() > 10 && i > 2 && i + 2 < c.expected.size() && i % 997 != 0) {
                continue; // a sample of a long store
            }
            sTICK out;
            store.Read(i, out);
            ExpectSame(out, Expected(Full(c.expected[i]), c.layout), std::string(c.name) + " #" + std::to_string(i));
            // The single-field readers must agree with Read; for a tick, close and high are
            // therefore the last price.
            EXPECT_EQ(store.Close(i), out.close) << c.name;
            EXPECT_EQ(store.High(i), out.high) << c.name;
            EXPECT_EQ(store.Volume(i), out.volume) << c.name;
        }
    }
}

TEST(HistoryStore, TextsSharedReplacedClearedAndEmpty)
{
    CHistoryStore store;
    store.Clear(Layout::kTicks);
    for (int i = 0; i < 1000; ++i) {
        // Even numbers carry no headline; headlines differ from record to record and would spoil
        // the memory comparison.
        store.Append(Full(2 * i, "same"));
    }
    // 1000 records, one copy of each text: the store grows by records only.
    const size_t withTexts = store.MemoryBytes();
    store.Clear(Layout::kTicks);
    for (int i = 0; i < 1000; ++i) {
        store.Append(Full(2 * i, ""));
    }
    // Allows 64 bytes for each of the three shared texts, 192 in all; a thousand separate copies
    // of "sameM" alone would take 5000.
    EXPECT_LE(withTexts, store.MemoryBytes() + 3 * 64);

    // A record whose texts are empty reads them empty, next to one with texts.
    store.Append(Full(7, "other"));
    sTICK out;
    store.Read(0, out);
    EXPECT_EQ(out.marketCenter, "");
    EXPECT_EQ(out.basis, "");
    EXPECT_EQ(out.news, "");
    // Without a headline, the news time reads back as that of a default record.
    EXPECT_EQ(out.newsTime.GetTime(), sTICK().newsTime.GetTime());
    store.Read(1000, out);
    EXPECT_EQ(out.marketCenter, "otherM");
    EXPECT_EQ(out.news, "headline 7");

    // A headline attached later, and replaced again, stays with its record.
    sTICK first;
    // Replace takes a whole record, so the stored one is read first and only its news fields are
    // changed.
    store.Read(0, first);
    first.news = "late";
    first.newsTime = first.time;
    store.Replace(0, first);
    first.news = "later";
    store.Replace(0, first);
    store.Read(0, out);
    EXPECT_EQ(out.news, "later");
    // out still holds "later" from the read before, so Read must overwrite the headline even when
    // the record has none.
    store.Read(1, out);
    EXPECT_EQ(out.news, "");

    // A filter pass keeps records and their texts in order.
    store.KeepIf([](const sTICK& r) { return r.news.size() > 0; });
    ASSERT_EQ(store.Count(), 2u);
    store.Read(1, out);
    EXPECT_EQ(out.tradeConditions, "otherC");

    store.Clear(Layout::kBars);
    EXPECT_EQ(store.Count(), 0u);
    EXPECT_EQ(store.GetLayout(), Layout::kBars);
}

TEST(HistoryStore, KeptTextsStandForTheRecordsTextsAndAreLookedUpAgainAfterAClear)
{
    CHistoryStore store;
    store.Clear(Layout::kTicks);
    // The same three objects serve the appends on both sides of the clear, so whatever they
    // remember of the first filling is put to the test in the second.
    tw::sKeptText market{"MKT"};
    tw::sKeptText conditions{"Regular"};
    tw::sKeptText basis{"C"};
    store.Append(Full(1), market, conditions, basis); // Full's own texts are not read
    store.Append(Full(2, "other"));
    store.Append(Full(3), market, conditions, basis);
    sTICK tick;
    for (size_t i : {size_t{0}, size_t{2}}) {
        store.Read(i, tick);
        EXPECT_EQ(tick.marketCenter + tick.tradeConditions + tick.basis, "MKTRegularC") << i;
        // Indexes 0 and 2 hold Full(1) and Full(3), hence the index plus one.
        EXPECT_EQ(tick.last, Full(static_cast<int>(i) + 1).last) << i;
    }
    store.Read(1, tick);
    EXPECT_EQ(tick.marketCenter, "otherM");
    // After a clear the ids kept from before belong to other texts.
    store.Clear(Layout::kBars);
    // New texts go in before the kept ones are used again, so an id left from before the clear
    // could lead to these instead of "MKT".
    store.Append(Full(4, "new"));
    store.Append(Full(5), market, conditions, basis);

    struct sExpected {
        size_t index;
        const char* market;
        const char* conditions;
        const char* basis;
    };
    const sExpected cases[] = {{0, "newM", "newC", "newB"}, {1, "MKT", "Regular", "C"}};
    for (const sExpected& c : cases) {
        sTICK out;
        store.Read(c.index, out);
        EXPECT_EQ(out.marketCenter, c.market) << c.index;
        EXPECT_EQ(out.tradeConditions, c.conditions) << c.index;
        EXPECT_EQ(out.basis, c.basis) << c.index;
        // The three texts were checked just above, so they are copied from out and this compares
        // the remaining fields, including the headline Full(5) carries.
        ExpectSame(out, [&] {
            sTICK e = Expected(Full(c.index == 0 ? 4 : 5), Layout::kBars);
            e.marketCenter = out.marketCenter;
            e.tradeConditions = out.tradeConditions;
            e.basis = out.basis;
            return e;
        }(), "bar " + std::to_string(c.index));
    }
}

} // namespace
