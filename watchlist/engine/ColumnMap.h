// The column list of one watchlist document: every column it knows (the
// built-in catalogue plus columns added by name) in catalogue order, and the
// same entries in display order with their widths. A width above 0 means
// shown. The map owns its entries; both arrays always hold all of them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "watchlist/engine/ColumnCatalogue.h"

namespace tw::watchlist {

struct sColumnInfo {
    int catalogueIndex = 0;
    int displayPosition = 0;
    std::string name;        // exactly as added, trailing blanks kept
    int defaultPrecision = 6;
    int width = 0;           // pixels; 0 or less hides the column
    int defaultWidth = 0;
};

// Catalogue ids of the columns the watchlist finds by name (-1 when absent).
struct sSpecialColumns {
    int symbol = -1, alerts = -1, notes = -1, tickTrend = -1, bidTick = -1, exchange = -1, zuvu = -1,
        latestHeadline = -1, last = -1, ask = -1, bid = -1;
};

class CColumnMap {
public:
    // A file or setting asking for more columns by name than the catalogue
    // takes is read only that far.
    static constexpr int kMaxAddedColumns = tw::watchlist::kMaxAddedColumns;
    // Widest column a file can ask for, in pixels.
    static constexpr int kMaxColumnWidth = 5000;

    CColumnMap();
    CColumnMap(const CColumnMap&) = delete;
    CColumnMap& operator=(const CColumnMap&) = delete;

    // Rebuilds the built-in catalogue: every column but the row numbers hidden.
    void BuildCatalogue();
    void RemoveAll();
    // Appends a column at the end of both arrays; false once the limit of
    // columns added by name is reached.
    bool AddColumn(std::string name, int width);
    bool RemoveColumn(int catalogueIndex);

    // Catalogue index of the name (exact, from the last index down to 1); -1.
    int FindColumnByName(std::string_view name) const;
    std::string GetColumnName(int catalogueIndex) const;
    bool HasColumn(std::string_view name) const;
    int LastVisibleColumn() const;
    // The special columns as FindSpecialColumns last found them.
    const sSpecialColumns& GetSpecialColumns() const { return m_special; }
    void FindSpecialColumns();
    // Moves the column at display position from to position to, showing it
    // with its default width when it was hidden. False for an invalid position.
    bool MoveColumn(int from, int to);
    bool MoveColumnByName(const std::string& name, int to);
    void HideColumnAt(int position);

    // A watchlist file's "Columns" value: "name:width*10;" items from display
    // position 1 on. Each name is placed once.
    void LoadColumns(std::string_view text);
    // A ";"-separated list of names such as the "DefaultColumnNames" setting.
    void LoadColumnNames(std::string_view text);

    int GetCatalogueCount() const { return static_cast<int>(m_catalogue.size()); }
    int GetDisplayCount() const { return static_cast<int>(m_display.size()); }
    int GetLastBuiltInIndex() const { return m_lastBuiltIn; }
    // Null for an index or position out of range.
    sColumnInfo* ByCatalogue(int catalogueIndex) const;
    sColumnInfo* ByPosition(int position) const;
    const CDataInfo& GetDataInfo() const { return m_dataInfo; }

private:
    sSpecialColumns m_special;
    void RebuildDisplay();
    // The catalogue index of the name among indices 1 and up; -1.
    int FindShown(std::string_view name) const;
    // The name's catalogue index, adding it (width 1000) when absent; -1 at the limit.
    int FindOrAdd(std::string_view name);

    CDataInfo m_dataInfo;
    int m_lastBuiltIn = -1;
    std::vector<std::unique_ptr<sColumnInfo>> m_catalogue;
    std::vector<sColumnInfo*> m_display;
};

} // namespace tw::watchlist
