// CSettingPage: the "General" page of the chart settings sheet - scrolling
// by items or by a percentage of the screen, the value axis' side, fixed or
// flexible scaling (with a one-time rescale), the chart type, the points
// per screen and the grid. It edits the values it was given
// (sGeneralSettingValues); the one setting it writes itself is "Show
// Grid", stored the moment its box is clicked, also when the sheet is then
// cancelled. OK refuses a missing points or grid-style choice with a
// message and keeps the sheet open. UI thread only.
#pragma once

#include "charts/app/engine/ChartSettingValues.h"
#include "platform/ui/PropertySheet.h"

namespace tw {
class CComboBox;
class CUpDownCtrl;
}

namespace tw::charts {

class CSettingPage : public CPropertyPage, public sGeneralSettingValues {
public:
    static constexpr int kScrollByPercent = 300;
    static constexpr int kScrollByItems = 301;
    static constexpr int kItemsEdit = 302;
    static constexpr int kItemsSpin = 303;
    static constexpr int kPercentEdit = 304;
    static constexpr int kPercentSpin = 305;
    static constexpr int kYAxisCombo = 308;
    static constexpr int kFlexibleScale = 309;
    static constexpr int kFixedScale = 310;
    static constexpr int kResetNow = 311;
    static constexpr int kGridStyleCombo = 230;
    static constexpr int kChartTypeCombo = 231;
    static constexpr int kDataPointsCombo = 232;
    static constexpr int kShowGrid = 233;

    CSettingPage();
    ~CSettingPage() override;

    void OnShowGrid();
    void UpdateScrollControls();
    void OnScaleMode();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    bool OnApply() override;

private:
    CComboBox* m_chartType;
    CComboBox* m_dataPoints;
    CComboBox* m_gridStyle;
    CComboBox* m_yAxis;
    CUpDownCtrl* m_itemsSpin;
    CUpDownCtrl* m_percentSpin;
};

} // namespace tw::charts
