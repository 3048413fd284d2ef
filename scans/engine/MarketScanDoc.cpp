/*
 * Turns scan result lines into an ordered list of rows, and quote and fundamental lines into the
 * records shown for those rows. A result line is compared with the rows held so far, and only the
 * differences become "w" and "r" commands for the caller to send. Data lines are stored only for
 * listed symbols, and with a sort column set each stored value may move its row. Rows, records and
 * hints share m_lock; changes queue hints under it, and the views get them from TellViews.
 */
#include "scans/engine/MarketScanDoc.h"

#include "client_framework/HistoryFields.h"
#include "client_framework/PriceText.h"
#include "client_framework/marketdata/SymbolHash.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace tw::scans {

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& symbol)
{
    return std::find(list.begin(), list.end(), symbol) != list.end();
}

// Fundamental field -> table column.
constexpr std::array<std::pair<int, int>, 20> kFundamentalColumns = {{
    {1, 0},   {18, 15}, {3, 33},  {4, 21},  {5, 17},  {6, 18},  {7, 19},  {8, 20},  {9, 29},  {10, 27},
    {11, 28}, {14, 24}, {15, 32}, {16, 30}, {20, 16}, {21, 22}, {23, 25}, {24, 26}, {26, 31}, {27, 23},
}};
// Field 0 is not stored; fields 1 to 15 fill columns 0 to 14. The fundamental table fills columns
// 15 to 33 and shares only column 0, the symbol, so neither kind of line overwrites the other's
// values.
constexpr size_t kQuoteFields = 16;
constexpr size_t kFundamentalFields = 58;

} // namespace

// Only queues the hint, so it can be called in the middle of a change; the callers hold m_lock,
// which guards m_hints. Without a view nothing is queued, so the list cannot grow unread.
void CMarketScanDoc::Update(int hint, const std::string& symbol)
{
    if (m_views != nullptr) {
        m_hints.emplace_back(hint, symbol);
    }
}

// Swaps the queue out under the lock and calls the views after releasing it, so that OnUpdate can
// use methods that lock, such as CopyRecords. Must not be called with m_lock held.
void CMarketScanDoc::TellViews()
{
    std::vector<std::pair<int, std::string>> hints;
    {
        std::lock_guard lock(m_lock);
        hints.swap(m_hints);
    }
    for (const auto& [hint, symbol] : hints) {
        if (m_views != nullptr) {
            m_views->OnUpdate(hint, symbol);
        }
    }
}

// Takes no lock. The pointer leads into m_records and ends with the record, which a result line or
// Clear may erase.
const sScanRecord* CMarketScanDoc::FindRecord(const std::string& symbol) const
{
    const auto found = m_records.find(symbol);
    return found == m_records.end() ? nullptr : &found->second;
}

// The copies stay valid after the lock is released. They come in the order of m_records, not in
// the order of the rows.
std::vector<std::array<std::string, kScanColumns>> CMarketScanDoc::CopyRecords() const
{
    std::lock_guard lock(m_lock);
    std::vector<std::array<std::string, kScanColumns>> copy;
    copy.reserve(m_records.size());
    for (const auto& entry : m_records) {
        copy.push_back(entry.second.values);
    }
    return copy;
}

void CMarketScanDoc::OnResultLine(std::string_view line, std::vector<std::string>& commands)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    if (line.size() <= 2 || line.front() != 'A') {
        return;
    }
    // The search starts after "A,", so one leading field is skipped when more follow:
    // "A,7,AAA,BBB" gives "AAA,BBB", while "A,AAA" has no further comma and gives "AAA".
    const size_t comma = line.find(',', 2);
    const std::string list(comma == std::string_view::npos ? line.substr(2) : line.substr(comma + 1));
    ++m_resultLines;

    // Declared before the lock and so destroyed after it is released; the other methods that
    // change rows or records keep the same order.
    const sTellViews tell{*this};
    std::lock_guard lock(m_lock);
    m_latest.clear();
    SplitByComma(list, m_latest);
    // Each symbol goes into a watch line of its own: one that would cut or
    // extend that line is left out.
    const size_t refused = std::erase_if(
        m_latest, [](const std::string& symbol) { return !symbol.empty() && !marketdata::IsSendableSymbol(symbol); });
    if (refused != 0) {
        spdlog::warn("Scans: {} result symbol(s) left out: a request line cannot carry them", refused);
    }
    if (m_latest.size() > static_cast<size_t>(kMaxScanRows)) {
        m_latest.resize(kMaxScanRows); // the grid shows 50 rows; the rest is not watched
    }
    const size_t count = m_latest.size();
    // A list with no names leaves the rows, records and watches as they were.
    if (count == 0) {
        return;
    }
    // Indexed by row; the cut to kMaxScanRows above keeps the index in range.
    std::array<bool, kMaxScanRows> marked{};
    m_previous = m_rows;
    m_rows.resize(count);
    // A symbol that only changed its row is still in m_latest and keeps its watch and record. With
    // rows AAA,BBB,CCC and a new list BBB,AAA,DDD, only "rCCC" and "wDDD" are sent.
    const auto unwatch = [&](const std::string& symbol) {
        if (!symbol.empty() && !Contains(m_latest, symbol)) {
            commands.push_back("r" + symbol + "\r\n");
            m_records.erase(symbol);
        }
    };
    for (size_t i = 0; i < count; ++i) {
        const std::string& now = m_latest[i];
        const std::string before = i < m_previous.size() ? m_previous[i] : std::string();
        // An empty name leaves its row as it stood.
        if (now.empty()) {
            continue;
        }
        if (m_rows[i].empty()) {
            commands.push_back("w" + now + "\r\n");
        } else if (before == now) {
            continue;
        } else {
            unwatch(before);
            if (!Contains(m_previous, now)) {
                commands.push_back("w" + now + "\r\n");
            }
        }
        m_rows[i] = now;
        marked[i] = true;
    }
    // A shorter list drops the tail: its symbols are watched no longer.
    for (size_t i = count; i < m_previous.size(); ++i) {
        unwatch(m_previous[i]);
    }
    // With a sort column the rows were held in sorted order, so the loop above has put them back
    // into the server's order first; the stable sort then keeps that order among equal values.
    if (m_sortColumn >= 0) {
        // The server's order as the values shown have it now.
        std::erase(m_rows, std::string());
        SortRows();
        Update(kHintAll);
        // Must return here: after the erase and the sort, the indexes in marked no longer fit the
        // rows.
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        if (marked[i]) {
            Update(kHintRow, m_rows[i]);
        }
    }
    if (m_rows.size() < static_cast<size_t>(kRefreshThreshold)) {
        Update(kHintAll);
    }
}

namespace {

// A value the rows can be ordered by; none for an empty or non-numeric text.
std::optional<double> SortValue(const sScanRecord* record, int column)
{
    if (record == nullptr) {
        return std::nullopt;
    }
    const std::string& text = record->values[static_cast<size_t>(column)];
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// Rows without a value go last in both directions: 3, blank, 7 sorts descending to 7, 3, blank.
// Two equal or two blank rows give false either way round, as std::stable_sort requires.
bool CMarketScanDoc::Before(const std::string& a, const std::string& b) const
{
    const std::optional<double> x = SortValue(FindRecord(a), m_sortColumn);
    const std::optional<double> y = SortValue(FindRecord(b), m_sortColumn);
    if (!x || !y) {
        return x.has_value() && !y.has_value(); // rows without a value go last
    }
    return m_sortAscending ? *x < *y : *x > *y;
}

void CMarketScanDoc::SortRows()
{
    if (m_sortColumn < 0) {
        return;
    }
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [this](const std::string& a, const std::string& b) { return Before(a, b); });
}

// Relies on the other rows being in order already, so at most one of the two loops moves the row.
// Descending 9, 7, 5 with the 5 now 8: it passes 7, stops at 9, and the result is true.
bool CMarketScanDoc::PlaceRow(const std::string& symbol)
{
    const auto found = std::find(m_rows.begin(), m_rows.end(), symbol);
    if (m_sortColumn < 0 || found == m_rows.end()) {
        return false;
    }
    // Only this row's value changed: it moves up past the rows it now goes
    // before, or down past those that now go before it.
    auto at = found;
    while (at != m_rows.begin() && Before(*at, *(at - 1))) {
        std::iter_swap(at, at - 1);
        --at;
    }
    while (at + 1 != m_rows.end() && Before(*(at + 1), *at)) {
        std::iter_swap(at, at + 1);
        ++at;
    }
    return at != found;
}

// A column out of range means unsorted. Turning sorting off leaves the rows as they stand until a
// result line brings the server's order again.
void CMarketScanDoc::SetSortKey(int column, bool ascending)
{
    const sTellViews tell{*this};
    std::lock_guard lock(m_lock);
    if (column < -1 || column >= kScanColumns) {
        column = -1;
    }
    if (column == m_sortColumn && ascending == m_sortAscending) {
        return;
    }
    m_sortColumn = column;
    m_sortAscending = ascending;
    SortRows();
    Update(kHintAll);
}

// Lists the whole current set for a connection that knows none of it, where OnResultLine gives
// only the differences.
std::vector<std::string> CMarketScanDoc::WatchCommands() const
{
    std::lock_guard lock(m_lock);
    std::vector<std::string> commands;
    for (const std::string& symbol : m_rows) {
        if (!symbol.empty()) {
            commands.push_back("w" + symbol + "\r\n");
        }
    }
    return commands;
}

// The caller holds m_lock and has checked that the symbol is listed; otherwise records would pile
// up for symbols that no result line removes.
sScanRecord& CMarketScanDoc::RecordOf(const std::string& symbol, bool& existed)
{
    const auto found = m_records.find(symbol);
    existed = found != m_records.end();
    if (existed) {
        return found->second;
    }
    sScanRecord& record = m_records[symbol];
    record.symbol = symbol;
    return record;
}

// Shared path of both data lines; fill copies the fields wanted into the record. Returns true only
// when the line was stored.
bool CMarketScanDoc::StoreLine(std::string_view line, size_t count, void (*fill)(sScanRecord&, const LineFields&))
{
    if (m_clearing || line.empty()) {
        return false;
    }
    // Split once into views of the line; only the values kept are copied.
    LineFields fields;
    SplitViews(StripLineEnd(line), fields);
    // An exact count drops cut-off lines whole and makes the fixed indexes in the fill functions
    // safe to use.
    if (fields.size() != count) {
        return false;
    }
    const sTellViews tell{*this};
    std::lock_guard lock(m_lock);
    const std::string symbol(fields[1]);
    if (!Contains(m_rows, symbol)) {
        return false; // records only for the symbols the grid lists
    }
    bool existed = false;
    fill(RecordOf(symbol, existed), fields);
    if (PlaceRow(symbol)) {
        Update(kHintAll); // rows between its old and new place moved
    } else if (existed) {
        Update(kHintRow, symbol);
    }
    return true;
}

void CMarketScanDoc::OnLevel1Line(std::string_view line)
{
    StoreLine(line, kQuoteFields, [](sScanRecord& record, const LineFields& fields) {
        for (size_t k = 1; k < kQuoteFields; ++k) {
            record.values[k - 1] = fields[k];
        }
    });
}

void CMarketScanDoc::OnFundamentalLine(std::string_view line)
{
    const bool stored = StoreLine(line, kFundamentalFields, [](sScanRecord& record, const LineFields& fields) {
        for (const auto& [field, column] : kFundamentalColumns) {
            record.values[static_cast<size_t>(column)] = fields[static_cast<size_t>(field)];
        }
    });
    // Counts only stored lines, so the costlier resizing of columns runs once per
    // kRefreshThreshold of them. StoreLine has released the lock by now, so it is taken again for
    // the hints.
    if (stored && ++m_fundamentalLines >= kRefreshThreshold) {
        m_fundamentalLines = 0;
        const sTellViews tell{*this};
        std::lock_guard lock(m_lock);
        Update(kHintAutosize);
        Update(kHintAll);
    }
}

// Gives no "r" commands and keeps the sort key. The next result line meets empty rows, so each
// symbol it names is watched anew.
void CMarketScanDoc::Clear()
{
    const sTellViews tell{*this};
    std::lock_guard lock(m_lock);
    m_clearing = true;
    m_rows.clear();
    m_latest.clear();
    m_previous.clear();
    m_records.clear();
    m_clearing = false;
    Update(kHintAll);
}

} // namespace tw::scans
