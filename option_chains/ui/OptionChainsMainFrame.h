// COptionChainsMainFrame: the option chains frame with its windows - the
// view as the frame window's central widget, the ribbon's "Home" panels
// (symbol box, request details, display toggles, edit), the command routing
// and the update handlers that enable and check the ribbon's buttons. The
// logic is CMainFrame's; this class only connects it to the widgets.
//
// The frame window (CKorvexFrameWnd) must be created with this frame and
// destroyed before it. UI thread only.
#pragma once

#include "option_chains/engine/MainFrame.h"

namespace tw {

class CKorvexFrameWnd;
class CKorvexMFCRibbonComboBox;
class COptionChainsFormView;

class COptionChainsMainFrame : public CMainFrame {
public:
    explicit COptionChainsMainFrame(CKorvexWinAppEx* app);
    ~COptionChainsMainFrame() override;

    int OnCreate() override;
    COptionChainsFormView* FormView() const { return m_form; }

private:
    CKorvexFrameWnd* FrameWindow() const;
    bool CreateView();
    void BuildRibbon();
    void AddCommands();

    COptionChainsFormView* m_form = nullptr;
    CKorvexMFCRibbonComboBox* m_symbolCombo = nullptr;
};

} // namespace tw
