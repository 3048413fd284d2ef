/*
 * Gives the time and sales frame its real window: the form view, the Home ribbon and the commands
 * that lead from there to the frame or the form. The constructor installs MakeView, the base
 * OnCreate calls it, and ribbon and commands follow only when that has succeeded. The form belongs
 * to the window, so the frame keeps plain pointers and clears them when the form is destroyed.
 * Without a frame window creation still succeeds, with no view and no ribbon.
 */
#include "time_and_sales/TimeAndSalesMainFrame.h"

#include "client_framework/DataSettingsModel.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "client_framework/ui/KorvexMFCRibbonComboBox.h"
#include "platform/ui/Ribbon.h"
#include "time_and_sales/TNSConstants.h"
#include "time_and_sales/TimeAndSalesFormView.h"
#include "time_and_sales/engine/TNSRequestPlan.h"
#include "time_and_sales/engine/TNSSettings.h"

#include <QComboBox>

namespace tw::tns {

CTimeAndSalesMainFrame::CTimeAndSalesMainFrame(CKorvexWinAppEx* app) : CMainFrame(app)
{
    // Set in the constructor because the base OnCreate calls it before the code after that call in
    // this class can run.
    MakeView = [this] { return CreateView(); };
    SetRibbon(this);
}

CTimeAndSalesMainFrame::~CTimeAndSalesMainFrame()
{
    // The base destructor runs after this one, when the ribbon part of the object is already gone,
    // so the base must not keep a pointer to it.
    SetRibbon(nullptr);
    SetView(nullptr);
}

// Null both without a window and with one of another type. BuildRibbon and AddCommands use the
// result untested, so OnCreate checks it before calling them.
CKorvexFrameWnd* CTimeAndSalesMainFrame::FrameWindow() const { return dynamic_cast<CKorvexFrameWnd*>(Window()); }

bool CTimeAndSalesMainFrame::CreateView()
{
    CKorvexFrameWnd* window = FrameWindow();
    if (window == nullptr) {
        return true; // no window (tests of the logic): no view
    }
    m_form = new CTimeAndSalesFormView(*this, window);
    // The window takes ownership of the form here, so the frame must not delete it.
    window->setCentralWidget(m_form);
    SetView(m_form);
    // The connection has no receiver object and lasts as long as the form, so the frame must
    // outlive the form. The combos are forgotten at the same moment, and Combo returns null from
    // then on.
    QObject::connect(m_form, &QObject::destroyed, [this] {
        m_form = nullptr;
        SetView(nullptr);
        m_symbolCombo = m_dataTypeCombo = m_intervalCombo = nullptr;
    });
    // Comes after SetView and the connect, so the form can already be reached through the frame
    // while it sets itself up.
    m_form->OnInitialUpdate();
    return true;
}

int CTimeAndSalesMainFrame::OnCreate()
{
    if (CMainFrame::OnCreate() == -1) {
        return -1;
    }
    if (FrameWindow() != nullptr) {
        BuildRibbon();
        AddCommands();
    }
    return 0;
}

void CTimeAndSalesMainFrame::BuildRibbon()
{
    CKorvexFrameWnd& window = *FrameWindow();
    CRibbonCategory* home = window.Ribbon().FindCategory(kHomeCategory);
    // Without the Home category nothing is built and the combo pointers stay null.
    if (home == nullptr) {
        return;
    }
    CRibbonPanel* symbolPanel = home->AddPanel("Press Enter To Load Symbol");
    CRibbonPanel* edit = home->AddPanel("Edit");
    edit->AddButton(ID_BUTTON_SETTINGS, "Settings");
    edit->AddButton(ID_BUTTON_RIBBON_PRINT, "Print");
    edit->AddButton(ID_BUTTON_RIBBON_SAVE, "Save");
    CRibbonPanel* view = home->AddPanel("View");
    view->AddCheckBox(ID_BUTTON_FILTER, "Filter");
    view->AddButton(ID_BUTTON_AUTOSIZE, "Autosize");
    CRibbonPanel* request = home->AddPanel("Request Details");
    m_dataTypeCombo = CKorvexMFCRibbonComboBox::Create(*request, ID_RIBBON_DATA_TYPE, false, 108, "Data Type");
    m_intervalCombo =
        CKorvexMFCRibbonComboBox::Create(*request, ID_RIBBON_TIMEANDSALES_INTERVAL, false, 108, "Request Interval");
    request->AddButton(ID_RIBBON_MORE_DATA_SETTINGS, "More Data Settings");
    AddSymbolSearchPanel();
    AddApplicationLinksPanel();
    m_symbolCombo = CKorvexMFCRibbonComboBox::Create(*symbolPanel, ID_RIBBON_SYMBOL_COMBO, true, 108, "Symbol");
    for (CKorvexMFCRibbonComboBox* combo : {m_symbolCombo, m_dataTypeCombo, m_intervalCombo}) {
        combo->Owner = this;
    }
    window.Ribbon().RecalcLayout();
    LoadSymbolCombo(TNSSettings().symbols.Key());
    // The order of the table decides the index of each entry in the combo; the interval names
    // below work the same way.
    for (const char* name : kDataTypeNames) {
        m_dataTypeCombo->Combo()->addItem(name);
    }
    for (const char* name : kIntervalNames) {
        m_intervalCombo->Combo()->addItem(name);
    }
    // Runs last because the combos need their entries before a current one can be shown.
    ShowRequestSettingsInRibbon();
}

void CTimeAndSalesMainFrame::AddCommands()
{
    CKorvexFrameWnd& window = *FrameWindow();
    window.AddCommand(ID_BUTTON_SETTINGS, [this](uint32_t) { OnSettings(); });
    window.AddCommand(ID_BUTTON_RIBBON_PRINT, [this](uint32_t) {
        // The form can be destroyed while the command stays registered, so the pointer is tested
        // at each call and not once at registration. The other form commands do the same.
        if (m_form != nullptr) {
            m_form->OnPrintGrid();
        }
    });
    window.AddCommand(ID_BUTTON_RIBBON_SAVE, [this](uint32_t) {
        if (m_form != nullptr) {
            m_form->ExportToFile();
        }
    });
    window.AddCommand(ID_BUTTON_FILTER, [this](uint32_t) {
        if (m_form != nullptr) {
            m_form->OnFilter();
        }
    });
    window.AddCommand(ID_BUTTON_AUTOSIZE, [this](uint32_t) {
        if (m_form != nullptr) {
            m_form->OnAutosizeColumns();
        }
    });
    window.AddCommand(ID_RIBBON_MORE_DATA_SETTINGS, [this](uint32_t) { OnMoreDataSettings(); });
    window.AddCommand(ID_STATUS_REQUEST_INFO, [](uint32_t) {});
    window.AddUpdateHandler(ID_RIBBON_TIMEANDSALES_INTERVAL,
                            [](CCmdUI& ui) { ui.Enable(TNSSettings().dataType.Get() == 1); });
    window.AddUpdateHandler(ID_BUTTON_FILTER, [](CCmdUI& ui) {
        ui.Enable(true);
        // The check mark follows the setting and not the click, so it stays right when the filter
        // is switched elsewhere, as OnCreate does at the start.
        ui.SetCheck(TNSSettings().filterOn.Get());
    });
}

// Null for an unknown id, before BuildRibbon has run and after the form is gone, so callers have
// to test the result.
CKorvexMFCRibbonComboBox* CTimeAndSalesMainFrame::Combo(uint32_t id) const
{
    switch (id) {
    case ID_RIBBON_SYMBOL_COMBO:
        return m_symbolCombo;
    case ID_RIBBON_DATA_TYPE:
        return m_dataTypeCombo;
    case ID_RIBBON_TIMEANDSALES_INTERVAL:
        return m_intervalCombo;
    default:
        return nullptr;
    }
}

void CTimeAndSalesMainFrame::ShowDataSettings()
{
    CKorvexFrameWnd* window = FrameWindow();
    if (window == nullptr) {
        return;
    }
    // The two callbacks keep the costs apart: a changed request setting loads the symbol again,
    // while a display setting only updates the store's flags and repaints.
    ShowHistoryDataSettings(
        TNSSettings().Store(), TNSSettings().DataSettingsKeys(), window, window, [this] { OnRequestSettingsChanged(); }, [this] { OnDisplaySettingsChanged(); });
}

} // namespace tw::tns
