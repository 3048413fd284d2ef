/*
 * Gives the frame access to the ribbon's combos by command id and opens the data settings pop-up.
 * Each access goes through Combo(), and a missing combo yields an empty text, -1 or no action, so
 * callers need not test HasCombo first.
 */
#include "client_framework/ui/HistoryRibbonCombos.h"

#include "client_framework/ui/KorvexDataSettingsPopup.h"
#include "client_framework/ui/KorvexMFCRibbonComboBox.h"

#include <QComboBox>

namespace tw {

bool CHistoryRibbonCombos::HasCombo(uint32_t id) const { return Combo(id) != nullptr; }

std::string CHistoryRibbonCombos::ComboItemText(uint32_t id, int index) const
{
    CKorvexMFCRibbonComboBox* combo = Combo(id);
    if (combo == nullptr || index < 0 || index >= combo->Combo()->count()) {
        return {};
    }
    return combo->Combo()->itemText(index).toStdString();
}

int CHistoryRibbonCombos::SelectComboText(uint32_t id, const std::string& text)
{
    CKorvexMFCRibbonComboBox* combo = Combo(id);
    if (combo == nullptr) {
        return -1;
    }
    // The match is exact and respects letter case; without one the selection stays as it was.
    const int index = combo->Combo()->findText(QString::fromStdString(text));
    if (index >= 0) {
        SelectComboIndex(id, index);
    }
    return index;
}

void CHistoryRibbonCombos::SelectComboIndex(uint32_t id, int index)
{
    if (CKorvexMFCRibbonComboBox* combo = Combo(id)) {
        // Holds back the combo box's change signals until the end of this scope.
        const QSignalBlocker block(combo->Combo());
        combo->Combo()->setCurrentIndex(index);
    }
}

std::string CHistoryRibbonCombos::SymbolComboText() const
{
    CKorvexMFCRibbonComboBox* combo = Combo(ID_SYMBOL_BOX);
    return combo != nullptr ? combo->Combo()->currentText().trimmed().toUpper().toStdString() : std::string();
}

void ShowHistoryDataSettings(SettingsStore& settings, const sDataSettingsKeys& keys, QWidget* owner,
                             QWidget* anchor, std::function<void()> onRequest, std::function<void()> onDisplay)
{
    auto* popup = new CKorvexDataSettingsPopup(settings);
    // The keys must be set before Create, which refuses to open without a data type key and builds
    // its model from them.
    popup->SettingKeys = keys;
    popup->Create(owner, anchor, [onRequest = std::move(onRequest), onDisplay = std::move(onDisplay)](uint32_t message) {
        // At most one callback runs, when the pop-up closes.
        if (message == DataSettingsChangedMessage) {
            onRequest();
        } else if (message == DisplaySettingsChangedMessage) {
            onDisplay();
        }
    });
}

} // namespace tw
