/*
 * Keeps the swatch's last picture in a pixmap and redraws it only when a change calls for it.
 * Focus events store a pending draw action, a change of the pressed state overrides it, and
 * paintEvent passes the result with State() to DrawDecision. The answer decides whether the pixmap
 * is refilled, refilled and framed, or reused; in each case it is then copied to the widget. A
 * pending action lasts for one paint, after which a full draw is the default again.
 */
#include "charts/app/ui/ButtonForColor.h"

#include "platform/ui/UiColor.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>

namespace tw::charts {

// States are compared as whole values, except for the pressed bit tested under kDrawSelect. Focus
// with no cues, 0x310, counts as framed, while pressed with no cues, 0x301, is neither framed nor
// plain and gives Nothing.
CButtonForColor::Drawing CButtonForColor::DrawDecision(unsigned action, unsigned state)
{
    const bool framed = state == kStateSelected || state == kStateFocus || state == (kStateFocus | kStateNoCues);
    const bool plain = state == kStateDefault || state == kStateNoCues;
    switch (action) {
    case kDrawEntire:
        if (state == 0 || plain) {
            return Drawing::Fill;
        }
        return framed ? Drawing::FillAndFrame : Drawing::Nothing;
    case kDrawSelect:
        if ((state & kStateSelected) != 0) {
            return Drawing::Nothing;
        }
        if (state == kStateFocus || state == (kStateFocus | kStateNoCues)) {
            return Drawing::FillAndFrame;
        }
        return plain ? Drawing::Fill : Drawing::Nothing;
    case kDrawFocus:
        if (framed) {
            return Drawing::FillAndFrame;
        }
        return plain ? Drawing::Fill : Drawing::Nothing;
    default:
        return Drawing::Nothing;
    }
}

CButtonForColor::CButtonForColor(QWidget* parent) : QPushButton(parent)
{
    setFixedSize(56, 20);
    setFocusPolicy(Qt::StrongFocus);
    // Without auto-default, gaining focus in a dialog does not make this the default button, so
    // the focused state stays 0x310, which DrawDecision frames.
    setAutoDefault(false);
}

CButtonForColor::~CButtonForColor() = default;

void CButtonForColor::SetColor(COLORREF colour)
{
    m_colour = colour & 0x00FFFFFFu;
    update();
}

unsigned CButtonForColor::State() const
{
    // This button draws no accelerator or focus-rectangle cues of its own.
    unsigned state = kStateNoCues;
    if (isDown()) {
        state |= kStateSelected;
    }
    if (hasFocus()) {
        state |= kStateFocus;
    }
    if (isDefault()) {
        state |= kStateDefault;
    }
    return state;
}

void CButtonForColor::enterEvent(QEnterEvent* event)
{
    // The focus follows the mouse, so hovering shows the focus frame.
    if (isEnabled()) {
        setFocus(Qt::MouseFocusReason);
    }
    QPushButton::enterEvent(event);
}

void CButtonForColor::focusInEvent(QFocusEvent* event)
{
    m_nextAction = kDrawFocus;
    QPushButton::focusInEvent(event);
}

void CButtonForColor::focusOutEvent(QFocusEvent* event)
{
    m_nextAction = kDrawFocus;
    QPushButton::focusOutEvent(event);
}

void CButtonForColor::paintEvent(QPaintEvent*)
{
    unsigned action = m_nextAction;
    // A press or release since the last paint outranks a focus change. Releasing a focused button
    // gives kDrawSelect with state 0x310, so the frame is drawn.
    if (isDown() != m_wasDown) {
        action = kDrawSelect;
    }
    m_wasDown = isDown();
    m_nextAction = kDrawEntire;
    Drawing drawing = DrawDecision(action, State());
    if (drawing == Drawing::Nothing && m_picture.size() != size()) {
        drawing = Drawing::Fill; // nothing drawn yet: a first picture is needed
    }
    m_lastDrawing = drawing;
    if (drawing != Drawing::Nothing) {
        m_picture = QPixmap(size());
        QPainter canvas(&m_picture);
        const QRect r = rect();
        canvas.fillRect(r, ToQColor(m_colour));
        if (drawing == Drawing::FillAndFrame) {
            const QPalette& palette = QApplication::palette();
            // QRect::right() and bottom() name the last pixel inside, so one is added: a width of
            // 56 gives 56 here and puts the outer line at 55.
            const int left = r.left();
            const int top = r.top();
            const int right = r.right() + 1;
            const int bottom = r.bottom() + 1;
            for (int i = 0; i < 2; ++i) {
                canvas.setPen(palette.color(QPalette::Dark));
                canvas.drawLine(left + i, bottom - i - 1, left + i, top + i);
                canvas.drawLine(left + i, top + i, right - i - 1, top + i);
                canvas.setPen(palette.color(QPalette::Light));
                canvas.drawLine(left + i + 1, bottom - i - 1, right - i - 1, bottom - i - 1);
                canvas.drawLine(right - i - 1, bottom - i - 1, right - i - 1, top + i - 1);
            }
        }
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

} // namespace tw::charts
