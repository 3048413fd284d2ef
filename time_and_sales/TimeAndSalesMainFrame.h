// CTimeAndSalesMainFrame: the time and sales frame with its windows - the
// view as the frame window's central widget, the ribbon's panels and combos,
// the command routing and update handlers, and the data settings pop-up.
// The logic is CMainFrame's; this class only connects it to the widgets.
//
// The frame window (CKorvexFrameWnd) must be created with this frame and
// destroyed before it. UI thread only.
#pragma once

#include "client_framework/ui/HistoryRibbonCombos.h"
#include "time_and_sales/MainFrame.h"

namespace tw {
class CKorvexFrameWnd;
class CKorvexMFCRibbonComboBox;
}

namespace tw::tns {

class CTimeAndSalesFormView;

class CTimeAndSalesMainFrame : public CMainFrame, public CHistoryRibbonCombos {
public:
    explicit CTimeAndSalesMainFrame(CKorvexWinAppEx* app);
    ~CTimeAndSalesMainFrame() override;

    int OnCreate() override;
    CTimeAndSalesFormView* FormView() const { return m_form; }

    void ShowDataSettings() override;

protected:
    CKorvexMFCRibbonComboBox* Combo(uint32_t id) const override;

private:
    CKorvexFrameWnd* FrameWindow() const;
    bool CreateView();
    void BuildRibbon();
    void AddCommands();

    CTimeAndSalesFormView* m_form = nullptr;
    CKorvexMFCRibbonComboBox* m_symbolCombo = nullptr;
    CKorvexMFCRibbonComboBox* m_dataTypeCombo = nullptr;
    CKorvexMFCRibbonComboBox* m_intervalCombo = nullptr;
};

} // namespace tw::tns
