// Types a symbol into a ribbon's editable symbol box and ends it with an
// Enter key as a user does: the keys go to whatever widget has the focus
// once the box's edit was given it (the combo, its edit's focus proxy), not
// to the edit itself.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace twtest {

// The symbols and keys a symbol-box test enters: Return and keypad Enter.
inline std::vector<std::pair<const char*, Qt::Key>> SymbolBoxEntries()
{
    return {{"VTRA", Qt::Key_Return}, {"HBRL", Qt::Key_Enter}};
}

inline void EnterInSymbolBox(QWidget& window, QComboBox& box, const std::string& symbol, Qt::Key key)
{
    window.activateWindow();
    box.lineEdit()->setFocus();
    box.lineEdit()->clear();
    QApplication::processEvents();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClicks(focused, QString::fromStdString(symbol));
    EXPECT_EQ(box.currentText().toStdString(), symbol);
    QTest::keyClick(focused, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
}

} // namespace twtest
