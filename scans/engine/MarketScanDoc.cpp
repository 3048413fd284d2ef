#include "scans/engine/MarketScanDoc.h"

#include "client_framework/HistoryFields.h"
#include "client_framework/PriceText.h"
#include "client_framework/marketdata/SymbolHash.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>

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
constexpr size_t kQuoteFields = 16;
constexpr size_t kFundamentalFields = 58;

} // namespace

void CMarketScanDoc::Update(int hint, const std::string& symbol)
{
    if (m_views != nullptr) {
        m_views->OnUpdate(hint, symbol);
    }
}

const sScanRecord* CMarketScanDoc::FindRecord(const std::string& symbol) const
{
    const auto found = m_records.find(symbol);
    return found == m_records.end() ? nullptr : &found->second;
}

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
    const size_t comma = line.find(',', 2);
    const std::string list(comma == std::string_view::npos ? line.substr(2) : line.substr(comma + 1));
    ++m_resultLines;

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
    if (count == 0) {
        return;
    }
    std::array<bool, kMaxScanRows> marked{};
    m_previous = m_rows;
    m_rows.resize(count);
    const auto unwatch = [&](const std::string& symbol) {
        if (!symbol.empty() && !Contains(m_latest, symbol)) {
            commands.push_back("r" + symbol + "\r\n");
            m_records.erase(symbol);
        }
    };
    for (size_t i = 0; i < count; ++i) {
        const std::string& now = m_latest[i];
        const std::string before = i < m_previous.size() ? m_previous[i] : std::string();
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
    for (size_t i = 0; i < count; ++i) {
        if (marked[i]) {
            Update(kHintRow, m_rows[i]);
        }
    }
    if (m_rows.size() < static_cast<size_t>(kRefreshThreshold)) {
        Update(kHintAll);
    }
}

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

bool CMarketScanDoc::StoreLine(std::string_view line, size_t count, void (*fill)(sScanRecord&, const LineFields&))
{
    if (m_clearing || line.empty()) {
        return false;
    }
    // Split once into views of the line; only the values kept are copied.
    LineFields fields;
    SplitViews(StripLineEnd(line), fields);
    if (fields.size() != count) {
        return false;
    }
    std::lock_guard lock(m_lock);
    const std::string symbol(fields[1]);
    if (!Contains(m_rows, symbol)) {
        return false; // records only for the symbols the grid lists
    }
    bool existed = false;
    fill(RecordOf(symbol, existed), fields);
    if (existed) {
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
    if (stored && ++m_fundamentalLines >= kRefreshThreshold) {
        m_fundamentalLines = 0;
        Update(kHintAutosize);
        Update(kHintAll);
    }
}

void CMarketScanDoc::Clear()
{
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
