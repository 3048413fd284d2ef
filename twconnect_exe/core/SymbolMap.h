// CSymbolMap: a quote link's records, one per symbol, ordered by symbol text.
//
// The map owns the records. A pointer handed out stays valid until the record
// is removed (RemoveSymbol, ClearSymbols) or the map is destroyed. At most
// kMaxSymbols records exist; beyond that FindSymbol refuses to create.
//
// Every record carries a dense number (sSymbolData::Index) below
// IndexBound(): numbers of removed records are given again before new ones,
// so the bound stays near the most records held at once and per-symbol data
// of the fan-out can sit in a plain array indexed by it.
// UI thread only.
#pragma once

#include "twconnect_exe/core/SymbolData.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class CSymbolMap {
public:
    static constexpr size_t kMaxSymbols = 500000;
    using Map = std::map<std::string, std::unique_ptr<sSymbolData>, std::less<>>;

    CSymbolMap() = default;
    CSymbolMap(const CSymbolMap&) = delete;
    CSymbolMap& operator=(const CSymbolMap&) = delete;

    // The symbol's record; when absent and create is set, a new reset record
    // holding the symbol in its key data (nullptr when the map is full).
    sSymbolData* FindSymbol(std::string_view symbol, bool create);
    sSymbolData* FindSymbolNoCreate(std::string_view symbol) const;
    size_t GetSymbolCount() const { return m_records.size(); }
    // Deletes the symbol's record; false when there was none.
    bool RemoveSymbol(std::string_view symbol);
    void ClearSymbols()
    {
        m_slots.clear();
        m_slotsUsed = 0;
        m_records.clear();
        m_freeIndexes.clear();
        m_indexBound = 0;
    }
    // One past the highest record number given since the map was last cleared.
    uint32_t IndexBound() const { return m_indexBound; }

    Map::const_iterator begin() const { return m_records.begin(); }
    Map::const_iterator end() const { return m_records.end(); }

private:
    // A line's symbol is found through an open-addressing index over the
    // records (linear probing, at most half full): a slot holds the symbol's
    // hash and its first eight bytes, so a lookup usually reads one slot and
    // then only the record it wants.
    struct sIndexSlot {
        uint64_t hash = 0;
        uint64_t head = 0;                // the symbol's first eight bytes, zero-padded
        sSymbolData* record = nullptr;    // nullptr: a free slot
        const std::string* key = nullptr; // the map's key
        size_t size = 0;                  // the key's length
    };

    // Symbols are a few characters: their first eight bytes (the head) and
    // their length make the hash, mixed by one wide multiplication whose
    // halves depend on every bit; the bytes past eight, rare, are added one
    // by one. This beats the library's general hash, which every vendor line
    // would pay for.
    static uint64_t Hash(uint64_t head, std::string_view symbol)
    {
        uint64_t h = head ^ (symbol.size() * 0x9E3779B97F4A7C15ull);
        for (size_t i = sizeof head; i < symbol.size(); ++i) {
            h = (h ^ static_cast<unsigned char>(symbol[i])) * 1099511628211ull;
        }
        const unsigned __int128 product = static_cast<unsigned __int128>(h) * 0xD6E8FEB86659FD93ull;
        return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
    }
    // The symbol's first eight bytes, zero-padded, as a copy of them into the
    // word would give.
    static uint64_t Head(std::string_view symbol)
    {
        const char* const p = symbol.data();
        const size_t n = symbol.size();
        uint64_t head = 0;
        if (n >= sizeof head) {
            std::memcpy(&head, p, sizeof head);
        } else if (std::endian::native == std::endian::little && n >= 4) {
            // Two words of four that overlap where n is below eight: the
            // bytes they share are the same in both.
            uint32_t low;
            uint32_t high;
            std::memcpy(&low, p, sizeof low);
            std::memcpy(&high, p + n - 4, sizeof high);
            head = low | (uint64_t{high} << (8 * (n - 4)));
        } else if (std::endian::native == std::endian::little && n > 0) {
            // One to three bytes: the first, the middle and the last (some
            // of them the same byte), each in its place.
            const auto byte = [p](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])} << (8 * i); };
            head = byte(0) | byte(n / 2) | byte(n - 1);
        } else {
            std::memcpy(&head, p, n);
        }
        return head;
    }
    static bool Matches(const sIndexSlot& slot, uint64_t hash, uint64_t head, std::string_view symbol)
    {
        return slot.hash == hash && slot.head == head && slot.size == symbol.size() &&
               (symbol.size() <= sizeof head || *slot.key == symbol);
    }
    // The slot holding the symbol, or the free slot ending its probe run.
    size_t SlotOf(uint64_t hash, uint64_t head, std::string_view symbol) const;
    void AddToIndex(const std::string& key, sSymbolData* record);
    void RemoveFromIndex(const std::string& key);

    Map m_records;
    std::vector<sIndexSlot> m_slots; // empty or a power of two in size
    size_t m_slotsUsed = 0;
    // Numbers of removed records, given again first.
    std::vector<uint32_t> m_freeIndexes;
    uint32_t m_indexBound = 0;
};

} // namespace tw
