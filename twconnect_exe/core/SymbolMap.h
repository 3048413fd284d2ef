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

#include <cstddef>
#include <cstdint>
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

    // Symbols are a few characters: a byte-wise hash beats the library's
    // general one, which every vendor line pays for.
    static uint64_t Hash(std::string_view symbol)
    {
        uint64_t h = 14695981039346656037ull; // 64-bit FNV-1a
        for (char c : symbol) {
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        }
        return h;
    }
    static uint64_t Head(std::string_view symbol);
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
