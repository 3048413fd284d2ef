// The frame's ribbon element adders: each finds or fills a panel of the
// frame window's ribbon, recalculates the ribbon's layout after adding, and
// returns the new element, or null when the panel (or ribbon) is missing.
// The programs build their ribbons from these instead of each keeping its
// own helpers. Widths are in pixels; image indexes are accepted for the
// callers' sake, the ribbon shows no images. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QComboBox;

namespace tw {

class CKorvexFrameWnd;
class CRibbonElement;
class CRibbonPanel;

// The last panel of the category whose name equals the text; null when the
// category is missing or no panel matches.
CRibbonPanel* FindRibbonPanel(CKorvexFrameWnd& frame, const std::string& panelName, const std::string& category);

CRibbonElement* AddRibbonButton(CKorvexFrameWnd& frame, CRibbonPanel* panel, uint32_t id, const std::string& text,
                                int image);
// A combo box that cannot be edited.
// A combo at least as wide as its widest item needs beside its arrow, in
// its own font (call it once the items are in).
void FitComboToItems(QComboBox& combo);

CRibbonElement* AddRibbonComboBox(CKorvexFrameWnd& frame, CRibbonPanel* panel, uint32_t id, const std::string& label,
                                  int width);
// An edit box 123 pixels wide.
CRibbonElement* AddRibbonEdit(CKorvexFrameWnd& frame, CRibbonPanel* panel, uint32_t id, const std::string& label);
CRibbonElement* AddRibbonCheckBox(CKorvexFrameWnd& frame, CRibbonPanel* panel, uint32_t id, const std::string& text);
CRibbonElement* AddRibbonLabel(CKorvexFrameWnd& frame, CRibbonPanel* panel, uint32_t id, const std::string& text);

// The name of the panels that carry the symbol box.
inline constexpr const char* kSymbolPanelName = "Press Enter To Load Symbol";

// Adds an element to every panel, in any category, named kSymbolPanelName:
// a ribbon element lives in one panel, so make builds one per panel. True
// when it added at least one.
bool AddToSymbolPanel(CKorvexFrameWnd& frame, const std::function<CRibbonElement*(CRibbonPanel&)>& make);

} // namespace tw
