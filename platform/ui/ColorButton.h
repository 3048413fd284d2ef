// CColorButton: a colour swatch button. A click opens the colour dialog
// (CColorDialog) on the current colour; a colour chosen there becomes the
// button's and calls the change handler. UI thread only.
#pragma once

#include "platform/ColorRef.h"

#include <QPushButton>

#include <functional>

namespace tw {

class CColorButton : public QPushButton {
public:
    explicit CColorButton(QWidget* parent = nullptr);
    ~CColorButton() override;

    void SetColor(COLORREF colour);
    COLORREF GetColor() const { return m_colour; }
    void SetChangeHandler(std::function<void(COLORREF)> handler) { m_onChange = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Choose();

    COLORREF m_colour = RGB(0, 0, 0);
    std::function<void(COLORREF)> m_onChange;
};

} // namespace tw
