#include "client_framework/ui/KorvexMFCRibbonComboBox.h"

#include "client_framework/KorvexMainFrame.h"
#include "platform/ui/Ribbon.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace tw {

CKorvexMFCRibbonComboBox* CKorvexMFCRibbonComboBox::Create(CRibbonPanel& panel, uint32_t id, bool withEdit, int width,
                                                           const std::string& label, int image)
{
    (void)image;
    CRibbonElement* element = panel.AddCombo(id, label, withEdit);
    auto* combo = static_cast<QComboBox*>(element->Widget());
    combo->setMinimumWidth(width);
    combo->setInsertPolicy(QComboBox::NoInsert);
    return new CKorvexMFCRibbonComboBox(id, element, combo);
}

CKorvexMFCRibbonComboBox::CKorvexMFCRibbonComboBox(uint32_t id, CRibbonElement* element, QComboBox* combo)
    : QObject(combo), m_id(id), m_element(element), m_combo(combo)
{
    QObject::connect(combo, &QComboBox::activated, this, [this](int index) { OnSelectItem(index); });
    if (combo->lineEdit() != nullptr && id == ID_SYMBOL_BOX) {
        // The edit's focus proxy is the combo: typed keys reach the combo
        // first, which hands them to the edit without passing the edit's
        // filters, so Enter is taken on both.
        combo->installEventFilter(this);
        combo->lineEdit()->installEventFilter(this);
    }
}

void CKorvexMFCRibbonComboBox::OnSelectItem(int index)
{
    if (Owner != nullptr) {
        Owner->OnRibbonComboSelection(m_id, index);
    }
}

bool CKorvexMFCRibbonComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_combo || watched == m_combo->lineEdit())) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Consumed whether or not the text was blank. The box's list
            // and the pop-up of a folded ribbon panel holding the box close,
            // as they do after any other ribbon command.
            m_combo->hidePopup();
            if (QWidget* holder = m_combo->window(); holder != nullptr && holder->windowType() == Qt::Popup) {
                holder->hide();
            }
            if (Owner != nullptr) {
                Owner->OnSymbolBoxEnter(m_combo->lineEdit()->text().toStdString());
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tw
