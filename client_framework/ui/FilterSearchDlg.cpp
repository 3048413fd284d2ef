/*
 * Builds and runs a filter dialog with rows of column, operator and value, an ALL or ANY choice
 * and, if the build asks for them, targets for calls and puts. OnInitDialog fills the controls
 * from the public fields, so the owner sets those before it runs. OnOK gathers the rows, lets
 * CollectFilterConditions judge them and writes the fields only when no value is missing. The
 * Clear buttons touch the controls alone, so their effect reaches the fields only through Done.
 */
#include "client_framework/ui/FilterSearchDlg.h"

#include "platform/ui/ComboBox.h"
#include "platform/ui/UiMessageBox.h"
#include "platform/ui/UpperCaseEdit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>

namespace tw {

namespace {

// A group box of two buttons, one under the other (stacked) or side by
// side, each the dialog's control under its id.
template <class Button>
QGroupBox* ButtonPair(CDialog& dialog, const char* title, bool stacked, std::pair<int, const char*> first,
                      std::pair<int, const char*> second)
{
    auto* group = new QGroupBox(title, &dialog);
    // The cast gives both branches a common type; QVBoxLayout* and QHBoxLayout* do not convert to
    // each other, so the expression would not compile without it.
    QBoxLayout* box = stacked ? static_cast<QBoxLayout*>(new QVBoxLayout(group)) : new QHBoxLayout(group);
    for (const auto& [id, text] : {first, second}) {
        auto* button = new Button(text, group);
        dialog.SetControl(id, button);
        box->addWidget(button);
    }
    return group;
}

} // namespace

CFilterSearchDlg::CFilterSearchDlg(const sFilterDialogBuild& build, QWidget* parent) : CDialog(parent), m_build(build)
{
    SetCaption(m_build.caption);
    auto* layout = new QVBoxLayout(this);

    // The logical operators: beside the targets above the rows (one under
    // the other), or alone below the rows (side by side). The controls are
    // made in the order they stand, which is the order Tab visits them.
    const auto logic = [this](bool stacked) {
        return ButtonPair<QRadioButton>(*this, "Logical Operators", stacked, {kAll, "ALL conditions must be True"},
                                        {kAny, "ANY conditions can be True"});
    };
    if (m_build.targets) {
        auto* top = new QHBoxLayout();
        top->addWidget(ButtonPair<QCheckBox>(*this, "Filter Target", true, {kApplyCalls, "Apply Filter to CALLS"},
                                             {kApplyPuts, "Apply filter to PUTS"}));
        top->addWidget(logic(true));
        layout->addLayout(top);
    }

    auto* conditions = new QGroupBox("Search/Filter Conditions", this);
    auto* grid = new QGridLayout(conditions);
    grid->addWidget(new QLabel("Filter on these\ncolumns.", conditions), 0, 0);
    grid->addWidget(new QLabel("Operator to apply\nto column value.", conditions), 0, 2);
    grid->addWidget(new QLabel("Value to check\nin column. Enter \"NULL\" for blank.", conditions), 0, 3);
    for (size_t k = 0; k < m_columns.size(); ++k) {
        // The box sorts its entries, so a position in it need not match the position in
        // FilterColumns. Columns are therefore stored and found by text, whereas an operator is
        // stored by its index in kFilterOperators.
        m_columns[k] = new CComboBox(CComboBox::kSorted, conditions);
        if (m_build.columnWidth > 0) {
            m_columns[k]->setMinimumWidth(m_build.columnWidth);
        }
        m_operators[k] = new CComboBox(CComboBox::kDropDownList, conditions);
        for (const char* op : kFilterOperators) {
            m_operators[k]->AddString(op);
        }
        QLineEdit* value = m_build.upperCaseValues ? new CUpperCaseEdit(conditions) : new QLineEdit(conditions);
        SetControl(kColumnIds[k], m_columns[k]);
        SetControl(kOperatorIds[k], m_operators[k]);
        SetControl(kValueIds[k], value);
        // Grid row 0 holds the headings, so condition 0 stands in row 1.
        const int row = static_cast<int>(k) + 1;
        grid->addWidget(m_columns[k], row, 0);
        grid->addWidget(new QLabel("is", conditions), row, 1);
        grid->addWidget(m_operators[k], row, 2);
        grid->addWidget(value, row, 3);
    }
    layout->addWidget(conditions);
    if (!m_build.targets) {
        layout->addWidget(logic(false));
    }
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(MakeButton(kClearColumns, "Clear Columns"));
    buttons->addWidget(MakeButton(kClearOperators, "Clear Operators"));
    buttons->addWidget(MakeButton(kClearValues, "Clear Values"));
    buttons->addStretch();
    buttons->addWidget(MakeButton(kIdOk, "Done", true));
    layout->addLayout(buttons);
}

CFilterSearchDlg::~CFilterSearchDlg() = default;

bool CFilterSearchDlg::OnInitDialog()
{
    for (size_t k = 0; k < m_columns.size(); ++k) {
        // Every row first gets a blank state: no column, the first operator and an empty value.
        // The saved conditions are laid over it further down.
        m_columns[k]->ResetContent();
        for (const std::string& column : FilterColumns) {
            m_columns[k]->AddString(column);
        }
        m_operators[k]->SetCurSel(0);
        SetItemText(kValueIds[k], "");
    }
    if (m_build.targets) {
        SetCheck(kApplyCalls, ApplyToCalls == 1);
        SetCheck(kApplyPuts, ApplyToPuts == 1);
    }
    SetCheck(kAll, MatchAll == 1);
    // Any value other than 1 shows as ANY, so exactly one of the two buttons starts checked even
    // if the field holds something unexpected.
    SetCheck(kAny, MatchAll != 1);
    sFilterConditions saved{ConditionColumns, ConditionOperators, ConditionValues, MatchAll};
    const auto rows = FilterRowsFromConditions(saved);
    // Both bounds matter: the first keeps k within the dialog's rows, the second stops at the last
    // saved condition, so with two saved conditions the third row on stays blank.
    for (size_t k = 0; k < rows.size() && k < ConditionColumns.size(); ++k) {
        CComboBox& box = *m_columns[k];
        // An exact search needs the whole name, while FindString accepts an entry that merely
        // begins with the saved text, so "Vol" may select "Volume". A search that yields -1 leaves
        // the column unselected, as Clear Columns does.
        box.SetCurSel(m_build.wholeColumnNames ? box.FindStringExact(-1, rows[k].column)
                                               : box.FindString(-1, rows[k].column));
        m_operators[k]->SetCurSel(rows[k].op);
        SetItemText(kValueIds[k], rows[k].value);
    }
    return true;
}

void CFilterSearchDlg::OnOK()
{
    std::array<sFilterRow, kFilterRows> rows;
    for (size_t k = 0; k < rows.size(); ++k) {
        // Without a selection there is no text to fetch, so the row's column keeps its default,
        // the empty string.
        if (m_columns[k]->GetCurSel() >= 0) {
            rows[k].column = m_columns[k]->GetLBText(m_columns[k]->GetCurSel());
        }
        // This is -1 after Clear Operators, and it is passed on unchanged.
        rows[k].op = m_operators[k]->GetCurSel();
        rows[k].value = ItemText(kValueIds[k]);
    }
    sFilterConditions conditions;
    // The result is the index of the first control to go back to, or negative when the conditions
    // are complete.
    const int missing = CollectFilterConditions(rows, conditions);
    if (missing >= 0) {
        UiMessageBox("Value required", Caption(), mb::kOk);
        if (QWidget* edit = Control(kValueIds[static_cast<size_t>(missing)])) {
            edit->setFocus();
        }
        // Leaving before EndDialog keeps the dialog open with the user's entries, and the public
        // fields still hold their earlier values.
        return;
    }
    ConditionColumns = std::move(conditions.columns);
    ConditionOperators = std::move(conditions.operators);
    ConditionValues = std::move(conditions.values);
    // Without the target boxes there is nothing to read, so ApplyToCalls and ApplyToPuts keep what
    // the owner gave them.
    if (m_build.targets) {
        ApplyToCalls = IsChecked(kApplyCalls) ? 1 : 0;
        ApplyToPuts = IsChecked(kApplyPuts) ? 1 : 0;
    }
    // Only the ALL button is asked; if it is not checked, the result is 0, which OnInitDialog
    // shows as ANY next time.
    MatchAll = IsChecked(kAll) ? 1 : 0;
    EndDialog(kIdOk);
}

void CFilterSearchDlg::OnCommand(int id)
{
    switch (id) {
    case kClearColumns:
    case kClearOperators:
        for (CComboBox* box : id == kClearColumns ? m_columns : m_operators) {
            // Index -1 means no selection; the entries stay in the box and can be chosen again.
            box->SetCurSel(-1);
        }
        break;
    case kClearValues:
        for (int value : kValueIds) {
            SetItemText(value, "");
        }
        break;
    default:
        CDialog::OnCommand(id);
    }
}

} // namespace tw
