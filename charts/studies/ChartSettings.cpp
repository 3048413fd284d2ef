/*
 * Holds the parts of the settings table that need code: the default for the request dates, the
 * keys handed to the data settings pop-up, the lookup from study type to its choice setting, and
 * the one shared table. The lookups hand out parts of the table itself, so callers work on its own
 * settings.
 */
#include "charts/studies/ChartSettings.h"

#include <ctime>

namespace tw::charts {

// Repeats the local day, as eight digits, once per data type: five entries and four commas, 44
// characters.
std::string CChartSettings::TodayForEveryDataType()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char today[16] = {};
    std::strftime(today, sizeof today, "%Y%m%d", &local);
    std::string list;
    for (int i = 0; i < 5; ++i) {
        list += (i == 0 ? "" : ",") + std::string(today);
    }
    return list;
}

sDataSettingsKeys CChartSettings::DataSettingsKeys() const
{
    sDataSettingsKeys keys;
    keys.dataType = dataType.Key().c_str();
    keys.requestType = requestType.Key().c_str();
    keys.datapoints = datapoints.Key().c_str();
    keys.intervalIndex = intervalIndex.Key().c_str();
    keys.filterOn = filterOn.Key().c_str();
    keys.days = days.Key().c_str();
    keys.beginTime = beginTime.Key().c_str();
    keys.beginDate = beginDate.Key().c_str();
    keys.endTime = endTime.Key().c_str();
    keys.endDate = endDate.Key().c_str();
    keys.endFilterTime = endFilterTime.Key().c_str();
    keys.beginFilterTime = beginFilterTime.Key().c_str();
    keys.extendedTrades = extendedTrades.Key().c_str();
    keys.exchangeFormat = useExchangeFormat.Key().c_str();
    keys.labelAtBeginning = labelAtBeginning.Key().c_str();
    keys.recentType = recentType.Key().c_str();
    return keys;
}

// The pointer leads into this table and lives as long as it does. Volume has no radio setting and
// answers with its average's all-data setting. Callers must expect null for other types.
const CIntSetting* CChartSettings::StudyChoice(int type) const
{
    switch (type) {
    case kStudyRSI: return &lowerStudies.rsiChoice;
    case kStudyMomentum: return &lowerStudies.momentumChoice;
    case kStudyRateOfChange: return &lowerStudies.rocChoice;
    case kStudyOnBalanceVolume: return &lowerStudies.obvChoice;
    case kStudyMACD: return &lowerStudies.macdChoice;
    case kStudyStochastic: return &lowerStudies.stoChoice;
    case kStudyVolume: return &lowerStudies.volumeAverageAllData;
    case kStudyMoneyFlow: return &lowerStudies.mfChoice;
    case kStudyMoneyFlowIndex: return &lowerStudies.mfiChoice;
    case kStudyADX: return &lowerStudies.adxChoice;
    default: return nullptr;
    }
}

const CChartSettings& ChartSettings()
{
    // Built on the first call and shared by all later ones.
    static const CChartSettings table;
    return table;
}

} // namespace tw::charts
