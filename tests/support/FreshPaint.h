// Whether what a window last put on screen for a widget (its backing store)
// is what the widget paints afresh now: a view that moves pixels already on
// screen instead of repainting them must end up showing the same picture.
#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QScreen>
#include <QWidget>

namespace twtest {

inline bool ScreenShowsAFreshPaint(QWidget& widget)
{
    QWidget* top = widget.window();
    const QPoint at = widget.mapTo(top, QPoint(0, 0));
    const QImage screen = QGuiApplication::primaryScreen()
                              ->grabWindow(top->winId(), at.x(), at.y(), widget.width(), widget.height())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    const QImage fresh = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    return !screen.isNull() && screen == fresh;
}

} // namespace twtest
