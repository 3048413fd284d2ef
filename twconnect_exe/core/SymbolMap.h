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
#include <unordered_map>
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
        m_index.clear();
        m_records.clear();
        m_freeIndexes.clear();
        m_indexBound = 0;
    }
    // One past the highest record number given since the map was last cleared.
    uint32_t IndexBound() const { return m_indexBound; }

    Map::const_iterator begin() const { return m_records.begin(); }
    Map::const_iterator end() const { return m_records.end(); }

private:
    // Symbols are a few characters: a byte-wise hash beats the library's
    // general one, which every vendor line pays for.
    struct sSymbolHash {
        size_t operator()(std::string_view symbol) const noexcept
        {
            uint64_t h = 14695981039346656037ull; // 64-bit FNV-1a
            for (char c : symbol) {
                h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
            }
            return static_cast<size_t>(h);
        }
    };

    Map m_records;
    // Lookup index over the map's keys (node keys never move); a line's
    // symbol is found by hash rather than by walking the ordered map.
    std::unordered_map<std::string_view, sSymbolData*, sSymbolHash> m_index;
    // Numbers of removed records, given again first.
    std::vector<uint32_t> m_freeIndexes;
    uint32_t m_indexBound = 0;
};

} // namespace tw
