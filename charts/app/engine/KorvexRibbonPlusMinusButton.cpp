/*
 * Works out where the two boxes and the text lie inside the rectangle last set, and turns a press
 * and release of the mouse into a command id. Nothing is cached: the boxes are computed from
 * m_rect on each call, so hit tests follow a new rectangle at once. A click needs OnLButtonDown
 * before OnLButtonUp, which share m_pressed.
 */
#include "charts/app/engine/KorvexRibbonPlusMinusButton.h"

namespace tw::charts {

namespace {

int Side(const sButtonRect& r)
{
    const int h = r.bottom - r.top;
    return h <= 0 ? 18 : h - 2;
}

} // namespace

sButtonRect CKorvexRibbonPlusMinusButton::MinusBox() const
{
    // For right 100, top 0 and bottom 22 the side is 20, giving x 78 to 98 and y 1 to 21; PlusBox
    // then spans 58 to 78. Right edges are exclusive, so x 78 hits only this box.
    const int s = Side(m_rect);
    const int top = m_rect.top + (m_rect.bottom - m_rect.top - s) / 2;
    return {m_rect.right - 2 - s, top, m_rect.right - 2, top + s};
}

sButtonRect CKorvexRibbonPlusMinusButton::PlusBox() const
{
    const int s = Side(m_rect);
    const int top = m_rect.top + (m_rect.bottom - m_rect.top - s) / 2;
    return {m_rect.right - 2 * s - 2, top, m_rect.right - s - 2, top + s};
}

sButtonRect CKorvexRibbonPlusMinusButton::TextArea() const
{
    const int h = m_rect.bottom - m_rect.top;
    const int d = h <= 0 ? 20 : h;
    return {m_rect.left + 2, m_rect.top, m_rect.right - (2 * d + 2), m_rect.bottom};
}

void CKorvexRibbonPlusMinusButton::GetIntermediateSize(int textWidth, int textHeight, int& width, int& height)
{
    width = textWidth + 2 * textHeight + 18;
    height = textHeight + 4;
}

int CKorvexRibbonPlusMinusButton::PartAt(int x, int y) const
{
    if (PlusBox().Contains(x, y)) {
        return kPlus;
    }
    if (MinusBox().Contains(x, y)) {
        return kMinus;
    }
    return kNone;
}

bool CKorvexRibbonPlusMinusButton::OnMouseMove(int x, int y)
{
    const int part = PartAt(x, y);
    if (part == m_hovered) {
        return false;
    }
    m_hovered = part;
    return true;
}

void CKorvexRibbonPlusMinusButton::OnLButtonDown(int x, int y) { m_pressed = PartAt(x, y); }

uint32_t CKorvexRibbonPlusMinusButton::OnLButtonUp(int x, int y)
{
    // A release without a press on a box sends nothing and leaves the hover state alone.
    if (m_pressed == kNone) {
        return 0;
    }
    uint32_t command = 0;
    if (m_pressed == kPlus && PlusBox().Contains(x, y)) {
        command = m_plusId;
    } else if (m_pressed == kMinus && MinusBox().Contains(x, y)) {
        command = m_minusId;
    }
    // With the hover cleared too, the next move over a box reports a redraw again.
    m_hovered = kNone;
    m_pressed = kNone;
    return command;
}

void CKorvexRibbonPlusMinusButton::CopyFrom(const CKorvexRibbonPlusMinusButton& other)
{
    m_text = other.m_text;
    m_rect = other.m_rect;
    m_plusId = other.m_plusId;
    m_minusId = other.m_minusId;
    // Mouse state stays with the source; the copy starts idle.
    m_hovered = kNone;
    m_pressed = kNone;
}

} // namespace tw::charts
