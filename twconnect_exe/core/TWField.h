// Field templates with change tracking.
//
// CBaseField carries a field id and four flags: has value, changed by the
// current vendor line, updated (set or cleared) by the current vendor line,
// and derived (computed here rather than received), and the kind of field
// it is, through which Reset, SetDerived and FieldAs find the field's own
// class without virtual functions.
//
// TWField<T> also enters itself into up to three CFieldSet objects of the
// record part that contains it (ValueFields, UpdatedFields, ChangedFields);
// the sets are not owned and must outlive the field (they are members of the
// same record part). TWFieldNoUpdateMaps<T> tracks flags only; it serves the
// regional quotes, trade corrections and depth entries.
//
// Rules (all on the UI thread, no locks):
// - Set(v): a first value, or a value that differs from the current one,
//   marks the field changed and enters ChangedFields; an equal value clears
//   the changed flag. Every Set marks it updated and enters UpdatedFields.
// - Reset(): a field with a value loses it, is marked changed and updated and
//   enters both per-line sets; a field without a value is left alone.
// - Doubles differ when either side is NaN, so NaN over NaN is a change.
#pragma once

#include "twconnect_exe/core/FieldSet.h"
#include "twconnect_exe/core/TWDateTime.h"

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace tw {

class CBaseField;

// What a field does that depends on its class: Reset and SetDerived called
// on a CBaseField reach the field's own versions through the kind byte the
// field keeps (see CBaseField).
struct sFieldKind {
    void (*reset)(CBaseField&);
    void (*setDerived)(CBaseField&, bool);
};

// The kinds by kind byte; kind 0 is CBaseField itself.
const sFieldKind& FieldKindAt(uint8_t kind);
// Enters a class's kind (once per class, on its first use) and returns its byte.
uint8_t AddFieldKind(const sFieldKind& kind);

// The kind byte of field class F.
template <typename F>
uint8_t FieldKindOf()
{
    static const uint8_t kind = AddFieldKind({[](CBaseField& f) { static_cast<F&>(f).Reset(); },
                                              [](CBaseField& f, bool flag) { static_cast<F&>(f).SetDerived(flag); }});
    return kind;
}

class CBaseField {
public:
    explicit CBaseField(int32_t id) : m_id(static_cast<int16_t>(id))
    {
        if (id < INT16_MIN || id > INT16_MAX) {
            throw std::logic_error("a field id must fit in 16 bits");
        }
    }
    CBaseField(const CBaseField&) = delete;
    CBaseField& operator=(const CBaseField&) = delete;

    // The field's own Reset and SetDerived, whatever its class. A field
    // keeps a kind byte instead of a pointer to a table of virtual
    // functions: that makes it 8 bytes smaller, and a record's fields, read
    // on every line, take fewer cache lines. For CBaseField itself: the
    // reset state (no value, changed, updated, not derived), and the flag.
    void Reset() { FieldKindAt(Kind()).reset(*this); }
    void SetDerived(bool flag) { FieldKindAt(Kind()).setDerived(*this, flag); }

    int32_t GetId() const { return m_id; }
    bool HasValue() const { return m_hasValue; }
    bool IsDerived() const { return (m_kindDerived & kDerived) != 0; }
    // A field of a record part is updated while it is in the part's
    // UpdatedFields; it is changed while its byte is set and it is in
    // UpdatedFields or its changed set's flag is set (see InPartSets). Any
    // other field keeps both flags in its bytes.
    // Inlined: the derived steps ask it of many fields on every line.
    [[gnu::always_inline]] bool IsChanged() const
    {
        if (!InPartSets()) {
            return m_changed;
        }
        const size_t word = Word();
        return m_changed && ((SetAt(kUpdated)->Bits()[word] | SetAt(kChanged)->Flags()[word]) & Bit()) != 0;
    }
    bool IsUpdated() const { return InPartSets() ? (SetAt(kUpdated)->Bits()[Word()] & Bit()) != 0 : m_updated; }
    // IsChanged for a field the caller knows to be updated: its changed
    // flag is then its byte alone, read without its sets.
    bool IsChangedWhileUpdated() const
    {
        assert(IsUpdated());
        return m_changed;
    }
    void SetChanged(bool flag)
    {
        m_changed = flag;
        if (InPartSets()) {
            SetAt(kChanged)->SetFlag(Word(), Bit(), flag);
        }
    }
    // For a field of a record part: enters or leaves UpdatedFields, its
    // changed flag kept.
    void SetUpdated(bool flag)
    {
        if (!InPartSets()) {
            m_updated = flag;
            return;
        }
        CFieldSet* updated = SetAt(kUpdated);
        if (flag == updated->test(m_id)) {
            return;
        }
        if (flag) {
            m_changed = m_changed && SetAt(kChanged)->Flag(m_id);
            updated->SetBit(Word(), Bit());
        } else {
            SetAt(kChanged)->SetFlag(Word(), Bit(), m_changed);
            updated->ClearBit(Word(), Bit());
        }
    }
    // The field's class as FieldKindOf gives it; 0 for CBaseField itself.
    uint8_t Kind() const { return static_cast<uint8_t>(m_kindDerived >> 1); }

protected:
    // Fields are destroyed as what they are, never through a CBaseField.
    ~CBaseField() = default;

    // Each class of field enters its kind when it is made.
    void SetKind(uint8_t kind)
    {
        if (kind > kMaxKind) {
            throw std::logic_error("too many classes of field");
        }
        m_kindDerived = static_cast<uint8_t>((kind << 1) | (m_kindDerived & kDerived));
    }
    void ResetFlags()
    {
        m_hasValue = false;
        m_changed = true;
        m_updated = true;
        SetDerivedFlag(false);
    }
    void SetDerivedFlag(bool flag)
    {
        m_kindDerived = static_cast<uint8_t>((m_kindDerived & ~kDerived) | (flag ? kDerived : 0));
    }

    // A field's sets are members of the record part that holds the field,
    // so the field keeps the distance from itself to the first of them in
    // two bytes instead of three pointers (0: none; a set never lies at the
    // field's own address). The fields of a part are read on every vendor
    // line, and the smaller they are, the more records stay in the caches.
    enum eSet : size_t { kValues, kUpdated, kChanged };
    CFieldSet* SetAt(eSet which) const
    {
        // The distance is negative where the sets come before the field, as
        // in every record part: the sum is kept signed.
        const std::ptrdiff_t offset = (m_sets & ~kOnPart) + static_cast<std::ptrdiff_t>(which) * kSetStep;
        return reinterpret_cast<CFieldSet*>(reinterpret_cast<char*>(const_cast<CBaseField*>(this)) + offset);
    }
    static constexpr auto kSetStep = static_cast<std::ptrdiff_t>(sizeof(CFieldSet));
    // Fields and sets lie on 2-byte boundaries at least, so the lowest bit
    // of the distance is free: it tells sets built on a part, which take a
    // bit alone, from sets that keep pointers, which entering must fill.
    static constexpr int16_t kOnPart = 1;
    // Whether the field has sets built on its part. Its updated flag is
    // then its place in UpdatedFields, and its changed flag its byte while
    // it is updated, else its byte and its changed set's flag together
    // (CFieldSet::Flag), the flag taking the byte's value when the field
    // leaves UpdatedFields within a line. A store, the common case, so
    // writes the byte alone, and the end of a line, which clears both flags
    // of every updated field, clears their changed set flags with two words
    // (CFieldSet::ClearFlags) and leaves their stale bytes alone.
    bool InPartSets() const { return (m_sets & kOnPart) != 0; }
    // The field's word and bit in its sets, for a field with sets (whose id
    // is within their range: see TWField's constructor).
    size_t Word() const { return static_cast<uint16_t>(m_id) / 64U; }
    uint64_t Bit() const { return uint64_t{1} << (static_cast<unsigned>(m_id) % 64); }

    friend struct sBaseFieldKind;

    int16_t m_id;
    bool m_hasValue = false;
    bool m_changed = false;
    bool m_updated = false;
    // The derived flag in the lowest bit, the kind in the seven above it:
    // one byte, so that the field's own part stays 8 bytes.
    uint8_t m_kindDerived = 0;
    static constexpr uint8_t kDerived = 1;
    static constexpr uint8_t kMaxKind = 127;
    // The link to the field's sets (see SetAt), kept here where it fills
    // what would otherwise be padding.
    int16_t m_sets = 0;
};

// Whether v differs from current in the sense of change tracking.
template <typename V, typename T>
inline bool FieldValueDiffers(const V& v, const T& current)
{
    if constexpr (std::is_floating_point_v<T>) {
        return !(v == current); // NaN on either side counts as different
    } else if constexpr (std::is_same_v<T, std::string>) {
        // Field texts are short: a plain loop beats calling the library's compare.
        const std::string_view a(v);
        if (a.size() != current.size()) {
            return true;
        }
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i] != current[i]) {
                return true;
            }
        }
        return false;
    } else if constexpr (std::is_same_v<T, CTWTimeSubsecond> && std::is_same_v<V, CTWTimeSubsecond> &&
                         std::endian::native == std::endian::little) {
        // The four members in one comparison of the eight bytes, leaving out
        // the padding byte after the second.
        static_assert(offsetof(CTWTimeSubsecond, Microseconds) == 4 && sizeof(CTWTimeSubsecond) == 8);
        constexpr uint64_t kMembers = 0xFFFFFFFF00FFFFFFull;
        return ((std::bit_cast<uint64_t>(v) ^ std::bit_cast<uint64_t>(current)) & kMembers) != 0;
    } else {
        return v != current;
    }
}

template <typename T>
class TWField final : public CBaseField {
public:
    using value_type = T;

    // The three sets are either all null or the value, updated and changed
    // sets of the part that holds the field, declared one after the other.
    TWField(int32_t id, CFieldSet* valueFields, CFieldSet* updatedFields, CFieldSet* changedFields) : CBaseField(id)
    {
        SetKind(FieldKindOf<TWField>());
        m_sets = OffsetOf(valueFields, updatedFields, changedFields);
        if (m_sets != 0 && !valueFields->KeepsPointers() && !updatedFields->KeepsPointers() &&
            !changedFields->KeepsPointers()) {
            m_sets |= kOnPart;
        }
        // A set holds ids 0..kCapacity-1 only: a field beyond them would
        // never enter its sets, so it keeps flags only, as it would anyway.
        if (static_cast<unsigned>(id) >= static_cast<unsigned>(CFieldSet::kCapacity)) {
            m_sets = 0;
        }
    }

    [[gnu::always_inline]] const T& Set(const T& v) { return Store(v); }

    // Set(v) for a field of the record part the caller holds: partSets is
    // the part's ValueFields, the first of the three sets the field was made
    // with, built on the part. The store marks them from the caller's
    // address instead of finding them through the field, which a decoder
    // storing many fields of one part pays for on every value; where the
    // caller names the field's id as a constant at the inlined call,
    // entering the sets is setting a known bit. The sets and the id must be
    // the field's own (checked in debug builds). A text field takes any
    // text, as SetText.
    template <typename V>
    [[gnu::always_inline]] const T& SetInPart(const V& v, CFieldSet* partSets, int id)
    {
        assert(id == m_id && InPartSets() && SetAt(kValues) == partSets);
        return Store<true>(v, partSets, id);
    }
    [[gnu::always_inline]] const T& SetInPart(const T& v, CFieldSet* partSets)
    {
        return SetInPart<T>(v, partSets, m_id);
    }

    void Reset()
    {
        if (!m_hasValue) {
            return;
        }
        Empty(m_value);
        Empty(m_previous);
        ResetFlags();
        if (m_sets != 0) {
            SetAt(kValues)->erase(m_id);
        }
        const CFieldSet::sPlace place(m_id);
        Enter(kChanged, place);
        Enter(kUpdated, place);
        if (InPartSets()) {
            SetAt(kChanged)->SetFlag(place.word, place.bit, true);
        }
    }

    // A derived value that came out unchanged is not reported as updated.
    void SetDerived(bool flag)
    {
        SetDerivedFlag(flag);
        if (flag) {
            DropUnchangedUpdate();
        }
    }

    // Set(v) and then SetDerived(true), in one inlined step: what every
    // derived value does after each line.
    [[gnu::always_inline]] const T& SetComputed(const T& v)
    {
        Store(v);
        SetDerived(true); // a direct call: the class is final
        return m_value;
    }

    // Set(std::string(v)) for a text field, without making the string.
    const T& SetText(std::string_view v)
        requires std::is_same_v<T, std::string>
    {
        return Store(v);
    }

    // Takes an unchanged field out of UpdatedFields without touching the
    // derived flag (a received value equal to the held one, e.g. precision).
    void DropUnchangedUpdate()
    {
        // A clear byte is a clear changed flag, in UpdatedFields or out.
        if (!m_changed && m_sets != 0) {
            m_updated = false;
            SetAt(kUpdated)->ClearBit(Word(), Bit());
        }
    }

    // Takes the field out of UpdatedFields whatever its state; it stays in
    // ChangedFields (fields that reach clients only as changes).
    void LeaveUpdatedFields()
    {
        if (InPartSets()) {
            SetUpdated(false);
            return;
        }
        m_updated = false;
        if (m_sets != 0) {
            SetAt(kUpdated)->erase(m_id);
        }
    }

    const T& GetValue() const { return m_value; }
    const T& GetPreviousValue() const { return m_previous; }

private:
    template <bool kPartSets = false, typename V>
    [[gnu::always_inline]] const T& Store(const V& v, CFieldSet* partSets = nullptr, int id = 0)
    {
        if constexpr (kPartSets && kSelectsValues) {
            // Whether the value changes follows the feed and is mispredicted
            // as often as not: a number or a time is stored by selecting,
            // without a branch on it.
            const bool had = m_hasValue;
            const T value = v;
            const bool changed = !had || FieldValueDiffers(value, m_value);
            const T held = m_value;
            m_previous = had ? (changed ? held : m_previous) : value;
            m_value = changed ? value : held;
            m_hasValue = true;
            m_changed = changed;
            EnterPartSets(partSets, id, !had, changed);
            return m_value;
        }
        bool first = false;
        if (!m_hasValue) {
            Assign(m_previous, v);
            Assign(m_value, v);
            m_hasValue = true;
            m_changed = true;
            first = true;
        } else if (FieldValueDiffers(v, m_value)) {
            Assign(m_previous, m_value);
            Assign(m_value, v);
            m_changed = true;
        } else {
            m_changed = false;
        }
        if constexpr (kPartSets) {
            EnterPartSets(partSets, id, first, m_changed);
        } else if (InPartSets()) {
            EnterPartSets(SetAt(kValues), m_id, first, m_changed);
        } else {
            m_updated = true;
            if (m_sets != 0) {
                EnterKeepingPointers(first, m_changed);
            }
        }
        return m_value;
    }

    // to = from. Texts are short: emptied and appended to, a string keeps
    // its buffer and skips the overlap checks a general assignment makes.
    // The shortest (a tick's code, most message contents) are put in a
    // character at a time, which stays inline, where an append calls out
    // and copies through the library's memcpy.
    template <typename V>
    static void Assign(T& to, const V& from)
    {
        if constexpr (std::is_same_v<T, std::string>) {
            const std::string_view text(from);
            to.clear();
            if (text.size() <= kShortText) {
                for (const char c : text) {
                    to.push_back(c);
                }
            } else {
                to.append(text.data(), text.size());
            }
        } else {
            to = from;
        }
    }
    // Gives v the value T{}; a text keeps its buffer for the next value.
    static void Empty(T& v)
    {
        if constexpr (std::is_same_v<T, std::string>) {
            v.clear();
        } else {
            v = T{};
        }
    }

    int16_t OffsetOf(CFieldSet* values, CFieldSet* updated, CFieldSet* changed) const
    {
        if (values == nullptr && updated == nullptr && changed == nullptr) {
            return 0;
        }
        const auto at = [this](const CFieldSet* set) {
            return reinterpret_cast<const char*>(set) - reinterpret_cast<const char*>(this);
        };
        const bool whole = values != nullptr && updated != nullptr && changed != nullptr;
        const std::ptrdiff_t offset = whole ? at(values) : 0;
        if (!whole || at(updated) != offset + kSetStep || at(changed) != offset + 2 * kSetStep || offset == 0 ||
            offset < INT16_MIN || offset > INT16_MAX) {
            throw std::logic_error("a field's sets must be its part's three sets, one after the other and near it");
        }
        return static_cast<int16_t>(offset);
    }
    static_assert(alignof(CFieldSet) % 2 == 0 && alignof(CBaseField) % 2 == 0);

    // What a store enters, for sets built on a part (starting at values)
    // and the field whose id is id: the updated set always, the changed set
    // on a change and the value set on a first value. A field with sets
    // has an id within their range (see the constructor), so its word and
    // bit need no check, and sets built on a part take only the bit.
    [[gnu::always_inline]] static void EnterPartSets(CFieldSet* values, int id, bool first, bool changed)
    {
        const auto word = static_cast<size_t>(id) / 64;
        const uint64_t bit = uint64_t{1} << (static_cast<unsigned>(id) % 64);
        const auto set = [values](eSet which) {
            return reinterpret_cast<CFieldSet*>(reinterpret_cast<char*>(values) +
                                                static_cast<std::ptrdiff_t>(which) * kSetStep);
        };
        set(kUpdated)->SetBit(word, bit);
        // A change, as unpredictable as the values, enters without a branch;
        // a first value is rare.
        set(kChanged)->SetBit(word, bit & (0 - static_cast<uint64_t>(changed)));
        if (first) {
            values->SetBit(word, bit);
        }
    }

    [[gnu::noinline]] void EnterKeepingPointers(bool first, bool changed)
    {
        const CFieldSet::sPlace place(m_id);
        if (changed) {
            Enter(kChanged, place);
        }
        if (first) {
            Enter(kValues, place);
        }
        Enter(kUpdated, place);
    }

    void Enter(eSet set, const CFieldSet::sPlace& place)
    {
        if (m_sets != 0) {
            SetAt(set)->Mark(place, this);
        }
    }

    // The longest text Assign puts in a character at a time.
    static constexpr size_t kShortText = 4;
    // Values a store selects instead of branching on (see Store).
    static constexpr bool kSelectsValues = std::is_arithmetic_v<T> || std::is_same_v<T, CTWTimeSubsecond>;

    T m_value{};
    T m_previous{};
};

template <typename T>
class TWFieldNoUpdateMaps final : public CBaseField {
public:
    using value_type = T;

    explicit TWFieldNoUpdateMaps(int32_t id) : CBaseField(id)
    {
        SetKind(FieldKindOf<TWFieldNoUpdateMaps>());
        ResetFlags();
    }

    const T& Set(const T& v)
    {
        if (!m_hasValue) {
            m_previous = v;
            m_value = v;
            m_hasValue = true;
            m_changed = true;
        } else if (FieldValueDiffers(v, m_value)) {
            m_previous = m_value;
            m_value = v;
            m_changed = true;
        } else {
            m_changed = false;
        }
        m_updated = true;
        return m_value;
    }

    void Reset()
    {
        m_value = T{};
        m_previous = T{};
        ResetFlags();
    }
    void SetDerived(bool flag) { SetDerivedFlag(flag); }

    const T& GetValue() const { return m_value; }
    const T& GetPreviousValue() const { return m_previous; }

private:
    T m_value{};
    T m_previous{};
};

// f as field class F (a TWField<T> or a TWFieldNoUpdateMaps<T>) when it is
// one, otherwise nullptr.
template <typename F>
const F* FieldAs(const CBaseField* f)
{
    return f != nullptr && f->Kind() == FieldKindOf<F>() ? static_cast<const F*>(f) : nullptr;
}
template <typename F>
F* FieldAs(CBaseField* f)
{
    return const_cast<F*>(FieldAs<F>(static_cast<const CBaseField*>(f)));
}

} // namespace tw
