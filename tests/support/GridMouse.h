// A grid's column edge dragged with the mouse as a user drags it: the
// pointer onto the edge right of the column's heading, pressed, moved by dx
// pixels and released, all on the grid's viewport.
#pragma once

#include "platform/ui/grid/GridCtrl.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRect>

#include <gtest/gtest.h>

namespace twtest {

inline void DragColumnEdge(tw::CGridCtrl& grid, int col, int dx)
{
    QRect heading;
    ASSERT_TRUE(grid.GetCellRect(0, col, &heading));
    const QPoint edge(heading.left() + grid.GetColumnWidth(col), heading.center().y());
    QWidget& area = *grid.viewport();
    auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, area.mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(&area, &event);
    };
    mouse(QEvent::MouseMove, edge, Qt::NoButton, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, edge + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, edge + QPoint(dx, 0), Qt::LeftButton, Qt::NoButton);
}

} // namespace twtest
