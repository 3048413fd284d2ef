// Answering a modal window in a test: the command runs (and with it the
// window's own loop) while a short timer looks for the first modal window
// of the wanted type and acts on it as a user would.
#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

namespace twtest {

// Runs command while answering the first modal window of type T with act;
// true when such a window was shown and answered.
template <class T>
bool WhileShown(const std::function<void()>& command, const std::function<void(T&)>& act)
{
    bool answered = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* shown = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (shown != nullptr && !answered) {
            answered = true;
            act(*shown);
        }
    });
    watch.start(5);
    command();
    return answered;
}

} // namespace twtest
