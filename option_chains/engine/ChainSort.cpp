/*
 * Orders a grid's data rows by up to three keys. Set turns heading texts into column numbers,
 * RowLess compares two rows key by key through the cell comparisons, and SortRows works out the
 * complete order first and only then exchanges rows. The comparisons return a negative, zero or
 * positive number, and only zero lets the next key decide. Column positions are kept from the last
 * Set, so Set has to run again before sorting once headings have moved or changed.
 */
#include "option_chains/engine/ChainSort.h"

#include "option_chains/engine/ChainGrid.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace tw {

namespace {

// Drops each plus sign, so "+1.25" is read as 1.25 and a lone "+" counts as an empty cell.
std::string WithoutPlus(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '+') {
            out += c;
        }
    }
    return out;
}

// strcmp promises only the sign of its result, not its size; folding it to -1, 0 or 1 also makes
// it safe to negate for the descending order.
int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

template <typename T>
int Order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// YYYYMMDD of "MM/DD/YYYY": the last four characters, the first two, then
// positions 3 and 4; 0 for an empty text.
int DateKey(const std::string& text)
{
    // "03/15/2024" gives "2024" + "03" + "15", read as 20240315, so comparing the numbers compares
    // the dates.
    std::string key;
    key += text.size() >= 4 ? text.substr(text.size() - 4) : text;
    key += text.substr(0, 2);
    // substr throws when its start lies beyond the end of the text, so a short text simply
    // contributes no day digits.
    if (text.size() > 3) {
        key += text.substr(3, 2);
    }
    return std::atoi(key.c_str());
}

int Ascending(const std::string* a, const std::string* b, SortType type)
{
    switch (type) {
    case SortType::Integer:
        // A missing or empty cell reads as 0 and ties with a real 0. Two empty cells therefore
        // return 0 here, and the next key is asked.
        return Order(std::atoi(a != nullptr ? a->c_str() : ""), std::atoi(b != nullptr ? b->c_str() : ""));
    case SortType::Decimal: {
        const std::string x = a != nullptr ? WithoutPlus(*a) : std::string();
        const std::string y = b != nullptr ? WithoutPlus(*b) : std::string();
        // Empty cells go last in ascending order. This test comes first, so two empty cells return
        // 1 whichever way round they are passed.
        if (x.empty()) {
            return 1;
        }
        if (y.empty()) {
            return -1;
        }
        return Order(std::atof(x.c_str()), std::atof(y.c_str()));
    }
    case SortType::Date:
        return CompareDatesAscending(a != nullptr ? *a : std::string(), b != nullptr ? *b : std::string());
    default:
        // Unlike the decimal case, a missing cell ties in the text comparison, which leaves the
        // decision to the next key.
        if (a == nullptr || b == nullptr) {
            return 0;
        }
        if (a->empty()) {
            return 1;
        }
        if (b->empty()) {
            return -1;
        }
        return Sign(std::strcmp(a->c_str(), b->c_str()));
    }
}

} // namespace

int CompareCellsAscending(const std::string* a, const std::string* b, SortType type) { return Ascending(a, b, type); }

int CompareCellsDescending(const std::string* a, const std::string* b, SortType type)
{
    switch (type) {
    case SortType::Integer:
        return -Ascending(a, b, type);
    case SortType::Decimal: {
        const bool aEmpty = a == nullptr || WithoutPlus(*a).empty();
        const bool bEmpty = b == nullptr || WithoutPlus(*b).empty();
        // Negating the ascending result would give -1 here, and each of two empty rows would then
        // claim to sort before the other. Returning 1 keeps "less" false both ways.
        if (aEmpty && bEmpty) {
            return 1;
        }
        // Mirrors the ascending order: an empty decimal cell goes first when descending.
        if (aEmpty) {
            return -1;
        }
        if (bEmpty) {
            return 1;
        }
        return -Ascending(a, b, type);
    }
    case SortType::Date:
        return CompareDatesDescending(a != nullptr ? *a : std::string(), b != nullptr ? *b : std::string());
    default:
        if (a == nullptr || b == nullptr) {
            return 0;
        }
        if (a->empty() && b->empty()) {
            return 1;
        }
        if (a->empty()) {
            return -1;
        }
        if (b->empty()) {
            return 1;
        }
        return -Sign(std::strcmp(a->c_str(), b->c_str()));
    }
}

int CompareDatesAscending(const std::string& a, const std::string& b)
{
    const int x = DateKey(a);
    const int y = DateKey(b);
    // An empty text has key 0, so against a real date it is settled here: first in ascending
    // order, last in descending. The emptiness tests below matter only when both keys are equal.
    if (x != y) {
        return x < y ? -1 : 1;
    }
    if (a.empty() && b.empty()) {
        return 1;
    }
    if (b.empty()) {
        return -1;
    }
    return a.empty() ? 1 : 0;
}

int CompareDatesDescending(const std::string& a, const std::string& b)
{
    const int x = DateKey(a);
    const int y = DateKey(b);
    if (x != y) {
        return x > y ? -1 : 1;
    }
    if (b.empty()) {
        return 1;
    }
    return a.empty() ? -1 : 0;
}

int FindColumnByHeader(const IChainGrid& grid, const std::string& text)
{
    int found = -1;
    for (int col = 0; col < grid.GetColumnCount(); ++col) {
        // The loop runs on after a match, so the rightmost of several equal headings wins.
        if (grid.GetItemText(0, col) == text) {
            found = col;
        }
    }
    return found;
}

void CChainSortKeys::Set(const IChainGrid& grid, const std::vector<std::string>& names,
                         const std::vector<std::string>& orders)
{
    std::fill(std::begin(m_column), std::end(m_column), -1);
    // Names beyond the third are ignored. A name without a matching heading still counts as a key,
    // with column -1, and RowLess passes its cells as null.
    m_count = static_cast<int>(std::min<size_t>(names.size(), kMaxKeys));
    for (int k = 0; k < m_count; ++k) {
        m_column[k] = FindColumnByHeader(grid, names[static_cast<size_t>(k)]);
    }
    for (size_t k = 0; k < orders.size() && k < kMaxKeys; ++k) {
        m_ascending[k] = orders[k] == "A";
    }
}

bool CChainSortKeys::RowLess(const IChainGrid& grid, int a, int b) const
{
    for (int k = 0; k < m_count; ++k) {
        const int col = m_column[k];
        const bool exists = col >= 0 && col < grid.GetColumnCount();
        const std::string textA = exists ? grid.GetItemText(a, col) : std::string();
        const std::string textB = exists ? grid.GetItemText(b, col) : std::string();
        // The heading in row 0 chooses how the column is compared, so the same key can be numeric
        // in one grid layout and text in another.
        const SortType type = GetSortType(exists ? grid.GetItemText(0, col) : std::string());
        const std::string* cellA = exists ? &textA : nullptr;
        const std::string* cellB = exists ? &textB : nullptr;
        const int result = m_ascending[k] ? CompareCellsAscending(cellA, cellB, type)
                                          : CompareCellsDescending(cellA, cellB, type);
        if (result != 0) {
            return result < 0;
        }
    }
    // Rows that tie on all keys are not less either way, and the stable sort keeps their present
    // order.
    return false;
}

bool CChainSortKeys::SortRows(IChainGrid& grid, int firstRow) const
{
    const int last = grid.GetRowCount() - 1;
    if (m_column[0] >= grid.GetColumnCount() || last <= firstRow) {
        return false;
    }
    // order[i] will be the grid row that belongs at position i. The comparisons read cells by row
    // number, so no row may move until the list is complete.
    std::vector<int> order(static_cast<size_t>(last - firstRow + 1));
    std::iota(order.begin(), order.end(), firstRow);
    // A merge sort: it stays within the list even where the comparisons of
    // empty cells are not a strict order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return RowLess(grid, a, b); });
    // where[r]: the grid row that now holds original row r; at[g]: the
    // original row at grid row g.
    std::vector<int> where(order.size());
    std::vector<int> at(order.size());
    std::iota(where.begin(), where.end(), 0);
    std::iota(at.begin(), at.end(), 0);
    // Each step fixes position i for good. With firstRow 1 and rows C, A, B the order is {2, 3,
    // 1}: exchanging rows 1 and 2 gives A, C, B, exchanging rows 2 and 3 gives A, B, C, and the
    // last position already fits.
    for (size_t i = 0; i < order.size(); ++i) {
        const size_t wanted = static_cast<size_t>(order[i] - firstRow);
        const size_t from = static_cast<size_t>(where[wanted]);
        if (from != i) {
            grid.SwapRows(firstRow + static_cast<int>(i), firstRow + static_cast<int>(from));
            // The row pushed out of position i now sits at from. Both maps must record that, or a
            // later step would fetch it from its old place.
            const int displaced = at[i];
            at[from] = displaced;
            where[static_cast<size_t>(displaced)] = static_cast<int>(from);
            at[i] = static_cast<int>(wanted);
            where[wanted] = static_cast<int>(i);
        }
    }
    return true;
}

} // namespace tw
