/*
 * Finds ribbon panels by name and adds elements to them. The single-element adders take the panel
 * that FindRibbonPanel returns and pass its null through, so a failed search can be handed
 * straight on and yields a null element. AddToSymbolPanel does its own search and serves every
 * panel with the symbol panel's name. The ribbon is laid out again only when something was added.
 */
#include "client_framework/ui/RibbonAdders.h"

#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/ui/Ribbon.h"

#include <QComboBox>
#include <QWidget>

#include <algorithm>

namespace tw {

namespace {

// Every adder ends the same way: a null panel adds nothing, a new element
// makes the ribbon lay itself out again.
CRibbonElement* Added(CKorvexFrameWnd& frame, CRibbonElement* element)
{
    if (element != nullptr) {
        frame.Ribbon().RecalcLayout();
    }
    return element;
}

} // namespace

CRibbonPanel* FindRibbonPanel(CKorvexFrameWnd& frame, const std::string& panelName, const std::string& category)
{
    if (!frame.HasRibbon()) {
        return nullptr;
    }
    const CRibbonCategory* found = frame.Ribbon().FindCategory(category);
    if (found == nullptr) {
        return nullptr;
    }
    // Searches from the last panel back, so the later of two panels with the same name is found.
    // Counting i down to 1 and using i - 1 keeps the unsigned index from wrapping below zero.
    for (size_t i = found->GetPanelCount(); i > 0; --i) {
        CRibbonPanel* panel = found->GetPanel(i - 1);
        if (panel != nullptr && panel->GetName() == panelName) {
            return panel;
        }
    }
    return nullptr;
}

CRibbonElement* AddRibbonButton(CKorvexFrameWnd& frame, CRibbonPanel* panel, uint32_t id, const std::string& text,
                                int image)
{
    (void)image;
    return panel == nullptr ? nullptr : Added(frame, panel->AddButton(id, text));
}

// Call it once the items are in, as the width is taken from the contents at that moment.
void FitComboToItems(QComboBox& combo)
{
    combo.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The minimum can only grow: with a minimum of 120, a hint of 90 leaves 120 and a hint of 150
    // raises it to 150.
    combo.setMinimumWidth(std::max(combo.minimumWidth(), combo.sizeHint().width()));
}

CRibbonElement* AddRibbonComboBox(CKorvexFrameWnd& frame, CRibbonPanel* panel, uint32_t id, const std::string& label,
                                  int width)
{
    if (panel == nullptr) {
        return nullptr;
    }
    CRibbonElement* combo = panel->AddCombo(id, label, false);
    // Set before Added runs, so the new layout already sees this minimum width.
    combo->Widget()->setMinimumWidth(width);
    return Added(frame, combo);
}

CRibbonElement* AddRibbonEdit(CKorvexFrameWnd& frame, CRibbonPanel* panel, uint32_t id, const std::string& label)
{
    if (panel == nullptr) {
        return nullptr;
    }
    CRibbonElement* edit = panel->AddEdit(id, label);
    edit->Widget()->setMinimumWidth(123);
    return Added(frame, edit);
}

CRibbonElement* AddRibbonCheckBox(CKorvexFrameWnd& frame, CRibbonPanel* panel, uint32_t id, const std::string& text)
{
    return panel == nullptr ? nullptr : Added(frame, panel->AddCheckBox(id, text));
}

CRibbonElement* AddRibbonLabel(CKorvexFrameWnd& frame, CRibbonPanel* panel, uint32_t id, const std::string& text)
{
    return panel == nullptr ? nullptr : Added(frame, panel->AddLabel(id, text));
}

bool AddToSymbolPanel(CKorvexFrameWnd& frame, const std::function<CRibbonElement*(CRibbonPanel&)>& make)
{
    if (!frame.HasRibbon()) {
        return false;
    }
    bool added = false;
    CRibbonBar& ribbon = frame.Ribbon();
    // The walk doesn't stop at the first match: make runs once for each matching panel, so it may
    // be called several times and should create a new element each time.
    for (size_t c = 0; c < ribbon.GetCategoryCount(); ++c) {
        const CRibbonCategory* category = ribbon.GetCategory(c);
        for (size_t p = 0; category != nullptr && p < category->GetPanelCount(); ++p) {
            CRibbonPanel* panel = category->GetPanel(p);
            if (panel != nullptr && panel->GetName() == kSymbolPanelName && make(*panel) != nullptr) {
                added = true;
            }
        }
    }
    // One layout after the walk covers all the additions; a make that returned null everywhere
    // causes none and gives false.
    if (added) {
        ribbon.RecalcLayout();
    }
    return added;
}

} // namespace tw
