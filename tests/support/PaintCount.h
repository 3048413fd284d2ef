// Counts the events of one type a widget gets (paint events by default), or
// keeps the region of every paint, for tests of what is painted or laid out
// again and what is left as it is.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include <vector>

namespace twtest {

class EventCount : public QObject {
public:
    EventCount(QWidget& widget, QEvent::Type type) : m_type(type) { widget.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == m_type ? 1 : 0;
        return false;
    }

private:
    QEvent::Type m_type;
};

class PaintCount final : public EventCount {
public:
    explicit PaintCount(QWidget& widget) : EventCount(widget, QEvent::Paint) {}
};

// Keeps the region of every paint of a widget.
class PaintRegions final : public QObject {
public:
    explicit PaintRegions(QWidget& widget) { widget.installEventFilter(this); }
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        }
        return false;
    }
};

} // namespace twtest
