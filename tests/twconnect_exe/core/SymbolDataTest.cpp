/*
 * Tests the symbol map, the table of regional entries, the depth book and the flags of stored
 * fields. The larger tests drive a second, simpler holder of the same data next to the code under
 * test, a std::map or a field with its own sets, and compare the two after each stage. Record
 * tests follow the life of one vendor line: fields are stored and touched entries registered,
 * derived fields are computed, then the line's end clears the per-line state. Many checks compare
 * raw pointers, so a record or entry must keep its address while it is held.
 */
#include "twconnect_exe/core/DepthBook.h"
#include "twconnect_exe/core/SymbolData.h"
#include "twconnect_exe/core/SymbolMap.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

using namespace tw;

// FindSymbol creates a missing record when its second argument is true; a later lookup must return
// that same pointer, and FindSymbolNoCreate must answer null for a symbol that was not added. The
// loops then check that looking a field up by id gives a field that reports the same id.
TEST(SymbolData, NewRecordIsEmptyAndFieldsCarryTheirIds)
{
    CSymbolMap map;
    sSymbolData* r = map.FindSymbol("ABC", true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->KeyData.Symbol, "ABC");
    EXPECT_TRUE(r->MarketData.ValueFields.empty());
    EXPECT_TRUE(r->FundamentalData.ValueFields.empty());
    EXPECT_TRUE(r->Orders.empty() && r->BidLevels.empty() && r->AskLevels.empty());
    EXPECT_EQ(r->LevelTwoMarkers.ClearCode, 255);
    EXPECT_EQ(map.FindSymbol("ABC", false), r);
    EXPECT_EQ(map.FindSymbolNoCreate("XYZ"), nullptr);

    for (int id = 0; id < sSymbolMarketData::kFieldCount; ++id) {
        const CBaseField* f = r->MarketData.FieldById(id);
        ASSERT_NE(f, nullptr) << "market id " << id;
        EXPECT_EQ(f->GetId(), id);
    }
    for (int id = 0; id < sSymbolFundamentalData::kFieldCount; ++id) {
        const CBaseField* f = r->FundamentalData.FieldById(id);
        // These two ids lie inside the range but have no field, so FieldById answers null for
        // them. Code that walks the ids up to kFieldCount has to check the result before using it.
        if (id == 20 || id == 51) {
            EXPECT_EQ(f, nullptr);
        } else {
            ASSERT_NE(f, nullptr) << "fundamental id " << id;
            EXPECT_EQ(f->GetId(), id);
        }
    }
    // Fields inside nested trade structures have ids of their own in the part's numbering, so the
    // three trades must not share ids for their members.
    EXPECT_EQ(r->MarketData.LastTrade.TickId.GetId(), 8);
    EXPECT_EQ(r->MarketData.MostRecentTrade.MarketCenter.GetId(), 25);
    EXPECT_EQ(r->MarketData.ExtendedTrade.Price.GetId(), 27);
}

TEST(SymbolData, MapFindsEveryHeldSymbolThroughRemovalsAndGrowth)
{
    // Short and long symbols, ones alike in their first eight bytes, ones
    // differing only in length or by a zero byte; removals in the middle of
    // probe runs and growth of the index between them.
    std::vector<std::string> symbols;
    // "LONGSYMB" is exactly eight bytes, so 3000 symbols share their first eight bytes and differ
    // only after them, while "S0" to "S2999" take at most five bytes.
    for (int i = 0; i < 3000; ++i) {
        symbols.push_back("S" + std::to_string(i));
        symbols.push_back("LONGSYMB" + std::to_string(i));
    }
    for (const char* s : {"A", "AB", "ABCDEFGH", "ABCDEFGHI", "ABCDEFGHJ", "MSFT 250117C00400000"}) {
        symbols.emplace_back(s);
    }
    // The length must be given: built from the literal alone, the string would end at the zero
    // byte and become a second "AB".
    symbols.emplace_back(std::string("AB\0", 3));

    CSymbolMap map;
    std::map<std::string, sSymbolData*> held;
    // Looks up every symbol of the list, including removed ones, which must come back as null. The
    // lookup that does not create is needed here, as a creating one would add the missing symbols
    // and spoil the count.
    const auto checkAll = [&] {
        for (const std::string& s : symbols) {
            const auto it = held.find(s);
            ASSERT_EQ(map.FindSymbolNoCreate(s), it == held.end() ? nullptr : it->second) << s.size() << " " << s;
        }
        EXPECT_EQ(map.GetSymbolCount(), held.size());
    };
    for (const std::string& s : symbols) {
        held[s] = map.FindSymbol(s, true);
        ASSERT_NE(held[s], nullptr);
        EXPECT_EQ(held[s]->KeyData.Symbol, s);
    }
    checkAll();
    // A step of three takes out symbols of both families, since they alternate in the list. The
    // second removal of the same symbol must report false and leave the map as it is.
    for (size_t i = 0; i < symbols.size(); i += 3) {
        EXPECT_TRUE(map.RemoveSymbol(symbols[i]));
        EXPECT_FALSE(map.RemoveSymbol(symbols[i]));
        held.erase(symbols[i]);
    }
    checkAll();
    // Puts back every other removed symbol: 0, 3, 6 and 9 went, 0 and 6 return. The new record may
    // lie at another address, so the held pointer is replaced.
    for (size_t i = 0; i < symbols.size(); i += 6) {
        held[symbols[i]] = map.FindSymbol(symbols[i], true);
    }
    checkAll();
    map.ClearSymbols();
    held.clear();
    checkAll();
    // After clearing, the map must be usable again, and "AB" must not answer for the three-byte
    // symbol that only adds a zero byte.
    EXPECT_NE(map.FindSymbol("AB", true), nullptr);
    EXPECT_EQ(map.FindSymbolNoCreate(std::string("AB\0", 3)), nullptr);
}

// Symbols of every length up to past the eight bytes the index keeps of
// them, alike but for one byte in any place or for their length, are each
// found as themselves.
TEST(SymbolData, MapTellsApartSymbolsDifferingInOneByteOrInLength)
{
    std::vector<std::string> symbols;
    // Each length gives one symbol of plain Q and two for each position, so length 3 gives 7 and
    // the twelve lengths give 168. They are all distinct, so a map that confused any two would end
    // with a smaller count.
    for (size_t length = 1; length <= 12; ++length) {
        symbols.push_back(std::string(length, 'Q'));
        for (size_t at = 0; at < length; ++at) {
            std::string s(length, 'Q');
            s[at] = 'R';
            symbols.push_back(s);
            s[at] = '\0';
            symbols.push_back(s);
        }
    }
    CSymbolMap map;
    std::vector<sSymbolData*> records;
    for (const std::string& s : symbols) {
        records.push_back(map.FindSymbol(s, true));
        ASSERT_NE(records.back(), nullptr);
    }
    EXPECT_EQ(map.GetSymbolCount(), symbols.size());
    // Looks the symbols up after the last insertion, so the pointers taken earlier must still be
    // valid once the map has grown.
    for (size_t i = 0; i < symbols.size(); ++i) {
        EXPECT_EQ(map.FindSymbolNoCreate(symbols[i]), records[i]) << symbols[i].size();
        EXPECT_EQ(records[i]->KeyData.Symbol, symbols[i]);
    }
}

// The table places an entry by counting the centers below it across four
// words of presence bits: centers on either side of each word's edge, added
// and removed out of order, must keep every entry findable and in order.
TEST(SymbolData, RegionalTableKeepsCentersInOrderAcrossItsWords)
{
    // The table owns its entries through unique_ptr; the expected map holds plain pointers to them
    // and gives the ascending order that iteration has to match.
    CRegionalTable table;
    std::map<uint8_t, sRegionalInformation*> expected;
    const auto check = [&](const char* step) {
        ASSERT_EQ(table.size(), expected.size()) << step;
        auto it = expected.begin();
        for (const auto& [center, entry] : table) {
            // Stops before the iterator is dereferenced at the end, should the table yield more
            // entries than expected.
            ASSERT_NE(it, expected.end()) << step;
            EXPECT_EQ(center, it->first) << step;
            EXPECT_EQ(entry.get(), it->second) << step;
            EXPECT_EQ(table.Find(center), it->second) << step;
            ++it;
        }
        // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not
        // end.
        for (int center = 0; center < 256; ++center) {
            const auto c = static_cast<uint8_t>(center);
            EXPECT_EQ(table.Find(c) != nullptr, expected.count(c) != 0) << step << " center " << center;
        }
    };
    // With 256 centers in four words, each word covers 64, so the edges lie at 63/64, 127/128 and
    // 191/192, with 0 and 255 as the outer ends. Adding 64 after 200 and then 0 makes later
    // entries go in front of earlier ones.
    for (const int center : {200, 64, 0, 255, 63, 128, 127, 1, 65, 191, 192}) {
        const auto c = static_cast<uint8_t>(center);
        // Indexing an absent center makes an empty slot for it. The slot is filled at once,
        // because the check expects each center in the table to have an entry.
        auto& slot = table[c];
        ASSERT_EQ(slot, nullptr);
        slot = std::make_unique<sRegionalInformation>();
        expected[c] = slot.get();
    }
    check("after adding");
    EXPECT_EQ(table[64].get(), expected[64]) << "a present center keeps its entry";
    // Center 7 was never added, so both containers must report zero erased for it and one for each
    // of the others.
    for (const int center : {64, 0, 255, 127, 7}) {
        const auto c = static_cast<uint8_t>(center);
        EXPECT_EQ(table.erase(c), expected.erase(c)) << center;
    }
    check("after removing");
    // Unlike indexing, at() does not make a slot for an absent center but throws, here for the
    // center just removed.
    EXPECT_THROW((void)table.at(64), std::out_of_range);
    EXPECT_EQ(table.at(63).get(), expected[63]);
    table.clear();
    expected.clear();
    check("after clearing");
}

TEST(SymbolData, EndOfLineEmptiesPerLineSetsAndDropsEmptiedRegionals)
{
    sSymbolData r;
    r.Reset();
    r.MarketData.Bid.Price.Set(1.0);
    r.FundamentalData.PE.Set(3.0);
    auto& entry = r.MarketData.Regionals[7];
    entry = std::make_unique<sRegionalInformation>();
    entry->Volume.Set(100); // volume alone is no value
    // Registers the entry by hand as touched in this line. This is a plain pointer; the table
    // remains the owner.
    r.MarketData.TouchedRegionals[7] = entry.get();
    r.EndVendorLine();
    EXPECT_TRUE(r.MarketData.UpdatedFields.empty());
    EXPECT_TRUE(r.MarketData.ChangedFields.empty());
    EXPECT_TRUE(r.FundamentalData.UpdatedFields.empty());
    // Values outlast the line, unlike the updated and changed sets: the bid price is still counted
    // here.
    EXPECT_EQ(r.MarketData.ValueFields.size(), 1u);
    EXPECT_FALSE(r.MarketData.Bid.Price.IsChanged());
    EXPECT_TRUE(r.MarketData.Regionals.empty());
    // The flag remains set after the line's end, so a reader can still learn that the regionals
    // changed although the table is now empty.
    EXPECT_TRUE(r.MarketData.RegionalsChanged);
}

class DepthBookTest : public ::testing::Test {
protected:
    void SetUp() override { r.Reset(); }
    // Plays one order message: makes the order on first use of its id, otherwise changes the
    // existing one, and registers it as touched either way. Levels are not altered here; that is
    // left to EndLine. The returned pointer belongs to r.Orders and must not be used after a line
    // that removes the order.
    CDepthMBOrderQuoteInformation* Order(uint64_t id, char side, double price, uint32_t size)
    {
        auto& o = r.Orders[id];
        if (!o) {
            o = std::make_unique<CDepthMBOrderQuoteInformation>(id);
            o->OrderId.Set(id);
        }
        o->Side.Set(static_cast<uint8_t>(side));
        o->Price.Set(price);
        o->Size.Set(size);
        o->Precision.Set(2);
        r.TouchedOrders[id] = o.get();
        return o.get();
    }
    // Derived fields are computed first, because the line's end clears the per-line state.
    void EndLine()
    {
        r.ComputeDerivedFields('3');
        r.EndVendorLine();
    }
    sSymbolData r;
};

TEST_F(DepthBookTest, LevelsStayInDescendingOrder)
{
    // Prices arrive out of order so that a level has to be placed before, between or after others.
    // Position 1 is the best price on each side: the highest bid, 10.02, and the lowest ask,
    // 10.03.
    for (double p : {10.01, 10.00, 10.02}) {
        FindOrCreatePriceLevel(r, 'B', p, false);
    }
    for (double p : {10.04, 10.03, 10.05}) {
        FindOrCreatePriceLevel(r, 'A', p, false);
    }
    // A side other than bid or ask gets no level, and the caller receives null.
    EXPECT_EQ(FindOrCreatePriceLevel(r, 'X', 1.0, false), nullptr);
    EXPECT_EQ(r.GetDepthLevel('B', 1)->Price.GetValue(), 10.02);
    EXPECT_EQ(r.GetDepthLevel('A', 1)->Price.GetValue(), 10.03);
    EXPECT_EQ(r.GetDepthLevel('B', 3)->Price.GetValue(), 10.00);
    // Positions count from 1, so with three bids both 0 and 4 are outside the book and give null,
    // as does an unknown side.
    EXPECT_EQ(r.GetDepthLevel('B', 4), nullptr);
    EXPECT_EQ(r.GetDepthLevel('B', 0), nullptr);
    EXPECT_EQ(r.GetDepthLevel('Q', 1), nullptr);
    // The last argument limits the depth searched. Bid 10.01 is second. 9.99 is worse than every
    // bid and answers 3, the number of levels, not 4. Bid 10.00 is third, but a limit of 1 gives
    // 2, and a limit of 0 gives 1: one past the limit in both cases.
    EXPECT_EQ(r.FindDepthPrice('B', 10.01, 10), 2u);
    EXPECT_EQ(r.FindDepthPrice('B', 9.99, 10), 3u);
    EXPECT_EQ(r.FindDepthPrice('B', 10.00, 1), 2u);
    EXPECT_EQ(r.FindDepthPrice('B', 10.02, 0), 1u);
    // The largest possible limit: adding one to it would wrap to zero, yet the answer must still
    // be position 3.
    EXPECT_EQ(r.FindDepthPrice('A', 10.05, ~uint64_t{0}), 3u);
    EXPECT_EQ(r.FindDepthPrice('Q', 10.05, 5), 0u);
}

TEST_F(DepthBookTest, LevelsSumTheirOrders)
{
    Order(1, 'B', 10.01, 100);
    Order(2, 'B', 10.01, 200);
    EndLine();
    ASSERT_EQ(r.BidLevels.size(), 1u);
    // The pointer is kept across later lines, which works as long as the level still has orders:
    // it is updated in place, not replaced.
    CDepthMBPriceQuoteInformation* level = r.GetDepthLevel('B', 1);
    EXPECT_EQ(level->Size.GetValue(), 300u);
    EXPECT_EQ(level->OrderCount.GetValue(), 2u);
    EXPECT_FALSE(level->New);

    // A deletion is another touch of the order with Deleted set. At the line's end the order
    // leaves r.Orders and its share leaves the level: 300 becomes 200, and two orders become one.
    Order(1, 'B', 10.01, 100)->Deleted = true;
    EndLine();
    EXPECT_EQ(r.Orders.size(), 1u);
    EXPECT_EQ(level->Size.GetValue(), 200u);
    EXPECT_EQ(level->OrderCount.GetValue(), 1u);

    // Removing the last order drops the level itself, so the level pointer must not be read after
    // this line.
    Order(2, 'B', 10.01, 200)->Deleted = true;
    EndLine();
    EXPECT_TRUE(r.Orders.empty());
    EXPECT_TRUE(r.BidLevels.empty());
}

TEST_F(DepthBookTest, MovedOrderLeavesItsOldLevel)
{
    Order(1, 'B', 10.01, 100);
    Order(2, 'B', 10.01, 50);
    EndLine();
    // The same id at a new price: the order must be taken off 10.01, which keeps 50, and counted
    // at 10.02, which becomes the best bid with 100.
    Order(1, 'B', 10.02, 100);
    EndLine();
    ASSERT_EQ(r.BidLevels.size(), 2u);
    EXPECT_EQ(r.GetDepthLevel('B', 1)->Size.GetValue(), 100u);
    EXPECT_EQ(r.GetDepthLevel('B', 2)->Size.GetValue(), 50u);

    // Changing side is followed as well: the old level no longer counts it.
    Order(1, 'A', 10.02, 100);
    // The bid level at 10.02 loses its last order and goes, leaving one bid level, and the order
    // is now linked from the new ask level.
    EndLine();
    EXPECT_EQ(r.BidLevels.size(), 1u);
    EXPECT_EQ(r.AskLevels.size(), 1u);
    EXPECT_EQ(r.GetDepthLevel('A', 1)->GetOrders().size(), 1u);
}

TEST_F(DepthBookTest, LevelTimeIsTheLatestValidOrderTime)
{
    CTWDate day;
    day.SetFromNumber(20240415);
    Order(1, 'B', 10.0, 100)->Date.Set(day);
    r.Orders[1]->Time.Set(CTWTimeSubsecond(9, 30, 0, 0));
    Order(2, 'B', 10.0, 100)->Date.Set(day);
    r.Orders[2]->Time.Set(CTWTimeSubsecond(9, 31, 0, 0));
    Order(3, 'B', 10.0, 100); // no date or time: does not lower it
    EndLine();
    const auto* level = r.GetDepthLevel('B', 1);
    // The result comes from order 2, neither the first nor the last one added: the latest time
    // wins, whatever the order of arrival.
    EXPECT_EQ(level->Time.GetValue(), CTWTimeSubsecond(9, 31, 0, 0));
    EXPECT_EQ(level->Date.GetValue().Number, 20240415u);
}

TEST_F(DepthBookTest, DestroyingEitherSideKeepsLinksSound)
{
    Order(1, 'B', 10.0, 100);
    EndLine();
    CDepthMBPriceQuoteInformation* level = r.GetDepthLevel('B', 1);
    ASSERT_EQ(level->GetOrders().size(), 1u);
    // Orders and levels point at each other without owning each other. Whichever is destroyed
    // first has to remove itself from the other, or the survivor would keep a dangling pointer.
    r.Orders.erase(1); // an order destroyed without its level being recomputed
    EXPECT_TRUE(level->GetOrders().empty());

    auto* order = Order(2, 'B', 10.0, 100);
    EndLine();
    EXPECT_EQ(order->GetLevels().size(), 1u);
    // The same in the other direction: destroying the levels must empty the order's own list. The
    // earlier level pointer is invalid from here on.
    r.BidLevels.clear();
    EXPECT_TRUE(order->GetLevels().empty());
}

TEST_F(DepthBookTest, CompletenessOfEntries)
{
    // The id given to the constructor does not fill the OrderId field, which is set separately
    // below. Removal needs both Deleted set and New cleared.
    CDepthMBOrderQuoteInformation o(5);
    EXPECT_FALSE(o.IsComplete());
    o.Side.Set('B');
    o.Precision.Set(2);
    o.Price.Set(1.0);
    o.Size.Set(0);
    o.OrderId.Set(5);
    EXPECT_FALSE(o.IsComplete()); // zero size
    o.Size.Set(100);
    EXPECT_TRUE(o.IsComplete());
    EXPECT_FALSE(o.IsMarketMakerQuote());
    o.Deleted = true;
    EXPECT_FALSE(o.IsRemovable()); // still new on the line that made it
    o.New = false;
    EXPECT_TRUE(o.IsRemovable());
}

namespace {

// A field's value, previous value and flags, and its part's sets, as text.
template <typename T>
std::string StoreState(const TWField<T>& f, const sSymbolMarketData& m)
{
    std::string out;
    // The branches must be chosen at compile time, since std::to_string accepts neither a string
    // nor the time type.
    if constexpr (std::is_same_v<T, std::string>) {
        out = f.GetValue() + "/" + f.GetPreviousValue();
    } else if constexpr (std::is_same_v<T, CTWTimeSubsecond>) {
        out = std::to_string(f.GetValue().Microseconds) + "/" + std::to_string(f.GetPreviousValue().Microseconds);
    } else {
        // For a double this keeps the sign of zero, "-0.000000" against "0.000000", so two stores
        // that differ only there are told apart.
        out = std::to_string(f.GetValue()) + "/" + std::to_string(f.GetPreviousValue());
    }
    out += std::string(" ") + (f.HasValue() ? "h" : "") + (f.IsChanged() ? "c" : "") + (f.IsUpdated() ? "u" : "");
    // Compares whole words of the sets rather than the one field's bit, so a store that marks some
    // other field is noticed too.
    for (const CFieldSet* set : {&m.ValueFields, &m.UpdatedFields, &m.ChangedFields}) {
        out += " " + std::to_string(set->Bits()[0]) + "," + std::to_string(set->Bits()[1]);
    }
    return out;
}

// Runs the same stores through Set on one record and SetInPart on another
// (a first value, the same value, a new one, a line's end, a reset) and
// expects the same state after each.
template <typename T, typename FieldOf>
void ExpectSetInPartActsAsSet(FieldOf fieldOf, const std::vector<T>& values)
{
    sSymbolMarketData a;
    sSymbolMarketData b;
    // fieldOf must return a reference into the record it is given; each lambda below says so with
    // auto&.
    TWField<T>& fa = fieldOf(a);
    TWField<T>& fb = fieldOf(b);
    const int id = fa.GetId();
    const auto set = [&](const T& v) {
        fa.Set(v);
        // SetInPart is handed the value set and the id by the caller, yet it has to leave the
        // updated and changed sets just as Set does.
        fb.SetInPart(v, &b.ValueFields, id);
    };
    // Each value is stored twice within a line, so the second store meets an equal value. A repeat
    // in the list, as in 8, 8, does the same across a line's end.
    for (const T& v : values) {
        set(v);
        EXPECT_EQ(StoreState(fa, a), StoreState(fb, b)) << "id " << id;
        set(v);
        EXPECT_EQ(StoreState(fa, a), StoreState(fb, b)) << "id " << id << " again";
        a.EndLine();
        b.EndLine();
        EXPECT_EQ(StoreState(fa, a), StoreState(fb, b)) << "id " << id << " after the line";
    }
    // A reset must also bring both fields to the same state, so that the first value stored again
    // has the same effect. The list of values must not be empty.
    fa.Reset();
    fb.Reset();
    set(values.front());
    EXPECT_EQ(StoreState(fa, a), StoreState(fb, b)) << "id " << id << " after a reset";
}

} // namespace

TEST(SymbolData, SetInPartLeavesAFieldAndItsSetsAsSetDoes)
{
    // The last two values compare equal as doubles although their bits differ, so both ways of
    // storing must agree on whether that counts as a change.
    ExpectSetInPartActsAsSet<double>([](sSymbolMarketData& m) -> auto& { return m.Range; },
                                     {1.5, 1.5, 2.0, -0.0, 0.0});
    ExpectSetInPartActsAsSet<double>([](sSymbolMarketData& m) -> auto& { return m.Ask.Price; }, {0.01, 0.02});
    ExpectSetInPartActsAsSet<uint32_t>([](sSymbolMarketData& m) -> auto& { return m.NumberOfTrades; }, {7, 8, 8, 0});
    ExpectSetInPartActsAsSet<std::string>([](sSymbolMarketData& m) -> auto& { return m.MessageContents; },
                                          {"ba", "Cba", "Cba", ""});
    ExpectSetInPartActsAsSet<uint8_t>([](sSymbolMarketData& m) -> auto& { return m.ExtendedTrade.MarketCenter; },
                                      {3, 3, 11});
    CTWTimeSubsecond t1;
    t1.Microseconds = 5;
    CTWTimeSubsecond t2 = t1;
    t2.Microseconds = 6;
    ExpectSetInPartActsAsSet<CTWTimeSubsecond>([](sSymbolMarketData& m) -> auto& { return m.MostRecentTrade.Time; },
                                               {t1, t1, t2});
}

// A record part's field keeps its flags partly in the part's sets, which the
// end of a line clears a word at a time; a field with sets that keep
// pointers keeps them in its own bytes, cleared one field at a time. Any
// sequence of the calls that decoding and derived fields make must leave
// both answering alike.
TEST(SymbolData, FlagsOfAPartsFieldFollowThoseOfAFieldWithItsOwnSets)
{
    struct sOwnSets {
        CFieldSet values, updated, changed;
    } own;
    // The id must be that of Spread, because the state text looks for 94 in the sets of both
    // fields.
    TWField<double> reference(94, &own.values, &own.updated, &own.changed);
    sSymbolData r;
    r.Reset();
    TWField<double>& field = r.MarketData.Spread;
    const auto state = [](const TWField<double>& f, const CFieldSet& v, const CFieldSet& u, const CFieldSet& c) {
        return std::to_string(f.GetValue()) + "/" + std::to_string(f.GetPreviousValue()) + (f.HasValue() ? " h" : " -") +
               (f.IsChanged() ? "c" : "-") + (f.IsUpdated() ? "u" : "-") + (f.IsDerived() ? "d" : "-") +
               (v.contains(94) ? " V" : " -") + (u.contains(94) ? "U" : "-") + (c.contains(94) ? "C" : "-");
    };
    // A fixed seed makes each run take the same steps, so a failure can be repeated.
    std::mt19937 rng(7);
    std::string steps;
    for (int step = 0; step < 3000; ++step) {
        const unsigned op = rng() % 13;
        // With just the values 0, 1 and 2, equal stores in a row are frequent, which exercises the
        // unchanged case as well as the changed one.
        const double value = static_cast<double>(rng() % 3);
        const auto apply = [&](TWField<double>& f, CFieldSet& updated) {
            // Flag and set are separate for the reference field, so both are put back together;
            // otherwise its state would disagree with itself.
            if (op == 12) { // back into UpdatedFields by hand
                f.SetUpdated(true);
                updated.insert(94, &f);
                return;
            }
            switch (op) {
            case 0: f.Set(value); break;
            case 1: f.SetComputed(value); break;
            case 2: f.Reset(); break;
            case 3: f.SetDerived(true); break;
            case 4: f.SetDerived(false); break;
            case 5: f.DropUnchangedUpdate(); break;
            case 6: f.LeaveUpdatedFields(); break;
            case 7: f.SetChanged(false); break;
            case 8: f.SetChanged(true); break;
            case 9: // as the message contents leave UpdatedFields
                f.SetUpdated(false);
                updated.erase(94);
                break;
            case 10: static_cast<CBaseField&>(f).Reset(); break;
            default: break; // the end of the line, below
            }
        };
        apply(reference, own.updated);
        apply(field, r.MarketData.UpdatedFields);
        // The record has its own call for a line's end, while the reference field needs it done by
        // hand. The flags are cleared before the sets, because the loop finds the fields through
        // the updated set.
        if (op == 11) {
            for (auto [id, f] : own.updated) {
                f->SetChanged(false);
                f->SetUpdated(false);
            }
            own.updated.clear();
            own.changed.clear();
            r.EndVendorLine();
        }
        // Records the history, such as "0(2) 11 " for a store of 2 followed by a line's end, so
        // that a mismatch prints the whole sequence leading to it.
        steps += std::to_string(op) + (op <= 1 ? "(" + std::to_string(static_cast<int>(value)) + ")" : "") + " ";
        ASSERT_EQ(state(field, r.MarketData.ValueFields, r.MarketData.UpdatedFields, r.MarketData.ChangedFields),
                  state(reference, own.values, own.updated, own.changed))
            << "after " << steps;
    }
}
