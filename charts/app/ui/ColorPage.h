// CColorPage: the "Colors" page of the chart settings sheet - background
// and grid, the price pane's label, data, candle and price-bar colours,
// and each lower study's data and label colours (the study picked in the
// "Indicator:" combo). Each swatch opens the colour dialog on its value;
// OK there changes the value and the swatch, Cancel nothing. UI thread
// only.
#pragma once

#include "charts/app/engine/ChartSettingValues.h"
#include "platform/ui/PropertySheet.h"

#include <array>

namespace tw {
class CComboBox;
}

namespace tw::charts {

class CButtonForColor;

class CColorPage : public CPropertyPage, public sColorSettingValues {
public:
    static constexpr int kBackground = 251;
    static constexpr int kPriceLabel = 252;
    static constexpr int kPriceData = 253;
    static constexpr int kCandleUp = 254;
    static constexpr int kCandleDown = 255;
    static constexpr int kPriceBar = 256;
    static constexpr int kGrid = 258;
    static constexpr int kIndicatorLabel = 259;
    static constexpr int kIndicatorData = 264;
    static constexpr int kIndicatorCombo = 344;

    CColorPage();
    ~CColorPage() override;

    CButtonForColor* Button(int id) const;
    void OnColorButton(int id);
    void OnIndicatorChange();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    // The value the button of id edits (for the indicator buttons, the
    // selected study's colour).
    COLORREF* Value(int id);

    CComboBox* m_indicator;
};

} // namespace tw::charts
