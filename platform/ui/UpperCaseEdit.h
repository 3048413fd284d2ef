// CUpperCaseEdit: a one-line edit that turns typed letters into upper case
// as they are typed (the cursor stays where it was). Text set by the
// program is kept as given. UI thread only.
#pragma once

#include <QLineEdit>

namespace tw {

class CUpperCaseEdit : public QLineEdit {
public:
    explicit CUpperCaseEdit(QWidget* parent = nullptr);
};

} // namespace tw
