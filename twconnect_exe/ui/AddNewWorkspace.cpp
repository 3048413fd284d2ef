/*
 * Lays out a one-field form and registers its widgets under their control numbers, which is how
 * Name() reaches the edit box through ItemText. The buttons end the dialog through accept() or
 * reject(), and no input is checked on the way.
 */
#include "twconnect_exe/ui/AddNewWorkspace.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tw {

CAddNewWorkspace::CAddNewWorkspace(QWidget* parent) : CUiDialog(parent)
{
    SetCaption("Add New Workspace");
    auto* label = new QLabel("&Name:", this);
    auto* name = new QLineEdit(this);
    // The box itself enforces the limit: typed or pasted text beyond 255 characters is cut.
    name->setMaxLength(kMaxName);
    name->setMinimumWidth(220);
    // The "&" in the label gives Alt+N, which moves the focus to the buddy.
    label->setBuddy(name);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    SetControl(IDC_NAME, name);
    SetControl(kOk, buttons->button(QDialogButtonBox::Ok));
    SetControl(kCancel, buttons->button(QDialogButtonBox::Cancel));
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });

    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(name);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    name->setFocus();
}

CAddNewWorkspace::~CAddNewWorkspace() = default;

} // namespace tw
