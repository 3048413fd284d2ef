// The time and sales grid's column set-up, without windows: which settings
// hold each data type's column list, shown count and widths; the repair of
// shown counts; the request kind remembered per data type; and the column
// map (grid position to column id) built from a list, which also drops
// names no longer known from the stored list.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tw {

class CColumnListSetting;
class CIntSetting;
class CTNSSettings;
class CWidthListSetting;

// The settings of one column set; they belong to the table asked.
struct sTNSColumnKeys {
    const CColumnListSetting* list;
    const CIntSetting* count;
    const CWidthListSetting* widths;
    int mapSize;
};

// Tick (0), Minute (1); Daily, Weekly and Monthly (2-4) share one list. A
// data type outside 0 to 4 has no column set.
std::optional<sTNSColumnKeys> ColumnKeysOf(const CTNSSettings& settings, int dataType);
// Shown counts larger than their lists become the lists' lengths.
void RepairVisibleColumnCounts(const CTNSSettings& settings);
// The request kind := the recent request kind of the data type, when the
// list has one.
void SelectRecentRequestType(const CTNSSettings& settings);
// The map of the data type's list: the shown names' ids, then 0 up to the
// map's size; newsColumn tells whether "Zuvu" is shown. A data type without
// a column set builds nothing (an empty map, no news column).
std::vector<int> BuildColumnMap(const CTNSSettings& settings, int dataType, bool& newsColumn);

// The settings sheet's column pages: 0 tick, 1 minute, 2 daily/weekly.
// The names a page offers, and the id a shown name maps to there (0 for a
// name the page does not offer).
const std::vector<std::string>& PageColumnNames(int page);
int PageColumnId(int page, const std::string& name);

} // namespace tw
