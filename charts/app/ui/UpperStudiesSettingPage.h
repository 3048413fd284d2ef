// CUpperStudiesSettingPage: the "Upper Studies" page of the chart settings
// sheet - the three moving averages or the Bollinger bands drawn over the
// price pane (never both: showing one hides the other), and the look of
// each of the seven trend-line kinds (colour, width up to the width limit,
// and for the first three kinds whether a line extends to the right edge;
// the others always do), with a preview of the current kind's line.
// OK refuses a band period outside 2 to 999 and a number of deviations
// that is not a number from 0.01 to 100, and keeps the sheet open.
// UI thread only.
#pragma once

#include "charts/app/engine/ChartSettingValues.h"
#include "platform/ui/PropertySheet.h"

namespace tw {
class CComboBox;
class CUpDownCtrl;
}

namespace tw::charts {

class CButtonForColor;
class CLinePictureCtrl;

class CUpperStudiesSettingPage : public CPropertyPage, public sUpperStudyValues {
public:
    static constexpr int kAverage2Select = 237;
    static constexpr int kAverage3Select = 238;
    static constexpr int kAverage1Select = 239;
    static constexpr int kAverage1Spin = 254;
    static constexpr int kAverage1Edit = 255;
    static constexpr int kAverage2Edit = 256;
    static constexpr int kAverage2Spin = 257;
    static constexpr int kAverage3Edit = 258;
    static constexpr int kAverage3Spin = 259;
    static constexpr int kAverage3Color = 262;
    // The page's note that moving averages and Bollinger bands are shown
    // one at a time.
    static constexpr const char* kOneOverlayNote =
        "Moving averages and Bollinger bands are shown one at a time: ticking one's \"Show\" unticks the other's.";
    static constexpr int kBandColor = 265;
    static constexpr int kShowBands = 272;
    static constexpr int kBandPeriodEdit = 273;
    static constexpr int kBandPeriodSpin = 274;
    static constexpr int kDeviationsEdit = 275;
    static constexpr int kExponential = 276;
    static constexpr int kShowAverages = 277;
    static constexpr int kAverage1Color = 280;
    static constexpr int kAverage2Color = 281;
    static constexpr int kWidthSpin = 284;
    static constexpr int kWidthEdit = 320;
    static constexpr int kTrendKindCombo = 334;
    static constexpr int kTrendColor = 337;
    static constexpr int kExtendable = 338;
    static constexpr int kLinePicture = 1001;

    CUpperStudiesSettingPage();
    ~CUpperStudiesSettingPage() override;

    CButtonForColor* Button(int id) const;
    CLinePictureCtrl* Preview() const { return m_preview; }

    void OnShowMovingAverages();
    void OnShowBollinger();
    void OnColorButton(int id);
    void OnTrendColor();
    void OnDeviationsUpdate();
    void OnWidthUpdate();
    void OnTrendKindChange();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    bool OnApply() override;

private:
    void SaveTrendKind();
    void ShowExtendable();

    CComboBox* m_trendKind;
    CLinePictureCtrl* m_preview = nullptr;
    bool m_bPreviewReady = false;
};

} // namespace tw::charts
