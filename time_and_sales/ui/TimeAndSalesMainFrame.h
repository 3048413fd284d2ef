// CTimeAndSalesMainFrame: the time and sales frame with its windows - the
// view as the frame window's central widget, the ribbon's "Edit" and "View"
// panels and their commands on top of what the history frames share
// (CHistoryFrameUi). The logic is CMainFrame's; this class only connects it
// to the widgets.
//
// The frame window (CKorvexFrameWnd) must be created with this frame and
// destroyed before it. UI thread only.
#pragma once

#include "client_framework/ui/HistoryFrameUi.h"
#include "time_and_sales/engine/MainFrame.h"

namespace tw::tns {

class CTimeAndSalesFormView;

class CTimeAndSalesMainFrame : public CMainFrame, public CHistoryFrameUi {
public:
    explicit CTimeAndSalesMainFrame(CKorvexWinAppEx* app);
    ~CTimeAndSalesMainFrame() override;

    int OnCreate() override;
    CTimeAndSalesFormView* FormView() const { return m_form; }

private:
    bool CreateView();
    void BuildRibbon() override;
    void AddCommands() override;

    CTimeAndSalesFormView* m_form = nullptr;
};

} // namespace tw::tns
