// CFieldSet: the set of fields of one record part, keyed by field id, that the
// change tracking fills (which fields hold a value, which the current vendor
// line set, which it changed). It refers to fields, never owns them.
//
// Iteration is in ascending field id and yields (id, field) pairs, like an
// ordered map. Inserting an id already present keeps the existing entry.
// Ids outside 0..kCapacity-1 are never stored (record ids are 0..113).
// Every operation is O(1) except iteration, so clearing per line is cheap.
//
// A set built on a record part and its Layout keeps only ids: the field
// stored under an id is the part's field at the layout's offset for it, so
// the caller must insert exactly that field under its id (checked in debug
// builds). Part and layout must outlive the set. One layout serves every
// part of a kind, so it stays in cache, and entering a field touches only
// the set's bits, not a pointer array per set and record. A set built
// without a part keeps its own array of pointers.
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace tw {

class CBaseField;

class CFieldSet {
public:
    static constexpr int kCapacity = 128;

    class iterator {
    public:
        using value_type = std::pair<int, CBaseField*>;
        iterator(const CFieldSet* set, int word, uint64_t bits) : m_set(set), m_word(word), m_bits(bits) { Skip(); }
        value_type operator*() const
        {
            const int id = m_word * 64 + std::countr_zero(m_bits);
            return {id, m_set->Field(id)};
        }
        iterator& operator++()
        {
            m_bits &= m_bits - 1;
            Skip();
            return *this;
        }
        bool operator==(const iterator& o) const { return m_word == o.m_word && m_bits == o.m_bits; }
        bool operator!=(const iterator& o) const { return !(*this == o); }

    private:
        void Skip()
        {
            while (m_bits == 0 && m_word + 1 < kWords) {
                ++m_word;
                m_bits = m_set->m_bits[static_cast<size_t>(m_word)];
            }
            if (m_bits == 0) {
                m_word = kWords;
            }
        }
        const CFieldSet* m_set;
        int m_word;
        uint64_t m_bits;
    };

    // Byte offset of each id's field from the start of its part; -1 for none.
    using Layout = std::array<int32_t, kCapacity>;

    CFieldSet() : m_own(std::make_unique<CBaseField*[]>(kCapacity)) {}
    // A set of the fields of part, found through layout.
    CFieldSet(void* part, const Layout* layout) : m_part(static_cast<char*>(part)), m_layout(layout) {}
    CFieldSet(const CFieldSet&) = delete;
    CFieldSet& operator=(const CFieldSet&) = delete;

    // Returns false when the id was already present (the entry is kept).
    bool insert(int id, CBaseField* field)
    {
        if (!InRange(id) || test(id)) {
            return false;
        }
        m_bits[Word(id)] |= Bit(id);
        if (m_own) {
            m_own[static_cast<size_t>(id)] = field;
        } else {
            assert(Field(id) == field);
        }
        return true;
    }
    // An id's word and bit, worked out once for the sets a field enters on
    // a change; an id out of range has no bit, so marking it does nothing.
    struct sPlace {
        explicit sPlace(int id)
            : id(id), word(InRange(id) ? Word(id) : 0), bit(InRange(id) ? Bit(id) : 0)
        {
        }
        int id;
        size_t word;
        uint64_t bit;
    };
    // insert() without its answer: what a field does on every change, so a
    // set built on a part only sets the id's bit.
    void Mark(int id, CBaseField* field) { Mark(sPlace(id), field); }
    void Mark(const sPlace& place, CBaseField* field)
    {
        uint64_t& word = m_bits[place.word];
        if (m_own && (word & place.bit) == 0 && place.bit != 0) {
            m_own[static_cast<size_t>(place.id)] = field;
        }
        assert(m_own || place.bit == 0 || Field(place.id) == field);
        word |= place.bit;
    }
    // Whether entering a field must also record where it lies (a set
    // without a part keeps its own array of pointers); when not, entering
    // is setting the id's bit, which SetBit does for a place known in range.
    bool KeepsPointers() const { return m_own != nullptr; }
    void SetBit(size_t word, uint64_t bit) { m_bits[word] |= bit; }
    void ClearBit(size_t word, uint64_t bit) { m_bits[word] &= ~bit; }
    void erase(int id)
    {
        if (InRange(id)) {
            m_bits[Word(id)] &= ~Bit(id);
        }
    }
    bool contains(int id) const { return InRange(id) && test(id); }
    // contains() for an id known to be within 0..kCapacity-1 (not checked).
    bool test(int id) const { return (m_bits[Word(id)] & Bit(id)) != 0; }
    size_t count(int id) const { return contains(id) ? 1 : 0; }
    // The field stored under the id, or nullptr.
    CBaseField* get(int id) const { return contains(id) ? Field(id) : nullptr; }
    size_t size() const
    {
        size_t n = 0;
        for (uint64_t word : m_bits) {
            n += static_cast<size_t>(std::popcount(word));
        }
        return n;
    }
    bool empty() const { return (m_bits[0] | m_bits[1]) == 0; }
    // Empties the set; its flags (below) stay.
    void clear() { m_bits.fill(0); }

    // Beside its ids a set keeps a flag per id for the fields of its part:
    // the part's changed set keeps there the changed flag of each field
    // that is out of UpdatedFields (see CBaseField::InPartSets). Ending a
    // line clears the flags of the fields it updated with two words instead
    // of visiting every field.
    // Flag for an id within 0..kCapacity-1 (not checked).
    bool Flag(int id) const { return (m_flags[Word(id)] & Bit(id)) != 0; }
    const std::array<uint64_t, 2>& Flags() const { return m_flags; }
    void SetFlag(size_t word, uint64_t bit, bool flag)
    {
        m_flags[word] = (m_flags[word] & ~bit) | (flag ? bit : 0);
    }
    // Clears the flag of every id in ids.
    void ClearFlags(const std::array<uint64_t, 2>& ids)
    {
        m_flags[0] &= ~ids[0];
        m_flags[1] &= ~ids[1];
    }

    // Calls f(field) for every entry in ascending id; f must not change the set.
    template <typename F>
    void ForEach(F&& f) const
    {
        if (m_own) {
            ForEachId([&](int id) { f(m_own[static_cast<size_t>(id)]); });
        } else {
            ForEachId([&](int id) { f(reinterpret_cast<CBaseField*>(m_part + (*m_layout)[static_cast<size_t>(id)])); });
        }
    }
    // Calls f(id) for every entry in ascending id.
    template <typename F>
    void ForEachId(F&& f) const
    {
        for (int word = 0; word < kWords; ++word) {
            for (uint64_t bits = m_bits[static_cast<size_t>(word)]; bits != 0; bits &= bits - 1) {
                f(word * 64 + std::countr_zero(bits));
            }
        }
    }

    iterator begin() const { return iterator(this, 0, m_bits[0]); }
    iterator end() const { return iterator(this, kWords, 0); }

    static constexpr int kWords = kCapacity / 64;
    static_assert(kWords == 2, "empty() reads both words");
    // Whether the set was built on part: every field in it is then the
    // part's own field of its id.
    bool IsOf(const void* part) const { return m_part != nullptr && m_part == part; }
    // The ids present as bits, 64 to a word, id 0 the lowest bit of word 0.
    const std::array<uint64_t, kWords>& Bits() const { return m_bits; }

private:
    static bool InRange(int id) { return static_cast<unsigned>(id) < static_cast<unsigned>(kCapacity); }
    static size_t Word(int id) { return static_cast<size_t>(id) / 64; }
    static uint64_t Bit(int id) { return uint64_t{1} << (static_cast<unsigned>(id) % 64); }
    CBaseField* Field(int id) const
    {
        const auto i = static_cast<size_t>(id);
        return m_own ? m_own[i] : reinterpret_cast<CBaseField*>(m_part + (*m_layout)[i]);
    }

    std::array<uint64_t, kWords> m_bits{};
    std::array<uint64_t, kWords> m_flags{};
    std::unique_ptr<CBaseField*[]> m_own; // a set without a part
    char* m_part = nullptr;
    const Layout* m_layout = nullptr;
};

} // namespace tw
