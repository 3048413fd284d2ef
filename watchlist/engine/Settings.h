// The formatting of one watchlist document: colours for normal, rising,
// falling and annotation values, font, alignment and precision, kept per
// grid cell, per column (row 0) and for the whole grid (0, 0). The effective
// record of a cell is its own, else its column's, else the grid's.
//
// The store also owns the watchlist file's "Formatting" text: one item per
// record, fields equal to the base record written empty.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "watchlist/engine/ColumnCatalogue.h"

namespace tw::watchlist {

class CColumnMap;

// How a cell writes its numbers: decimals, or the exchange's own format.
struct sCellNumberFormat {
    int precision = 0;
    bool useExchangeFormatting = false;
};

class CSettings {
public:
    struct SETTINGS {
        std::uint32_t background = 0xFFFFFF; // colours are 0x00BBGGRR
        std::uint32_t text = 0;
        std::uint32_t upBackground = 0xFFFFFF;
        std::uint32_t upText = 0x008000;
        std::uint32_t downBackground = 0xFFFFFF;
        std::uint32_t downText = 0x0000FF;
        std::uint32_t annotationBackground = 0xFF0000;
        std::uint32_t annotationText = 0xFFFFFF;
        std::string face = "Arial";
        std::int32_t bold = 0;
        std::int32_t italic = 0;
        std::uint8_t useExchangeFormatting = 1;
        std::int32_t size = 10; // points
        std::int32_t alignment = 0; // 0 left, 1 centre, 2 right
        std::int32_t precision = 6;
        bool operator==(const SETTINGS&) const = default;
    };

    // Formatting positions a file can name: rows 0 to kMaxRow (the rows a
    // watchlist holds), grid columns 0 to kMaxColumn (the catalogue's
    // largest); items beyond them are skipped.
    static constexpr int kMaxRow = 10000;
    static constexpr int kMaxColumn = kLastBuiltInColumnId + kMaxAddedColumns;
    static constexpr int kMinFontSize = 1;
    static constexpr int kMaxFontSize = 400;

    // columns gives the default precision per display position; it must
    // outlive the store.
    explicit CSettings(const CColumnMap& columns);

    // Tells the store which rows show an annotation text: their column-1
    // record stays in place when columns are inserted or moved at column 1.
    void SetAnnotationRowTest(std::function<bool(int row)> isAnnotationRow);
    // The grid's row count and vertical dots per inch, for the row heights.
    void SetGridGeometry(int gridRows, int dotsPerInch);

    void SetUseGridPrecision(bool on) { m_useGridPrecision = on; }
    bool GetUseGridPrecision() const { return m_useGridPrecision; }

    // (background, text) for a change code: 0 or 2 default, 1 down, 3 up,
    // 4 and above annotation.
    std::pair<std::uint32_t, std::uint32_t> GetColours(int row, int column, int changeCode) const;
    bool GetUseExchangeFormatting(int row, int column) const;
    int GetPrecision(int row, int column) const;
    // GetPrecision and GetUseExchangeFormatting of a cell in one pass.
    sCellNumberFormat GetNumberFormat(int row, int column) const;
    int GetColumnPrecision(int position) const;
    const SETTINGS& GetEffective(int row, int column) const;
    const SETTINGS* GetCell(int row, int column) const;

    void SetCell(int row, int column, const SETTINGS& record);
    int RemoveCell(int row, int column, bool updateHeight);
    int RemoveRow(int row, bool updateHeight);
    void RemoveAll();
    void SetDefaults();
    void SetDefaultColours(int kind, std::uint32_t background, std::uint32_t text);
    int GetHighestRow() const { return m_highestRow; }
    int GetHighestColumn() const { return m_highestColumn; }

    int GetRowHeight(int row) const;
    void RecalcRowHeights();
    int GetCachedRowHeight(int row) const;

    void InsertRows(int row, bool insert, int count);
    void InsertColumn(int column, bool insert);
    void MoveRow(int from, int to);
    void MoveColumn(int from, int to);
    // Element k - 1 of order is the old row number of new row k.
    void ApplyRowOrder(const std::vector<int>& order);

    // One "Formatting" item (empty when nothing is written for the cell).
    std::string FormatCell(int row, int column) const;
    // The whole "Formatting" value.
    std::string FormatAll() const;
    void Parse(std::string_view text);

private:
    using Row = std::map<int, SETTINGS>;
    const SETTINGS& Base(int row, int column) const;
    bool IsAnnotationRow(int row) const;
    void MoveRecordsDown(int row, int count);
    void RemoveRowAndMoveUp(int row);

    const CColumnMap& m_columns;
    std::function<bool(int)> m_isAnnotationRow;
    std::map<int, Row> m_rows;
    std::vector<int> m_rowHeights;
    int m_highestRow = -1;
    int m_highestColumn = -1;
    bool m_useGridPrecision = false;
    int m_gridRows = 0;
    int m_dotsPerInch = 96;
};

} // namespace tw::watchlist
