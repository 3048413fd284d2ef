// Sorting the rows of a calls or puts grid: the cell comparisons by column
// type (integer, decimal, date, text) in both directions, up to three sort
// keys found by their heading text, and the reordering of the grid's data
// rows by row exchanges (at most one per position).
//
// A missing cell (a key column that is not in the grid) is passed as null.
// Two empty texts compare as 1 in the decimal, date and text comparisons:
// neither row sorts first and no later key is asked. UI thread only.
#pragma once

#include "option_chains/engine/ChainColumns.h"

#include <string>
#include <vector>

namespace tw {

class IChainGrid;

int CompareCellsAscending(const std::string* a, const std::string* b, SortType type);
int CompareCellsDescending(const std::string* a, const std::string* b, SortType type);
int CompareDatesAscending(const std::string& a, const std::string& b);
int CompareDatesDescending(const std::string& a, const std::string& b);

// The last column whose heading (row 0) is exactly text; -1 when none.
int FindColumnByHeader(const IChainGrid& grid, const std::string& text);

class CChainSortKeys {
public:
    static constexpr int kMaxKeys = 3;

    // Keys from the first three names (found by heading) and orders ("A"
    // ascending, anything else descending; a key without an order keeps
    // its direction).
    void Set(const IChainGrid& grid, const std::vector<std::string>& names, const std::vector<std::string>& orders);
    // True when row a sorts before row b.
    bool RowLess(const IChainGrid& grid, int a, int b) const;
    // Sorts the rows from firstRow to the last; false when there is nothing
    // to sort (no first key column, or fewer than two rows).
    bool SortRows(IChainGrid& grid, int firstRow) const;

    int Column(int key) const { return m_column[key]; }
    bool Ascending(int key) const { return m_ascending[key]; }

private:
    int m_column[kMaxKeys] = {-1, -1, -1};
    bool m_ascending[kMaxKeys] = {false, false, false};
    int m_count = 0;
};

} // namespace tw
