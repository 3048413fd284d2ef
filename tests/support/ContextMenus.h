// Choosing a command from a widget's context menu as a user does: a right
// click on the widget opens the menu, and a click on the item's text runs
// it. The text is the item's, without the key shown after a tab.
#pragma once

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace twtest {

// Clicks an item of the menu that is open.
inline void ClickOpenMenuCommand(const QString& text)
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "no menu is open";
    for (QAction* action : menu->actions()) {
        if (action->text().section('\t', 0, 0) == text) {
            ASSERT_TRUE(action->isEnabled()) << text.toStdString() << " is greyed";
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
    }
    FAIL() << text.toStdString() << " is not in the menu";
}

// A widget that opens its menu on a context menu event.
inline void ClickContextMenuCommand(QWidget& widget, const QPoint& at, const QString& text)
{
    QContextMenuEvent press(QContextMenuEvent::Mouse, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &press);
    ClickOpenMenuCommand(text);
}

} // namespace twtest
