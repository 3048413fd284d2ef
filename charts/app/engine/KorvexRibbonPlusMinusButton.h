// CKorvexRibbonPlusMinusButton: the ribbon button "Zoom" whose right end
// carries a "+" box and a "-" box sending two different commands. This is
// its geometry and its mouse state; the ribbon element that shows it
// (PlusMinusRibbonElement.h) paints it and feeds it the mouse.
//
// Boxes, from the element's rectangle r of height h: side s = 18 when h is
// 0 or less, else h - 2; the "-" box ends 2 pixels before r's right edge,
// the "+" box lies directly left of it; both are vertically centred.
#pragma once

#include <cstdint>
#include <string>

namespace tw::charts {

struct sButtonRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
};

class CKorvexRibbonPlusMinusButton {
public:
    enum Part { kNone = 0, kPlus = 1, kMinus = 2 };

    CKorvexRibbonPlusMinusButton(std::string text, uint32_t plusId, uint32_t minusId)
        : m_text(std::move(text)), m_plusId(plusId), m_minusId(minusId)
    {
    }

    const std::string& Text() const { return m_text; }
    void SetRect(const sButtonRect& rect) { m_rect = rect; }
    const sButtonRect& Rect() const { return m_rect; }
    sButtonRect PlusBox() const;
    sButtonRect MinusBox() const;
    // Where the text goes: from left + 2 to right - (2d + 2), d = h or 20.
    sButtonRect TextArea() const;
    // Width and height for a text of that size.
    static void GetIntermediateSize(int textWidth, int textHeight, int& width, int& height);

    int Hovered() const { return m_hovered; }
    int Pressed() const { return m_pressed; }
    // True when the button has to be drawn again.
    bool OnMouseMove(int x, int y);
    void OnLButtonDown(int x, int y);
    // The command to send, 0 for none.
    uint32_t OnLButtonUp(int x, int y);
    void CopyFrom(const CKorvexRibbonPlusMinusButton& other);

private:
    int PartAt(int x, int y) const;

    std::string m_text;
    uint32_t m_plusId;
    uint32_t m_minusId;
    int m_hovered = kNone;
    int m_pressed = kNone;
    sButtonRect m_rect;
};

} // namespace tw::charts
