// CKorvexMFCRibbonComboBox: a ribbon combo box that reports a picked item
// to its frame (OnRibbonComboSelection with the box's command id and the
// item's index); without an Owner a pick does nothing. As the symbol box
// (command 32772) it also takes Enter in its edit for the frame
// (OnSymbolBoxEnter), so Enter never doubles as a pick.
//
// Made by Create on a ribbon panel; it lives as long as its combo widget
// (a Qt child of it). The Owner must outlive it. UI thread only.
#pragma once

#include <QObject>

#include <cstdint>
#include <string>

class QComboBox;

namespace tw {

class CKorvexMainFrame;
class CRibbonElement;
class CRibbonPanel;

class CKorvexMFCRibbonComboBox : public QObject {
public:
    // width in pixels; image -1 for none (the ribbon shows no images).
    static CKorvexMFCRibbonComboBox* Create(CRibbonPanel& panel, uint32_t id, bool withEdit, int width,
                                            const std::string& label = {}, int image = -1);

    CKorvexMainFrame* Owner = nullptr;

    uint32_t GetID() const { return m_id; }
    CRibbonElement* Element() const { return m_element; }
    QComboBox* Combo() const { return m_combo; }
    // The pick of an item (the ribbon's notification).
    void OnSelectItem(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CKorvexMFCRibbonComboBox(uint32_t id, CRibbonElement* element, QComboBox* combo);

    uint32_t m_id;
    CRibbonElement* m_element;
    QComboBox* m_combo;
};

} // namespace tw
