// The symbol rows of a watchlist document: which grid rows (1 = first row
// under the header) show which symbol, and for every row its symbol. Keyed
// by the symbol hash, so a paint notice, which carries only the hash, finds
// the rows of every symbol sharing it at once. One symbol may stand on
// several rows. Map order (groups by hash, entries by creation) is the order
// of the stepping operations and of the "Symbols" text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tw::watchlist {

class CSymbolMap {
public:
    struct SYMBOL_DATA {
        std::string symbol;
        std::vector<int> rows; // in the order added, repeats kept
    };

    // Rows a watchlist file can place symbols on; other rows are skipped.
    static constexpr int kMaxRow = 10000;

    // Adds the row to the symbol (blanks trimmed from both ends; an empty
    // symbol changes nothing). The row index is rebuilt when the symbol was
    // already held or when rebuild is set.
    void AddRow(std::string symbol, int row, bool rebuild = true);
    // 1 when the symbol had an entry; an entry with one row goes whatever the row.
    int RemoveRow(std::string_view symbol, int row);
    // Renumbers after count grid rows were inserted (or deleted) at row.
    void ShiftRows(int row, bool insert, int count);
    // Element k of order is the old row that becomes row k + 1.
    void ApplyRowOrder(const std::vector<int>& order);
    void RebuildRowIndex();
    void RemoveAll();

    int GetSymbolCount() const;
    int GetRowCount(std::string_view symbol) const;
    int GetFirstRow(std::string_view symbol) const;
    bool HasSymbol(std::string_view symbol) const;
    // The rows of symbol when the group of hash holds it; out left alone otherwise.
    bool GetRows(std::uint32_t hash, std::string_view symbol, std::vector<int>& out) const;
    std::string GetSymbolAt(int row) const;
    // The symbol of a row read in place (null for a row without one); valid
    // until the map changes.
    const std::string* FindSymbolAt(int row) const;
    bool HasRow(int row) const;
    int GetHighestRow() const;
    // The symbols of one hash group in order; of all groups in map order.
    std::vector<std::string> GetSymbolsOfHash(std::uint32_t hash) const;
    // The entries of one hash group in order, read in place (null when the
    // group is empty); valid until the map changes.
    const std::vector<SYMBOL_DATA>* FindGroup(std::uint32_t hash) const;
    std::vector<std::string> GetSymbols() const;

    // "SYM:1,4,;" per symbol in map order.
    std::string GetSymbolsText() const;
    // Adds the rows a "Symbols" value lists. Rows outside 1..kMaxRow are
    // skipped, and so is a last item cut before its ";". Returns the number
    // of rows past kMaxRow skipped. Without rebuild the row index is left
    // for the caller's RebuildRowIndex (a file of many such values is read
    // in time linear in its size).
    int SetSymbolsText(std::string_view text, bool rebuild = true);

private:
    // Adds without touching the row index; true when the symbol was held.
    bool AddRowOnly(std::string_view symbol, int row);
    const SYMBOL_DATA* Find(std::string_view symbol) const;
    SYMBOL_DATA* Find(std::string_view symbol);
    void RemoveEntry(std::uint32_t hash, std::string_view symbol);

    std::map<std::uint32_t, std::vector<SYMBOL_DATA>> m_groups;
    std::map<int, std::string> m_rowIndex;
};

} // namespace tw::watchlist
