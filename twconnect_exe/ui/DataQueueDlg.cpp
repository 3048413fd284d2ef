/*
 * Carries two numbers from the settings to the edit boxes and back. The constructor builds the
 * form and fills it through CStartupReg; OK runs accept(), which turns both texts into integers,
 * stores them and then closes the window. Cancel reaches the base class's reject() and so passes
 * no setter.
 */
#include "twconnect_exe/ui/DataQueueDlg.h"

#include "common/TextUtil.h"
#include "twconnect_exe/shell/StartupReg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tw {

CDataQueueDlg::CDataQueueDlg(QWidget* parent) : CUiDialog(parent)
{
    SetCaption("Data Queue Warnings");
    auto* explanation = new QLabel(
        "Please select an integer value for both threshold values.  1000 for light and 10000 for heavy would an "
        "example.",
        this);
    explanation->setWordWrap(true);
    auto* light = new QLineEdit(this);
    auto* heavy = new QLineEdit(this);
    auto* note = new QLabel("Please enter whole numbers only.", this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControl(IDC_LIGHT, light);
    SetControl(IDC_HEAVY, heavy);
    SetControl(IDC_NOTE, note);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });

    auto* form = new QFormLayout;
    form->addRow("Light Threshold", light);
    form->addRow("Heavy Threshold", heavy);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);

    // The boxes are filled after SetControl has registered them, since SetItemText finds them by
    // number.
    CStartupReg reg;
    SetItemText(IDC_LIGHT, std::to_string(reg.GetLightThreshold()));
    SetItemText(IDC_HEAVY, std::to_string(reg.GetHeavyThreshold()));
}

CDataQueueDlg::~CDataQueueDlg() = default;

// The text is taken up to the first character that is not part of the number: "1000 KB" stores
// 1000, but "1,000" stores 1.
void CDataQueueDlg::accept()
{
    CStartupReg reg;
    reg.SetLightThreshold(AtoiText(ItemText(IDC_LIGHT)));
    reg.SetHeavyThreshold(AtoiText(ItemText(IDC_HEAVY)));
    reg.SetDataQueueMonitoring(true);
    // Closing comes last, so whoever reacts to the dialog's accepted signal already finds the new
    // settings stored.
    QDialog::accept();
}

} // namespace tw
