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
#include "charts/studies/TrendLook.h"
#include "client_framework/DataSettingsModel.h"
#include "client_framework/SettingsTable.h"

#include <fmt/format.h>

#include <string>

namespace tw::charts {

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
    CIntSetting rsiChoice{*this, "RSI Radio Select", 1};
    CIntSetting rsiUpperLevel{*this, "RSI Upper Level", 70};
    CColorSetting rsiUpperColor{*this, "RSI Up Level Color", 0xD8BFD8};
    CIntSetting rsiLowerLevel{*this, "RSI Lower Level", 30};
    CColorSetting rsiLowerColor{*this, "RSI Low Level Color", 0x8CB4D2};
    CIntSetting obvChoice{*this, "OBV Radio Select", 1};
    CColorSetting obvZeroColor{*this, "OBV zero Color", 0xFFFFFF};
    CIntSetting momentumChoice{*this, "MOM Radio Select", 1};
    CColorSetting momentumZeroColor{*this, "Momentum zero Color", 0xD9BB8A};
    CIntSetting rocChoice{*this, "ROC Radio Select", 1};
    CColorSetting roc100Color{*this, "ROC 100% Color", 0xBB39C6};
    CIntSetting macdChoice{*this, "MACD Radio Select", 1};
    CIntSetting macdShortPeriod{*this, "MACD Short Period", 8};
    CIntSetting macdLongPeriod{*this, "MACD Long Period", 17};
    CIntSetting macdCustomShortPeriod{*this, "MACD Custom Short Period", 38};
    CIntSetting macdCustomLongPeriod{*this, "MACD Custom Long Period", 78};
    CColorSetting macdSignalColor{*this, "MACD Signal Line Color", 0xC080FF};
    CColorSetting macdHistogramColor{*this, "MACD Histogram Color", 0xB48246};
    CIntSetting stoChoice{*this, "STO Radio Select", 0};
    CIntSetting stoFast{*this, "STO Fast", 0};
    CIntSetting stoUpperLevel{*this, "STO Upper Level", 80};
    CColorSetting stoUpperColor{*this, "STO Up Level Color", 0xD8BFD8};
    CIntSetting stoLowerLevel{*this, "STO Lower Level", 20};
    CColorSetting stoLowerColor{*this, "STO Low Level Color", 0x8CB4D2};
    CColorSetting stoDColor{*this, "STO %D Line Color", 0x8000FF};
    CColorSetting stoKColor{*this, "STO %K Line Color", 0};
    CIntSetting volumeAverageAllData{*this, "Volume Average All Data", 1};
    CIntSetting showVolumeAverage{*this, "Show Volume Average", 1};
    CColorSetting volumeAverageColor{*this, "VolumeAverage Color", 0x0000FF};
    CColorSetting volumeLabelColor{*this, "VolumeLabel Color", 0};
    CIntSetting mfChoice{*this, "MF Radio Select", 1};
    CColorSetting negativeFlowColor{*this, "Negative Flow Line Color", 0x0000FF};
    CColorSetting positiveFlowColor{*this, "Positive Flow Line Color", 0xB48246};
    CIntSetting mfiChoice{*this, "MFI Radio Select", 1};
    CIntSetting mfiUpperLevel{*this, "MFI Upper Level", 80};
    CColorSetting mfiUpperColor{*this, "MFI Up Level Color", 0xD8BFD8};
    CIntSetting mfiLowerLevel{*this, "MFI Lower Level", 20};
    CColorSetting mfiLowerColor{*this, "MFI Low Level Color", 0x8CB4D2};
    CIntSetting adxChoice{*this, "ADX Radio Select", 1};
    CColorSetting negativeDirectionColor{*this, "Negative Directional Indicator Color", 0x0000FF};
    CColorSetting positiveDirectionColor{*this, "Positive Directional Indicator Color", 0xB48246};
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
