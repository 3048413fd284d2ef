/*
 * Paints the window's small icons with QPainter when the program runs, so no image files are
 * loaded. BuildZuvuImages starts a new list and adds one drawing after another; Draw gives each a
 * clear canvas and turns the result into an icon, while Page and Folder hold the shapes that two
 * images share. The place of an Add call is the image's index, so a drawing put in the middle
 * would shift the later ones.
 */
#include "zuvu/ui/ZuvuImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace tw::zuvu {

namespace {

// Calls paint before it returns, so the function given may refer to the caller's locals. The fill
// is needed because a new pixmap's contents are undefined.
QIcon Draw(const std::function<void(QPainter&)>& paint)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    return QIcon(pixmap);
}

// Draws a sheet with five text lines, at y = 4, 6, 8, 10 and 12.
void Page(QPainter& p, const QColor& mark)
{
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    p.drawRect(3, 1, 10, 14);
    p.setPen(QColor(120, 120, 120));
    for (int y = 4; y <= 12; y += 2) {
        p.drawLine(5, y, 11, y);
    }
    // A default QColor is invalid and means no mark. The dot comes last so that it covers the line
    // ends below it.
    if (mark.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        p.drawEllipse(9, 9, 6, 6);
    }
}

// Later shapes paint over earlier ones: first the tab, then the back, then the flap.
void Folder(QPainter& p, bool open)
{
    p.setPen(QColor(150, 110, 20));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(1, 3, 6, 3);
    if (open) {
        // The back is 12 wide here, not 14, which leaves room for the flap to lean out to x = 15.
        p.drawRect(1, 5, 12, 9);
        p.setBrush(QColor(250, 225, 130));
        QPolygon flap;
        flap << QPoint(3, 8) << QPoint(15, 8) << QPoint(13, 14) << QPoint(1, 14);
        p.drawPolygon(flap);
    } else {
        p.drawRect(1, 5, 14, 9);
    }
}

} // namespace

void BuildZuvuImages(CImageList& images)
{
    // Replacing the list, not adding to it, keeps the indexes right when this is called again.
    images = CImageList(QSize(16, 16));
    images.Add(Draw([](QPainter& p) { // filter: a funnel
        QPolygon funnel;
        funnel << QPoint(1, 2) << QPoint(15, 2) << QPoint(9, 8) << QPoint(9, 14) << QPoint(7, 15) << QPoint(7, 8);
        p.setPen(QColor(30, 60, 120));
        p.setBrush(QColor(90, 140, 220));
        p.drawPolygon(funnel);
    }));
    images.Add(Draw([](QPainter& p) { Page(p, QColor(210, 40, 40)); })); // caught headline
    images.Add(Draw([](QPainter& p) { // category: a globe
        p.setPen(QColor(20, 90, 60));
        p.setBrush(QColor(80, 180, 120));
        p.drawEllipse(1, 1, 14, 14);
        p.drawLine(1, 8, 15, 8);
        p.drawEllipse(5, 1, 6, 14);
    }));
    images.Add(Draw([](QPainter& p) { Page(p, QColor()); })); // headline
    images.Add(Draw([](QPainter& p) { // bookmarks: a ribbon
        QPolygon ribbon;
        ribbon << QPoint(4, 1) << QPoint(12, 1) << QPoint(12, 15) << QPoint(8, 11) << QPoint(4, 15);
        p.setPen(QColor(120, 20, 20));
        p.setBrush(QColor(200, 50, 50));
        p.drawPolygon(ribbon);
    }));
    images.Add(Draw([](QPainter& p) { Folder(p, false); }));
    images.Add(Draw([](QPainter& p) { Folder(p, true); }));
    images.Add(Draw([](QPainter& p) { // search: a magnifier
        p.setPen(QPen(QColor(60, 60, 60), 2));
        p.setBrush(QColor(200, 230, 250));
        p.drawEllipse(2, 2, 8, 8);
        p.drawLine(9, 9, 14, 14);
    }));
}

} // namespace tw::zuvu
