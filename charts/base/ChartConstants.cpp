/*
 * Lookups into the fixed tables that accept an index of any value: the two number lookups clamp it
 * to the nearest entry, while the name lookup answers with an empty text.
 */
#include "charts/base/ChartConstants.h"

#include <algorithm>

namespace tw::charts {

int VisiblePoints(int index)
{
    return VisiblePointsTable[static_cast<size_t>(std::clamp(index, 0, static_cast<int>(VisiblePointsTable.size()) - 1))];
}

int IntervalMinutes(int index)
{
    return IntervalMinutesTable[static_cast<size_t>(
        std::clamp(index, 0, static_cast<int>(IntervalMinutesTable.size()) - 1))];
}

std::string DataTypeName(int dataType)
{
    return dataType >= 0 && dataType < static_cast<int>(DataTypeNames.size())
               ? DataTypeNames[static_cast<size_t>(dataType)]
               : std::string();
}

} // namespace tw::charts
