// What the chart settings pages share: making their controls under their
// ids, the error box, the colour dialog over a value, and the screen depth.
// UI thread only.
#pragma once

#include "platform/ColorRef.h"

#include <string>

class QLineEdit;
class QWidget;

namespace tw {
class CUiDialog;
class CUpDownCtrl;
}

namespace tw::charts {

// An edit registered under id.
QLineEdit* MakeEdit(CUiDialog& dialog, int id, QWidget* parent);
// Arrows for the buddy edit, registered under id.
CUpDownCtrl* MakeSpin(CUiDialog& dialog, int id, QLineEdit* buddy, QWidget* parent);
// The pages' refusals: a box with the caption "Error" and the error icon.
void ShowSettingsError(const std::string& text);
// The colour dialog (solid colours) started at value; on OK value takes
// the chosen colour and true is returned. Cancel changes nothing.
bool ChooseSettingsColor(COLORREF& value, QWidget* parent);
// Bits per pixel of the screen the pages show on.
int ScreenBitsPerPixel();

} // namespace tw::charts
