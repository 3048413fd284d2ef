// The scan results' column table: the 34 values kept per symbol (the grid
// shows 16 of them, in kDisplayOrder; the export writes all), and how a
// value is written into a grid cell.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tw::scans {

inline constexpr int kScanColumns = 34;

struct sScanColumn {
    const char* caption;
    int width;
    bool rightAligned;
    bool numeric;
    bool percent;
    bool sign;
};
extern const std::array<sScanColumn, kScanColumns> kScanColumnTable;

// Table columns in the order the grid shows them (grid column 1 on).
inline constexpr std::array<int, 16> kDisplayOrder = {0, 1, 2, 3, 4, 5, 6, 7, 15, 8, 9, 10, 11, 12, 13, 14};
inline constexpr int kChangeColumn = 2;

// The table column that shows the scans server's field of that name (its
// caption, or the caption the grid gives it); -1 for a field no column shows.
int ScanColumnOfField(std::string_view fieldName);

// How a cell's text is coloured.
enum class eCellColor { Default, Up, Down };

struct sScanCell {
    std::string text;
    eCellColor color = eCellColor::Default;
};

// The cell of a table column for a stored value: numbers right-aligned in
// 13 characters (percent ones times 100, with "%" when signed), others as
// stored; "Change" red below 0 and green above.
sScanCell FormatScanCell(int column, const std::string& value);

} // namespace tw::scans
