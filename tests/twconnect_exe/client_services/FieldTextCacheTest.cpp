/*
 * Checks a cache of formatted column texts shared by the clients that watch the same symbol with
 * the same protocol version. Clients register and release an entry, which lives until its last
 * user leaves. Each entry also remembers the serial of the record its texts were made from and
 * resets them when another serial is named. The tests follow both rules and compare reset entries
 * with newly built ones.
 */
#include "twconnect_exe/client_services/FieldTextCache.h"
#include "twconnect_exe/core/SymbolMap.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {

// Client objects are only compared by address here.
CQuoteClientCurrent* User(int n)
{
    // The addresses are made up and must never be dereferenced; distinct non-zero values are
    // enough to tell users apart.
    return reinterpret_cast<CQuoteClientCurrent*>(static_cast<uintptr_t>(0x1000 * n));
}

} // namespace

TEST(FieldTextCache, ANewEntryEqualsAResetOne)
{
    // Each kind of state is made dirty before the reset: texts, stale marks, the record serial,
    // the line numbers and one built line.
    FieldTextEntry used;
    used.FundamentalTexts[0] = "1.5,";
    used.MarketTexts[FieldTextEntry::kMarketTexts - 1] = "X,";
    used.StaleMarket.set(3, true);
    used.StaleFundamental.set(70, true);
    used.RecordSerial = 7;
    used.MarketLine = 8;
    used.FundamentalLine = 9;
    used.Built[1].line = 10;
    used.ResetTexts();
    const FieldTextEntry fresh;
    // The cast gives both pointers the same const type, which the braced list needs to be deduced.
    for (const FieldTextEntry* e : {&fresh, static_cast<const FieldTextEntry*>(&used)}) {
        SCOPED_TRACE(e == &fresh ? "new" : "reset");
        for (const std::string& text : e->FundamentalTexts) {
            // An empty column is a lone comma, not an empty string, because each text carries its
            // own separator.
            EXPECT_EQ(text, ",");
        }
        for (const std::string& text : e->MarketTexts) {
            EXPECT_EQ(text, ",");
        }
        EXPECT_FALSE(e->StaleMarket.any());
        EXPECT_FALSE(e->StaleFundamental.any());
        EXPECT_EQ(e->RecordSerial, 0u);
        EXPECT_EQ(e->MarketLine, 0u);
        EXPECT_EQ(e->FundamentalLine, 0u);
        for (const auto& built : e->Built) {
            EXPECT_EQ(built.line, 0u);
        }
    }
}

TEST(FieldTextCache, EntriesLiveWhileTheyHaveUsersAndVersionsAreSeparate)
{
    FieldTextCache cache;
    FieldTextEntry& e = cache.Register("IBM", "6.2", User(1));
    EXPECT_EQ(e.MarketTexts[39], ",");
    EXPECT_EQ(e.FundamentalTexts[77], ",");
    // A marker text: finding it later proves that the entry was kept and not built again.
    e.MarketTexts[39] = "12.50,";

    // A second user of the same version shares the entry; registering twice adds nothing.
    EXPECT_EQ(&cache.Register("IBM", "6.2", User(2)), &e);
    cache.Register("IBM", "6.2", User(2));
    EXPECT_EQ(cache.UserCount("IBM", "6.2"), 2u);
    // Another version is another entry.
    cache.Register("IBM", "5.1", User(3));
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.UserCount("IBM", "6.2"), 2u);

    // Releasing an unknown user or symbol reports false and leaves the real users registered.
    EXPECT_FALSE(cache.Release("IBM", "6.2", User(9)));
    EXPECT_FALSE(cache.Release("MSFT", "6.2", User(1)));
    EXPECT_TRUE(cache.Release("IBM", "6.2", User(1)));
    ASSERT_NE(cache.Find("IBM", "6.2"), nullptr);
    EXPECT_EQ(cache.Find("IBM", "6.2")->MarketTexts[39], "12.50,");
    // The last user of version 6.2 takes the entry with it, while the 5.1 entry stays until its
    // own user leaves.
    EXPECT_TRUE(cache.Release("IBM", "6.2", User(2)));
    EXPECT_EQ(cache.Find("IBM", "6.2"), nullptr);
    EXPECT_TRUE(cache.Release("IBM", "5.1", User(3)));
    EXPECT_TRUE(cache.empty());

    // A symbol registered again starts from empty columns.
    EXPECT_EQ(cache.Register("IBM", "6.2", User(1)).MarketTexts[39], ",");
}

TEST(FieldTextCache, TextsOfAnEarlierRecordAreDroppedForANewOne)
{
    CSymbolMap symbols;
    sSymbolData* first = symbols.FindSymbol("IBM", true);
    // The serial is copied before the removal because the record must not be read afterwards.
    // Comparing addresses would not do, as a new record may reuse the old one's memory.
    const uint64_t firstSerial = first->Serial;
    symbols.RemoveSymbol("IBM");
    sSymbolData* second = symbols.FindSymbol("IBM", true);
    ASSERT_NE(second->Serial, firstSerial) << "a new record must be told from the deleted one";

    FieldTextEntry entry;
    entry.UseRecord(firstSerial);
    entry.MarketTexts[3] = "100.25,";
    entry.FundamentalTexts[21] = "INTL BUSINESS MACHINES,";
    // Naming the same record again must keep the texts; otherwise each use would throw away the
    // cached work.
    entry.UseRecord(firstSerial);
    EXPECT_EQ(entry.MarketTexts[3], "100.25,");
    entry.UseRecord(second->Serial);
    EXPECT_EQ(entry.MarketTexts[3], ",");
    EXPECT_EQ(entry.FundamentalTexts[21], ",");
}

// The first record of an entry finds the texts of a new entry; every later
// record (the same symbol's record made again) finds them reset, also after
// a record that had only just been named.
TEST(FieldTextCache, EachRecordStartsFromEmptyColumns)
{
    const FieldTextEntry fresh;
    FieldTextEntry entry;
    // The serial is left out of this comparison because UseRecord has just set it; the loop checks
    // it separately.
    const auto isReset = [&fresh](const FieldTextEntry& e) {
        return e.MarketTexts == fresh.MarketTexts && e.FundamentalTexts == fresh.FundamentalTexts &&
               !e.StaleMarket.any() && !e.StaleFundamental.any() && e.MarketLine == 0 && e.FundamentalLine == 0;
    };
    // 7 is the first record of the entry, 8 finds texts and marks to clear, and 9 follows a record
    // that left nothing behind.
    for (uint64_t serial : {uint64_t{7}, uint64_t{8}, uint64_t{9}}) {
        SCOPED_TRACE(serial);
        entry.UseRecord(serial);
        EXPECT_TRUE(isReset(entry));
        EXPECT_EQ(entry.RecordSerial, serial);
        if (serial != 8) { // record 8 is named but never formatted
            entry.MarketTexts[3] = "100.25,";
            entry.FundamentalTexts[21] = "INTL BUSINESS MACHINES,";
            entry.StaleMarket.set(39, true);
            entry.StaleFundamental.set(8, true);
            entry.MarketLine = 5;
            entry.FundamentalLine = 6;
        }
    }
}
