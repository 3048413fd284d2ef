/*
 * Paints the preview from the stored colours and width, filling the whole rectangle itself so that
 * no button face is drawn.
 */
#include "charts/app/ui/LinePictureCtrl.h"

#include "platform/ui/UiColor.h"

#include <QPainter>

namespace tw::charts {

CLinePictureCtrl::CLinePictureCtrl(QWidget* parent) : QPushButton(parent)
{
    setMinimumSize(60, 24);
    setFocusPolicy(Qt::NoFocus);
}

CLinePictureCtrl::~CLinePictureCtrl() = default;

void CLinePictureCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = rect();
    painter.fillRect(r, ToQColor(m_background));
    // A QPen of width 0 still draws a one-pixel line, so zero has to skip the drawing.
    if (m_width > 0) {
        QPen pen(ToQColor(m_line));
        pen.setWidth(m_width);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        const int middle = r.height() / 2;
        // QRect::right() is left + width - 1; the + 1 takes the flat-capped line to the edge.
        painter.drawLine(r.left(), middle, r.right() + 1, middle);
    }
}

} // namespace tw::charts
