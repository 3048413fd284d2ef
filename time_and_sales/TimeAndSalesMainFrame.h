// CTimeAndSalesMainFrame: the time and sales frame with its windows - the
// view as the frame window's central widget, the ribbon's panels and combos,
// the command routing and update handlers, and the data settings pop-up.
// The logic is CMainFrame's; this class only connects it to the widgets.
//
// The frame window (CKorvexFrameWnd) must be created with this frame and
// destroyed before it. UI thread only.
#pragma once

#include "time_and_sales/MainFrame.h"

namespace tw {
class CKorvexFrameWnd;
class CKorvexMFCRibbonComboBox;
}

namespace tw::tns {

class CTimeAndSalesFormView;

class CTimeAndSalesMainFrame : public CMainFrame, public ITNSRibbon {
public:
    explicit CTimeAndSalesMainFrame(CKorvexWinAppEx* app);
    ~CTimeAndSalesMainFrame() override;

    int OnCreate() override;
    CTimeAndSalesFormView* FormView() const { return m_form; }

    // ITNSRibbon
    bool HasCombo(uint32_t id) const override;
    std::string ComboItemText(uint32_t id, int index) const override;
    int SelectComboText(uint32_t id, const std::string& text) override;
    void SelectComboIndex(uint32_t id, int index) override;
    std::string SymbolComboText() const override;
    void ShowDataSettings() override;

private:
    CKorvexFrameWnd* FrameWindow() const;
    bool CreateView();
    void BuildRibbon();
    void AddCommands();
    CKorvexMFCRibbonComboBox* Combo(uint32_t id) const;

    CTimeAndSalesFormView* m_form = nullptr;
    CKorvexMFCRibbonComboBox* m_symbolCombo = nullptr;
    CKorvexMFCRibbonComboBox* m_dataTypeCombo = nullptr;
    CKorvexMFCRibbonComboBox* m_intervalCombo = nullptr;
};

} // namespace tw::tns
