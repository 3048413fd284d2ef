#include "charts/studies/ChartSettings.h"

#include <ctime>

namespace tw::charts {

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

const CIntSetting* CChartSettings::StudyChoice(int type) const
{
    switch (type) {
    case kStudyRSI: return &rsiChoice;
    case kStudyMomentum: return &momentumChoice;
    case kStudyRateOfChange: return &rocChoice;
    case kStudyOnBalanceVolume: return &obvChoice;
    case kStudyMACD: return &macdChoice;
    case kStudyStochastic: return &stoChoice;
    case kStudyVolume: return &volumeAverageAllData;
    case kStudyMoneyFlow: return &mfChoice;
    case kStudyMoneyFlowIndex: return &mfiChoice;
    case kStudyADX: return &adxChoice;
    default: return nullptr;
    }
}

const CChartSettings& ChartSettings()
{
    static const CChartSettings table;
    return table;
}

} // namespace tw::charts
