/*
 * Paints a button with its colour as an inset rectangle and runs the colour dialog from its own
 * clicked signal. SetColor stores and repaints but calls no handler; Choose calls it, after
 * storing, and only when the accepted colour differs.
 */
#include "platform/ui/ColorButton.h"

#include "platform/ui/CommonDialogs.h"
#include "platform/ui/UiColor.h"

#include <QPainter>

namespace tw {

CColorButton::CColorButton(QWidget* parent) : QPushButton(parent)
{
    setMinimumSize(40, 20);
    connect(this, &QPushButton::clicked, this, [this] { Choose(); });
}

CColorButton::~CColorButton() = default;

void CColorButton::SetColor(COLORREF colour)
{
    // Drops the top byte: 0xFF102030 is kept as 0x00102030.
    m_colour = colour & 0x00FFFFFFu;
    update();
}

void CColorButton::Choose()
{
    CColorDialog dialog(m_colour, this);
    if (dialog.DoModal() == CCommonDialog::kOk && dialog.GetColor() != m_colour) {
        SetColor(dialog.GetColor());
        if (m_onChange) {
            m_onChange(m_colour);
        }
    }
}

void CColorButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    const QRect swatch = rect().adjusted(5, 5, -5, -5);
    painter.fillRect(swatch, ToQColor(m_colour));
    painter.setPen(isEnabled() ? Qt::black : Qt::gray);
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}

} // namespace tw
