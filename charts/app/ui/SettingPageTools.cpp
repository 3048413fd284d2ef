/*
 * Helpers that create and register controls for the settings pages, show their error box, run the
 * colour dialog and read the screen depth.
 */
#include "charts/app/ui/SettingPageTools.h"

#include "platform/ui/CommonDialogs.h"
#include "platform/ui/UiDialog.h"
#include "platform/ui/UiMessageBox.h"
#include "platform/ui/UpDownCtrl.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScreen>

namespace tw::charts {

QLineEdit* MakeEdit(CUiDialog& dialog, int id, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    // Caps the width at seven digits plus 12 pixels; it does not limit what can be typed.
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance("0000000") + 12);
    dialog.SetControl(id, edit);
    return edit;
}

CUpDownCtrl* MakeSpin(CUiDialog& dialog, int id, QLineEdit* buddy, QWidget* parent)
{
    auto* spin = new CUpDownCtrl(parent);
    spin->SetBuddy(buddy);
    dialog.SetControl(id, spin);
    return spin;
}

void ShowSettingsError(const std::string& text) { UiMessageBox(text, "Error", mb::kOk | mb::kIconError); }

bool ChooseSettingsColor(COLORREF& value, QWidget* parent)
{
    CColorDialog dialog(value, parent);
    if (dialog.DoModal() != CCommonDialog::kOk) {
        return false;
    }
    // Keeps the three colour bytes and clears the top one: 0xFF3366CC becomes 0x003366CC.
    value = dialog.GetColor() & 0x00FFFFFFu;
    return true;
}

int ScreenBitsPerPixel()
{
    // Asks the primary screen; without one the result is 0.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->depth() : 0;
}

} // namespace tw::charts
