// Whether a combo box shows each of its items whole: every item's text fits
// the field the combo's style draws the current item in.
#pragma once

#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <string>

namespace twtest {

// The first item that does not fit; empty when every one fits.
inline std::string FirstCutComboItem(const QComboBox& combo)
{
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    const QRect field =
        combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
    for (int i = 0; i < combo.count(); ++i) {
        if (combo.fontMetrics().horizontalAdvance(combo.itemText(i)) > field.width()) {
            return combo.itemText(i).toStdString();
        }
    }
    return {};
}

} // namespace twtest
