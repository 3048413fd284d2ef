// A user's input to the option chains dialogs in tests: a click on a
// button (on the mark of a check box or radio), text typed over an edit's
// contents, and a drop-down list's entry chosen by typing its first
// letters. Offscreen Qt, UI thread.
#pragma once

#include "platform/ui/ComboBox.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QRadioButton>
#include <QTest>

#include <string>

namespace twtest {

inline void Click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    const bool marked = qobject_cast<QCheckBox*>(widget) != nullptr || qobject_cast<QRadioButton*>(widget) != nullptr;
    QTest::mouseClick(widget, Qt::LeftButton, {}, marked ? QPoint(6, widget->height() / 2) : widget->rect().center());
}

inline void Type(QWidget* edit, const std::string& text)
{
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromStdString(text));
}

inline void Pick(tw::CComboBox& box, const std::string& text)
{
    box.setFocus();
    QTest::keyClicks(&box, QString::fromStdString(text));
    ASSERT_EQ(box.currentText().toStdString(), text);
}

} // namespace twtest
