// Counts the paint events a widget gets, for tests of what is painted again
// and what is left as it is on screen.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace twtest {

class PaintCount final : public QObject {
public:
    explicit PaintCount(QWidget& widget) { widget.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

} // namespace twtest
