/*
 * Keys that finish an edit and the loss of focus both lead to EndEdit, which reports to the grid
 * on its first call and ignores later ones.
 */
#include "platform/ui/grid/InPlaceEdit.h"

#include "platform/ui/grid/GridCtrl.h"

#include <QKeyEvent>

namespace tw {

CInPlaceEdit::CInPlaceEdit(CGridCtrl& grid, QWidget* parent, int row, int col, const std::string& text)
    : QLineEdit(parent), m_grid(grid), m_row(row), m_col(col)
{
    setFrame(false);
    setText(QString::fromStdString(text));
}

CInPlaceEdit::~CInPlaceEdit() = default;

void CInPlaceEdit::EndEdit(bool cancel, int lastKey)
{
    if (m_ended) {
        return;
    }
    // Set before hide(), which can take the focus away and re-enter here through focusOutEvent,
    // turning an Escape into a second, keeping end.
    m_ended = true;
    hide();
    m_grid.OnInPlaceEditEnded(*this, cancel, lastKey);
    // Deferred, as a key or focus handler of this object may still be running.
    deleteLater();
}

void CInPlaceEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
        EndEdit(false, event->key());
        return;
    case Qt::Key_Escape:
        EndEdit(true, event->key());
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    EndEdit(false);
}

} // namespace tw
