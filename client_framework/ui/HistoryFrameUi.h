// CHistoryFrameUi: the windows the frames of the two history programs
// (charts, time and sales) share, beside the program's logic frame: the
// frame window with the view as its central widget, the ribbon's symbol,
// data type and interval combos (IHistoryRibbon), the "Request Details"
// panel, the symbol search and application links panels, the commands of
// those, and the data settings pop-up. A program's frame derives from its
// logic frame and from this, and adds its own panels, commands and combos
// (BuildRibbon, AddCommands, OtherCombo).
//
// The logic frame must outlive this; the frame window (CKorvexFrameWnd) is
// created with the frame and destroyed before it. UI thread only.
#pragma once

#include "client_framework/DataSettingsModel.h"
#include "client_framework/ui/HistoryRibbonCombos.h"

class QWidget;

namespace tw {

class CKorvexFrameWnd;
class CKorvexMFCRibbonComboBox;
class CRibbonCategory;
class CRibbonPanel;

struct sHistoryFrameUiTraits {
    uint32_t symbolComboId;
    uint32_t dataTypeComboId;
    uint32_t intervalComboId;
    uint32_t moreDataSettingsId;
    sDataSettingsKeys dataSettingsKeys; // what the data settings pop-up edits
    bool popupBesideRibbon;             // the pop-up opens next to the ribbon (else the window)
};

class CHistoryFrameUi : public CHistoryRibbonCombos {
public:
    CHistoryFrameUi(CHistoryProgramFrame& frame, sHistoryFrameUiTraits traits);
    ~CHistoryFrameUi() override;
    CHistoryFrameUi(const CHistoryFrameUi&) = delete;
    CHistoryFrameUi& operator=(const CHistoryFrameUi&) = delete;

    void ShowDataSettings() override;
    void RecalcLayout() override;

protected:
    // Null when the frame has no window (tests of the logic).
    CKorvexFrameWnd* FrameWindow() const;
    // The view becomes the window's central widget; when it goes, onGone
    // runs and the ribbon's combos are forgotten (they go with the window).
    void InstallView(QWidget* view, std::function<void()> onGone);
    // With a window: BuildRibbon, then the shared commands and AddCommands.
    void CreateRibbon();

    // The "Request Details" panel: data type and interval combos and the
    // "More Data Settings" button.
    CRibbonPanel* AddRequestPanel(CRibbonCategory& home);
    // Ends the ribbon: symbol search and application links panels, the
    // symbol combo in symbolPanel, the combos' owner, and the combos filled
    // and showing the stored choices.
    void FinishRibbon(CRibbonPanel& symbolPanel);

    virtual void BuildRibbon() = 0;
    virtual void AddCommands() = 0;
    // A combo of the program's own (beyond symbol, data type and interval).
    virtual CKorvexMFCRibbonComboBox* OtherCombo(uint32_t id) const { (void)id; return nullptr; }
    // The program's combos are gone with the window.
    virtual void ForgetOtherCombos() {}

    CKorvexMFCRibbonComboBox* Combo(uint32_t id) const override;

private:
    CHistoryProgramFrame& m_frame;
    sHistoryFrameUiTraits m_traits;
    CKorvexMFCRibbonComboBox* m_symbolCombo = nullptr;
    CKorvexMFCRibbonComboBox* m_dataTypeCombo = nullptr;
    CKorvexMFCRibbonComboBox* m_intervalCombo = nullptr;
};

} // namespace tw
