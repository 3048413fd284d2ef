/*
 * Connects the option chains logic in CMainFrame to its Qt windows. The constructor hands the base
 * class two callbacks, one to make the view and one to read its selected rows. OnCreate runs the
 * base creation first, then builds the ribbon and its commands, starts the view and finally loads
 * the security type. Everything that uses m_form tests it first, because the view does not exist
 * without a frame window and the window can destroy it before the frame goes.
 */
#include "option_chains/ui/OptionChainsMainFrame.h"

#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "client_framework/ui/KorvexMFCRibbonComboBox.h"
#include "option_chains/ui/OptionChainsFormView.h"
#include "platform/ui/Accelerators.h"
#include "platform/ui/Ribbon.h"

namespace tw {

COptionChainsMainFrame::COptionChainsMainFrame(CKorvexWinAppEx* app) : CMainFrame(app)
{
    MakeView = [this] { return CreateView(); };
    // The pointer is tested at each call, so the callback gives an empty text before the view is
    // made and after it is destroyed.
    SelectedRowsText = [this] { return m_form != nullptr ? m_form->SelectedRowsText() : std::string(); };
}

COptionChainsMainFrame::~COptionChainsMainFrame() { SetView(nullptr); }

// Gives null when there is no window or it is of another class. BuildRibbon and AddCommands use
// the result untested and rely on OnCreate to check it first.
CKorvexFrameWnd* COptionChainsMainFrame::FrameWindow() const { return dynamic_cast<CKorvexFrameWnd*>(Window()); }

bool COptionChainsMainFrame::CreateView()
{
    CKorvexFrameWnd* window = FrameWindow();
    if (window == nullptr) {
        return true; // no window (tests of the logic): no view
    }
    m_form = new COptionChainsFormView(*this, window);
    window->setCentralWidget(m_form);
    SetView(m_form);
    // Qt deletes the view together with its parent window, so both pointers to it are cleared
    // here. The lambda captures this, which is why the frame must outlive the window. When
    // destroyed is emitted the derived part of the view is already gone, so nothing may be called
    // on it.
    QObject::connect(m_form, &QObject::destroyed, [this] {
        m_form = nullptr;
        SetView(nullptr);
    });
    return true;
}

int COptionChainsMainFrame::OnCreate()
{
    if (CMainFrame::OnCreate() == -1) {
        // A failed base creation stops here, before any ribbon, command or view work.
        return -1;
    }
    if (FrameWindow() != nullptr) {
        BuildRibbon();
        AddCommands();
    }
    // The view starts once the window exists, then the stored security
    // type applies its display rules.
    if (m_form != nullptr) {
        m_form->OnInitialUpdate();
    }
    // Runs without a window too, so the logic gets its security type either way.
    LoadSecurityType();
    return 0;
}

void COptionChainsMainFrame::BuildRibbon()
{
    CKorvexFrameWnd& window = *FrameWindow();
    CRibbonCategory* home = window.Ribbon().FindCategory(kHomeCategory);
    // Without the home category no panel is added and m_symbolCombo stays null.
    if (home == nullptr) {
        return;
    }
    CRibbonPanel* symbolPanel = home->AddPanel("Press Enter To Load Symbol");
    CRibbonPanel* request = home->AddPanel("Request Details");
    request->AddCheckBox(ID_EQUITY_OPTIONS, "Equity Options");
    request->AddCheckBox(ID_FUTURE_OPTIONS, "Futures Options");
    request->AddCheckBox(ID_FUTURES, "Futures");
    request->AddCheckBox(ID_FUTURE_SPREADS, "Future Spreads");
    request->AddButton(ID_CHAINS_CRITERIA, "Chains Criteria");
    request->AddButton(ID_GENERAL_SETTINGS, "General Settings");
    CRibbonPanel* toggles = home->AddPanel("Display Toggles");
    toggles->AddButton(ID_UNDERLYING_GRID, "Underlying Grid");
    toggles->AddButton(ID_INACTIVE_CALLS, "Inactive Calls");
    toggles->AddButton(ID_INACTIVE_PUTS, "Inactive Puts");
    toggles->AddButton(ID_HEADERS, "Headers");
    toggles->AddButton(ID_CALL_AND_OR_PUT, "Call and/or Put");
    toggles->AddButton(ID_AUTOSIZE_COLUMNS, "AutoSize Columns");
    CRibbonPanel* edit = home->AddPanel("Edit");
    edit->AddButton(ID_RIBBON_PRINT, "Print");
    edit->AddButton(ID_RIBBON_SAVE, "Save");
    AddSymbolSearchPanel();
    AddApplicationLinksPanel();
    m_symbolCombo = CKorvexMFCRibbonComboBox::Create(*symbolPanel, ID_SYMBOL_BOX, true, 108, "");
    m_symbolCombo->Owner = this;
    // The layout is computed once, after the last panel and the symbol box are in place.
    window.Ribbon().RecalcLayout();
    LoadSymbolCombo("Symbols");
}

void COptionChainsMainFrame::AddCommands()
{
    CKorvexFrameWnd& window = *FrameWindow();
    window.AddCommand(ID_EQUITY_OPTIONS, [this](uint32_t) { OnSecurityType(kEquityOptions); });
    window.AddCommand(ID_FUTURE_OPTIONS, [this](uint32_t) { OnSecurityType(kFutureOptions); });
    window.AddCommand(ID_FUTURES, [this](uint32_t) { OnSecurityType(kFutures); });
    window.AddCommand(ID_FUTURE_SPREADS, [this](uint32_t) { OnSecurityType(kFutureSpreads); });
    // The view is read into a local before the call through the member
    // pointer: GCC 12's sanitizer misreads `frame->m_form->*command`.
    auto onView = [](COptionChainsMainFrame* frame, void (COptionChainsFormView::*command)()) {
        return [frame, command](uint32_t) {
            if (COptionChainsFormView* form = frame->m_form) {
                (form->*command)();
            }
        };
    };
    window.AddCommand(ID_UNDERLYING_GRID, onView(this, &COptionChainsFormView::OnToggleLevelOne));
    window.AddCommand(ID_INACTIVE_CALLS, onView(this, &COptionChainsFormView::OnToggleZeroVolumeCalls));
    window.AddCommand(ID_INACTIVE_PUTS, onView(this, &COptionChainsFormView::OnToggleZeroVolumePuts));
    window.AddCommand(ID_HEADERS, onView(this, &COptionChainsFormView::OnToggleHeaders));
    window.AddCommand(ID_CALL_AND_OR_PUT, onView(this, &COptionChainsFormView::OnCycleCallsPuts));
    window.AddCommand(ID_AUTOSIZE_COLUMNS, onView(this, &COptionChainsFormView::OnAutoSizeCommand));
    window.AddCommand(ID_CHAINS_CRITERIA, onView(this, &COptionChainsFormView::OnChainsCriteria));
    window.AddCommand(ID_GENERAL_SETTINGS, onView(this, &COptionChainsFormView::OnSettings));
    window.AddCommand(ID_RIBBON_PRINT, onView(this, &COptionChainsFormView::OnPrintGrids));
    window.AddCommand(ID_RIBBON_SAVE, onView(this, &COptionChainsFormView::OnSaveToFile));
    // The shortcuts use the same command ids as the ribbon buttons and so end in the same
    // handlers.
    AddAccelerator(window, "Ctrl+P", ID_RIBBON_PRINT);
    AddAccelerator(window, "Ctrl+S", ID_RIBBON_SAVE);
    window.AddCommand(ID_GREEKS_PARAMETERS_PANE, [](uint32_t) {});
    window.AddUpdateHandler(ID_SYMBOL_BOX, [](CCmdUI& ui) { ui.Enable(true); });
    struct Toggle {
        uint32_t id;
        Availability available;
        const char* setting;
    };
    for (const Toggle& toggle : {Toggle{ID_UNDERLYING_GRID, kLevelOne, "DisplayLevelOne"},
                                 Toggle{ID_INACTIVE_CALLS, kZeroVolCalls, "DisplayZeroVolCalls"},
                                 Toggle{ID_INACTIVE_PUTS, kZeroVolPuts, "DisplayZeroVolPuts"},
                                 Toggle{ID_HEADERS, kHeaders, "DisplayCallsPutsHeader"}}) {
        // The toggle is captured by value because the list it comes from ends with the loop. The
        // setting is read at each update, so the check mark follows the store and not the last
        // click; a value other than 1 shows as unchecked.
        window.AddUpdateHandler(toggle.id, [this, toggle](CCmdUI& ui) {
            ui.Enable(Available(toggle.available));
            ui.SetCheck(SettingsStore::Instance().GetInt(toggle.setting) == 1);
        });
    }
    // This command steps through several states, so it is only enabled or disabled and gets no
    // check mark.
    window.AddUpdateHandler(ID_CALL_AND_OR_PUT, [this](CCmdUI& ui) { ui.Enable(Available(kCycling)); });
    const std::pair<uint32_t, SecurityType> types[] = {{ID_EQUITY_OPTIONS, kEquityOptions},
                                                       {ID_FUTURE_OPTIONS, kFutureOptions},
                                                       {ID_FUTURES, kFutures},
                                                       {ID_FUTURE_SPREADS, kFutureSpreads}};
    for (const auto& entry : types) {
        const SecurityType type = entry.second;
        window.AddUpdateHandler(entry.first, [this, type](CCmdUI& ui) {
            ui.Enable(true);
            // Each box asks the frame for the current type, so a click changes the marks only
            // through that state.
            ui.SetCheck(IsSecurityType(type));
        });
    }
}

} // namespace tw
