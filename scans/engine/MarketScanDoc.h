// CMarketScanDoc: the running scan's ranked symbols and one record of 34
// values per symbol. A result line from the scans server becomes Level1
// watch and unwatch texts for the symbols that enter or leave the list (a
// symbol that only moves is repainted, not watched again); the Level1
// lines that follow fill the records; the views are told which rows to
// repaint through IScanViews. At most 50 rows: a longer result list is cut
// to its first 50 symbols.
//
// With a sort key (the column the server ranks by, and its direction) the
// rows are kept in that column's order: a result line's list is ordered
// once, and a Level1 line moves only the row whose value it changed, so
// the rows stay in order under the grid's sort arrow between results.
//
// Rows and records are guarded by the scans lock (Lock()). The document
// tells the views its update hints once it has let the lock go, so a view
// takes the lock itself to read them. No Qt; UI thread only apart from
// that lock.
#pragma once

#include "scans/engine/ScanColumns.h"

#include <array>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tw::scans {

inline constexpr int kMaxScanRows = 50;

struct sScanRecord {
    std::string symbol;
    std::array<std::string, kScanColumns> values;
};

class IScanViews {
public:
    virtual ~IScanViews() = default;
    // hint: CMarketScanDoc::kHint...; symbol only with kHintRow.
    virtual void OnUpdate(int hint, const std::string& symbol) = 0;
};

class CMarketScanDoc {
public:
    static constexpr int kHintRow = 100;
    static constexpr int kHintAll = 101;
    static constexpr int kHintAutosize = 102;
    // Every this many fundamental lines the columns are sized anew.
    static constexpr int kRefreshThreshold = 49;

    void SetViews(IScanViews* views) { m_views = views; }
    std::mutex& Lock() const { return m_lock; }

    // An 'A' line: commands receives the "w<symbol>\r\n" and
    // "r<symbol>\r\n" texts to send on the Level1 connection, in order.
    void OnResultLine(std::string_view line, std::vector<std::string>& commands);
    // 'Q' and 'P' lines of exactly 16 fields; 'F' lines of exactly 58.
    void OnLevel1Line(std::string_view line);
    void OnFundamentalLine(std::string_view line);
    // Empties rows and records (lines are ignored meanwhile); the views
    // repaint everything.
    void Clear();
    // The table column (kScanColumnTable) the rows are ordered by, -1 for
    // the server's order; the rows are ordered anew and repainted.
    void SetSortKey(int column, bool ascending);
    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_sortAscending; }
    // A "w<symbol>\r\n" text per listed symbol: what a new Level1
    // connection needs to fill the rows again.
    std::vector<std::string> WatchCommands() const;

    // Read with Lock() held.
    const std::vector<std::string>& Rows() const { return m_rows; }
    const sScanRecord* FindRecord(const std::string& symbol) const;
    size_t RecordCount() const { return m_records.size(); }
    // Every record's values, copied under the lock.
    std::vector<std::array<std::string, kScanColumns>> CopyRecords() const;
    int ResultLines() const { return m_resultLines; }

private:
    // Notes a hint for the views; told when the outermost public call that
    // noted it returns, with the lock let go (sTellViews).
    void Update(int hint, const std::string& symbol = {});
    void TellViews();
    struct sTellViews {
        CMarketScanDoc& doc;
        ~sTellViews() { doc.TellViews(); }
    };
    sScanRecord& RecordOf(const std::string& symbol, bool& existed);
    using LineFields = std::vector<std::string_view>;
    // A line of exactly count fields whose symbol (field 1) the grid lists:
    // fill copies its fields into the symbol's record. False when the line
    // was left out.
    bool StoreLine(std::string_view line, size_t count, void (*fill)(sScanRecord&, const LineFields&));
    // Whether row a goes before row b under the sort key (stable: equal
    // values and symbols without a value keep their order).
    bool Before(const std::string& a, const std::string& b) const;
    void SortRows();
    // Moves the symbol's row to its place under the sort key; whether it moved.
    bool PlaceRow(const std::string& symbol);

    mutable std::mutex m_lock;
    std::vector<std::pair<int, std::string>> m_hints;
    IScanViews* m_views = nullptr;
    std::vector<std::string> m_rows;
    std::vector<std::string> m_latest;
    std::vector<std::string> m_previous;
    std::unordered_map<std::string, sScanRecord> m_records;
    int m_resultLines = 0;
    int m_fundamentalLines = 0;
    bool m_clearing = false;
    int m_sortColumn = -1;
    bool m_sortAscending = false;
};

} // namespace tw::scans
