/*
 * Links a data type to its stored column list, shown count and widths, and turns the list into the
 * id map that the grid reads. ColumnKeysOf picks the settings, and the repair and the map builder
 * both work through the keys it returns. The settings are passed as const yet are written through
 * their Set methods, so building a map can change the stored list.
 */
#include "time_and_sales/engine/TNSColumns.h"

#include "client_framework/PriceText.h"
#include "common/TextUtil.h"
#include "time_and_sales/engine/TNSHistRequest.h"
#include "time_and_sales/engine/TNSRequestPlan.h"
#include "time_and_sales/engine/TNSSettings.h"

#include <algorithm>

namespace tw {

std::optional<sTNSColumnKeys> ColumnKeysOf(const CTNSSettings& settings, int dataType)
{
    if (!IsDataType(dataType)) {
        return std::nullopt;
    }
    if (dataType == 0) {
        return sTNSColumnKeys{&settings.tickColumns, &settings.tickColumnCount, &settings.tickColumnWidths,
                              kTickMapSize};
    }
    if (dataType == 1) {
        return sTNSColumnKeys{&settings.intervalColumns, &settings.intervalColumnCount,
                              &settings.intervalColumnWidths, kMinuteMapSize};
    }
    return sTNSColumnKeys{&settings.historyColumns, &settings.historyColumnCount, &settings.historyColumnWidths,
                          kHistoryMapSize};
}

void RepairVisibleColumnCounts(const CTNSSettings& settings)
{
    // The dereference below relies on these types being within range; 2 also stands for 3 and 4,
    // which share its list.
    for (int dataType : {2, 0, 1}) {
        const sTNSColumnKeys keys = *ColumnKeysOf(settings, dataType);
        std::vector<std::string> names;
        SplitByComma(keys.list->Get(), names);
        // Counts are only lowered: 7 shown from a list of 5 names becomes 5, while 3 stays 3.
        if (static_cast<int>(names.size()) < keys.count->Get()) {
            keys.count->Set(static_cast<int>(names.size()));
        }
    }
}

void SelectRecentRequestType(const CTNSSettings& settings)
{
    std::vector<std::string> recent;
    SplitByComma(settings.recentType.Get(), recent);
    const int dataType = settings.dataType.Get();
    // With "2,4,7", data type 1 selects kind 4; a list too short for the type leaves the request
    // kind alone.
    if (IsDataType(dataType) && static_cast<size_t>(dataType) < recent.size()) {
        settings.requestType.Set(AtoiText(recent[static_cast<size_t>(dataType)]));
    }
}

std::vector<int> BuildColumnMap(const CTNSSettings& settings, int dataType, bool& newsColumn)
{
    newsColumn = false;
    const std::optional<sTNSColumnKeys> set = ColumnKeysOf(settings, dataType);
    if (!set) {
        return {};
    }
    const sTNSColumnKeys& keys = *set;
    std::vector<std::string> names;
    SplitByComma(keys.list->Get(), names);
    const int shown = keys.count->Get();
    // Unused slots hold 0, which is also the id of "Date", so the shown count and not the map
    // tells where the columns end.
    std::vector<int> map(static_cast<size_t>(keys.mapSize), 0);
    bool dropped = false;
    // i walks the list and j the map. For "Date,Foo,Time" with 2 shown, Foo is erased, the map
    // starts 0, 1 and the stored list becomes "Date,Time".
    size_t j = 0;
    for (size_t i = 0; i < names.size();) {
        // Names past the shown count are not looked up, so an unknown one stays in the list here.
        if (static_cast<int>(j) >= shown) {
            ++i;
            ++j;
            continue;
        }
        const int id = CTNSHistRequest::ColumnIdOf(names[i]);
        if (id < 0) {
            // A name this program does not know leaves the list; the next
            // name takes its slot.
            names.erase(names.begin() + static_cast<long>(i));
            dropped = true;
            continue;
        }
        // A name beyond the map's size gets no slot but still counts for newsColumn.
        if (j < map.size()) {
            map[j] = id;
        }
        newsColumn = newsColumn || id == kColZuvu;
        ++i;
        ++j;
    }
    if (dropped) {
        std::string text;
        for (size_t i = 0; i < names.size(); ++i) {
            text += (i == 0 ? "" : ",") + names[i];
        }
        keys.list->Set(text);
    }
    return map;
}

const std::vector<std::string>& PageColumnNames(int page)
{
    static const std::vector<std::string> kTick = {"Date",  "Time",   "Price",  "Inc Vol", "Bid",
                                                   "Ask",   "Volume", "B Size", "A Size",  "TickID",
                                                   "Info",  "Mkt Center", "Trade Conditions", "Zuvu"};
    static const std::vector<std::string> kMinute = {"Date", "Time", "Inc Vol", "Volume", "Open",
                                                     "High", "Low",  "Close",   "Zuvu"};
    static const std::vector<std::string> kHistory = {"Time", "Volume", "Open", "High", "Low", "Close", "Open Int"};
    return page == 0 ? kTick : page == 1 ? kMinute : kHistory;
}

int PageColumnId(int page, const std::string& name)
{
    const auto& names = PageColumnNames(page);
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        return 0;
    }
    // ColumnIdOf's -1 becomes 0, the value "Date" has as well.
    return std::max(CTNSHistRequest::ColumnIdOf(name), 0);
}

} // namespace tw
