#include "platform/ui/BandedScrollBars.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionComplex>

#include <algorithm>

namespace tw {

namespace {

// Lower than the rows at which the raster engine splits its work.
constexpr int kBand = 40;

// The application's style, but for a scroll bar drawn through band images.
class CBandedScrollBarStyle final : public QProxyStyle {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const QRect area = option->rect;
        const bool across = area.width() > area.height(); // a horizontal bar: bands side by side
        const int length = across ? area.width() : area.height();
        if (control != CC_ScrollBar || length <= kBand || painter->device() == nullptr) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const qreal ratio = painter->device()->devicePixelRatioF();
        for (int start = 0; start < length; start += kBand) {
            const int size = std::min(kBand, length - start);
            const QRect part = across ? QRect(area.left() + start, area.top(), size, area.height())
                                      : QRect(area.left(), area.top() + start, area.width(), size);
            QImage band(part.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            band.setDevicePixelRatio(ratio);
            band.fill(Qt::transparent);
            {
                QPainter bandPainter(&band);
                bandPainter.translate(-part.topLeft());
                QProxyStyle::drawComplexControl(control, option, &bandPainter, widget);
            }
            painter->drawImage(part.topLeft(), band);
        }
    }
};

QStyle* BandedStyle()
{
    static QPointer<CBandedScrollBarStyle> style;
    if (style == nullptr) {
        style = new CBandedScrollBarStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace

void DrawScrollBarsInBands(QAbstractScrollArea& area)
{
    DrawScrollBarInBands(*area.verticalScrollBar());
    DrawScrollBarInBands(*area.horizontalScrollBar());
}

void DrawScrollBarInBands(QScrollBar& bar)
{
    bar.setStyle(BandedStyle());
}

} // namespace tw
