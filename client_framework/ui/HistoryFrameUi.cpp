/*
 * Connects a history program's logic frame to its window: it registers itself as the frame's
 * ribbon, builds the shared ribbon parts and opens the data settings pop-up. CreateRibbon calls
 * the derived class's BuildRibbon and then AddCommands; AddRequestPanel and FinishRibbon are the
 * pieces for the first of these. The combo pointers set there are what Combo() looks up, and they
 * return to null when the view installed by InstallView is destroyed.
 */
#include "client_framework/ui/HistoryFrameUi.h"

#include "client_framework/ui/KorvexFrameWnd.h"
#include "client_framework/ui/KorvexMFCRibbonComboBox.h"
#include "platform/ui/Ribbon.h"

#include <QComboBox>

namespace tw {

CHistoryFrameUi::CHistoryFrameUi(CHistoryProgramFrame& frame, sHistoryFrameUiTraits traits)
    : m_frame(frame), m_traits(traits)
{
    // Only this base exists yet, so nothing reached from here may call BuildRibbon or AddCommands,
    // which are still pure virtual.
    m_frame.SetRibbon(this);
}

CHistoryFrameUi::~CHistoryFrameUi() { m_frame.SetRibbon(nullptr); }

// Null both without a window and when the window is of another class.
CKorvexFrameWnd* CHistoryFrameUi::FrameWindow() const { return dynamic_cast<CKorvexFrameWnd*>(m_frame.Window()); }

void CHistoryFrameUi::InstallView(QWidget* view, std::function<void()> onGone)
{
    // Needs a frame window, unlike CreateRibbon, which returns quietly without one.
    FrameWindow()->setCentralWidget(view);
    // The connection lasts until the view dies and uses this object, which must still be alive
    // then. onGone runs while the combo pointers are still set.
    QObject::connect(view, &QObject::destroyed, [this, onGone = std::move(onGone)] {
        onGone();
        m_symbolCombo = m_dataTypeCombo = m_intervalCombo = nullptr;
        ForgetOtherCombos();
    });
}

void CHistoryFrameUi::CreateRibbon()
{
    CKorvexFrameWnd* window = FrameWindow();
    if (window == nullptr) {
        return;
    }
    BuildRibbon();
    AddCommands();
    window->AddCommand(m_traits.moreDataSettingsId, [this](uint32_t) { m_frame.OnMoreDataSettings(); });
    // Only minute bars have an interval.
    const CIntSetting* dataType = m_frame.HistorySettings().dataType;
    window->AddUpdateHandler(m_traits.intervalComboId, [dataType](CCmdUI& ui) { ui.Enable(dataType->Get() == 1); });
}

CRibbonPanel* CHistoryFrameUi::AddRequestPanel(CRibbonCategory& home)
{
    CRibbonPanel* request = home.AddPanel("Request Details");
    m_dataTypeCombo = CKorvexMFCRibbonComboBox::Create(*request, m_traits.dataTypeComboId, false, 108, "Data Type");
    m_intervalCombo =
        CKorvexMFCRibbonComboBox::Create(*request, m_traits.intervalComboId, false, 108, "Request Interval");
    request->AddButton(m_traits.moreDataSettingsId, "More Data Settings");
    return request;
}

void CHistoryFrameUi::FinishRibbon(CRibbonPanel& symbolPanel)
{
    m_frame.AddSymbolSearchPanel();
    m_frame.AddApplicationLinksPanel();
    m_symbolCombo = CKorvexMFCRibbonComboBox::Create(symbolPanel, m_traits.symbolComboId, true, 108, "Symbol");
    // The data type and interval combos are null when AddRequestPanel was not called.
    for (CKorvexMFCRibbonComboBox* combo : {m_symbolCombo, m_dataTypeCombo, m_intervalCombo}) {
        if (combo != nullptr) {
            combo->Owner = &m_frame;
        }
    }
    FrameWindow()->Ribbon().RecalcLayout();
    m_frame.LoadSymbolCombo(m_frame.HistorySettings().symbols->Key());
    // The lists are filled before the stored choices are shown, since a text looked up in an empty
    // list gives -1.
    if (m_dataTypeCombo != nullptr && m_intervalCombo != nullptr) {
        for (const char* name : kHistoryDataTypeNames) {
            m_dataTypeCombo->Combo()->addItem(name);
        }
        for (const char* name : kHistoryIntervalNames) {
            m_intervalCombo->Combo()->addItem(name);
        }
    }
    m_frame.ShowRequestSettingsInRibbon();
}

CKorvexMFCRibbonComboBox* CHistoryFrameUi::Combo(uint32_t id) const
{
    if (id == m_traits.symbolComboId) {
        return m_symbolCombo;
    }
    if (id == m_traits.dataTypeComboId) {
        return m_dataTypeCombo;
    }
    if (id == m_traits.intervalComboId) {
        return m_intervalCombo;
    }
    return OtherCombo(id);
}

void CHistoryFrameUi::RecalcLayout()
{
    if (CKorvexFrameWnd* window = FrameWindow()) {
        window->Ribbon().RecalcLayout();
    }
}

void CHistoryFrameUi::ShowDataSettings()
{
    CKorvexFrameWnd* window = FrameWindow();
    if (window == nullptr) {
        return;
    }
    QWidget* anchor = m_traits.popupBesideRibbon ? static_cast<QWidget*>(&window->Ribbon()) : window;
    // The pop-up edits the store that holds the data type setting. Both callbacks use this object,
    // so it must outlive the pop-up.
    ShowHistoryDataSettings(
        m_frame.HistorySettings().dataType->Store(), m_traits.dataSettingsKeys, window, anchor,
        [this] { m_frame.OnRequestSettingsChanged(); }, [this] { m_frame.OnDisplaySettingsChanged(); });
}

} // namespace tw
