/*
 * Rewrites the text in upper case after a user's edit; textEdited is not emitted by setText, so
 * the rewrite does not trigger itself.
 */
#include "platform/ui/UpperCaseEdit.h"

namespace tw {

CUpperCaseEdit::CUpperCaseEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            // setText moves the cursor to the end, so its position is saved first.
            const int cursor = cursorPosition();
            setText(upper);
            setCursorPosition(cursor);
        }
    });
}

} // namespace tw
