/*
 * Sets up a masked line edit that passes its textChanged signals to one optional handler; emptying
 * it through Clear stays silent.
 */
#include "platform/ui/SecureEdit.h"

namespace tw {

CSecureEditEx::CSecureEditEx(QWidget* parent) : QLineEdit(parent)
{
    setEchoMode(QLineEdit::Password); // no copy or drag out of a password box
    setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    setContextMenuPolicy(Qt::NoContextMenu);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    QObject::connect(this, &QLineEdit::textChanged, this, [this] {
        if (m_onUpdate) {
            m_onUpdate();
        }
    });
}

CSecureEditEx::~CSecureEditEx()
{
    Clear();
}

std::string CSecureEditEx::TakeCopy() const
{
    return text().toStdString();
}

void CSecureEditEx::SetSecureText(const std::string& text)
{
    setText(QString::fromStdString(text));
}

void CSecureEditEx::Clear()
{
    // Blocks textChanged, so the handler does not run here. The destructor needs this, since what
    // the handler captured may be gone by then.
    const QSignalBlocker quiet(this);
    clear();
}

} // namespace tw
