// CLinePictureCtrl: a preview of a trend line's look - the background
// colour with a solid line of the line colour and width across the middle.
// The owning page sets the three values and repaints it. UI thread only.
#pragma once

#include "platform/ColorRef.h"

#include <QPushButton>

namespace tw::charts {

class CLinePictureCtrl : public QPushButton {
public:
    explicit CLinePictureCtrl(QWidget* parent = nullptr);
    ~CLinePictureCtrl() override;

    // Each setter schedules a repaint.
    void SetBackgroundColor(COLORREF colour)
    {
        m_background = colour & 0x00FFFFFFu;
        update();
    }
    void SetLineColor(COLORREF colour)
    {
        m_line = colour & 0x00FFFFFFu;
        update();
    }
    void SetLineWidth(int width)
    {
        m_width = width;
        update();
    }
    COLORREF BackgroundColor() const { return m_background; }
    COLORREF LineColor() const { return m_line; }
    int LineWidth() const { return m_width; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    COLORREF m_background = 0xFFFFFF;
    COLORREF m_line = 0;
    int m_width = 1;
};

} // namespace tw::charts
