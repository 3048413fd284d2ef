// CChartsMainFrame: the chart frame with its windows - the chart view as
// the frame window's central widget, the ribbon's panels, combos and the
// "Zoom" plus-minus button, the command routing and update handlers, the
// data settings pop-up and printing. The logic is CMainFrame's; this class
// only connects it to the widgets.
//
// The frame window (CKorvexFrameWnd) must be created with this frame and
// destroyed before it. UI thread only.
#pragma once

#include "charts/base/ChartConstants.h"
#include "charts/app/KorvexRibbonPlusMinusButton.h"
#include "charts/app/MainFrame.h"
#include "client_framework/ui/HistoryRibbonCombos.h"

namespace tw {
class CKorvexFrameWnd;
class CKorvexMFCRibbonComboBox;
class CRibbonPanel;
class CRibbonElement;
}

namespace tw::charts {

class CChartFormWnd;

class CChartsMainFrame : public CMainFrame, public CHistoryRibbonCombos {
public:
    explicit CChartsMainFrame(CKorvexWinAppEx* app);
    ~CChartsMainFrame() override;

    int OnCreate() override;
    CChartFormWnd* FormWindow() const { return m_form; }
    CKorvexRibbonPlusMinusButton& ZoomButton() { return m_zoom; }

    void RecalcLayout() override;
    void ShowDataSettings() override;

protected:
    CKorvexMFCRibbonComboBox* Combo(uint32_t id) const override;

private:
    CKorvexFrameWnd* FrameWindow() const;
    bool CreateView();
    void BuildRibbon();
    void AddCommands();

    CChartFormWnd* m_form = nullptr;
    CKorvexMFCRibbonComboBox* m_symbolCombo = nullptr;
    CKorvexMFCRibbonComboBox* m_dataTypeCombo = nullptr;
    CKorvexMFCRibbonComboBox* m_intervalCombo = nullptr;
    CKorvexMFCRibbonComboBox* m_styleCombo = nullptr;
    CKorvexRibbonPlusMinusButton m_zoom{"Zoom", ID_ZOOM_IN, ID_ZOOM_OUT};
};

} // namespace tw::charts
