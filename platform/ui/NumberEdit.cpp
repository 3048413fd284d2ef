/*
 * Limits typing to a number's characters through a validator and converts the text when it is
 * read.
 */
#include "platform/ui/NumberEdit.h"

#include <QRegularExpressionValidator>

namespace tw {

CNumberEdit::CNumberEdit(Kind kind, QWidget* parent) : QLineEdit(parent), m_kind(kind)
{
    const QString pattern = kind == Kind::Digits ? QStringLiteral("[0-9]*") : QStringLiteral("-?[0-9]*\\.?[0-9]*");
    setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), this));
}

CNumberEdit::~CNumberEdit() = default;

bool CNumberEdit::SetWindowText(const std::string& text)
{
    QString value = QString::fromStdString(text);
    int position = 0;
    // setText does not consult the validator, so the text is checked here first. The Decimal
    // pattern also accepts unfinished input such as "-", which GetDouble reads as 0.
    if (validator()->validate(value, position) != QValidator::Acceptable) {
        return false;
    }
    setText(value);
    return true;
}

long long CNumberEdit::GetInteger() const
{
    return text().toLongLong();
}

double CNumberEdit::GetDouble() const
{
    return m_kind == Kind::Digits ? static_cast<double>(GetInteger()) : text().toDouble();
}

} // namespace tw
