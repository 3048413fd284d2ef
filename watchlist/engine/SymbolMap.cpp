/*
 * Keeps which symbol stands on which rows in two maps: m_groups, the record that edits change, and
 * m_rowIndex, a row-to-symbol copy derived from it. Edits work on m_groups and then call
 * RebuildRowIndex, so the lookups by row (GetSymbolAt, FindSymbolAt, HasRow, GetHighestRow) answer
 * from the last rebuild. A caller that adds rows with rebuild off must call RebuildRowIndex before
 * using those lookups. The lookups by symbol or hash read m_groups directly and need no rebuild.
 */
#include "watchlist/engine/SymbolMap.h"

#include "watchlist/engine/CellEditRules.h"
#include "common/TextUtil.h"

#include <algorithm>
#include <climits>

#include "client_framework/marketdata/FeedNumbers.h"
#include "watchlist/engine/ListItems.h"
#include "client_framework/marketdata/SymbolHash.h"

namespace tw::watchlist {

using namespace tw::marketdata;

// Different symbols can share a hash, so the group is searched for an exact match. Blanks are not
// trimmed here; only adding trims them.
const CSymbolMap::SYMBOL_DATA* CSymbolMap::Find(std::string_view symbol) const
{
    const auto group = m_groups.find(SymbolHash(symbol));
    if (group == m_groups.end()) {
        return nullptr;
    }
    for (const SYMBOL_DATA& entry : group->second) {
        if (entry.symbol == symbol) {
            return &entry;
        }
    }
    return nullptr;
}

CSymbolMap::SYMBOL_DATA* CSymbolMap::Find(std::string_view symbol)
{
    // The cast is legal because this overload runs on a non-const map; it keeps the search in one
    // place.
    return const_cast<SYMBOL_DATA*>(static_cast<const CSymbolMap*>(this)->Find(symbol));
}

void CSymbolMap::RemoveEntry(std::uint32_t hash, std::string_view symbol)
{
    const auto group = m_groups.find(hash);
    if (group == m_groups.end()) {
        return;
    }
    std::erase_if(group->second, [&](const SYMBOL_DATA& entry) { return entry.symbol == symbol; });
    // An emptied group is erased so that FindGroup returns null for it instead of an empty list.
    if (group->second.empty()) {
        m_groups.erase(group);
    }
}

bool CSymbolMap::AddRowOnly(std::string_view symbol, int row)
{
    const std::string_view trimmed = TrimBlanks(symbol);
    if (trimmed.empty()) {
        return false;
    }
    if (SYMBOL_DATA* entry = Find(trimmed)) {
        entry->rows.push_back(row);
        return true;
    }
    m_groups[SymbolHash(trimmed)].push_back(SYMBOL_DATA{std::string(trimmed), {row}});
    return false;
}

void CSymbolMap::AddRow(std::string symbol, int row, bool rebuild)
{
    // A new symbol added with rebuild off leaves the row index stale, which lets a caller add many
    // rows and rebuild once.
    if (AddRowOnly(symbol, row) || rebuild) {
        RebuildRowIndex();
    }
}

// With several rows, each copy of row is erased: rows 4, 4, 9 less row 4 leave 9. A row the symbol
// does not hold changes nothing, yet the result is still 1.
int CSymbolMap::RemoveRow(std::string_view symbol, int row)
{
    SYMBOL_DATA* entry = Find(symbol);
    if (entry == nullptr) {
        RebuildRowIndex();
        return 0;
    }
    if (entry->rows.size() != 1) {
        std::erase(entry->rows, row);
    } else {
        entry->rows.clear();
    }
    if (entry->rows.empty()) {
        // The symbol is copied because the view passed in may point into the very entry that
        // RemoveEntry destroys while comparing.
        RemoveEntry(SymbolHash(symbol), std::string(symbol));
    }
    RebuildRowIndex();
    return 1;
}

// Inserting 2 rows at row 3 turns rows 1, 3, 5 into 1, 5, 7. Deleting 2 rows at row 3 drops 3 and
// 4 and turns 5 into 3. A symbol whose rows are all deleted loses its entry.
void CSymbolMap::ShiftRows(int row, bool insert, int count)
{
    if (count < 0) {
        count = 0;
    }
    // Computed in long long so that a large row plus count cannot overflow an int.
    const long long end = static_cast<long long>(row) + count; // the first row after the deleted ones
    for (auto group = m_groups.begin(); group != m_groups.end();) {
        for (auto entry = group->second.begin(); entry != group->second.end();) {
            std::vector<int> kept;
            for (const int r : entry->rows) {
                if (insert) {
                    // A row that would pass INT_MAX stays at INT_MAX instead of overflowing.
                    kept.push_back(r < row ? r : r > INT_MAX - count ? INT_MAX : r + count);
                } else if (r < row) {
                    kept.push_back(r);
                } else if (r >= end) {
                    kept.push_back(r - count);
                }
            }
            entry->rows = std::move(kept);
            entry = entry->rows.empty() ? group->second.erase(entry) : entry + 1;
        }
        group = group->second.empty() ? m_groups.erase(group) : std::next(group);
    }
    RebuildRowIndex();
}

// The order 3, 1, 2 makes old row 3 row 1, old row 1 row 2 and old row 2 row 3. Rows the order
// does not list keep their number, so it should list the rows from 1 up without gaps, or two
// symbols could end on one row.
void CSymbolMap::ApplyRowOrder(const std::vector<int>& order)
{
    if (m_groups.empty()) {
        return;
    }
    // The table maps old numbers to new ones before any row changes, so each row is renumbered
    // once and swaps do not chain.
    std::map<int, int> newNumber;
    for (size_t k = 0; k < order.size(); ++k) {
        newNumber[order[k]] = static_cast<int>(k) + 1;
    }
    for (auto& [hash, group] : m_groups) {
        for (SYMBOL_DATA& entry : group) {
            for (int& r : entry.rows) {
                const auto n = newNumber.find(r);
                if (n != newNumber.end()) {
                    r = n->second;
                }
            }
        }
    }
    RebuildRowIndex();
}

void CSymbolMap::RebuildRowIndex()
{
    m_rowIndex.clear();
    for (const auto& [hash, group] : m_groups) {
        for (const SYMBOL_DATA& entry : group) {
            for (const int r : entry.rows) {
                // If two symbols hold the same row, the later one in map order wins here, while
                // m_groups keeps both.
                m_rowIndex[r] = entry.symbol;
            }
        }
    }
}

void CSymbolMap::RemoveAll()
{
    m_groups.clear();
    m_rowIndex.clear();
}

int CSymbolMap::GetSymbolCount() const
{
    int count = 0;
    for (const auto& [hash, group] : m_groups) {
        count += static_cast<int>(group.size());
    }
    return count;
}

int CSymbolMap::GetRowCount(std::string_view symbol) const
{
    const SYMBOL_DATA* entry = Find(symbol);
    return entry == nullptr ? 0 : static_cast<int>(entry->rows.size());
}

// This is the row added first, not the lowest: rows 7, 2 give 7. 0 means the symbol has no row.
int CSymbolMap::GetFirstRow(std::string_view symbol) const
{
    const SYMBOL_DATA* entry = Find(symbol);
    return entry == nullptr || entry->rows.empty() ? 0 : entry->rows.front();
}

bool CSymbolMap::HasSymbol(std::string_view symbol) const
{
    return Find(symbol) != nullptr;
}

bool CSymbolMap::GetRows(std::uint32_t hash, std::string_view symbol, std::vector<int>& out) const
{
    const auto group = m_groups.find(hash);
    if (group == m_groups.end()) {
        return false;
    }
    for (const SYMBOL_DATA& entry : group->second) {
        if (entry.symbol == symbol && !entry.rows.empty()) {
            out = entry.rows;
            return true;
        }
    }
    return false;
}

std::string CSymbolMap::GetSymbolAt(int row) const
{
    const auto it = m_rowIndex.find(row);
    return it == m_rowIndex.end() ? std::string() : it->second;
}

const std::string* CSymbolMap::FindSymbolAt(int row) const
{
    const auto it = m_rowIndex.find(row);
    return it == m_rowIndex.end() ? nullptr : &it->second;
}

const std::vector<CSymbolMap::SYMBOL_DATA>* CSymbolMap::FindGroup(std::uint32_t hash) const
{
    const auto group = m_groups.find(hash);
    return group == m_groups.end() ? nullptr : &group->second;
}

bool CSymbolMap::HasRow(int row) const
{
    return m_rowIndex.count(row) != 0;
}

int CSymbolMap::GetHighestRow() const
{
    // The index is ordered by row, so its last key is the highest row; 0 means no row is indexed.
    return m_rowIndex.empty() ? 0 : m_rowIndex.rbegin()->first;
}

std::vector<std::string> CSymbolMap::GetSymbolsOfHash(std::uint32_t hash) const
{
    std::vector<std::string> symbols;
    const auto group = m_groups.find(hash);
    if (group != m_groups.end()) {
        for (const SYMBOL_DATA& entry : group->second) {
            symbols.push_back(entry.symbol);
        }
    }
    return symbols;
}

std::vector<std::string> CSymbolMap::GetSymbols() const
{
    std::vector<std::string> symbols;
    for (const auto& [hash, group] : m_groups) {
        for (const SYMBOL_DATA& entry : group) {
            symbols.push_back(entry.symbol);
        }
    }
    return symbols;
}

std::string CSymbolMap::GetSymbolsText() const
{
    std::string text;
    for (const auto& [hash, group] : m_groups) {
        for (const SYMBOL_DATA& entry : group) {
            text += entry.symbol;
            text += ':';
            for (const int r : entry.rows) {
                text += std::to_string(r);
                text += ',';
            }
            text += ';';
        }
    }
    return text;
}

// Adds to what the map already holds without clearing it, so reading the same text twice stores
// the rows twice.
int CSymbolMap::SetSymbolsText(std::string_view text, bool rebuild)
{
    int pastLimit = 0;
    ForEachListItem(text, ItemEnd::kCompleteOnly, [&](std::string_view item) {
        const size_t colon = item.find(':');
        const std::string_view symbol = item.substr(0, colon);
        // Without a colon, symbol is the whole item, so the colon has to be tested as well as the
        // empty name.
        if (symbol.empty() || colon == std::string_view::npos) {
            return;
        }
        std::string_view rows = item.substr(colon + 1);
        // For "1,4," the loop takes 1, leaves "4,", takes 4 and ends on the empty rest, so the
        // trailing comma that GetSymbolsText writes adds no row.
        while (!rows.empty()) {
            const size_t comma = rows.find(',');
            const int row = ReadInt(rows.substr(0, comma));
            if (row >= 1 && row <= kMaxRow) {
                AddRowOnly(symbol, row);
            } else if (row > kMaxRow) {
                // Only rows above kMaxRow are counted; values below 1 are skipped silently.
                ++pastLimit;
            }
            if (comma == std::string_view::npos) {
                break;
            }
            rows.remove_prefix(comma + 1);
        }
    });
    if (rebuild) {
        RebuildRowIndex();
    }
    return pastLimit;
}

} // namespace tw::watchlist
