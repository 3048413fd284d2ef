/*
 * Checks how fields record their state and how the field sets follow it, then how times and dates
 * are parsed and ordered. Set, Reset and SetDerived change a field's flags and, for a TWField
 * built on a part's three sets, the entries in them. The local Part plays the owner of those sets,
 * and its EndLine marks the border between two vendor lines, on which the meaning of changed and
 * updated depends.
 */
#include "twconnect_exe/core/TWField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

using namespace tw;

namespace {

// Lists the ids in the set's own iteration order, so comparing with a vector checks the order as
// well as the content.
std::vector<int> Ids(const CFieldSet& set)
{
    std::vector<int> ids;
    for (auto [id, field] : set) {
        ids.push_back(id);
    }
    return ids;
}

// The members are declared in the order values, updated, changed, which TWField's constructor
// insists on.
struct Part {
    CFieldSet values, updated, changed;
    void EndLine()
    {
        // The flags are reached through the set's field pointers, so they must be turned off
        // before the sets are cleared. ValueFields is left alone because values outlive the line.
        for (auto [id, field] : updated) {
            field->SetChanged(false);
            field->SetUpdated(false);
        }
        updated.clear();
        changed.clear();
    }
};

} // namespace

TEST(FieldSet, KeepsAscendingIdsAndFirstEntry)
{
    CFieldSet set;
    TWFieldNoUpdateMaps<int> a(70), b(3), c(127), d(64), other(3);
    EXPECT_TRUE(set.insert(70, &a));
    EXPECT_TRUE(set.insert(3, &b));
    EXPECT_TRUE(set.insert(127, &c));
    EXPECT_TRUE(set.insert(64, &d));
    // A taken id is refused and the first field stays, as get(3) confirms below. 127 is the
    // highest id accepted; 128 and -1 are turned away without an exception.
    EXPECT_FALSE(set.insert(3, &other));
    EXPECT_FALSE(set.insert(128, &other));
    EXPECT_FALSE(set.insert(-1, &other));
    EXPECT_EQ(Ids(set), (std::vector<int>{3, 64, 70, 127}));
    EXPECT_EQ(set.get(3), &b);
    set.erase(64);
    EXPECT_EQ(Ids(set), (std::vector<int>{3, 70, 127}));
    EXPECT_EQ(set.size(), 3u);
    set.clear();
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(set.begin(), set.end());
}

// Sets built on a part's layout store ids only and find the fields at their offsets.
TEST(FieldSet, OnALayoutFindsThePartsFields)
{
    struct Part {
        TWFieldNoUpdateMaps<int> a{5}, b{70};
    } part;
    CFieldSet::Layout layout{};
    // -1 marks an id for which the part has no field. The two real entries hold byte offsets from
    // the start of the part, from which get works out the field's address.
    layout.fill(-1);
    layout[5] = static_cast<int32_t>(reinterpret_cast<char*>(&part.a) - reinterpret_cast<char*>(&part));
    layout[70] = static_cast<int32_t>(reinterpret_cast<char*>(&part.b) - reinterpret_cast<char*>(&part));
    CFieldSet set(&part, &layout);
    EXPECT_TRUE(set.insert(70, &part.b));
    EXPECT_TRUE(set.insert(5, &part.a));
    EXPECT_FALSE(set.insert(5, &part.a));
    EXPECT_FALSE(set.insert(128, &part.a));
    EXPECT_EQ(Ids(set), (std::vector<int>{5, 70}));
    EXPECT_EQ(set.get(5), &part.a);
    EXPECT_EQ(set.get(70), &part.b);
    EXPECT_EQ(set.get(6), nullptr);
}

TEST(TWField, FirstSetThenEqualSetThenNewValue)
{
    Part p;
    TWField<double> f(39, &p.values, &p.updated, &p.changed);
    EXPECT_FALSE(f.HasValue() || f.IsChanged() || f.IsUpdated() || f.IsDerived());

    // A first value counts as a change even though nothing came before it, and the previous value
    // is then the new one, 12.5.
    f.Set(12.5);
    EXPECT_TRUE(f.HasValue() && f.IsChanged() && f.IsUpdated());
    EXPECT_EQ(f.GetPreviousValue(), 12.5);
    EXPECT_EQ(Ids(p.values), std::vector<int>{39});
    EXPECT_EQ(Ids(p.updated), std::vector<int>{39});
    EXPECT_EQ(Ids(p.changed), std::vector<int>{39});

    p.EndLine();
    EXPECT_FALSE(f.IsChanged() || f.IsUpdated());
    f.Set(12.5); // same value: updated only
    EXPECT_FALSE(f.IsChanged());
    EXPECT_TRUE(f.IsUpdated());
    EXPECT_EQ(Ids(p.updated), std::vector<int>{39});
    EXPECT_TRUE(p.changed.empty());

    p.EndLine();
    // The previous value is the one held before this call, so 12.5 remains readable after the
    // change to 13.0.
    f.Set(13.0);
    EXPECT_TRUE(f.IsChanged());
    EXPECT_EQ(f.GetPreviousValue(), 12.5);
    f.Set(13.0); // same value again within the line: flag off, set entry stays
    EXPECT_FALSE(f.IsChanged());
    EXPECT_EQ(Ids(p.changed), std::vector<int>{39});
}

TEST(TWField, RefusesSetsOtherThanItsPartsThreeInOrderAndIdsBeyondSixteenBits)
{
    Part p;
    // The constructor throws for swapped sets, for a single missing set and for an id above 65535.
    // Three null sets are allowed and give a field that keeps flags only.
    EXPECT_THROW(TWField<double>(39, &p.updated, &p.values, &p.changed), std::logic_error);
    EXPECT_THROW(TWField<double>(39, &p.values, nullptr, &p.changed), std::logic_error);
    EXPECT_THROW(TWField<double>(70000, &p.values, &p.updated, &p.changed), std::logic_error);
    TWField<double> alone(39, nullptr, nullptr, nullptr); // flags only
    alone.Set(1.5);
    alone.Reset();
    EXPECT_TRUE(!alone.HasValue() && alone.IsChanged() && alone.IsUpdated());
    EXPECT_TRUE(p.values.empty() && p.updated.empty() && p.changed.empty());
}

// NaN compares unequal even to itself, so setting it again is reported as a change on each line
// that carries it.
TEST(TWField, NaNOverNaNIsAChange)
{
    Part p;
    TWField<double> f(57, &p.values, &p.updated, &p.changed);
    f.Set(NAN);
    p.EndLine();
    f.Set(NAN);
    EXPECT_TRUE(f.IsChanged());
}

TEST(TWField, ResetAndDerived)
{
    Part p;
    TWField<std::string> f(103, &p.values, &p.updated, &p.changed);
    f.Reset(); // never had a value: untouched
    EXPECT_FALSE(f.IsChanged() || f.IsUpdated());
    EXPECT_TRUE(p.changed.empty() && p.updated.empty());

    f.Set("173");
    p.EndLine();
    // Removing an existing value is itself a change and an update: the id leaves ValueFields but
    // enters the other two sets, and GetValue falls back to an empty string.
    f.Reset();
    EXPECT_FALSE(f.HasValue());
    EXPECT_TRUE(f.IsChanged() && f.IsUpdated());
    EXPECT_EQ(f.GetValue(), "");
    EXPECT_TRUE(p.values.empty());
    EXPECT_EQ(Ids(p.changed), std::vector<int>{103});
    EXPECT_EQ(Ids(p.updated), std::vector<int>{103});

    // Ends the line first, so that id 103 from the reset does not show up in the lists checked for
    // the next field.
    p.EndLine();
    TWField<double> d(94, &p.values, &p.updated, &p.changed);
    d.Set(1.0);
    // SetDerived has to come after Set, since it looks at whether that Set changed the value. Here
    // 1.0 is new and stays in UpdatedFields; the second 1.0 below is taken out again.
    d.SetDerived(true); // new value: stays updated
    EXPECT_TRUE(d.IsUpdated());
    EXPECT_EQ(Ids(p.updated), std::vector<int>{94});
    p.EndLine();
    d.Set(1.0);
    d.SetDerived(true); // unchanged computed value: not reported as updated
    EXPECT_FALSE(d.IsUpdated());
    EXPECT_TRUE(p.updated.empty());
    EXPECT_TRUE(d.IsDerived());
    d.Reset();
    EXPECT_FALSE(d.IsDerived());
}


// Reset, SetDerived and the casts reach a field's own class through its base.
TEST(TWField, ThroughItsBaseActsAsItsOwnClass)
{
    Part p;
    TWField<double> d(94, &p.values, &p.updated, &p.changed);
    TWField<uint32_t> u(62, &p.values, &p.updated, &p.changed);
    TWFieldNoUpdateMaps<double> n(5);
    // The calls below go through this reference, so they would miss the set handling if the base
    // class acted on its own flags alone.
    CBaseField& base = d;

    d.Set(1.0);
    p.EndLine();
    d.Set(1.0);
    base.SetDerived(true); // the field's own: an unchanged computed value leaves UpdatedFields
    EXPECT_TRUE(d.IsDerived());
    EXPECT_TRUE(p.updated.empty());
    base.Reset(); // the field's own: it leaves ValueFields
    EXPECT_FALSE(d.HasValue() || d.IsDerived());
    EXPECT_TRUE(p.values.empty());
    // The repeated Set added nothing here after the line's end; the entry comes from the Reset.
    EXPECT_EQ(Ids(p.changed), std::vector<int>{94});
    static_cast<CBaseField&>(n).SetDerived(true);
    EXPECT_TRUE(n.IsDerived());

    // The cast succeeds only for the field's exact class. Both the value type and the template
    // must match, otherwise the result is null, as it is for a null pointer.
    EXPECT_EQ(FieldAs<TWField<double>>(&base), &d);
    EXPECT_EQ(FieldAs<TWField<uint32_t>>(&base), nullptr);
    EXPECT_EQ(FieldAs<TWField<uint32_t>>(static_cast<const CBaseField*>(&u)), &u);
    EXPECT_EQ(FieldAs<TWFieldNoUpdateMaps<double>>(&base), nullptr);
    EXPECT_EQ(FieldAs<TWFieldNoUpdateMaps<double>>(static_cast<CBaseField*>(&n)), &n);
    EXPECT_EQ(FieldAs<TWField<double>>(static_cast<CBaseField*>(&n)), nullptr);
    EXPECT_EQ(FieldAs<TWField<double>>(static_cast<CBaseField*>(nullptr)), nullptr);
}
// Unlike a TWField, this kind begins with changed and updated already on, though it has no value.
// Setting 0 first still counts as a change, and only the second 0 turns the flag off.
TEST(TWFieldNoUpdateMaps, StartsInResetState)
{
    TWFieldNoUpdateMaps<uint32_t> f(12);
    EXPECT_FALSE(f.HasValue());
    EXPECT_TRUE(f.IsChanged() && f.IsUpdated());
    f.Set(0);
    EXPECT_TRUE(f.HasValue() && f.IsChanged());
    f.Set(0);
    EXPECT_FALSE(f.IsChanged());
    f.Reset();
    EXPECT_FALSE(f.HasValue());
}

TEST(TWDateTime, TimeFromText)
{
    // The text is read as three pairs of digits, 09, 30 and 15, with the microseconds given
    // separately.
    const CTWTimeSubsecond t("093015", 250000);
    EXPECT_EQ(t.Hour, 9);
    EXPECT_EQ(t.Minute, 30);
    EXPECT_EQ(t.Second, 15);
    EXPECT_EQ(t.Microseconds, 250000u);
    // Text of five or seven characters clears the whole time, including the valid microseconds
    // passed with it.
    for (const char* bad : {"09301", "0930150"}) {
        EXPECT_TRUE(CTWTimeSubsecond(bad, 5).IsCleared()) << bad;
    }
    // A cleared time sorts after the last microsecond of the day, whereas a cleared date, tested
    // below, sorts before real dates.
    EXPECT_TRUE(CTWTimeSubsecond(23, 59, 59, 999999) < CTWTimeSubsecond());
    EXPECT_EQ(CTWTimeSubsecond("093015", 1), CTWTimeSubsecond(9, 30, 15, 1));
}

TEST(TWDateTime, DatesPackAndSort)
{
    CTWDate d;
    d.SetFromNumber(20231215);
    // Century holds the first two digits of the year, so 2023 splits into 20 and 23.
    EXPECT_EQ(d.Century, 20);
    EXPECT_EQ(d.Year, 23);
    EXPECT_EQ(d.Month, 12);
    EXPECT_EQ(d.Day, 15);
    CTWDate before;
    before.SetFromNumber(20231214);
    const CTWDate cleared;
    EXPECT_TRUE(before < d);
    EXPECT_FALSE(d < before);
    EXPECT_TRUE(cleared < before);
    EXPECT_FALSE(before < cleared);
    // Two cleared dates are not less than each other, as a strict ordering requires.
    EXPECT_FALSE(cleared < CTWDate());
    EXPECT_EQ(CTWDate("20231215"), d);
    EXPECT_EQ(CTWDate("2023121").Number, CTWDate::kNoDate);

    const CTWDateTime a(d, CTWTimeSubsecond(9, 0, 0, 0));
    const CTWDateTime b(d, CTWTimeSubsecond(9, 0, 0, 1));
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    // The date is compared before the time, so 23:00 on the day before still sorts ahead of 9:00.
    EXPECT_TRUE(CTWDateTime(before, CTWTimeSubsecond(23, 0, 0, 0)) < a);
}
