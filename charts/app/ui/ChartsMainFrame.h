// CChartsMainFrame: the chart frame with its windows - the chart view as
// the frame window's central widget, the ribbon's "Edit" and "View" panels
// with the chart style combo and the "Zoom" plus-minus button, their
// commands and update handlers, and printing, on top of what the history
// frames share (CHistoryFrameUi). The logic is CMainFrame's; this class
// only connects it to the widgets.
//
// The frame window (CKorvexFrameWnd) must be created with this frame and
// destroyed before it. UI thread only.
#pragma once

#include "charts/base/ChartConstants.h"
#include "charts/app/engine/KorvexRibbonPlusMinusButton.h"
#include "charts/app/engine/MainFrame.h"
#include "client_framework/ui/HistoryFrameUi.h"

namespace tw {
class CKorvexFrameWnd;
class CKorvexMFCRibbonComboBox;
class CRibbonPanel;
class CRibbonElement;
}

namespace tw::charts {

class CChartFormWnd;

class CChartsMainFrame : public CMainFrame, public CHistoryFrameUi {
public:
    explicit CChartsMainFrame(CKorvexWinAppEx* app);
    ~CChartsMainFrame() override;

    int OnCreate() override;
    CChartFormWnd* FormWindow() const { return m_form; }
    CKorvexRibbonPlusMinusButton& ZoomButton() { return m_zoom; }

protected:
    CKorvexMFCRibbonComboBox* OtherCombo(uint32_t id) const override;
    void ForgetOtherCombos() override { m_styleCombo = nullptr; }

private:
    bool CreateView();
    void BuildRibbon() override;
    void AddCommands() override;

    CChartFormWnd* m_form = nullptr;
    CKorvexMFCRibbonComboBox* m_styleCombo = nullptr;
    CKorvexRibbonPlusMinusButton m_zoom{"Zoom", ID_ZOOM_IN, ID_ZOOM_OUT};
};

} // namespace tw::charts
