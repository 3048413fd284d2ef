/*
 * Checks the tables that tie a field's name to its id, column index and vendor code, with a
 * separate table for each version range. FindName leads from a name to id and index, CodeOfIndex
 * from the index to the code, and NameOfId from an id back to the name. Sizes, ids and names are
 * written out here, so a change to a table has to be matched in these tests.
 */
#include "twconnect_exe/core/FieldTables.h"

#include <gtest/gtest.h>

#include <set>

using namespace tw;

namespace {

// The order pairs with the sizes array in the first test, so a table added here needs its size at
// the same position and a higher loop bound there.
const UpdateFieldTable kUpdateTables[] = {UpdateFieldTable::V49, UpdateFieldTable::V50, UpdateFieldTable::V51,
                                          UpdateFieldTable::V52_60, UpdateFieldTable::V61_62};

} // namespace

TEST(FieldTables, SizesAndEveryNameResolved)
{
    const size_t sizes[] = {67, 74, 71, 69, 71};
    for (size_t i = 0; i < 5; ++i) {
        const CFieldTable& t = GetUpdateFieldTable(kUpdateTables[i]);
        EXPECT_EQ(t.size(), sizes[i]);
        EXPECT_EQ(t[0].name, "Message ID");
        // Repeated names collapse in the set, which then ends up smaller than the table.
        std::set<std::string_view> names;
        for (const auto& e : t.Entries()) {
            names.insert(e.name);
        }
        EXPECT_EQ(names.size(), t.size()) << "duplicate name in table " << i;
    }
    EXPECT_EQ(GetFundamentalFieldTable(FundamentalFieldTable::V49_51).size(), 56u);
    EXPECT_EQ(GetFundamentalFieldTable(FundamentalFieldTable::V52_60).size(), 58u);
    EXPECT_EQ(GetFundamentalFieldTable(FundamentalFieldTable::V61_62).size(), 58u);
    EXPECT_EQ(GetDefaultUpdateFields(DefaultUpdateFields::First).size(), 17u);
    EXPECT_EQ(GetDefaultUpdateFields(DefaultUpdateFields::Second).size(), 17u);
}

TEST(FieldTables, NameListsOfNewestAndOldest)
{
    const std::string v62 = GetUpdateFieldTable(UpdateFieldTable::V61_62).NameList();
    // There is one more name than commas. The table has 71 entries, so 70 names mean that the
    // leading Message ID is left out, as do 66 of 67 below.
    EXPECT_EQ(std::count(v62.begin(), v62.end(), ',') + 1, 70);
    EXPECT_EQ(v62.rfind("Symbol,Exchange ID,Last,", 0), 0u);
    EXPECT_TRUE(v62.ends_with(",Most Recent Trade Aggressor,Most Recent Trade Day Code"));

    const std::string v49 = GetUpdateFieldTable(UpdateFieldTable::V49).NameList();
    EXPECT_EQ(std::count(v49.begin(), v49.end(), ',') + 1, 66);
    EXPECT_TRUE(v49.ends_with(",Trade Time,Available Regions"));
}

TEST(FieldTables, Lookups)
{
    for (UpdateFieldTable which : kUpdateTables) {
        const CFieldTable& t = GetUpdateFieldTable(which);
        const FieldLookup last = t.FindName("Last");
        EXPECT_TRUE(last.found);
        EXPECT_EQ(last.id, 3);
        EXPECT_EQ(last.index, 3u);
        // Names are case-sensitive, and a miss returns the table's size as index, one past the
        // last entry.
        const FieldLookup lower = t.FindName("last");
        EXPECT_FALSE(lower.found);
        EXPECT_EQ(lower.index, t.size());
    }
    // An id can carry different names in different tables, so the name has to be asked of the
    // table in use.
    EXPECT_EQ(GetUpdateFieldTable(UpdateFieldTable::V51).NameOfId(104), "Net Asset Value 2");
    EXPECT_EQ(GetUpdateFieldTable(UpdateFieldTable::V61_62).NameOfId(104), "Net Asset Value");
    EXPECT_EQ(GetUpdateFieldTable(UpdateFieldTable::V61_62).NameOfId(0x10000 + 3), "Last"); // cut to 16 bits
    EXPECT_EQ(GetUpdateFieldTable(UpdateFieldTable::V61_62).NameOfId(64), "");

    EXPECT_TRUE(GetUpdateFieldTable(UpdateFieldTable::V50).FindName("Last TimeMS").found);
    EXPECT_FALSE(GetUpdateFieldTable(UpdateFieldTable::V50).FindName("Last Time").found);
    EXPECT_TRUE(GetUpdateFieldTable(UpdateFieldTable::V52_60).FindName("Last Time").found);
    EXPECT_FALSE(GetUpdateFieldTable(UpdateFieldTable::V52_60).FindName("Last TimeMS").found);

    const CFieldTable& t61 = GetUpdateFieldTable(UpdateFieldTable::V61_62);
    // 71 is this table's size, the index a failed FindName returns, so a miss passed straight on
    // gives an empty code.
    EXPECT_EQ(t61.CodeOfIndex(71), "");
    EXPECT_EQ(t61.CodeOfIndex(t61.FindName("Last").index), "g44,+g37,C");
    EXPECT_EQ(t61.CodeOfIndex(t61.FindName("Ask Time").index), "g13,+g41,");
    EXPECT_EQ(t61.CodeOfIndex(t61.FindName("Bid Market Center").index), "m+b");
}

TEST(FieldTables, CatalogueIsConsistentAndFundamentalsCarryIds)
{
    // A name has one id and one code wherever it appears.
    std::set<std::string_view> seen;
    for (const auto& e : UpdateFieldCatalogue()) {
        EXPECT_TRUE(seen.insert(e.name).second) << e.name;
    }
    const CFieldTable& f51 = GetFundamentalFieldTable(FundamentalFieldTable::V49_51);
    EXPECT_EQ(f51.IdList()[23], 20); // the "(Reserved)" column no record field fills
    const CFieldTable& f61 = GetFundamentalFieldTable(FundamentalFieldTable::V61_62);
    EXPECT_EQ(f61.FindName("FIGI").id, 77);
    EXPECT_EQ(f61.NameOfId(57), "Security SubType");
    // Index 0 is a real column without a code, so an empty code alone does not prove a bad index.
    EXPECT_EQ(f61.CodeOfIndex(0), "");

    // IdList keeps column order and does not sort, so this comparison fixes the order of the 17
    // default columns too.
    const auto ids = GetDefaultUpdateFields(DefaultUpdateFields::Second).IdList();
    EXPECT_EQ(ids, (std::vector<uint16_t>{0, 2, 21, 22, 23, 25, 62, 39, 40, 33, 34, 58, 59, 60, 61, 102, 48}));
    EXPECT_EQ(GetDefaultUpdateFields(DefaultUpdateFields::First)[4].name, "Most Recent Trade TimeMS");
}
