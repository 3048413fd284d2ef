// CHistoryRibbonCombos: a history program's ribbon combos as its frame
// reads and selects them (IHistoryRibbon), found by command id through
// Combo(). Selecting from the program never sends a command; the symbol
// combo's text is given trimmed and in capitals. UI thread only.
#pragma once

#include "client_framework/HistoryProgramFrame.h"

#include <functional>

class QWidget;

namespace tw {

class CKorvexMFCRibbonComboBox;
class SettingsStore;
struct sDataSettingsKeys;

class CHistoryRibbonCombos : public IHistoryRibbon {
public:
    bool HasCombo(uint32_t id) const override;
    std::string ComboItemText(uint32_t id, int index) const override;
    int SelectComboText(uint32_t id, const std::string& text) override;
    void SelectComboIndex(uint32_t id, int index) override;
    std::string SymbolComboText() const override;

protected:
    // The combo with the command id; null when there is none (yet).
    virtual CKorvexMFCRibbonComboBox* Combo(uint32_t id) const = 0;
};

// Opens the data settings pop-up over owner, next to anchor, for the given
// setting keys; onRequest runs when the request settings changed, onDisplay
// when only the display settings did.
void ShowHistoryDataSettings(SettingsStore& settings, const sDataSettingsKeys& keys, QWidget* owner,
                             QWidget* anchor, std::function<void()> onRequest, std::function<void()> onDisplay);

} // namespace tw
