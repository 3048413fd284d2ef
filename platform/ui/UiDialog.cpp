/*
 * Keeps a map from numeric ids to widgets and lets callers read or change a widget without knowing
 * its Qt class. The item methods look the id up through Control() and then pick the widget's type
 * with dynamic_cast. An unknown id gives a null pointer, which fails every cast, so it ends the
 * same way as a widget of an unsupported type: false or an empty string. The map holds plain
 * pointers and drops none of them, so a registered widget has to live as long as its id is used.
 */
#include "platform/ui/UiDialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tw {

CUiDialog::CUiDialog(QWidget* parent) : QDialog(parent)
{
}

CUiDialog::~CUiDialog() = default;

void CUiDialog::SetCaption(const std::string& caption)
{
    setWindowTitle(QString::fromStdString(caption));
}

std::string CUiDialog::Caption() const
{
    return windowTitle().toStdString();
}

void CUiDialog::SetControl(int id, QWidget* control)
{
    // A second registration overwrites the pointer but does not delete the earlier widget, which
    // stays with its Qt parent.
    m_controls[id] = control;
}

QWidget* CUiDialog::Control(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

bool CUiDialog::SetItemText(int id, const std::string& text)
{
    QWidget* control = Control(id);
    const QString value = QString::fromStdString(text);
    if (auto* edit = dynamic_cast<QLineEdit*>(control)) {
        edit->setText(value);
    } else if (auto* plain = dynamic_cast<QPlainTextEdit*>(control)) {
        plain->setPlainText(value);
    } else if (auto* rich = dynamic_cast<QTextEdit*>(control)) {
        // QPlainTextEdit and QTextEdit are not derived from each other, so each needs its own
        // branch. setPlainText keeps markup characters in the value as literal text.
        rich->setPlainText(value);
    } else if (auto* label = dynamic_cast<QLabel*>(control)) {
        label->setText(value);
    } else if (auto* button = dynamic_cast<QAbstractButton*>(control)) {
        button->setText(value);
    } else if (auto* combo = dynamic_cast<QComboBox*>(control)) {
        // An editable combo box takes any text; one that is not editable changes only when an
        // entry matches. The result is true either way.
        combo->setCurrentText(value);
    } else {
        return false;
    }
    return true;
}

std::string CUiDialog::ItemText(int id) const
{
    QWidget* control = Control(id);
    if (auto* edit = dynamic_cast<QLineEdit*>(control)) {
        return edit->text().toStdString();
    }
    if (auto* plain = dynamic_cast<QPlainTextEdit*>(control)) {
        return plain->toPlainText().toStdString();
    }
    if (auto* rich = dynamic_cast<QTextEdit*>(control)) {
        return rich->toPlainText().toStdString();
    }
    if (auto* label = dynamic_cast<QLabel*>(control)) {
        return label->text().toStdString();
    }
    if (auto* button = dynamic_cast<QAbstractButton*>(control)) {
        return button->text().toStdString();
    }
    if (auto* combo = dynamic_cast<QComboBox*>(control)) {
        return combo->currentText().toStdString();
    }
    return {};
}

bool CUiDialog::EnableItem(int id, bool enabled)
{
    QWidget* control = Control(id);
    if (control == nullptr) {
        return false;
    }
    control->setEnabled(enabled);
    return true;
}

bool CUiDialog::IsItemEnabled(int id) const
{
    QWidget* control = Control(id);
    // Qt also reports a widget as disabled while one of its ancestors is disabled.
    return control != nullptr && control->isEnabled();
}

bool CUiDialog::SetCheck(int id, bool checked)
{
    auto* button = dynamic_cast<QAbstractButton*>(Control(id));
    if (button == nullptr) {
        return false;
    }
    // Only a checkable button changes here; true means that the id names a button, not that its
    // state changed.
    button->setChecked(checked);
    return true;
}

bool CUiDialog::IsChecked(int id) const
{
    auto* button = dynamic_cast<QAbstractButton*>(Control(id));
    return button != nullptr && button->isChecked();
}

bool CUiDialog::ClickItem(int id)
{
    auto* button = dynamic_cast<QAbstractButton*>(Control(id));
    if (button == nullptr) {
        return false;
    }
    button->click(); // does nothing while the button is disabled
    return true;
}

bool CUiDialog::SaveImage(const std::string& path)
{
    // A window that was never shown has no final style or size yet, so both are settled before
    // grab() renders it. adjustSize also resizes a window that is already on screen.
    ensurePolished();
    adjustSize();
    const QPixmap picture = grab();
    return !picture.isNull() && picture.save(QString::fromStdString(path), "PNG");
}

} // namespace tw
