// CButtonForColor: an owner-drawn button that shows a colour swatch; the
// owning page sets the colour and opens the colour dialog on a click.
// Whether a paint fills the swatch, fills it and draws a sunken two-pixel
// frame (focus or pressed), or leaves the last picture as it is depends on
// what changed (the draw action) and the button's state, as DrawDecision
// gives it. Hovering over the button gives it the keyboard focus, so the
// focus frame follows the mouse. UI thread only.
#pragma once

#include "platform/ColorRef.h"

#include <QPixmap>
#include <QPushButton>

namespace tw::charts {

class CButtonForColor : public QPushButton {
public:
    // Draw actions and state bits of a draw request.
    static constexpr unsigned kDrawEntire = 0x1;
    static constexpr unsigned kDrawSelect = 0x2;
    static constexpr unsigned kDrawFocus = 0x4;
    static constexpr unsigned kStateSelected = 0x1;
    static constexpr unsigned kStateFocus = 0x10;
    static constexpr unsigned kStateDefault = 0x20;
    static constexpr unsigned kStateNoCues = 0x300; // no accelerator, no focus rectangle

    enum class Drawing { Nothing, Fill, FillAndFrame };
    static Drawing DrawDecision(unsigned action, unsigned state);

    explicit CButtonForColor(QWidget* parent = nullptr);
    ~CButtonForColor() override;

    // Sets the swatch's colour and schedules a repaint.
    void SetColor(COLORREF colour);
    COLORREF Color() const { return m_colour; }
    // What the last paint did.
    Drawing LastDrawing() const { return m_lastDrawing; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    unsigned State() const;

    COLORREF m_colour = 0;
    unsigned m_nextAction = kDrawEntire;
    bool m_wasDown = false;
    Drawing m_lastDrawing = Drawing::Nothing;
    QPixmap m_picture; // what the last drawing left
};

} // namespace tw::charts
