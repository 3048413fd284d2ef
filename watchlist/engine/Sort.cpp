/*
 * Works out a new row order for a watchlist from the document's sort column and direction, and
 * holds the rules for the automatic sort settings. ComputeRowOrder only reads the document: it
 * gives each symbol row a text key, sorts those rows, then fits annotation and empty rows around
 * them. SortRows hands the result to the document, which carries it out. The settings methods
 * convert and check intervals, list the columns on offer and store the choice, without sorting
 * anything themselves.
 */
#include "watchlist/engine/Sort.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

#include "watchlist/engine/CellText.h"
#include "client_framework/marketdata/FeedNumbers.h"
#include "client_framework/marketdata/SymbolHash.h"
#include "watchlist/engine/WatchlistDoc.h"

namespace tw::watchlist {

using namespace tw::marketdata;

namespace {

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// <0, 0, >0 without regard to ASCII case, then (equal that way) by the
// character codes as unsigned bytes.
int CompareTexts(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(Lower(a[i]));
        const auto y = static_cast<unsigned char>(Lower(b[i]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    const int exact = a.compare(b); // std::string compares as unsigned char
    // Reached only when the texts match apart from case, so "IBM" and "ibm" still get a fixed
    // order, capitals first.
    return exact < 0 ? -1 : exact > 0 ? 1 : 0;
}

// The printf pattern of a catalogue column; null when it has none.
const char* CatalogueFormat(int id)
{
    if (const auto* quote = QuoteColumn(id)) {
        return quote->format;
    }
    if (const auto* fundamental = FundamentalColumn(id)) {
        return fundamental->format;
    }
    return nullptr;
}

} // namespace

// Picks the largest unit that divides the interval evenly. Within the limits, 7200 gives 2 hours,
// 5400 gives 90 minutes and 90 stays 90 seconds.
CSort::sInterval CSort::PresetInterval(int seconds)
{
    if (seconds < kMinSeconds) {
        return {kMinSeconds, kSeconds};
    }
    if (seconds > kMaxSeconds) {
        return {kMaxSeconds / 3600, kHours};
    }
    if (seconds % 3600 == 0) {
        return {seconds / 3600, kHours};
    }
    if (seconds % 60 == 0) {
        return {seconds / 60, kMinutes};
    }
    return {seconds, kSeconds};
}

long long CSort::ToSeconds(long long value, Unit unit)
{
    // Entered numbers are ints, so these products cannot overflow.
    return unit == kHours ? value * 3600 : unit == kMinutes ? value * 60 : value;
}

// An empty result means the settings are acceptable. With automatic sorting off, the column and
// interval are not looked at.
std::string CSort::CheckAutoSort(bool autoSort, const std::string& columnName, long long seconds)
{
    if (!autoSort) {
        return {};
    }
    if (columnName.empty()) {
        return kNoColumnMessage;
    }
    if (seconds < kMinSeconds || seconds > kMaxSeconds) {
        return kIntervalMessage;
    }
    return {};
}

std::vector<std::string> CSort::ColumnChoices(std::string& selected) const
{
    const CColumnMap& columns = m_doc.GetColumnMap();
    const sColumnInfo* sorted = columns.ByPosition(m_doc.sortColumn);
    // Cleared first, so it stays empty when the current sort column is missing from the list, for
    // instance because its width is 0.
    selected.clear();
    std::vector<std::string> names;
    for (int id = 0; id < columns.GetCatalogueCount(); ++id) {
        const sColumnInfo* info = columns.ByCatalogue(id);
        if (info->name.empty() || info->name == " " || info->width < 1) {
            continue;
        }
        names.push_back(info->name);
        if (sorted != nullptr && info->name == sorted->name) {
            selected = info->name;
        }
    }
    return names;
}

void CSort::StoreAutoSort(bool autoSort, bool ascending, const std::string& columnName, long long seconds)
{
    m_doc.autoSort = autoSort;
    if (!autoSort) {
        // Switching off resets the interval but leaves the sort column and direction as they were.
        m_doc.autoSortIntervalMs = kDefaultAutoSortMs;
        return;
    }
    m_doc.sortAscending = ascending;
    const CColumnMap& columns = m_doc.GetColumnMap();
    const int id = columns.FindColumnByName(columnName);
    // The document stores a display position, not a catalogue index. An unknown name, or catalogue
    // entry 0, gives -1, for which ComputeRowOrder returns no order.
    m_doc.sortColumn = id >= 1 ? columns.ByCatalogue(id)->displayPosition : -1;
    m_doc.autoSortIntervalMs = static_cast<int>(std::clamp<long long>(seconds, kMinSeconds, kMaxSeconds) * 1000);
}

// Element k of the result is the old number of the row that becomes row k + 1. It holds each row
// from 1 to the last used one exactly once, or is empty when the column cannot be sorted or the
// range holds no used row. A -1 for either bound means the whole list.
std::vector<int> CSort::ComputeRowOrder(int first, int last) const
{
    const CWatchlistDoc& doc = m_doc;
    const CColumnMap& columns = doc.m_columns;
    const int sortColumn = doc.sortColumn;
    const sColumnInfo* info = columns.ByPosition(sortColumn);
    // The row numbers are no data; any other column sorts, the last one included.
    if (sortColumn < 1 || info == nullptr || info->catalogueIndex == 0) {
        return {};
    }
    const int id = info->catalogueIndex;
    const sSpecialColumns& special = doc.GetSpecialColumns();

    const int lastUsed = doc.GetLastUsedRow();
    if (first == -1 || last == -1) {
        first = 1;
        last = lastUsed;
    }
    // Rows below the last used one hold nothing to sort.
    first = std::max(first, 1);
    last = std::min(last, lastUsed);
    if (first > last) {
        return {};
    }
    const bool whole = first == 1 && last == lastUsed;
    auto inRange = [&](int r) { return r >= first && r <= last; };

    // Keys of the rows in range that show a symbol.
    std::map<int, std::string> keys;
    bool anyData = false;
    const CSymbolMap& symbols = doc.m_symbols;
    for (const std::string& symbol : symbols.GetSymbols()) {
        std::vector<int> rows;
        symbols.GetRows(SymbolHash(symbol), symbol, rows);
        if (id >= 1 && id < kFirstAnnotationColumnId) {
            // The key is built once per symbol and shared by its rows, with the precision of the
            // symbol's first row. Without received data it stays empty, except in the symbol
            // column, where the symbol itself serves.
            std::string key;
            const CL1SymbolRec* record = doc.m_store.FindSymbol(symbol);
            if (record != nullptr && (record->QuoteReceived() || record->FundamentalsReceived())) {
                anyData = true;
                const int firstRow = symbols.GetFirstRow(symbol);
                const CellFormat format{doc.m_formatting.GetPrecision(firstRow, sortColumn), true,
                                        id == special.tickTrend || id == special.bidTick};
                int state = kSame;
                if (id < kFirstFundamentalColumnId) {
                    sQuoteData quote;
                    record->GetQuoteData(quote, symbol);
                    key = GetQuoteCellText(quote, id - 1, format, state, doc.Live().GetPriceFormatter());
                } else {
                    key = GetFundamentalCellText(record->GetFundamentals(), id - kFirstFundamentalColumnId, format,
                                                 state, doc.Live().GetPriceFormatter());
                }
            } else if (id == special.symbol) {
                key = symbol;
            }
            for (const int r : rows) {
                if (inRange(r)) {
                    keys[r] = key;
                }
            }
        } else {
            for (const int r : rows) {
                if (!inRange(r)) {
                    continue;
                }
                // Notes and the live columns below can differ between rows of the same symbol, so
                // their keys are read row by row.
                if (id == special.notes) {
                    keys[r] = doc.m_notes.GetTextAt(r);
                } else if (id == special.alerts || id == special.zuvu || id == special.latestHeadline) {
                    keys[r] = doc.Live().GetCellText(r, sortColumn);
                } else {
                    keys[r] = std::string(); // the user's own columns hold no data
                }
            }
        }
    }

    const char* format = CatalogueFormat(id);
    // A format ending in "s" marks a text column. Numeric comparison matters because as text "10"
    // would sort before "9". If no symbol has data yet, catalogue columns are compared as text.
    const bool numeric = id == special.zuvu
                         || (anyData && format != nullptr && *format != '\0' && format[std::strlen(format) - 1] != 's');
    const bool ascending = doc.sortAscending;

    // The symbol rows in key order; equal keys keep their row order.
    struct Item {
        int row;
        const std::string* key;
        double value;
    };
    std::vector<Item> items;
    items.reserve(keys.size());
    for (const auto& [row, key] : keys) {
        // Items point at the strings inside keys, so that map must not change until the sort is
        // done.
        items.push_back({row, &key, numeric ? ReadDouble(key) : 0.0});
    }
    std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (numeric) {
            // Descending order uses its own strict comparison rather than a reversed ascending
            // result, which would also reverse the rows with equal keys.
            return ascending ? a.value < b.value : a.value > b.value;
        }
        const int c = CompareTexts(*a.key, *b.key);
        return ascending ? c < 0 : c > 0;
    });
    std::deque<int> placed;
    for (const Item& item : items) {
        placed.push_back(item.row);
    }

    // Rows without a symbol: annotations after the symbols ascending and
    // before them descending, in their order; empty rows of a partial sort
    // at the other end, reversed. A whole-list sort closes the symbol and
    // annotation rows up from row 1 and moves the empty rows below them.
    std::vector<int> emptyRows;
    for (int k = 0; k <= last - first; ++k) {
        // The walk runs backwards when descending so that push_front leaves annotations in their
        // original order. In an ascending sort of rows 1 to 5 of 6, with symbols in 2 and 4
        // (already in key order), an annotation in 3 and rows 1 and 5 empty, placed becomes 5, 1,
        // 2, 4, 3.
        const int r = ascending ? first + k : last - k;
        if (keys.count(r) != 0) {
            continue;
        }
        if (doc.IsAnnotationRow(r)) {
            ascending ? placed.push_back(r) : placed.push_front(r);
        } else if (!whole) {
            ascending ? placed.push_front(r) : placed.push_back(r);
        } else {
            emptyRows.push_back(r);
        }
    }
    // They were gathered from the bottom up, so this restores ascending row order.
    if (!ascending) {
        std::reverse(emptyRows.begin(), emptyRows.end());
    }

    std::vector<int> order;
    order.reserve(static_cast<size_t>(lastUsed));
    for (int r = 1; r < first; ++r) {
        order.push_back(r);
    }
    order.insert(order.end(), placed.begin(), placed.end());
    for (int r = last + 1; r <= lastUsed; ++r) {
        order.push_back(r);
    }
    // Every row keeps a place, so nothing a row carries (formatting, a
    // note) is lost to a row number taken twice.
    order.insert(order.end(), emptyRows.begin(), emptyRows.end());
    return order;
}

// Returns false only when there was nothing to sort; true does not mean that any row changed its
// place.
bool CSort::SortRows(int first, int last)
{
    const std::vector<int> order = ComputeRowOrder(first, last);
    if (order.empty()) {
        return false;
    }
    m_doc.ApplyRowOrder(order);
    return true;
}

} // namespace tw::watchlist
