#include "platform/ui/grid/GridScrollBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

namespace tw {

CGridScrollBar::CGridScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

CGridScrollBar::sLook CGridScrollBar::Look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    sLook look;
    look.handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    look.groove = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
    look.atMinimum = option.sliderPosition <= option.minimum;
    look.atMaximum = option.sliderPosition >= option.maximum;
    look.state = static_cast<int>(option.state);
    look.active = static_cast<int>(option.activeSubControls);
    return look;
}

void CGridScrollBar::sliderChange(SliderChange change)
{
    // A new value is always passed on: it moves the view as well as the bar.
    if ((change == SliderRangeChange || change == SliderStepsChange) && m_painted && *m_painted == Look()) {
        return; // the repaint would draw the same pixels
    }
    QScrollBar::sliderChange(change);
}

void CGridScrollBar::paintEvent(QPaintEvent* event)
{
    m_painted = Look();
    QScrollBar::paintEvent(event);
}

} // namespace tw
