/*
 * Gives the data settings pop-up its key names and the rest of the program one shared settings
 * table.
 */
#include "time_and_sales/engine/TNSSettings.h"

namespace tw {

sDataSettingsKeys CTNSSettings::DataSettingsKeys() const
{
    sDataSettingsKeys keys;
    keys.dataType = dataType.Key().c_str();
    keys.requestType = requestType.Key().c_str();
    keys.intervalIndex = intervalIndex.Key().c_str();
    keys.datapoints = datapoints.Key().c_str();
    keys.days = days.Key().c_str();
    // The key comes from filterChecked, the list with one entry per data type, and not from the
    // member filterOn, which is a single switch for the search filter.
    keys.filterOn = filterChecked.Key().c_str();
    keys.beginDate = beginDate.Key().c_str();
    keys.beginTime = beginTime.Key().c_str();
    keys.endDate = endDate.Key().c_str();
    keys.endTime = endTime.Key().c_str();
    keys.beginFilterTime = beginFilterTime.Key().c_str();
    keys.endFilterTime = endFilterTime.Key().c_str();
    keys.extendedTrades = extendedTrades.Key().c_str();
    keys.quoteUpdates = quoteUpdates.Key().c_str();
    keys.exchangeFormat = exchangeFormat.Key().c_str();
    keys.labelAtBeginning = labelAtBeginning.Key().c_str();
    keys.recentType = recentType.Key().c_str();
    return keys;
}

const CTNSSettings& TNSSettings()
{
    // Built on the first call and kept until the program ends, so references to it stay valid
    // while it runs.
    static const CTNSSettings table;
    return table;
}

} // namespace tw
