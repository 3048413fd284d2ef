// What a key or a click does in a window, seen as a user sees it: the
// modal windows it opens (each closed again, as Escape would), the common
// dialogs and message boxes it runs through the record switch, what it puts
// on the clipboard. Comparing the effect of a shortcut with that of the menu
// item or button it stands for tells whether the key does what the item
// does, without knowing how either is built.
#pragma once

#include "platform/ui/CommonDialogs.h"
#include "platform/ui/UiMessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QKeySequence>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace twtest {

struct sKeyEffect {
    std::vector<std::string> modalWindows; // titles, in the order shown
    std::vector<std::string> commonDialogs;
    std::vector<std::string> boxes; // title and text
    std::string clipboard;
    std::string state; // what the test's probe reads afterwards
    bool operator==(const sKeyEffect&) const = default;
    bool Empty() const { return *this == sKeyEffect(); }
};

inline std::ostream& operator<<(std::ostream& out, const sKeyEffect& effect)
{
    auto list = [&](const char* name, const std::vector<std::string>& items) {
        out << name << " [";
        for (const std::string& item : items) {
            out << '"' << item << "\" ";
        }
        out << "] ";
    };
    list("windows", effect.modalWindows);
    list("dialogs", effect.commonDialogs);
    list("boxes", effect.boxes);
    return out << "clipboard \"" << effect.clipboard << "\" state \"" << effect.state << '"';
}

// Runs act and tells what it did; boxesFile is the record switch's file,
// probe (when given) reads the state the act may change.
inline sKeyEffect ObserveEffect(const std::function<void()>& act, const std::string& boxesFile,
                                const std::function<std::string()>& probe = {})
{
    const size_t dialogsBefore = tw::CommonDialogLog().size();
    const size_t boxesBefore = tw::ReadMessageBoxRecord(boxesFile).size();
    sKeyEffect effect;
    QTimer watch;
    QPointer<QWidget> last;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* shown = QApplication::activeModalWidget();
        if (shown == nullptr || shown == last) {
            return;
        }
        last = shown;
        effect.modalWindows.push_back(shown->windowTitle().toStdString());
        if (auto* dialog = qobject_cast<QDialog*>(shown)) {
            dialog->reject();
        } else {
            shown->close();
        }
    });
    watch.start(5);
    act();
    QApplication::processEvents();
    watch.stop();
    const std::vector<std::string>& dialogs = tw::CommonDialogLog();
    effect.commonDialogs.assign(dialogs.begin() + static_cast<std::ptrdiff_t>(dialogsBefore), dialogs.end());
    const auto boxes = tw::ReadMessageBoxRecord(boxesFile);
    for (size_t n = boxesBefore; n < boxes.size(); ++n) {
        effect.boxes.push_back(boxes[n].first + ": " + boxes[n].second);
    }
    effect.clipboard = QApplication::clipboard()->text().toStdString();
    if (probe) {
        effect.state = probe();
    }
    return effect;
}

// Presses keys ("Ctrl+S", "F1") as a user does: to the widget that has the
// focus in the active window (the window itself when none has).
inline void PressKeys(QWidget& window, const std::string& keys)
{
    window.activateWindow();
    QApplication::processEvents();
    const QKeySequence sequence(QString::fromStdString(keys), QKeySequence::PortableText);
    ASSERT_FALSE(sequence.isEmpty()) << keys;
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr || target->window() != &window) {
        target = &window;
    }
    QTest::keyClick(target, sequence[0].key(), sequence[0].keyboardModifiers());
}

} // namespace twtest
