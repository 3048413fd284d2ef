/*
 * Ties the frame's logic to its widgets: one part creates the view inside the frame window, the
 * other fills the ribbon and binds its command ids to handlers. Both share m_form, which
 * CreateView sets, the callback given to InstallView clears, and the view commands test on every
 * call.
 */
#include "time_and_sales/ui/TimeAndSalesMainFrame.h"

#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/ui/Accelerators.h"
#include "platform/ui/Ribbon.h"
#include "time_and_sales/engine/TNSConstants.h"
#include "time_and_sales/ui/TimeAndSalesFormView.h"
#include "time_and_sales/engine/TNSSettings.h"

namespace tw::tns {

CTimeAndSalesMainFrame::CTimeAndSalesMainFrame(CKorvexWinAppEx* app)
    : CMainFrame(app),
      CHistoryFrameUi(*this, {ID_RIBBON_SYMBOL_COMBO, ID_RIBBON_DATA_TYPE, ID_RIBBON_TIMEANDSALES_INTERVAL,
                              ID_RIBBON_MORE_DATA_SETTINGS, TNSSettings().DataSettingsKeys(), false})
{
    MakeView = [this] { return CreateView(); };
}

CTimeAndSalesMainFrame::~CTimeAndSalesMainFrame() { SetView(nullptr); }

bool CTimeAndSalesMainFrame::CreateView()
{
    CKorvexFrameWnd* window = FrameWindow();
    if (window == nullptr) {
        return true; // no window (tests of the logic): no view
    }
    // m_form and SetView are both set before OnInitialUpdate, so whatever that first update asks
    // of the frame already finds the view.
    m_form = new CTimeAndSalesFormView(*this, window);
    InstallView(m_form, [this] {
        // Both pointers go together: a stale m_form would let a ribbon command call into a view
        // that is gone.
        m_form = nullptr;
        SetView(nullptr);
    });
    SetView(m_form);
    m_form->OnInitialUpdate();
    return true;
}

int CTimeAndSalesMainFrame::OnCreate()
{
    // A result of -1 means creation failed; it is passed on before any ribbon work starts.
    if (CMainFrame::OnCreate() == -1) {
        return -1;
    }
    CreateRibbon();
    return 0;
}

void CTimeAndSalesMainFrame::BuildRibbon()
{
    CRibbonCategory* home = FrameWindow()->Ribbon().FindCategory(kHomeCategory);
    if (home == nullptr) {
        return;
    }
    // Added first but left empty here; FinishRibbon receives it at the end.
    CRibbonPanel* symbolPanel = home->AddPanel("Press Enter To Load Symbol");
    CRibbonPanel* edit = home->AddPanel("Edit");
    edit->AddButton(ID_BUTTON_SETTINGS, "Settings");
    edit->AddButton(ID_BUTTON_RIBBON_PRINT, "Print");
    edit->AddButton(ID_BUTTON_RIBBON_SAVE, "Save");
    CRibbonPanel* view = home->AddPanel("View");
    view->AddCheckBox(ID_BUTTON_FILTER, "Filter");
    view->AddButton(ID_BUTTON_AUTOSIZE, "Autosize");
    AddRequestPanel(*home);
    FinishRibbon(*symbolPanel);
}

void CTimeAndSalesMainFrame::AddCommands()
{
    CKorvexFrameWnd& window = *FrameWindow();
    // Goes to the frame itself, so unlike the toView commands it doesn't depend on m_form.
    window.AddCommand(ID_BUTTON_SETTINGS, [this](uint32_t) { OnSettings(); });
    // Each reaches the view while there is one.
    const auto toView = [this](void (CTimeAndSalesFormView::*command)()) {
        // The command pointer is copied, as the handler outlives this call, while m_form is read
        // at each run, so handlers may be registered before the view exists.
        return [this, command](uint32_t) {
            if (m_form != nullptr) {
                (m_form->*command)();
            }
        };
    };
    window.AddCommand(ID_BUTTON_RIBBON_PRINT, toView(&CTimeAndSalesFormView::OnPrintGrid));
    window.AddCommand(ID_BUTTON_RIBBON_SAVE, toView(&CTimeAndSalesFormView::ExportToFile));
    AddAccelerator(window, "Ctrl+P", ID_BUTTON_RIBBON_PRINT);
    AddAccelerator(window, "Ctrl+S", ID_BUTTON_RIBBON_SAVE);
    window.AddCommand(ID_BUTTON_FILTER, toView(&CTimeAndSalesFormView::OnFilter));
    window.AddCommand(ID_BUTTON_AUTOSIZE, toView(&CTimeAndSalesFormView::OnAutosizeColumns));
    window.AddCommand(ID_STATUS_REQUEST_INFO, [](uint32_t) {});
    // The check mark follows the stored setting, not the view, so it needs no null test.
    window.AddUpdateHandler(ID_BUTTON_FILTER, [](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(TNSSettings().filterOn.Get());
    });
}

} // namespace tw::tns
