// The chart program's settings: every name, default and usable range once,
// in the order the program registers them. The request texts hold five
// comma-separated entries, one per data type (Tick, Minute, Daily, Weekly,
// Monthly: the value of dataType); colours are 0x00BBGGRR.
//
// ChartSettings() is the program's table on the process's store; the frame
// registers it, and the view, the panes, the studies and the settings sheet
// read and write through its members. UI thread only.
#pragma once

#include "charts/base/ChartConstants.h"
#include "charts/base/HistStudyChart.h"
#include "charts/studies/TrendKinds.h"
#include "client_framework/DataSettingsModel.h"
#include "client_framework/SettingsTable.h"

#include <fmt/format.h>

#include <string>

namespace tw::charts {

// The settings the Lower Studies page edits: each lower study's variant
// ("Radio Select"), its levels, periods and colours. Part of the chart
// program's table (CChartSettings::lowerStudies), registered in its order.
class CLowerStudySettings {
public:
    explicit CLowerStudySettings(CSettingsTable& table) : m_table(table) {}
    CLowerStudySettings(const CLowerStudySettings&) = delete;
    CLowerStudySettings& operator=(const CLowerStudySettings&) = delete;

private:
    CSettingsTable& m_table; // first: the settings below register with it

public:
    CIntSetting rsiChoice{m_table, "RSI Radio Select", 1};
    CIntSetting rsiUpperLevel{m_table, "RSI Upper Level", 70};
    CColorSetting rsiUpperColor{m_table, "RSI Up Level Color", 0xD8BFD8};
    CIntSetting rsiLowerLevel{m_table, "RSI Lower Level", 30};
    CColorSetting rsiLowerColor{m_table, "RSI Low Level Color", 0x8CB4D2};
    CIntSetting obvChoice{m_table, "OBV Radio Select", 1};
    CColorSetting obvZeroColor{m_table, "OBV zero Color", 0xFFFFFF};
    CIntSetting momentumChoice{m_table, "MOM Radio Select", 1};
    CColorSetting momentumZeroColor{m_table, "Momentum zero Color", 0xD9BB8A};
    CIntSetting rocChoice{m_table, "ROC Radio Select", 1};
    CColorSetting roc100Color{m_table, "ROC 100% Color", 0xBB39C6};
    CIntSetting macdChoice{m_table, "MACD Radio Select", 1};
    CIntSetting macdShortPeriod{m_table, "MACD Short Period", 8};
    CIntSetting macdLongPeriod{m_table, "MACD Long Period", 17};
    CIntSetting macdCustomShortPeriod{m_table, "MACD Custom Short Period", 38};
    CIntSetting macdCustomLongPeriod{m_table, "MACD Custom Long Period", 78};
    CColorSetting macdSignalColor{m_table, "MACD Signal Line Color", 0xC080FF};
    CColorSetting macdHistogramColor{m_table, "MACD Histogram Color", 0xB48246};
    CIntSetting stoChoice{m_table, "STO Radio Select", 0};
    CIntSetting stoFast{m_table, "STO Fast", 0};
    CIntSetting stoUpperLevel{m_table, "STO Upper Level", 80};
    CColorSetting stoUpperColor{m_table, "STO Up Level Color", 0xD8BFD8};
    CIntSetting stoLowerLevel{m_table, "STO Lower Level", 20};
    CColorSetting stoLowerColor{m_table, "STO Low Level Color", 0x8CB4D2};
    CColorSetting stoDColor{m_table, "STO %D Line Color", 0x8000FF};
    CColorSetting stoKColor{m_table, "STO %K Line Color", 0};
    CIntSetting volumeAverageAllData{m_table, "Volume Average All Data", 1};
    CIntSetting showVolumeAverage{m_table, "Show Volume Average", 1};
    CColorSetting volumeAverageColor{m_table, "VolumeAverage Color", 0x0000FF};
    CColorSetting volumeLabelColor{m_table, "VolumeLabel Color", 0};
    CIntSetting mfChoice{m_table, "MF Radio Select", 1};
    CColorSetting negativeFlowColor{m_table, "Negative Flow Line Color", 0x0000FF};
    CColorSetting positiveFlowColor{m_table, "Positive Flow Line Color", 0xB48246};
    CIntSetting mfiChoice{m_table, "MFI Radio Select", 1};
    CIntSetting mfiUpperLevel{m_table, "MFI Upper Level", 80};
    CColorSetting mfiUpperColor{m_table, "MFI Up Level Color", 0xD8BFD8};
    CIntSetting mfiLowerLevel{m_table, "MFI Lower Level", 20};
    CColorSetting mfiLowerColor{m_table, "MFI Low Level Color", 0x8CB4D2};
    CIntSetting adxChoice{m_table, "ADX Radio Select", 1};
    CColorSetting negativeDirectionColor{m_table, "Negative Directional Indicator Color", 0x0000FF};
    CColorSetting positiveDirectionColor{m_table, "Positive Directional Indicator Color", 0xB48246};
};

class CChartSettings : public CSettingsTable {
public:
    explicit CChartSettings(SettingsStore* store = nullptr) : CSettingsTable(store) {}

    // The keys the data settings pop-up edits.
    sDataSettingsKeys DataSettingsKeys() const;
    // The "Radio Select" choice of a study type (which of its variants is
    // drawn); null outside the study types.
    const CIntSetting* StudyChoice(int studyType) const;

    CTextSetting currentSymbol{*this, "CurrentSymbol", ""};
    // Read as stored: 1 searches by description, any other value by symbol
    // with neither ribbon box checked.
    CIntSetting searchType{*this, "Search Type", 1};
    CTextSetting symbols{*this, "Symbols", ""};
    // These three read as stored, without a range: a stored value outside
    // their tables has a meaning of its own. 1 candlesticks, any other value
    // OHLC bars; a grid style or data-points index outside its table is no
    // choice on the settings page (which then asks for one), while the
    // grid's look and the view take the nearest entry.
    CIntSetting candleStyle{*this, "Candle Price Chart Style", 1};
    CIntSetting showGrid{*this, "Show Grid", 1};
    CIntSetting gridStyle{*this, "Grid Style", 0};
    CBoolSetting priceBarShowHide{*this, "Price Bar Show/Hide", false};
    CIntSetting pointsIndex{*this, "PTS INDEX", 3};
    // Read as stored: a data type outside 0 to 4 has no per-type entries (no
    // time filter, no extended trades), no progress text and no ribbon
    // choice; the request kind still decides the request.
    CIntSetting dataType{*this, "RequestDataType", 0};
    // Read as stored: a kind outside 0 to 9 sends an empty request text.
    CIntSetting requestType{*this, "RequestType", 0};
    CIntSetting intervalIndex{*this, "RequestIntervalIndex", 0, {0, static_cast<int>(IntervalMinutesTable.size()) - 1}};
    CBoolSetting useExchangeFormat{*this, "RequestUseExchangeFormat", true};
    CBoolSetting labelAtBeginning{*this, "LabelAtBeginning", true};
    CBoolSetting scrollByItems{*this, "Scrolling by Items", true};
    CIntSetting scrollItems{*this, "Scrolling By Items Not Percent", 1};
    CIntSetting scrollPercent{*this, "Scrolling by Percent", 20};
    CIntSetting showPriceBar{*this, "Show Price Bar", 1};
    CIntSetting showLevel1{*this, "Show Level 1", 1};
    CIntFamily studyType{*this, 0, kMaxStudyPanes, [](int k) { return fmt::format("Type of study chart {}", k); },
                         [](int) { return static_cast<int>(kStudyVolume); }};
    // Top of pane k as a fraction of the view's height; -1 for a pane not laid out.
    CDoubleFamily paneTop{*this, 0, kPaneCount, [](int k) { return fmt::format("Top of chart {}", k); },
                          [](int k) { return k == 0 ? 0.0 : k == 1 ? 0.66 : -1.0; }};
    // Value axis on the right (else on the left).
    CBoolSetting yAxisRight{*this, "Y Axis Orientation", false};
    CIntSetting averagesShown{*this, "MAs SHOW", 0};
    CColorFamily averageColor{*this, 1, 3, [](int m) { return fmt::format("Moving Average {} Color", m); },
                              [](int m) { return m == 1 ? 0x0000FFu : m == 2 ? 0xFF0000u : 0x00FFFFu; }};
    CIntSetting averageExponential{*this, "Moving Average Exponential", 0};
    CIntFamily averageSelect{*this, 1, 3, [](int m) { return fmt::format("Moving Average {} Select", m); },
                             [](int) { return 1; }};
    CIntFamily averagePoints{*this, 1, 3, [](int m) { return fmt::format("Moving Average {} Points", m); },
                             [](int m) { return m * 5; }};
    CIntSetting bandsShown{*this, "BB STUDY SHOW", 0};
    CColorSetting bandColor{*this, "BB Color", 0xCECECE};
    CIntSetting bandPeriod{*this, "BB AVG PERIOD", 20};
    CDoubleSetting bandDeviations{*this, "BB DIVIATIONS NUMBER", 2};
    CColorFamily trendColor{*this, 0, kTrendKindCount - 1,
                            [](int kind) { return TrendKindName(kind) + " Trendline Color"; },
                            [](int kind) { return static_cast<uint32_t>(TrendDefaultColor(kind)); }};
    CIntFamily trendWidth{*this, 0, kTrendKindCount - 1,
                          [](int kind) { return TrendKindName(kind) + " Trendline Width"; }, [](int) { return 1; }};
    CIntFamily trendExtendable{*this, 0, kTrendKindCount - 1,
                               [](int kind) { return TrendKindName(kind) + " Trendline Extendable"; },
                               [](int) { return 1; }};
    // The Lower Studies page's settings.
    CLowerStudySettings lowerStudies{*this};
    CIntSetting studyPaneCount{*this, "Number of displayed study charts", 1, {0, kMaxStudyPanes}};
    CColorSetting backgroundColor{*this, "Background Color", 0xFFFFFF};
    CColorSetting gridColor{*this, "Grid Color", 0xC0C0C0};
    CColorSetting priceDataColor{*this, "PriceData Color", 0};
    CColorSetting priceLabelColor{*this, "PriceLabel Color", 0};
    CColorSetting candleUpColor{*this, "Price Up Candle Color", 0x00FF00};
    CColorSetting candleDownColor{*this, "Price Down Candle Color", 0x0000FF};
    CColorSetting priceBarColor{*this, "Price Bar Color", 0xC0C0C0};
    CIntSetting maximizedPane{*this, "Maximized Chart Index", kNoMaximizedPane};
    // Every pane that can be shown keeps its minimised state, the tenth
    // study pane (pane 10) too.
    CBoolFamily paneMinimized{*this, 0, kMaxStudyPanes, [](int k) { return fmt::format("Chart {} Minimized", k); },
                              [](int) { return false; }};
    CBoolSetting extendedTrades{*this, "EnableExtendedTrades", false};
    CTextSetting recentType{*this, "RequestRecentType", "0,3,6,8,9"};
    CTextSetting datapoints{*this, "RequestDatapoints", "10000,10000,10000,10000,10000"};
    CTextSetting days{*this, "RequestDays", "1,30,1,0,0"};
    // The time-of-day filter per data type.
    CTextSetting filterOn{*this, "RequestFilterOn", "false,false,false,false,false"};
    // Today, as the dates' default, is taken when the table registers.
    CTextSetting beginDate{*this, "RequestBeginDate", &TodayForEveryDataType};
    CTextSetting endDate{*this, "RequestEndDate", &TodayForEveryDataType};
    CTextSetting beginTime{*this, "RequestBeginTime", "093000,093000,093000,093000,093000"};
    CTextSetting endTime{*this, "RequestEndTime", "160000,160000,160000,160000,160000"};
    CTextSetting beginFilterTime{*this, "RequestBeginFilterTime", "093000,093000,093000,093000,093000"};
    CTextSetting endFilterTime{*this, "RequestEndFilterTime", "160000,160000,160000,160000,160000"};
    CTextSetting studyPeriods{*this, "STUDY AVG PERIOD", kDefaultStudyPeriods};
    CTextSetting studyCustomPeriods{*this, "STUDY CUSTOM AVG PERIOD", kDefaultStudyCustomPeriods};
    CBoolSetting fixedYAxis{*this, "Fixed Y Axis Scaling", false};
    // By study type.
    CColorFamily studyDataColor{*this, 0, kStudyTypes - 1, [](int t) { return fmt::format("Study Data Color {}", t); },
                                [](int) { return 0u; }};
    CColorFamily studyLabelColor{*this, 0, kStudyTypes - 1,
                                 [](int t) { return fmt::format("Study Label Color {}", t); }, [](int) { return 0u; }};

private:
    static std::string TodayForEveryDataType();
};

// The program's table on the process's store.
const CChartSettings& ChartSettings();

} // namespace tw::charts
